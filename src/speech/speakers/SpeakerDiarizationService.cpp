#include "speech/speakers/SpeakerDiarizationService.h"

#include "config/AppSettings.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "core/DiagnosticsLogger.h"
#include "core/EngineShutdown.h"
#include "core/Error.h"
#include "speech/diarization/EngineDiarizerFactory.h"
#include "speech/models/ModelPaths.h"

#include <QCoroFuture>
#include <QDir>
#include <QHashFunctions>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <cmath>

namespace vesk {

namespace {

constexpr int kSegmentationWorkers = 4;
constexpr int kFingerprintPoints = 48;
constexpr float kFingerprintScale = 10000.0f;

QString speakerRepository()
{
    return QLatin1String(ModelPaths::speakerRepositoryOrganisation) + QLatin1Char('/')
        + QLatin1String(ModelPaths::speakerRepositoryName);
}

Clock::Duration raceDuration(float timeoutSeconds)
{
    // Not a number, or less than the minimum, waits the minimum; the comparison is written so that NaN fails it.
    const double seconds = timeoutSeconds >= SpeakerDiarizationService::minimumTimeoutSeconds
        ? double(timeoutSeconds)
        : double(SpeakerDiarizationService::minimumTimeoutSeconds);
    const double milliseconds = std::min(seconds * 1000.0, double(std::numeric_limits<int>::max()));
    return Clock::Duration(static_cast<Clock::Duration::rep>(std::llround(milliseconds)));
}

// The integer nearest to the scaled sample, halves away from zero; values beyond the 64-bit range (and NaN)
// become fixed markers instead of undefined conversions.
qint64 fingerprintValue(float sample)
{
    const float scaled = sample * kFingerprintScale;
    if (std::isnan(scaled))
        return std::numeric_limits<qint64>::min();
    if (scaled >= 9.2e18f)
        return std::numeric_limits<qint64>::max();
    if (scaled <= -9.2e18f)
        return std::numeric_limits<qint64>::min() + 1;
    return static_cast<qint64>(std::llround(scaled));
}

}  // namespace

SpeakerDiarizationService::Environment SpeakerDiarizationService::defaultEnvironment()
{
    Environment env;
    env.factory = std::make_shared<EngineDiarizerFactory>();
    env.modelsRoot = [] { return ModelPaths::modelsRoot(); };
    env.resolveModelFolders = [] { ModelPaths::resolveAll(); };
    env.storedModelFolder = [] { return SettingsStore::stringValue(SettingsKeys::speakerModelFolder); };
    env.speakerModelFolder = [] { return ModelPaths::speakerModelFolder(); };
    env.rememberModelFolder = [](const QString& folder) { AppSettings::setSpeakerModelFolder(folder); };
    env.logLifecycle = [](const QString& note) { DiagnosticsLogger::shared().logLifecycle(note); };
    return env;
}

SpeakerDiarizationService& SpeakerDiarizationService::shared()
{
    // Lives for the whole process: callers hold on to it across meetings, and it must outlast them at exit.
    static auto* instance = new SpeakerDiarizationService(defaultEnvironment());
    return *instance;
}

SpeakerDiarizationService::SpeakerDiarizationService(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment)), m_executor(QStringLiteral("zz.vesk.VeskAssistant.diarization"), SerialExecutor::Role::engine)
{
}

SpeakerDiarizationService::~SpeakerDiarizationService() = default;

SpeakerDiarizerConfiguration SpeakerDiarizationService::preparationConfiguration(const QString& modelsRoot)
{
    SpeakerDiarizerConfiguration configuration;
    configuration.downloadBase = modelsRoot;
    configuration.modelRepository = speakerRepository();
    configuration.modelFolder = std::nullopt;
    configuration.download = true;
    configuration.revision = QStringLiteral("main");
    configuration.logLevel = DiarizerLogLevel::info;
    configuration.segmentationWorkers = kSegmentationWorkers;
    return configuration;
}

SpeakerDiarizerConfiguration SpeakerDiarizationService::loadingConfiguration(const QString& modelsRoot,
                                                                             const std::optional<QString>& modelFolder)
{
    SpeakerDiarizerConfiguration configuration = preparationConfiguration(modelsRoot);
    configuration.modelFolder = modelFolder;
    configuration.download = false;
    return configuration;
}

DiarizationOptions SpeakerDiarizationService::inferenceOptions()
{
    DiarizationOptions options;
    options.speakerCount = std::nullopt;
    options.clusterDistanceThreshold = 0.6f;
    options.exclusiveReconciliation = true;
    return options;
}

bool SpeakerDiarizationService::isSpeakerModelInstalled()
{
    return ModelPaths::speakerModelFolder().has_value();
}

