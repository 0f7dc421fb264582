#pragma once

#include "platform/AudioCaptureStream.h"
#include "platform/FrameSlicer.h"
#include "platform/linux/PulseAudioConnection.h"

#include <atomic>
#include <optional>

namespace vesk {

// A PulseAudio record stream on the shared connection. The server converts the source to the buffer format the
// caller asked for (rate, channels and sample type), so the program receives its own PCM layout directly.
//
// "Running" means more than connected: a stream whose source was suspended, or that has not delivered audio for
// `stallLimit`, has stopped capturing even though the server still lists it, and the capture services restart it.
//
// The server is asked for fragments `slicesPerFragment` times the tap's buffer length, which wakes this process
// that many times less often; each fragment reaches the tap as buffers of exactly the tap's length, so that
// everything counted per buffer (levels, the silence watchdog) keeps its cadence.
class PulseAudioCaptureStream final : public AudioCaptureStream {
public:
    // `sourceName` none: the default source, followed when the user changes it; otherwise that source only.
    PulseAudioCaptureStream(PulseAudioConnection& connection, std::optional<QByteArray> sourceName,
                            AudioStreamFormat bufferFormat, QByteArray streamName, int slicesPerFragment);
    ~PulseAudioCaptureStream() override;

    static constexpr std::chrono::milliseconds stallLimit{3000};

    AudioStreamFormat sourceFormat() override;
    AudioStreamFormat bufferFormat() const override { return m_bufferFormat; }
    void installTap(BufferHandler handler, int framesPerBuffer) override;
    void removeTap() override;
    void start() override;
    void stop() override;
    bool isRunning() override;
    bool setVoiceProcessingEnabled(bool enabled) override;

private:
    static void onState(pa_stream* stream, void* userdata);
    static void onRead(pa_stream* stream, size_t bytes, void* userdata);
    void releaseStream();  // lock held
    void markActivity();

    PulseAudioConnection& m_connection;
    const std::optional<QByteArray> m_sourceName;
    const AudioStreamFormat m_bufferFormat;
    const QByteArray m_streamName;
    const int m_slicesPerFragment;

    // Touched only with the connection's lock held.
    pa_stream* m_stream = nullptr;
    BufferHandler m_handler;
    int m_framesPerBuffer = 0;
    FrameSlicer m_slicer;

    std::atomic<qint64> m_lastActivityMs{0};
};

}  // namespace vesk
