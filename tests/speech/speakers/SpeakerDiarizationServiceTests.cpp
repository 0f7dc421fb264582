// The diarization service with a scripted engine (time-outs on the fake clock, failures on demand) and, at the
// end, with the real engine and the real model files.
#include "EventLoop.h"
#include "FakeClock.h"
#include "SpeechFixtures.h"
#include "TestHome.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "core/Error.h"
#include "speech/models/ModelPaths.h"
#include "speech/diarization/SpeakerModelInstaller.h"
#include "speech/speakers/SpeakerDiarizationService.h"
#include "speech/speakers/SpeakerFeatures.h"
#include "speech/speakers/ThemSpeakerRegistry.h"
#include "speech/speakers/ThemTranscriptMerger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace vesk;
using namespace vesk::test;
using namespace std::chrono_literals;

namespace {

constexpr auto kSlowLoad = 30s;

// An engine whose calls answer, fail or hold until released, as the test scripts them.
class ScriptedPipeline final : public SpeakerDiarizationPipeline {
public:
    enum class Step { answer, fail, hold };

    void script(QList<Step> steps)
    {
        std::lock_guard guard(m_lock);
        m_script = std::move(steps);
    }
    // Lets `count` held calls finish, whether they hold already or only get there later.
    void release(int count = 1)
    {
        {
            std::lock_guard guard(m_lock);
            m_permits += count;
        }
        m_released.notify_all();
    }
    int calls() const
    {
        std::lock_guard guard(m_lock);
        return m_calls;
    }

    QString folder;
    DiarizationResult answer{{{{0}, 0.5f, 1.5f}}, 1};

    QString modelFolder() const override { return folder; }
    DiarizationResult diarize(const QVector<float>&, const DiarizationOptions& options,
                              const DiarizationProgress& progress, const DiarizationCancelFlag&) const override
    {
        Step step = Step::answer;
        {
            std::unique_lock lock(m_lock);
            ++m_calls;
            m_lastOptions = options;
            if (!m_script.isEmpty())
                step = m_script.takeFirst();
            if (step == Step::hold) {
                m_released.wait(lock, [this] { return m_permits > 0; });
                --m_permits;
            }
        }
        if (progress)
            progress(0.5);
        if (step == Step::fail)
            throw Error(QStringLiteral("The engine failed."));
        return answer;
    }
    DiarizationOptions lastOptions() const
    {
        std::lock_guard guard(m_lock);
        return m_lastOptions;
    }

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_released;
    mutable QList<Step> m_script;
    mutable int m_calls = 0;
    mutable DiarizationOptions m_lastOptions;
    mutable int m_permits = 0;
};

class ScriptedFactory final : public SpeakerDiarizerFactory {
public:
    enum class Step { succeed, fail, slow, slowThenCancelled };

    QList<Step> script;
    int calls = 0;
    QList<SpeakerDiarizerConfiguration> configurations;
    std::shared_ptr<ScriptedPipeline> pipeline = std::make_shared<ScriptedPipeline>();

    QCoro::Task<std::shared_ptr<SpeakerDiarizationPipeline>> create(SpeakerDiarizerConfiguration configuration,
                                                                    SpeakerModelDownloadProgress) override
    {
        configurations.append(configuration);
        ++calls;
        const Step step = script.isEmpty() ? Step::succeed : script.takeFirst();
        if (step == Step::slow || step == Step::slowThenCancelled) {
            QCoro::Task<bool> sleeping = Clock::shared().sleepFor(kSlowLoad);
            co_await sleeping;
        }
        if (step == Step::fail)
            throw Error(QStringLiteral("The speaker models are not installed."));
        if (step == Step::slowThenCancelled)
            throw CancelledError();
        // Through a local: QCoro moves from a non-const lvalue named in co_return, here the member.
        std::shared_ptr<SpeakerDiarizationPipeline> created = pipeline;
        co_return created;
    }
};

template <typename T>
struct Outcome {
    bool done = false;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;  // true for a task without a value
    bool threw = false;
};

// Starts a task without waiting for it; the test drives the clock and the event loop and then looks.
template <typename T>
std::shared_ptr<Outcome<T>> launch(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<Outcome<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<Outcome<T>> o) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await t;
                o->value = true;
            } else {
                o->value = co_await t;
            }
        } catch (...) {
            o->threw = true;
        }
        o->done = true;
    }(std::move(task), outcome);
    return outcome;
}