qint64 SpeakerDiarizationService::sampleFingerprint(const QVector<float>& samples)
{
    const qsizetype n = samples.size();
    QVector<qint64> fed;
    fed.reserve(kFingerprintPoints * 2 + 3);
    fed.append(n);
    if (n > 0) {
        const qsizetype step = n < kFingerprintPoints ? 1 : n / kFingerprintPoints;
        for (qsizetype i = 0; i < n; i += step)
            fed.append(fingerprintValue(samples[i]));
        fed.append(fingerprintValue(samples[n / 2]));
        fed.append(fingerprintValue(samples[n - 1]));
    }
    return static_cast<qint64>(qHashBits(fed.constData(), static_cast<std::size_t>(fed.size()) * sizeof(qint64),
                                         QHashSeed::globalSeed()));
}

void SpeakerDiarizationService::rememberModelFolder(const SpeakerDiarizationPipeline& pipeline)
{
    std::optional<QString> folder;
    if (const QString reported = pipeline.modelFolder(); !reported.isEmpty())
        folder = reported;
    else
        folder = m_env.speakerModelFolder();
    if (folder)
        m_env.rememberModelFolder(*folder);
}

QCoro::Task<> SpeakerDiarizationService::prepareModel(std::function<void(double)> progress)
{
    const QString root = m_env.modelsRoot();
    if (!QDir().mkpath(root))
        throw Error(QStringLiteral("The folder for on-device models could not be created at %1.").arg(root));
    // Awaited tasks are held in named variables (the await rule, core/Async.h).
    QCoro::Task<PipelinePtr> creating = m_env.factory->create(preparationConfiguration(root));
    const PipelinePtr pipeline = co_await creating;
    rememberModelFolder(*pipeline);
    m_pipeline = pipeline;
    if (progress)
        progress(1.0);
}

QCoro::Task<SpeakerDiarizationService::PipelinePtr> SpeakerDiarizationService::loadBody()
{
    m_env.resolveModelFolders();
    const std::optional<QString> folder = m_env.storedModelFolder();
    QCoro::Task<PipelinePtr> creating = m_env.factory->create(loadingConfiguration(m_env.modelsRoot(), folder));
    co_return co_await creating;
}

QCoro::Task<> SpeakerDiarizationService::loadedPipeline()
{
    if (m_pipeline)
        co_return;

    if (m_loadTask) {
        const LoadRun running = *m_loadTask;
        std::exception_ptr error;
        try {
            QCoro::Task<> waiting = running.task.result();
            co_await waiting;
        } catch (...) {
            error = std::current_exception();
        }
        if (!error) {
            m_pipeline = *running.pipeline;
            co_return;
        }
        if (m_loadTask && m_loadTask->serial == running.serial)
            m_loadTask.reset();
        try {
            std::rethrow_exception(error);
        } catch (const CancelledError&) {
            // A cancelled load is started afresh on this caller's behalf.
        }
        if (m_pipeline)
            co_return;
    }

    auto slot = std::make_shared<PipelinePtr>();
    const SharedTask<> task([this, slot](CancellationToken) -> QCoro::Task<> {
        QCoro::Task<PipelinePtr> body = loadBody();
        *slot = co_await body;
    });
    const quint64 serial = ++m_loadSerial;
    m_loadTask = LoadRun{task, slot, serial};
    std::exception_ptr error;
    try {
        QCoro::Task<> waiting = task.result();
        co_await waiting;
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        if (m_loadTask && m_loadTask->serial == serial)
            m_loadTask.reset();
        std::rethrow_exception(error);
    }
    m_pipeline = *slot;
    rememberModelFolder(**slot);
}

QCoro::Task<bool> SpeakerDiarizationService::ensureLoadedIfPossible(float timeoutSeconds)
{
    if (m_pipeline)
        co_return true;
    try {
        // The load does not watch the race's token: when the time-out wins it keeps going for the next caller.
        SharedTask<bool>::Work load = [this](CancellationToken) -> QCoro::Task<bool> {
            try {
                QCoro::Task<> loading = loadedPipeline();
                co_await loading;
            } catch (...) {
                co_return false;
            }
            co_return m_pipeline != nullptr;
        };
        QCoro::Task<bool> race = withTimeout<bool>(std::move(load), raceDuration(timeoutSeconds));
        co_return co_await race;
    } catch (const TimeoutError&) {
        co_return false;
    }
}

QCoro::Task<std::optional<DiarizationResult>> SpeakerDiarizationService::diarize(QVector<float> samples,
                                                                                 DiarizationProgress progress,
                                                                                 float timeoutSeconds)
{
    QCoro::Task<Answer> answering = diarizeAnswer(std::move(samples), std::move(progress), timeoutSeconds);
    const Answer answer = co_await answering;
    co_return answer.result;
}

