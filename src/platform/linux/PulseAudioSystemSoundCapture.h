#pragma once

#include "platform/AudioCaptureStream.h"
#include "platform/linux/PulseAudioCaptureStream.h"
#include "platform/linux/PulseAudioConnection.h"

#include <QHash>
#include <memory>
#include <vector>

namespace vesk {

// What one sink plays, except the streams this program tagged as its own (`ownSoundProperty`).
//
// The sink's monitor carries the sum of everything, so our own sounds cannot be taken out of it afterwards.
// Instead every other playback stream of the sink is recorded on its own (a monitor stream bound to that sink
// input) and the pieces are added up. The whole monitor is recorded as well, but only as the clock: each of its
// buffers releases one buffer of the mix, so the result keeps running (as silence) while nothing plays. A stream
// that starts after the capture is followed through the server's sink-input events.
//
// Each recorded stream is held back by `cushion` before it joins the mix, so that streams whose pieces arrive a
// little apart are still added sample by sample; what waits is bounded by `mostPending`.
class PulseAudioSystemSoundCapture final : public AudioCaptureStream {
public:
    PulseAudioSystemSoundCapture(PulseAudioConnection& connection, quint32 sinkIndex, QByteArray monitorSource,
                                 AudioStreamFormat bufferFormat, int slicesPerFragment);
    ~PulseAudioSystemSoundCapture() override;

    static constexpr std::chrono::milliseconds cushion{100};
    static constexpr std::chrono::milliseconds mostPending{1000};
    static constexpr std::chrono::milliseconds inputPiece{20};

    AudioStreamFormat sourceFormat() override { return m_clock.sourceFormat(); }
    AudioStreamFormat bufferFormat() const override { return m_bufferFormat; }
    void installTap(BufferHandler handler, int framesPerBuffer) override;
    void removeTap() override;
    void start() override;
    void stop() override;
    bool isRunning() override { return m_clock.isRunning(); }
    bool setVoiceProcessingEnabled(bool enabled) override { return !enabled; }

private:
    struct Input {
        pa_stream* stream = nullptr;
        std::vector<float> pending;
        size_t mostSamples = 0;  // beyond this the oldest samples give way
        // Has gathered its cushion. One that later runs dry is not held back again: the silence it leaves in the
        // mix deepens its cushion by as much, so a stream that arrives in uneven pieces settles by itself.
        bool primed = false;
    };

    // All below: the connection's lock held (the main loop's thread or a caller holding `Lock`).
    void mixInto(QByteArray& buffer);
    void follow(const pa_sink_input_info& info);
    void drop(quint32 sinkInput);
    void dropAll();
    void ask(pa_operation* operation);
    static void onEvent(pa_context* context, pa_subscription_event_type_t type, quint32 index, void* userdata);
    static void onSinkInput(pa_context* context, const pa_sink_input_info* info, int eol, void* userdata);
    static void onRead(pa_stream* stream, size_t bytes, void* userdata);

    PulseAudioConnection& m_connection;
    const quint32 m_sinkIndex;
    const QByteArray m_monitorSource;
    const AudioStreamFormat m_bufferFormat;
    PulseAudioCaptureStream m_clock;

    BufferHandler m_handler;
    pa_context* m_subscribed = nullptr;  // referenced while subscribed
    QList<pa_operation*> m_queries;      // cancelled at stop, so no answer reaches a stopped capture
    QHash<quint32, std::shared_ptr<Input>> m_inputs;
};

}  // namespace vesk