QVector<float> buffer(int count, float seed)
{
    QVector<float> samples(count);
    for (int i = 0; i < count; ++i)
        samples[i] = std::sin(seed + 0.37f * i) * 0.5f;
    return samples;
}

using Result = std::optional<DiarizationResult>;

class DiarizationService : public ::testing::Test {
protected:
    void SetUp() override
    {
        SpeakerDiarizationService::Environment env;
        env.factory = factory;
        env.modelsRoot = [this] { return home.path() + "/OnDeviceModels"; };
        env.resolveModelFolders = [this] { ++resolutions; };
        env.storedModelFolder = [this] { return stored; };
        env.speakerModelFolder = [this] { return resolvable; };
        env.rememberModelFolder = [this](const QString& folder) { remembered.append(folder); };
        env.logLifecycle = [this](const QString& note) { lifecycle.append(note); };
        service = std::make_unique<SpeakerDiarizationService>(env);
    }

    void TearDown() override
    {
        // The worker finishes what it holds before the service can go, and the coroutines that wake up on the
        // way (timers being cancelled) run before the fake clock goes.
        factory->pipeline->release(100);
        waitUntil([this] { return !service->hasOrphanedInference(); });
        settle();
        service.reset();
        settle();
    }

    std::shared_ptr<Outcome<Result>> startDiarize(const QVector<float>& samples, float timeout)
    {
        auto outcome = launch(service->diarize(samples, {}, timeout));
        settle();
        return outcome;
    }

    TestHome home;
    FakeClock clock;
    std::shared_ptr<ScriptedFactory> factory = std::make_shared<ScriptedFactory>();
    std::unique_ptr<SpeakerDiarizationService> service;
    int resolutions = 0;
    std::optional<QString> stored;
    std::optional<QString> resolvable;
    QStringList remembered;
    QStringList lifecycle;
};

}  // namespace

TEST_F(DiarizationService, AnIdenticalBufferIsServedFromTheCacheWithOneDiagnosticsLine)
{
    const QVector<float> a = buffer(1000, 1.0f);
    const Result first = runTask(service->diarize(a, {}, 10.0f));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, factory->pipeline->answer);
    EXPECT_EQ(runTask(service->diarize(a, {}, 10.0f)), first);
    EXPECT_EQ(lifecycle, QStringList{"archive_diarize_cache_hit samples=1000"});

    // 1000 samples are sampled every 20 (and at 500 and 999): a change in between goes unnoticed.
    QVector<float> between = a;
    between[7] += 0.25f;
    EXPECT_EQ(runTask(service->diarize(between, {}, 10.0f)), first);
    EXPECT_EQ(lifecycle.size(), 2);
    EXPECT_EQ(factory->pipeline->calls(), 1);

    QVector<float> sampled = a;
    sampled[20] += 0.25f;
    EXPECT_TRUE(runTask(service->diarize(sampled, {}, 10.0f)).has_value());
    EXPECT_EQ(factory->pipeline->calls(), 2);
    EXPECT_EQ(lifecycle.size(), 2);
}

TEST_F(DiarizationService, EveryInferenceGetsTheFixedOptions)
{
    runTask(service->diarize(buffer(500, 2.0f), {}, 10.0f));
    const DiarizationOptions options = factory->pipeline->lastOptions();
    EXPECT_FLOAT_EQ(options.clusterDistanceThreshold, 0.6f);
    EXPECT_TRUE(options.exclusiveReconciliation);
    EXPECT_FALSE(options.speakerCount.has_value());
}

