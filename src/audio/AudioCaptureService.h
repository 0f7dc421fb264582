#pragma once

#include "audio/CallbackSlot.h"
#include "audio/PcmChunker.h"
#include "audio/PcmConverter.h"
#include "core/QueueOutcome.h"
#include "core/Clock.h"
#include "core/SerialExecutor.h"
#include "platform/AudioSystem.h"

#include <QCoroTask>
#include <QObject>
#include <atomic>
#include <memory>
#include <optional>

namespace vesk {

// Records the default input device as the program's PCM (16 kHz, mono, signed 16-bit little-endian) in one of two
// modes: streaming, which hands chunks of 3,200 to 8,000 bytes to `onPCMChunk`, and accumulation, which keeps the
// whole take until it is asked for. Both report the peak level of every converted buffer to `onAudioLevel`.
//
// Three instances exist, one per owner (the meeting's mixed capture, dictation, quick notes); each is reused for
// every take. Two serial queues do the work: the processing queue converts, measures and chunks audio and owns the
// byte buffers; the engine queue starts, stops and health-checks the capture stream. Control operations are
// awaited from the GUI thread with their time-outs (start 12 s, stop 3 s, running query 0.4 s), so a stuck audio
// server never blocks the interface. Once a second a health check restarts a stream that stopped capturing,
// rebuilds it when that fails, and otherwise tears the capture down and reports it lost.
class AudioCaptureService : public QObject {
    Q_OBJECT
public:
    using ChunkCallback = std::function<void(QByteArray)>;
    using LevelCallback = std::function<void(float)>;
    using LostCallback = std::function<void()>;

    struct AccumulatedTake {
        QByteArray pcm;
        bool timedOutWithoutAudio = false;
    };

    static constexpr Clock::Duration startTimeout{12000};
    static constexpr Clock::Duration stopTimeout{3000};
    static constexpr Clock::Duration runningQueryTimeout{400};
    static constexpr Clock::Duration healthCheckInterval{1000};
    // The length of the buffers the tap receives, one level reading each; the server's fragments hold several.
    static constexpr int tapBufferFrames = 2048;

    explicit AudioCaptureService(AudioSystem& audioSystem, QObject* parent = nullptr);
    ~AudioCaptureService() override;

    // Starts (or restarts) streaming. Throws AudioCaptureError or the audio system's AudioStreamError. The
    // callbacks set before the call stay in place.
    QCoro::Task<> start(bool voiceProcessing);
    // Stops and clears all three callbacks. Never throws.
    QCoro::Task<> stop();
    // Whether the tap is installed and the stream captures; false when the engine queue does not answer in time.
    QCoro::Task<bool> isRunning();
    // Starts a take in accumulation mode. The chunk callback becomes `watcher` (none: no chunk is delivered until
    // the next streaming start), which receives each converted buffer as it joins the take: the take is those
    // buffers in order.
    QCoro::Task<> startAccumulating(ChunkCallback watcher = {});
    // Ends the take and returns it whole; see AccumulatedTake.
    QCoro::Task<AccumulatedTake> stopAccumulating();
    // Returns whatever the take holds, emptying it and ending accumulation.
    QCoro::Task<QByteArray> takeAccumulatedPCM();

    // Chunk and level callbacks run on the processing queue, the lost callback on the engine queue; each must
    // return quickly.
    void setOnPCMChunk(ChunkCallback callback) { m_onPCMChunk.set(std::move(callback)); }
    void setOnAudioLevel(LevelCallback callback) { m_onAudioLevel.set(std::move(callback)); }
    void setOnCaptureLost(LostCallback callback) { m_onCaptureLost.set(std::move(callback)); }
    LevelCallback onAudioLevel() const { return m_onAudioLevel.get(); }
    bool hasPCMChunkCallback() const { return static_cast<bool>(m_onPCMChunk.get()); }
    bool hasCaptureLostCallback() const { return static_cast<bool>(m_onCaptureLost.get()); }

private:
    // Engine queue.
    void engineStart(bool voiceProcessing);
    void orderlyStop(bool clearAll);
    void forcedStop();
    void shutDownEngine(bool switchOffVoiceProcessing);
    void tryStartEngine();
    void healthCheck();
    void rebuild();
    void installTap();
    void removeTapIfInstalled();
    void armHealthTimer();
    void cancelHealthTimer();
    template <typename F>
    auto onProcessingQueue(F&& job);  // synchronous hop from the engine queue

    // Processing queue.
    void handleBuffer(const AudioInputBuffer& buffer);
    void dropConverter() { m_converter.reset(); }
    QByteArray endTake();  // the whole take, pending bytes included; accumulation ends

    // GUI thread.
    QCoro::Task<> awaitStart(QFuture<QueueOutcome<void>> job);
    QCoro::Task<> runHealthTimer(quint64 generation, CancellationToken stop);

    AudioSystem& m_audioSystem;

    CallbackSlot<QByteArray> m_onPCMChunk;
    CallbackSlot<float> m_onAudioLevel;
    CallbackSlot<> m_onCaptureLost;

    // Owned by the processing queue.
    PcmChunker m_pending;
    QByteArray m_accumulated;
    bool m_isAccumulating = false;
    std::optional<PcmConverter> m_converter;

    // Owned by the engine queue.
    std::unique_ptr<AudioCaptureStream> m_engine;
    bool m_tapInstalled = false;
    bool m_voiceProcessingEnabled = false;
    quint64 m_timerCounter = 0;
    std::atomic<quint64> m_activeHealthTimer{0};  // 0: no timer; read by the GUI-thread ticker

    // Owned by the GUI thread: ends the running ticker's sleep once its timer is cancelled or replaced, so that no
    // sleeper outlives the timer it served.
    CancellationToken m_healthTimerStop;

    // Declared last so that they are destroyed first, while everything their jobs touch still exists; the
    // engine queue before the processing queue it may wait on.
    SerialExecutor m_processingQueue;
    SerialExecutor m_engineQueue;
};

}  // namespace vesk
