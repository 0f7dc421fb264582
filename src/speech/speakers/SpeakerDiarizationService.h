#pragma once

#include "core/Async.h"
#include "core/SerialExecutor.h"
#include "platform/SpeakerDiarizer.h"

#include <QCoroTask>
#include <QObject>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

namespace vesk {

// The one shared worker through which the program diarizes audio. It decides where the speaker models live,
// creates the engine's pipeline once per process (fetching the models only when the model set-up asks for it),
// and diarizes one buffer at a time under a time-out, with a one-entry cache for a repeated buffer and a guard
// that keeps new inferences from queueing up behind one that timed out.
//
// State lives on the GUI thread and changes only in the service's coroutines, so it is serialised by that
// thread; the inferences run one at a time on the service's own worker thread.
class SpeakerDiarizationService : public QObject {
    Q_OBJECT
public:
    // What the service uses of the rest of the program. The shared instance uses the real model locations,
    // settings store, engine and diagnostics log; tests replace parts of it.
    struct Environment {
        std::shared_ptr<SpeakerDiarizerFactory> factory;
        std::function<QString()> modelsRoot;
        std::function<void()> resolveModelFolders;
        std::function<std::optional<QString>()> storedModelFolder;
        std::function<std::optional<QString>()> speakerModelFolder;
        std::function<void(const QString&)> rememberModelFolder;
        std::function<void(const QString&)> logLifecycle;
    };
    static Environment defaultEnvironment();

    static SpeakerDiarizationService& shared();
    explicit SpeakerDiarizationService(Environment environment, QObject* parent = nullptr);
    ~SpeakerDiarizationService() override;

    // Creates the models root and the pipeline, fetching missing models. Reports 1.0 once when done.
    QCoro::Task<> prepareModel(std::function<void(double)> progress = {});
    // Returns once a pipeline is loaded; throws the load's error otherwise. Never fetches anything.
    QCoro::Task<> loadedPipeline();
    // True when the pipeline is loaded within the time allowed; a load still running goes on afterwards.
    QCoro::Task<bool> ensureLoadedIfPossible(float timeoutSeconds);
    // The diarization of 16 kHz mono samples, or none after a time-out, a failure, or while an earlier timed-out
    // inference still runs. Never throws. `progress`, when given, is called on the GUI thread.
    QCoro::Task<std::optional<DiarizationResult>> diarize(QVector<float> samples, DiarizationProgress progress,
                                                          float timeoutSeconds);
    // What one diarization came to: its result, or none, and whether none came because this inference ran out of
    // time (rather than failing, finding no model, or being turned away while an earlier one still runs).
    struct Answer {
        std::optional<DiarizationResult> result;
        bool timedOut = false;
    };
    // As diarize(), telling a time-out apart.
    QCoro::Task<Answer> diarizeAnswer(QVector<float> samples, DiarizationProgress progress, float timeoutSeconds);

    // True when a complete speaker-model folder can be found.
    static bool isSpeakerModelInstalled();
    // A 64-bit hash of the sample count and at most 97 evenly spread samples; compared only within one run.
    static qint64 sampleFingerprint(const QVector<float>& samples);

    static SpeakerDiarizerConfiguration preparationConfiguration(const QString& modelsRoot);
    static SpeakerDiarizerConfiguration loadingConfiguration(const QString& modelsRoot,
                                                             const std::optional<QString>& modelFolder);
    static DiarizationOptions inferenceOptions();
    // The race never waits less than this.
    static constexpr float minimumTimeoutSeconds = 0.1f;
    static inline const QString cacheHitNote = QStringLiteral("archive_diarize_cache_hit samples=");

    bool isLoaded() const { return m_pipeline != nullptr; }
    // A load is running, or the successful one is kept (it stays set after success).
    bool hasLoadTask() const { return m_loadTask.has_value(); }
    // While a timed-out inference still runs, diarize() answers at once with nothing.
    bool hasOrphanedInference() const { return m_orphanedInferences > 0; }
    qint64 inferGeneration() const { return m_inferGeneration; }

private:
    using PipelinePtr = std::shared_ptr<SpeakerDiarizationPipeline>;

    QCoro::Task<PipelinePtr> loadBody();
    QCoro::Task<Answer> raceInfer(QVector<float> samples, DiarizationProgress progress, float timeoutSeconds);
    QCoro::Task<> watchOrphan(QFuture<DiarizationResult> inference);
    void rememberModelFolder(const SpeakerDiarizationPipeline& pipeline);

    Environment m_env;
    SerialExecutor m_executor;
    PipelinePtr m_pipeline;
    // The load in progress. It yields nothing itself and leaves the pipeline in `pipeline`: a task that hands a
    // value to several awaiters gives all but the first a moved-from copy in this QCoro version.
    struct LoadRun {
        SharedTask<> task;
        std::shared_ptr<PipelinePtr> pipeline;
        quint64 serial = 0;            // tells a load apart from the one that replaced it
    };
    std::optional<LoadRun> m_loadTask;
    quint64 m_loadSerial = 0;
    int m_orphanedInferences = 0;      // timed-out inferences that are still running
    qint64 m_inferGeneration = 0;
    std::optional<qint64> m_lastInferFingerprint;
    std::optional<qint64> m_lastInferSampleCount;
    std::optional<DiarizationResult> m_lastInferResult;
};

}  // namespace vesk
