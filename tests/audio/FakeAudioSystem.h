#pragma once

#include "platform/AudioSystem.h"
#include "platform/linux/PulseAudioSystem.h"

#include <QByteArray>
#include <QList>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace vesk::test {

// A scripted audio system for the capture services' unit tests. Streams are made by the service on its queues;
// the test drives them through the system: it delivers buffers into the newest stream's tap, decides whether
// starts succeed or fail, whether streams count as running, and can hold a start or stop until it releases it
// (a server that does not answer).
class FakeAudioSystem final : public AudioSystem {
public:
    FakeAudioSystem();
    ~FakeAudioSystem() override;

    // ---- script (any thread) ----
    AudioStreamFormat inputFormat;              // what input streams report as their source format
    void setStartError(std::optional<int> status);       // starts throw AudioStreamError(status)
    void setStreamsRun(bool run);               // whether started streams count as running
    void stopStreamsFromOutside();              // existing streams stop, as if the server stopped them
    void stallStreams();                        // existing streams stay started but deliver nothing
    void holdStarts(bool hold);                 // starts wait until released
    void holdStops(bool hold);                  // stops wait until released
    void releaseHeld();

    bool permitted = true;
    AudioQuery<quint32> defaultOutput{0, 7u};
    AudioQuery<QString> outputUID{0, QStringLiteral("speakers")};
    AudioQuery<AudioStreamFormat> outputFormat;
    int outputStreamStatus = 0;                 // non-zero: creating the output stream fails

    // ---- observation ----
    int inputStreamsCreated() const;
    int outputStreamsCreated() const;
    int startCount() const;
    int stopCount() const;
    int activeTaps() const;
    // Hands a buffer to the newest stream with a tap (input or output as asked). False when none has a tap.
    bool deliver(const QByteArray& bytes, bool toOutput = false, std::optional<AudioStreamFormat> format = {});
    bool isHoldingStart() const;
    bool isHoldingStop() const;

    // ---- AudioSystem ----
    std::unique_ptr<AudioCaptureStream> createInputStream(const AudioStreamFormat& bufferFormat) override;
    bool systemAudioCapturePermitted() override { return permitted; }
    AudioQuery<QList<AudioDeviceInfo>> outputDevices() override;
    AudioQuery<quint32> defaultOutputDevice() override { return defaultOutput; }
    AudioQuery<QString> deviceUID(quint32) override { return outputUID; }
    std::optional<QString> deviceName(quint32) override { return QStringLiteral("Speakers"); }
    // The desktop's own names, which the capture's log lines are checked against.
    QString statusText(int status) const override { return PulseAudioSystem::describeStatus(status); }
    AudioQuery<AudioStreamFormat> outputCaptureFormat(quint32) override { return outputFormat; }
    AudioQuery<std::unique_ptr<AudioCaptureStream>> createOutputCaptureStream(
        quint32 deviceId, const AudioStreamFormat& bufferFormat) override;

    static AudioStreamFormat pcm16k();

private:
    class Stream;
    friend class Stream;
    void waitWhileHeld(std::unique_lock<std::mutex>& lock, const bool& hold, bool& waiting);

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    QList<Stream*> m_streams;
    std::optional<int> m_startError;
    bool m_streamsRun = true;
    bool m_holdStarts = false;
    bool m_holdStops = false;
    bool m_waitingInStart = false;
    bool m_waitingInStop = false;
    int m_inputCreated = 0;
    int m_outputCreated = 0;
    int m_starts = 0;
    int m_stops = 0;
};

}  // namespace vesk::test
