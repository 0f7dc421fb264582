#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace vesk {

// Where one stage of the recogniser computes. Linux computes everything on the CPU; the sets are kept so that the
// engine's fallback logic (standard units, then CPU-only) stays the same everywhere.
enum class ComputeUnit { cpuOnly, cpuAndGPU, cpuAndNeuralEngine, all };

struct RecognizerComputeOptions {
    std::optional<ComputeUnit> melCompute;           // nullopt: the recogniser's own default
    std::optional<ComputeUnit> audioEncoderCompute;
    std::optional<ComputeUnit> textDecoderCompute;

    bool isCpuOnly() const;
};

enum class RecognizerLogLevel { none, error, info, debug };

// What a recogniser is created from.
struct RecognizerConfiguration {
    QString modelVariant;                 // e.g. "small.en", "large-v3-v20240930_turbo"
    QString downloadBase;                 // the models root
    std::optional<QString> modelFolder;   // the variant folder; nullopt: look below downloadBase
    RecognizerComputeOptions computeOptions;
    bool verbose = false;
    RecognizerLogLevel logLevel = RecognizerLogLevel::error;
    bool prewarm = false;
    bool load = true;                     // load the model during creation
    bool download = false;                // never fetch anything during creation
    bool useBackgroundDownloadSession = false;
    int threadCount = 0;                  // 0: one per available core
};

enum class RecognitionTask { transcribe, translate };

// The options of one transcription call.
struct RecognitionOptions {
    bool verbose = false;
    RecognitionTask task = RecognitionTask::transcribe;
    QString language = QStringLiteral("en");
    bool detectLanguage = false;
    float temperature = 0.0f;
    float temperatureIncrementOnFallback = 0.2f;
    int temperatureFallbackCount = 5;
    int sampleLength = 224;                // tokens decoded per window at most
    int topK = 5;
    bool usePrefillPrompt = true;
    bool skipSpecialTokens = true;
    bool withoutTimestamps = true;
    bool wordTimestamps = false;
    std::optional<float> maxInitialTimestamp;
    std::optional<int> maxWindowSeek;
    QList<float> clipTimestamps;
    float windowClipTime = 1.0f;
    QList<int> promptTokens;               // placed after the start-of-previous token
    QList<int> prefixTokens;
    bool suppressBlank = false;
    QList<int> suppressTokens;
    std::optional<float> compressionRatioThreshold = 2.4f;
    std::optional<float> logProbThreshold = -1.0f;
    std::optional<float> firstTokenLogProbThreshold = -1.5f;
    std::optional<float> noSpeechThreshold = 0.6f;
    std::optional<int> concurrentWorkerCount;
    // Encode only the frames the audio needs, and a short margin of padding after them, when it is shorter than
    // a full window: the encoder context fitted to a live chunk. Off for dictation and the pass over saved audio,
    // which keep the 30 s window the model was trained on.
    bool reducedEncoderContext = false;
    // Asked on the recogniser's own thread before each window, between the encoder's layers and between the
    // decoder's steps: once a stop is requested, the call gives up where it is and throws, so that a result nobody
    // waits for any more stops holding the recogniser. None: the call always runs to its end.
    std::stop_token stop;
};

struct RecognitionResult {
    QString text;
    QString language;
    float avgLogProb = 0.0f;
    float noSpeechProb = 0.0f;
    float compressionRatio = 0.0f;
    float temperature = 0.0f;
};

class SpeechTokenizer {
public:
    virtual ~SpeechTokenizer() = default;
    virtual QList<int> encode(const QString& text) const = 0;
    virtual QString decode(const QList<int>& tokens) const = 0;
};

// One loaded recogniser. Transcription runs off the GUI thread inside the implementation; the returned task
// resumes on the thread that awaited it. Failures are thrown as vesk::Error (or a subclass) with a readable text.
class SpeechRecognizer {
public:
    virtual ~SpeechRecognizer() = default;
    virtual QCoro::Task<QList<RecognitionResult>> transcribe(QVector<float> samples, RecognitionOptions options) = 0;
    // May be null when the model came without a tokenizer.
    virtual const SpeechTokenizer* tokenizer() const = 0;
};

// Progress of a model download: fraction 0…1. May be called on any thread.
using DownloadProgress = std::function<void(double fraction)>;

struct ModelRepository {
    QString organisation;  // "openai"
    QString name;          // "whisper"
};

// Creates recognisers and downloads model variants.
class SpeechRecognizerFactory {
public:
    virtual ~SpeechRecognizerFactory() = default;
    virtual QCoro::Task<std::shared_ptr<SpeechRecognizer>> create(RecognizerConfiguration configuration) = 0;
    // Downloads `variant` below `downloadBase` ("models/<organisation>/<name>/openai_whisper-<variant>") and
    // returns that folder. `endpoint` empty means the factory's default host.
    virtual QCoro::Task<QString> download(QString variant, QString downloadBase, bool useBackgroundSession,
                                          ModelRepository repository, std::optional<QString> token,
                                          QString endpoint, DownloadProgress progress) = 0;
    // The bytes a download of `variant` fetches, as its host announces them before any of it is fetched; nullopt
    // when the host cannot tell. Never throws: the download itself reports what is wrong with the host.
    virtual QCoro::Task<std::optional<qint64>> downloadSize(QString variant, ModelRepository repository,
                                                            std::optional<QString> token, QString endpoint) = 0;
    // Whether `variantFolder` holds every file of its model at its full size, read from the files' own headers
    // without loading the weights. A factory that cannot read its models' files takes every folder as complete.
    virtual bool holdsCompleteModel(const QString& variantFolder) const;
};

}  // namespace vesk
