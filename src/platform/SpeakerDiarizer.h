#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVector>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace vesk {

// The on-device speaker-diarization engine as the rest of the program sees it: a pipeline is created once from a
// configuration (its three models: a segmenter, a speaker embedder and a projection used for clustering), and
// then diarizes 16 kHz mono buffers into speech segments attributed to anonymous local speaker numbers.

enum class DiarizerLogLevel { debug, info, error, none };

// What a pipeline is created from.
struct SpeakerDiarizerConfiguration {
    QString downloadBase;                  // the models root; the models live in "models/<repository>" below it
    QString modelRepository;               // "<organisation>/<name>"
    std::optional<QString> modelFolder;    // a folder holding the three models; nullopt: look below downloadBase
    bool download = false;                 // fetch missing models from `endpoint` before loading
    QString endpoint;                      // base URL of the model source; empty: the engine's default
    QString revision = QStringLiteral("main");
    DiarizerLogLevel logLevel = DiarizerLogLevel::info;
    bool load = true;                      // read the models during creation
    int segmentationWorkers = 4;           // threads of the frame analysis
    std::optional<int> embeddingWorkers;   // nullopt: the engine's default
};

// Options of one diarization call.
struct DiarizationOptions {
    std::optional<int> speakerCount;        // a known number of speakers; nullopt: found by the threshold
    float clusterDistanceThreshold = 0.6f;  // cosine distance above which two groups of speech stay apart
    bool exclusiveReconciliation = true;    // at most one speaker at any instant of the result
};

struct DiarizedSegment {
    // One local speaker number; several for overlapped speech; none for speech that matched no speaker.
    QList<qint64> speakers;
    float start = 0;  // seconds from the first sample of the buffer
    float end = 0;

    friend bool operator==(const DiarizedSegment&, const DiarizedSegment&) = default;
};

struct DiarizationResult {
    QList<DiarizedSegment> segments;
    qint64 speakerCount = 0;

    friend bool operator==(const DiarizationResult&, const DiarizationResult&) = default;
};

// Fraction 0…1 of one call's work; called on the thread that runs the call.
using DiarizationProgress = std::function<void(double fraction)>;
// Set by another thread to ask a running call to stop; the call then throws CancelledError.
using DiarizationCancelFlag = std::shared_ptr<const std::atomic_bool>;

class SpeakerDiarizationPipeline {
public:
    virtual ~SpeakerDiarizationPipeline() = default;
    // The folder the models were read from; empty when the pipeline cannot say.
    virtual QString modelFolder() const = 0;
    // Blocks the calling thread (never the GUI thread) until the buffer is diarized. Safe to call from one thread
    // at a time. Throws vesk::Error on failure and CancelledError when `cancelled` is set.
    virtual DiarizationResult diarize(const QVector<float>& samples, const DiarizationOptions& options,
                                      const DiarizationProgress& progress = {},
                                      const DiarizationCancelFlag& cancelled = {}) const = 0;
};

// Fraction 0…1 of a model download; may be called on any thread.
using SpeakerModelDownloadProgress = std::function<void(double fraction)>;

class SpeakerDiarizerFactory {
public:
    virtual ~SpeakerDiarizerFactory() = default;
    // Creates a pipeline, first fetching missing models when the configuration asks for it. The model files are
    // read off the GUI thread; the task resumes on the thread that awaited it. Throws vesk::Error.
    virtual QCoro::Task<std::shared_ptr<SpeakerDiarizationPipeline>> create(SpeakerDiarizerConfiguration configuration,
                                                                            SpeakerModelDownloadProgress progress = {}) = 0;
};

}  // namespace vesk
