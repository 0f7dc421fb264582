#pragma once

#include "core/Async.h"
#include "core/Wakeup.h"
#include "speech/EnergyVoiceActivityDetector.h"
#include "speech/WhisperTranscriptionEngine.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>
#include <functional>
#include <optional>

namespace vesk {

// Cuts one live audio stream of a meeting into speech chunks and recognises them in order. Frames of 100 ms pass
// an energy gate into a speech buffer, which is emitted as a chunk after half a second of pause, at 8 s (cut in
// the middle of its longest pause), or at the stream's forced-emit size; each chunk leaves its last 0.25 s at the
// head of the buffer as overlap. Chunks wait in a bounded queue (8 chunks, 45 s) that drops the oldest when
// recognition falls behind; one worker recognises them and hands every non-empty text to the callbacks. Every
// chunk asks the engine for an encoder context fitted to it rather than the full 30 s window: a chunk is a few
// seconds long, and encoding the whole window for each one is what let a meeting's live text fall minutes behind
// on an ordinary machine. The text a meeting keeps still comes from the full-window pass over the saved audio
// whenever the live one is found thin. Lives on the GUI thread; capture never waits for recognition.
class WhisperStreamProcessor : public QObject {
    Q_OBJECT
public:
    static constexpr int sampleRate = 16000;
    static constexpr int frameSamples = 1600;
    static constexpr int maxChunkSamples = 128000;
    static constexpr int silenceFramesThreshold = 5;
    static constexpr int chunkOverlapSamples = 4000;
    static constexpr bool suppressBlank = true;
    static constexpr auto encoderContext = WhisperTranscriptionEngine::EncoderContext::fitted;
    static constexpr int maxPendingChunks = 8;
    static constexpr qint64 maxPendingSamples = 720000;
    static constexpr int defaultMinimumChunkSamples = 16000;

    struct Preset {
        int minChunkSamples;
        int minFlushSamples;
        std::optional<int> forcedEmitSamples;
        float meEnergyThreshold;
        float themEnergyThreshold;

        static Preset large();  // for the meeting engine
        static Preset small();  // for the dictation and system-audio engines
        float energyThresholdFor(const QString& speakerLabel) const;
    };

    struct Configuration {
        QString speakerLabel;  // "Me" or "Them"
        WhisperTranscriptionEngine* engine = nullptr;
        int minChunkSamples = 0;
        int minFlushSamples = 0;
        float energyThreshold = 0.0f;
        std::optional<int> forcedEmitSamples;
        // The meeting's language, handed to every recognition of its chunks; none reads Settings at each one.
        std::optional<MeetingLanguage> language;

        static Configuration forStream(const QString& speakerLabel, WhisperTranscriptionEngine& engine,
                                       const Preset& preset, std::optional<MeetingLanguage> language = std::nullopt);
    };

    // The engine and preset of each live stream, from the model the meeting runs on and what is installed and
    // loaded: the multilingual model serves both streams with the large preset.
    struct LiveEngineChoice {
        WhisperTranscriptionEngine* engine;
        Preset preset;
    };
    static LiveEngineChoice liveEngineForMe(MeetingModel model);
    static LiveEngineChoice liveEngineForThem(MeetingModel model);

    using Notification = std::function<QCoro::Task<>()>;
    struct Callbacks {
        Notification onTranscriptionStarted;
        Notification onTranscriptionFinished;
        std::function<QCoro::Task<>(QString message)> onError;
        // `language`: the language the recogniser reported for the chunk's text.
        std::function<QCoro::Task<>(QString text, QVector<float> samples, QDateTime date, QString language)> onResult;
    };

    // Where the diagnostics lines go; none: the meeting's diagnostics log.
    using DiagnosticsSink = std::function<void(const QString& line)>;

    struct PendingChunk {
        QVector<float> samples;
        QDateTime date;
        // Where the chunk lies in the stream fed so far: its first sample and the sample after its last.
        qint64 streamStart = 0;
        qint64 streamEnd = 0;
    };