QCoro::Task<SpeakerDiarizationService::Answer> SpeakerDiarizationService::diarizeAnswer(QVector<float> samples,
                                                                                        DiarizationProgress progress,
                                                                                        float timeoutSeconds)
{
    if (hasOrphanedInference())
        co_return Answer{};
    const qint64 fingerprint = sampleFingerprint(samples);
    if (m_lastInferFingerprint == fingerprint && m_lastInferSampleCount == samples.size() && m_lastInferResult) {
        m_env.logLifecycle(cacheHitNote + QString::number(samples.size()));
        // Returned through a local: QCoro moves from any non-const lvalue named in co_return, which would empty
        // the cache.
        const Answer cached{m_lastInferResult};
        co_return cached;
    }
    bool loaded = true;
    try {
        QCoro::Task<> loading = loadedPipeline();
        co_await loading;
    } catch (...) {
        loaded = false;
    }
    if (!loaded)
        co_return Answer{};
    QCoro::Task<Answer> racing = raceInfer(std::move(samples), std::move(progress), timeoutSeconds);
    co_return co_await racing;
}

QCoro::Task<SpeakerDiarizationService::Answer> SpeakerDiarizationService::raceInfer(QVector<float> samples,
                                                                                    DiarizationProgress progress,
                                                                                    float timeoutSeconds)
{
    const PipelinePtr pipeline = m_pipeline;
    if (!pipeline)
        co_return Answer{};
    ++m_inferGeneration;
    const DiarizationOptions options = inferenceOptions();
    const qint64 fingerprint = sampleFingerprint(samples);
    const qsizetype sampleCount = samples.size();

    DiarizationProgress forwarded;
    if (progress) {
        // The engine reports on the worker thread; the caller hears it on the GUI thread.
        forwarded = [guard = QPointer<SpeakerDiarizationService>(this), progress](double fraction) {
            QMetaObject::invokeMethod(
                guard.data(), [guard, progress, fraction] {
                    if (guard)
                        progress(fraction);
                },
                Qt::QueuedConnection);
        };
    }
    auto cancel = std::make_shared<std::atomic_bool>(false);
    const QFuture<DiarizationResult> inference = m_executor.run(
        [pipeline, samples = std::move(samples), options, forwarded, cancel] {
            // The program leaving gives the inference up as an abandoned wait does.
            const std::stop_callback leaving(EngineShutdown::stopToken(), [cancel] { cancel->store(true); });
            return pipeline->diarize(samples, options, forwarded, cancel);
        });

    // The race carries only whether the inference won; its result waits in `outcome`. (A task that hands a
    // value to more than one awaiter gives the later ones a moved-from copy in this QCoro version.)
    auto outcome = std::make_shared<std::optional<DiarizationResult>>();
    bool timedOut = false;
    try {
        SharedTask<bool>::Work work = [inference, outcome](CancellationToken) -> QCoro::Task<bool> {
            QCoro::Task<DiarizationResult> finished = qCoro(inference).waitForFinished();
            *outcome = co_await finished;
            co_return true;
        };
        QCoro::Task<bool> race = withTimeout<bool>(std::move(work), raceDuration(timeoutSeconds));
        co_await race;
    } catch (const TimeoutError&) {
        timedOut = true;
        outcome->reset();
    } catch (...) {
        // A failed inference gives no result, as a time-out does.
        outcome->reset();
    }
    if (*outcome) {
        m_lastInferFingerprint = fingerprint;
        m_lastInferSampleCount = sampleCount;
        m_lastInferResult = *outcome;
        const Answer answer{*outcome};
        co_return answer;
    }
    cancel->store(true);
    if (!inference.isFinished()) {
        // Until the abandoned inference has really stopped, new requests would only queue up behind it on the
        // worker; they get no result at once instead. Every abandoned inference is counted, so the guard lifts
        // exactly when the last of them ends, however their time-outs and successes interleave.
        ++m_orphanedInferences;
        watchOrphan(inference);
    }
    co_return Answer{std::nullopt, timedOut};
}

QCoro::Task<> SpeakerDiarizationService::watchOrphan(QFuture<DiarizationResult> inference)
{
    QPointer<SpeakerDiarizationService> guard(this);
    try {
        QCoro::Task<DiarizationResult> finished = qCoro(inference).waitForFinished();
        co_await finished;
    } catch (...) {
        // Its outcome no longer matters, only that it ended.
    }
    if (guard)
        --m_orphanedInferences;
}

}  // namespace vesk
