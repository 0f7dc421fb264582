#pragma once

#include "platform/AudioCaptureStream.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <pulse/pulseaudio.h>

namespace vesk {

// What the capture code needs to know about one sink or source of the server.
struct PulseAudioDevice {
    quint32 index = 0;
    QByteArray name;            // the server's name for it
    QString description;        // the name users see
    QByteArray monitorSource;   // sinks only: the source that carries what the sink plays
    pa_sample_spec sampleFormat{};
};

// The one connection of the process to the PulseAudio server (also served by PipeWire's pulse layer): one threaded
// main loop and one context that every capture stream and query shares. It connects on first use, and connects
// again on the next use after the server went away. It is never torn down: streams of long-lived services may
// still be released during process exit, and the main loop must outlive them.
//
// Every call that touches libpulse objects runs with the main loop locked (`Lock`); libpulse callbacks run on the
// main loop's thread with the lock held and must never take it again.
class PulseAudioConnection {
public:
    static PulseAudioConnection& shared();
    // The name of the main loop's thread, as debuggers and /proc show it.
    static constexpr auto threadName = "pulse-capture";

    class Lock {
    public:
        explicit Lock(PulseAudioConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        PulseAudioConnection& m_connection;
    };

    // How long any single exchange with the server may take. A server that stopped answering must not hold a
    // capture queue for longer than this.
    static constexpr std::chrono::milliseconds replyTimeout{4000};

    // Lock held: a ready context, connecting first when needed. nullptr with `status` set when the server cannot
    // be reached in time.
    pa_context* readyContext(int& status);

    // Lock held: waits until `done()` holds or `timeout` passes; returns `done()`.
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = replyTimeout);
    // Wakes `waitFor`; for libpulse callbacks.
    void signal();

    // Lock held: waits for a started operation to finish (the caller's callback sets `done`). On a time-out the
    // operation is cancelled, so its callback can no longer touch the caller's state. Returns the status.
    int finish(pa_operation* operation, const bool& done);

    // Queries; each takes the lock itself. The status is 0 on success.
    struct ServerDefaults {
        QByteArray defaultSink;
        QByteArray defaultSource;
    };
    int serverDefaults(ServerDefaults& out);
    int sinkByName(const QByteArray& name, std::optional<PulseAudioDevice>& out);
    int sinkByIndex(quint32 index, std::optional<PulseAudioDevice>& out);
    int sourceByName(const QByteArray& name, std::optional<PulseAudioDevice>& out);
    int sinks(QList<PulseAudioDevice>& out);

private:
    PulseAudioConnection();

    // Runs a sink or source lookup whose callback collects devices into the reply it is given.
    int deviceQuery(const std::function<pa_operation*(pa_context*, void*)>& start, QList<PulseAudioDevice>& out);

    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
};

// The property that marks a playback stream as one of this program's own sounds, which recordings of what the
// computer plays leave out.
inline constexpr auto ownSoundProperty = "vesk.own-sound";

// The server's own sample layout for a format the capture code asks for, and back.
pa_sample_spec pulseSampleSpec(const AudioStreamFormat& format);
AudioStreamFormat audioStreamFormat(const pa_sample_spec& sampleFormat);

}  // namespace vesk