TEST_F(DiarizationService, ATimeOutGivesNothingAndHoldsBackNewCallsUntilTheInferenceEnds)
{
    factory->pipeline->script({ScriptedPipeline::Step::hold});
    const QVector<float> a = buffer(1600, 3.0f);
    auto timedOut = startDiarize(a, 2.0f);
    clock.advance(1999ms);
    EXPECT_FALSE(timedOut->done);
    clock.advance(1ms);
    settle();
    ASSERT_TRUE(timedOut->done);
    EXPECT_FALSE(timedOut->value->has_value());
    EXPECT_TRUE(service->hasOrphanedInference());

    // While the abandoned inference runs, calls answer at once without touching the engine or a timer.
    EXPECT_FALSE(runTask(service->diarize(buffer(800, 4.0f), {}, 5.0f)).has_value());
    EXPECT_EQ(clock.sleeperCount(), 0);

    factory->pipeline->release();
    ASSERT_TRUE(waitUntil([this] { return !service->hasOrphanedInference(); }));
    // A timed-out call filled no cache: the same buffer is diarized afresh.
    EXPECT_TRUE(runTask(service->diarize(a, {}, 5.0f)).has_value());
    EXPECT_EQ(factory->pipeline->calls(), 2);
    EXPECT_TRUE(lifecycle.isEmpty());
}

TEST_F(DiarizationService, ATimeOutNeverWaitsLessThanATenthOfASecond)
{
    factory->pipeline->script({ScriptedPipeline::Step::hold, ScriptedPipeline::Step::hold, ScriptedPipeline::Step::hold});
    for (float timeout : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        auto outcome = startDiarize(buffer(100, timeout), timeout);
        clock.advance(99ms);
        EXPECT_FALSE(outcome->done) << timeout;
        clock.advance(1ms);
        settle();
        EXPECT_TRUE(outcome->done) << timeout;
        // Let the abandoned call end before the next round.
        factory->pipeline->release();
        ASSERT_TRUE(waitUntil([this] { return !service->hasOrphanedInference(); }));
    }
}

TEST_F(DiarizationService, AFailingInferenceGivesNothingAtOnce)
{
    factory->pipeline->script({ScriptedPipeline::Step::fail});
    EXPECT_FALSE(runTask(service->diarize(buffer(300, 5.0f), {}, 60.0f)).has_value());
    EXPECT_FALSE(service->hasOrphanedInference());
    EXPECT_TRUE(runTask(service->diarize(buffer(300, 5.0f), {}, 60.0f)).has_value());
}

TEST_F(DiarizationService, OverlappingTimeOutsNeverStopLabellingForGood)
{
    // The older call times out while a newer one waits behind it and later succeeds.
    factory->pipeline->script({ScriptedPipeline::Step::hold});
    auto older = startDiarize(buffer(400, 6.0f), 1.0f);
    auto newer = startDiarize(buffer(400, 7.0f), 10.0f);
    clock.advance(1000ms);
    settle();
    ASSERT_TRUE(older->done);
    EXPECT_FALSE(older->value->has_value());
    factory->pipeline->release();
    ASSERT_TRUE(waitUntil([&] { return newer->done; }));
    EXPECT_TRUE(newer->value->has_value());
    ASSERT_TRUE(waitUntil([this] { return !service->hasOrphanedInference(); }));
    EXPECT_TRUE(runTask(service->diarize(buffer(400, 8.0f), {}, 10.0f)).has_value());
}

TEST_F(DiarizationService, TwoTimedOutCallsReleaseTheGuardWhenBothHaveEnded)
{
    factory->pipeline->script({ScriptedPipeline::Step::hold});
    auto first = startDiarize(buffer(400, 9.0f), 1.0f);
    auto second = startDiarize(buffer(400, 10.0f), 2.0f);
    clock.advance(2000ms);
    settle();
    ASSERT_TRUE(first->done && second->done);
    EXPECT_FALSE(first->value->has_value());
    EXPECT_FALSE(second->value->has_value());
    EXPECT_TRUE(service->hasOrphanedInference());
    factory->pipeline->release();
    ASSERT_TRUE(waitUntil([this] { return !service->hasOrphanedInference(); }));
    EXPECT_EQ(factory->pipeline->calls(), 2);
    EXPECT_TRUE(runTask(service->diarize(buffer(400, 11.0f), {}, 10.0f)).has_value());
}