    WhisperStreamProcessor(Configuration configuration, Callbacks callbacks, DiagnosticsSink diagnostics = {},
                           QObject* parent = nullptr);
    ~WhisperStreamProcessor() override;

    void feed(const QByteArray& pcm);
    // Flushes what is buffered and waits until nothing is pending or in flight.
    QCoro::Task<> finish();
    // Discards everything; later feeds, chunks and worker steps do nothing.
    void cancel();
    qint64 backlogSamples() const;

    const QString& speakerLabel() const { return m_config.speakerLabel; }
    bool isCancelled() const { return m_cancelled; }
    qint64 submittedSampleCount() const { return m_submittedSampleCount; }
    qint64 completedSampleCount() const { return m_completedSampleCount; }
    qint64 droppedSampleCount() const { return m_droppedSampleCount; }
    // Everything fed before this stream position has been recognised and handed to the result callback, or was
    // pause the gate passed over. Unlike the sample counts it is a position in the fed audio (chunk overlaps are
    // not counted twice, silence counts as done), and it never passes audio that was dropped unrecognised.
    qint64 transcribedPosition() const;
    // While the result callback runs: the stream position just after the chunk whose text it receives.
    qint64 deliveringChunkEnd() const { return m_deliveringChunkEnd; }
    int pendingChunkCount() const { return int(m_pendingChunks.size()); }
    qsizetype speechBufferSamples() const { return m_speechBuffer.size(); }
    qsizetype frameQueueSamples() const { return m_frameQueue.size(); }

    // 16-bit little-endian PCM to samples in −1…1; a trailing odd byte is ignored.
    static QVector<float> pcm16ToFloatSamples(const QByteArray& pcm);

    // Where a buffer longer than `limit` is cut: the middle of the longest pause between limit/2 and limit, or
    // `limit` when that stretch has no pause.
    qsizetype vadCutLength(const QVector<float>& samples, qsizetype limit) const;

private:
    void processFrames();
    void emitChunk(bool useVadSplit, std::optional<int> minSamples, const char* reason);
    void enqueueChunk(PendingChunk chunk);
    void startWorker();
    void flushForFinish();
    void diagnostic(const QString& line) const;
    static QCoro::Task<> runWorker(QPointer<WhisperStreamProcessor> self, CancellationToken token);
    static QCoro::Task<> transcribeChunk(QPointer<WhisperStreamProcessor> self, CancellationToken token,
                                         PendingChunk chunk);

    Configuration m_config;
    Callbacks m_callbacks;
    DiagnosticsSink m_diagnostics;
    EnergyVoiceActivityDetector m_vad;

    QVector<float> m_frameQueue;
    QVector<float> m_speechBuffer;
    int m_silenceFrames = 0;
    // Whether the buffer holds speech that no emitted chunk carried yet. The overlap put back after an emit and
    // the pause frames behind it are not new speech: they are never emitted on their own.
    bool m_speechSinceEmit = false;
    // Where the last frame of speech ends in the buffer. A cut is not frame-aligned, and what lies beyond it is new
    // speech only when some of that frame lies there too.
    qsizetype m_speechEnd = 0;
    int m_inFlight = 0;
    qint64 m_inFlightSamples = 0;
    qint64 m_submittedSampleCount = 0;
    qint64 m_completedSampleCount = 0;
    qint64 m_droppedSampleCount = 0;
    QList<PendingChunk> m_pendingChunks;
    // Stream positions: samples fed in all; where the speech buffer begins; from where its content is new (the
    // overlap before it was recognised with the previous chunk); the chunk the worker holds; the first dropped one.
    qint64 m_fedSamples = 0;
    qint64 m_bufferStart = 0;
    qint64 m_bufferFreshStart = 0;
    std::optional<qint64> m_inFlightStart;
    std::optional<qint64> m_firstDroppedStart;
    qint64 m_deliveringChunkEnd = 0;
    std::optional<SharedTask<>> m_workerTask;
    bool m_cancelled = false;
    Wakeup m_idle;
};

}  // namespace vesk