TEST_F(DiarizationService, ProgressReachesTheCallerOnTheGuiThread)
{
    QList<double> fractions;
    bool onGuiThread = true;
    runTask(service->diarize(buffer(200, 12.0f), [&](double f) {
        fractions.append(f);
        onGuiThread = onGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    }, 10.0f));
    ASSERT_TRUE(waitUntil([&] { return !fractions.isEmpty(); }));
    EXPECT_EQ(fractions, QList<double>{0.5});
    EXPECT_TRUE(onGuiThread);
}

TEST_F(DiarizationService, LoadingResolvesTheModelsAndUsesTheRememberedFolderOnce)
{
    stored = home.path() + "/speaker";
    factory->pipeline->folder = home.path() + "/loaded-from";
    runTask(service->loadedPipeline());
    EXPECT_TRUE(service->isLoaded());
    EXPECT_EQ(resolutions, 1);
    ASSERT_EQ(factory->configurations.size(), 1);
    const SpeakerDiarizerConfiguration& c = factory->configurations.first();
    EXPECT_EQ(c.modelFolder, stored);
    EXPECT_FALSE(c.download);
    EXPECT_EQ(c.downloadBase, home.path() + "/OnDeviceModels");
    EXPECT_EQ(c.modelRepository, "vesk/speaker-diarization");
    EXPECT_EQ(c.revision, "main");
    EXPECT_EQ(c.segmentationWorkers, 4);
    EXPECT_EQ(remembered, QStringList{home.path() + "/loaded-from"});
    // Loaded once for the life of the service.
    runTask(service->loadedPipeline());
    runTask(service->diarize(buffer(100, 13.0f), {}, 10.0f));
    EXPECT_EQ(factory->calls, 1);
}

TEST_F(DiarizationService, AFailedLoadIsThrownAndRetriedByTheNextCall)
{
    factory->script = {ScriptedFactory::Step::fail, ScriptedFactory::Step::fail};
    EXPECT_THROW(runTask(service->loadedPipeline()), Error);
    EXPECT_FALSE(service->hasLoadTask());
    EXPECT_FALSE(runTask(service->diarize(buffer(100, 14.0f), {}, 10.0f)).has_value());
    EXPECT_EQ(factory->calls, 2);
    EXPECT_TRUE(runTask(service->diarize(buffer(100, 14.0f), {}, 10.0f)).has_value());
    EXPECT_EQ(factory->calls, 3);
    EXPECT_TRUE(lifecycle.isEmpty());
}

TEST_F(DiarizationService, CallersShareOneLoadAndACancelledLoadIsRestartedForTheWaitingCaller)
{
    factory->script = {ScriptedFactory::Step::slowThenCancelled, ScriptedFactory::Step::succeed};
    auto starter = launch(service->loadedPipeline());
    auto joiner = launch(service->loadedPipeline());
    settle();
    EXPECT_EQ(factory->calls, 1);
    EXPECT_TRUE(service->hasLoadTask());
    clock.advance(kSlowLoad);
    settle();
    ASSERT_TRUE(starter->done && joiner->done);
    EXPECT_TRUE(starter->threw);        // the caller that started the load sees its cancellation
    EXPECT_FALSE(joiner->threw);        // the one that joined it got a fresh load
    EXPECT_EQ(factory->calls, 2);
    EXPECT_TRUE(service->isLoaded());
}

TEST_F(DiarizationService, EnsureLoadedAnswersWithinItsTimeOutWhileTheLoadGoesOn)
{
    factory->script = {ScriptedFactory::Step::slow};
    auto waiting = launch(service->ensureLoadedIfPossible(5.0f));
    settle();
    clock.advance(5s);
    settle();
    ASSERT_TRUE(waiting->done);
    EXPECT_EQ(waiting->value, false);
    EXPECT_TRUE(service->hasLoadTask());
    clock.advance(kSlowLoad - 5s);
    settle();
    EXPECT_TRUE(service->isLoaded());
    // Loaded: true at once, without a timer.
    auto again = launch(service->ensureLoadedIfPossible(5.0f));
    EXPECT_TRUE(again->done);
    EXPECT_EQ(again->value, true);
    EXPECT_EQ(clock.sleeperCount(), 0);
}

TEST_F(DiarizationService, EnsureLoadedIsFalseWhenTheLoadFails)
{
    factory->script = {ScriptedFactory::Step::fail};
    EXPECT_FALSE(runTask(service->ensureLoadedIfPossible(20.0f)));
}

TEST_F(DiarizationService, PrepareModelCreatesTheRootDownloadsAndReportsOnce)
{
    QList<double> progress;
    factory->pipeline->folder = "/models/here";
    runTask(service->prepareModel([&](double f) { progress.append(f); }));
    EXPECT_EQ(progress, QList<double>{1.0});
    EXPECT_TRUE(QDir(home.path() + "/OnDeviceModels").exists());
    ASSERT_EQ(factory->configurations.size(), 1);
    EXPECT_TRUE(factory->configurations.first().download);
    EXPECT_FALSE(factory->configurations.first().modelFolder.has_value());
    EXPECT_EQ(remembered, QStringList{"/models/here"});
    EXPECT_TRUE(service->isLoaded());
    EXPECT_EQ(resolutions, 0);
    // Without a callback it succeeds silently, replacing the pipeline.
    runTask(service->prepareModel());
    EXPECT_EQ(factory->calls, 2);
}

TEST_F(DiarizationService, TheRememberedFolderFallsBackToTheResolver)
{
    struct Case {
        QString reported;
        std::optional<QString> resolved;
        QStringList remembered;
    };
    const QList<Case> cases = {
        {"/a", "/b", {"/a"}},
        {"", "/b", {"/b"}},
        {"", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        remembered.clear();
        factory->pipeline->folder = c.reported;
        resolvable = c.resolved;
        runTask(service->prepareModel());
        EXPECT_EQ(remembered, c.remembered) << c.reported.toStdString();
    }
}

TEST_F(DiarizationService, PrepareModelFailuresAreThrownAndChangeNothing)
{
    factory->script = {ScriptedFactory::Step::fail};
    EXPECT_THROW(runTask(service->prepareModel()), Error);
    EXPECT_FALSE(service->isLoaded());
    EXPECT_TRUE(remembered.isEmpty());

    // A models root that cannot be created (a file is in the way) stops before the engine is asked.
    QFile blocker(home.path() + "/OnDeviceModels");
    ASSERT_TRUE(QDir(home.path() + "/OnDeviceModels").removeRecursively());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const int before = factory->calls;
    EXPECT_THROW(runTask(service->prepareModel()), Error);
    EXPECT_EQ(factory->calls, before);
}

TEST(DiarizationFingerprint, ReadsTheCountAndAtMost97EvenlySpreadSamples)
{
    struct Case {
        const char* what;
        int count;
        int changed;       // index changed by a small amount
        bool fingerprintChanges;
    };
    const QList<Case> cases = {
        {"short buffer: every sample", 40, 17, true},
        {"long buffer: a sampled position", 4800, 100, true},
        {"long buffer: between sampled positions", 4800, 101, false},
        {"long buffer: the middle", 4801, 2400, true},
        {"long buffer: the last", 4801, 4800, true},
        {"below the rounding", 4800, 0, false},
    };
    for (const Case& c : cases) {
        const QVector<float> a = buffer(c.count, 0.3f);
        QVector<float> b = a;
        b[c.changed] += std::string_view(c.what) == "below the rounding" ? 0.00001f : 0.01f;
        EXPECT_EQ(SpeakerDiarizationService::sampleFingerprint(a) != SpeakerDiarizationService::sampleFingerprint(b),
                  c.fingerprintChanges)
            << c.what;
    }
    EXPECT_NE(SpeakerDiarizationService::sampleFingerprint(QVector<float>(10, 0.0f)),
              SpeakerDiarizationService::sampleFingerprint(QVector<float>(11, 0.0f)));
    EXPECT_NE(SpeakerDiarizationService::sampleFingerprint({}), SpeakerDiarizationService::sampleFingerprint({0.0f}));
}

TEST(DiarizationServiceWithTheRealEngine, InstallsRemembersAndLabelsAConversation)
{
    TestHome home;
    Conversation conversation;
    const QStringList s = meetingSentences();
    try {
        SpeechSynthesizer synthesizer;
        conversation = synthesizer.conversation({{"en+m3", 30}, {"en+f2", 70}},
                                                {{0, s[0]}, {1, s[1], 0.8}, {0, s[2], 0.7}, {1, s[3], 0.9}});
    } catch (const std::exception& error) {
        FAIL() << "espeak-ng or sox could not make the test speech: " << error.what();
    }

    SpeakerDiarizationService::Environment env = SpeakerDiarizationService::defaultEnvironment();
    QStringList lifecycle;
    env.logLifecycle = [&](const QString& note) { lifecycle.append(note); };
    {
        SpeakerDiarizationService installer(env);
        EXPECT_FALSE(SpeakerDiarizationService::isSpeakerModelInstalled());
        runTask(installer.prepareModel());
    }
    EXPECT_TRUE(SpeakerDiarizationService::isSpeakerModelInstalled());
    EXPECT_EQ(SettingsStore::stringValue(SettingsKeys::speakerModelFolder), ModelPaths::defaultSpeakerModelFolder());

    // A later run loads what was installed and diarizes.
    SpeakerDiarizationService service(env);
    const std::optional<DiarizationResult> result = runTask(service.diarize(conversation.samples, {}, 60.0f));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->speakerCount, 2);

    // The rest of the chain: features, session speakers, and the words of the window split between them.
    const QList<SpeakerRange> ranges = SpeakerFeatures::rangesFromDiarization(*result);
    ThemSpeakerRegistry registry(ThemSpeakerRegistry::themLabel);
    const QMap<qint64, qint64> sessionIds = registry.assignSessionSpeakers(
        SpeakerFeatures::voiceFeatures(conversation.samples, ranges), SpeakerFeatures::firstStartTimes(ranges),
        SpeakerFeatures::speakingDurations(ranges));
    EXPECT_EQ(QSet<qint64>(sessionIds.begin(), sessionIds.end()).size(), 2);
    const QString text = s[0] + " " + s[1] + " " + s[2] + " " + s[3];
    const QList<ThemTranscriptMerger::Part> parts =
        ThemTranscriptMerger::merge(text, *result, sessionIds, float(conversation.duration()));
    ASSERT_GE(parts.size(), 2);
    EXPECT_NE(parts[0].sessionIndex, parts[1].sessionIndex);
    EXPECT_EQ(registry.label(parts[0].sessionIndex, 0), "Speaker 1");
    QStringList joined;
    for (const auto& part : parts)
        joined << part.text;
    EXPECT_EQ(joined.join(' '), ThemTranscriptMerger::words(text).join(' '));
    EXPECT_TRUE(lifecycle.isEmpty());
}

TEST(DiarizationServiceWithTheRealEngine, TheEnginesLayoutIsWhatTheModelLocatorLooksFor)
{
    // The engine lays out its files and the model locator tests for them; both must name the same folders.
    TestHome home;
    const QString folder = home.path() + "/models/vesk/speaker-diarization";
    runTask(SpeakerModelInstaller::install(SpeakerModelInstaller::defaultSource(), "vesk/speaker-diarization", "main",
                                           folder));
    EXPECT_TRUE(ModelPaths::isSpeakerModelFolderComplete(folder));
    for (const QString& modelFolder : ModelPaths::speakerModelFiles()) {
        const QString moved = folder + "/" + modelFolder + ".away";
        ASSERT_TRUE(QDir().rename(folder + "/" + modelFolder, moved)) << modelFolder.toStdString();
        EXPECT_FALSE(ModelPaths::isSpeakerModelFolderComplete(folder)) << modelFolder.toStdString();
        EXPECT_FALSE(SpeakerModelInstaller::isComplete(folder)) << modelFolder.toStdString();
        ASSERT_TRUE(QDir().rename(moved, folder + "/" + modelFolder));
    }
}
