#include "EventLoop.h"
#include "FakeClock.h"
#include "QtPrinters.h"
#include "ScriptedRecognizer.h"
#include "TestHome.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "core/WordSplitter.h"
#include "speech/LoadCoordinator.h"
#include "speech/WhisperTranscriptionEngine.h"
#include "speech/WhisperTranscriptionError.h"
#include "speech/models/ModelCacheRepair.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <stop_token>

using namespace vesk;
using test::ScriptedAnswer;
using namespace std::chrono_literals;

namespace {

const QString kFolder = QStringLiteral("/models/openai_whisper-small.en");

// Samples whose values are their own indices, so a recorded call shows where its window started and ended.
QVector<float> indexSamples(qsizetype count)
{
    QVector<float> samples(count);
    for (qsizetype i = 0; i < count; ++i)
        samples[i] = float(i);
    return samples;
}

QString words(int from, int to)
{
    QStringList list;
    for (int i = from; i <= to; ++i)
        list << QStringLiteral("w%1").arg(i);
    return list.join(QLatin1Char(' '));
}

class EngineTest : public ::testing::Test {
protected:
    EngineTest()
    {
        ModelCacheRepair::clearCaches();
    }

    std::unique_ptr<WhisperTranscriptionEngine> makeEngine(bool preferCPUOnly = false,
                                                           std::optional<QString> folder = kFolder)
    {
        return std::make_unique<WhisperTranscriptionEngine>(
            QStringLiteral("small.en"), preferCPUOnly,
            [this, folder]() -> QCoro::Task<std::optional<QString>> {
                ++resolverCalls;
                co_return folder;
            },
            factory);
    }

    std::unique_ptr<WhisperTranscriptionEngine> loadedEngine(bool preferCPUOnly = false)
    {
        auto engine = makeEngine(preferCPUOnly);
        test::runTask(engine->load());
        return engine;
    }

    QString makeCacheFolder() const
    {
        const QString folder = ModelCacheRepair::cacheFolders().first();
        QDir().mkpath(folder + QStringLiteral("/compiled"));
        return folder;
    }

    test::TestHome home;
    std::shared_ptr<test::ScriptedRecognizerFactory> factory = std::make_shared<test::ScriptedRecognizerFactory>();
    std::shared_ptr<test::RecognizerScript> script = factory->script();
    int resolverCalls = 0;
};

}  // namespace

TEST_F(EngineTest, WindowArithmetic)
{
    const struct {
        qsizetype samples;
        QList<QPair<qsizetype, qsizetype>> windows;  // first sample, sample count
    } cases[] = {
        {0, {{0, 0}}},
        {400000, {{0, 400000}}},
        {400001, {{0, 400000}, {352000, 48001}}},
        {752000, {{0, 400000}, {352000, 400000}}},
        {752001, {{0, 400000}, {352000, 400000}, {704000, 48001}}},
    };
    auto engine = loadedEngine();
    for (const auto& c : cases) {
        script->calls.clear();
        test::runTask(engine->transcribe(indexSamples(c.samples), false));
        ASSERT_EQ(script->calls.size(), c.windows.size()) << c.samples;
        EXPECT_EQ(WhisperTranscriptionEngine::windowCount(c.samples), c.windows.size()) << c.samples;
        for (int i = 0; i < c.windows.size(); ++i) {
            EXPECT_EQ(script->calls[i].sampleCount, c.windows[i].second) << c.samples << " window " << i;
            if (c.windows[i].second > 0) {
                EXPECT_EQ(script->calls[i].firstSample, float(c.windows[i].first)) << c.samples << " window " << i;
                EXPECT_EQ(script->calls[i].lastSample, float(c.windows[i].first + c.windows[i].second - 1));
            }
        }
    }
}

// A stop requested by the caller reaches every window's recogniser call as the stop it asks.
TEST_F(EngineTest, AStopReachesTheRecogniserAsItsAbandonQuestion)
{
    auto engine = loadedEngine();
    test::runTask(engine->transcribe(indexSamples(100), false));
    ASSERT_EQ(script->calls.size(), 1);
    // Only the program's leaving can stop it.
    EXPECT_FALSE(script->calls[0].options.stop.stop_requested());

    // Two windows, each answering a second later on the fake clock: the stop is requested while the first is
    // under way, and reaches it and the window after it.
    script->calls.clear();
    script->answers = {ScriptedAnswer::text(QStringLiteral("one"), 1s), ScriptedAnswer::text(QStringLiteral("two"), 1s)};
    test::FakeClock clock;
    std::stop_source stop;
    QCoro::Task<QString> running = engine->transcribe(indexSamples(500000), false, std::nullopt,
                                                      WhisperTranscriptionEngine::EncoderContext::fullWindow,
                                                      stop.get_token());
    test::settle();
    ASSERT_EQ(script->calls.size(), 1);
    ASSERT_TRUE(script->calls[0].options.stop.stop_possible());
    EXPECT_FALSE(script->calls[0].options.stop.stop_requested());
    stop.request_stop();
    EXPECT_TRUE(script->calls[0].options.stop.stop_requested());
    clock.advance(1s);
    test::settle();
    ASSERT_EQ(script->calls.size(), 2);
    EXPECT_TRUE(script->calls[1].options.stop.stop_requested());
    clock.advance(1s);
    test::runTask(std::move(running));
}

TEST_F(EngineTest, WindowsArePrimedWithTheLast36Words)
{
    auto engine = loadedEngine();
    script->answers = {ScriptedAnswer::text(words(1, 40)), ScriptedAnswer::text(words(41, 45)),
                       ScriptedAnswer::text(words(46, 47))};
    const QString text = test::runTask(engine->transcribe(indexSamples(752001), false));
    ASSERT_EQ(script->calls.size(), 3);
    EXPECT_TRUE(script->calls[0].options.promptTokens.isEmpty());

    ASSERT_EQ(script->encodedTexts.size(), 2);
    EXPECT_EQ(script->encodedTexts[0], QStringLiteral(" ") + words(5, 40));
    EXPECT_EQ(script->encodedTexts[1], QStringLiteral(" ") + words(10, 45));
    QList<int> expectedTokens;
    for (const QString& word : words(5, 40).split(QLatin1Char(' ')))
        expectedTokens << int(word.size());
    EXPECT_EQ(script->calls[1].options.promptTokens, expectedTokens);
    EXPECT_EQ(script->calls[2].options.promptTokens.size(), 36);
    // The stitcher starts the text with a capital letter.
    EXPECT_EQ(text, QStringLiteral("W") + words(1, 47).mid(1));
}

// Chinese as the recogniser writes it has no spaces; the prompt still holds the last 36 words, not the whole text,
// and no blank is put between them.
TEST_F(EngineTest, AChineseWindowPrimesTheNextWithItsLast36Words)
{
    auto engine = loadedEngine();
    const QString first = QStringLiteral(
        "大家好，我们今天主要讨论一下下个季度的销售计划。首先请王经理介绍一下目前的客户情况，然后我们再看一下预算的问题。"
        "上个月我们的新客户增加了百分之十五，但是老客户的续约率有所下降。我觉得我们需要尽快安排一次客户回访，了解他们的真实需求。");
    script->answers = {ScriptedAnswer::text(first), ScriptedAnswer::text(QStringLiteral("好的，我先说一下客户的情况。"))};
    test::runTask(engine->transcribe(indexSamples(400001), false));
    ASSERT_EQ(script->encodedTexts.size(), 1);
    const QString prompt = script->encodedTexts[0];
    ASSERT_TRUE(prompt.startsWith(QLatin1Char(' ')));
    const QString tail = prompt.sliced(1);
    EXPECT_EQ(WordSplitter::words(tail).size(), WhisperTranscriptionEngine::promptWordCount);
    EXPECT_TRUE(first.endsWith(tail)) << prompt.toStdString();
    EXPECT_LT(tail.size(), first.size());
}

// However long the transcript, the prompt holds the last words of the whole of it, spaced as it spaces them: in
// English of short and long words, in Chinese whose sentences end with marks, in Chinese with no mark to start a
// split from, with Latin words between blanks and with fewer words than the prompt takes.
TEST(EnginePromptTest, HoldsTheLastWordsOfTheWholeTranscript)
{
    const QString chinese = QStringLiteral("大家好，我们今天主要讨论一下下个季度的销售计划!首先请王经理介绍一下目前的客户情况?"
                                           "上个月新客户增加了百分之十五.但是老客户的续约率有所下降。");
    QStringList longWords;
    for (int i = 0; i < 500; ++i)
        longWords << QStringLiteral("understandably%1").arg(i);
    struct Row {
        const char* name;
        QString text;
    };
    const Row rows[] = {
        {"English", words(1, 3000)},
        {"long English words", longWords.join(QLatin1Char(' '))},
        {"Chinese with sentence ends", chinese.repeated(40)},
        {"Chinese without a mark", QStringLiteral("我们今天主要讨论一下下个季度的销售计划").repeated(60)},
        {"Chinese and Latin words", (chinese + QStringLiteral(" Zoom 会议 OK ")).repeated(20)},
        {"few words", QStringLiteral("好的!谢谢大家。")},
        {"nothing", QString()},
    };
    for (const Row& row : rows) {
        const QList<WordSplitter::Word> all = WordSplitter::split(row.text);
        const QList<WordSplitter::Word> last =
            all.mid(std::max<qsizetype>(0, all.size() - WhisperTranscriptionEngine::promptWordCount));
        EXPECT_EQ(WhisperTranscriptionEngine::promptText(row.text), QStringLiteral(" ") + WordSplitter::join(last))
            << row.name;
    }
    EXPECT_EQ(WhisperTranscriptionEngine::promptText(words(1, 3000)), QStringLiteral(" ") + words(2965, 3000));
}

TEST_F(EngineTest, AnEmptyFirstWindowLeavesTheSecondWithoutPrompt)
{
    auto engine = loadedEngine();
    script->answers = {ScriptedAnswer{{QStringLiteral("  "), QStringLiteral("\n")}, {}, {}},
                       ScriptedAnswer::text(QStringLiteral("Hello there"))};
    const QString text = test::runTask(engine->transcribe(indexSamples(400001), false));
    ASSERT_EQ(script->calls.size(), 2);
    EXPECT_TRUE(script->calls[1].options.promptTokens.isEmpty());
    EXPECT_TRUE(script->encodedTexts.isEmpty());
    EXPECT_EQ(text, QStringLiteral("Hello there"));
}

TEST_F(EngineTest, WithoutTokenizerNoWindowIsPrimed)
{
    script->withTokenizer = false;
    auto engine = loadedEngine();
    script->standing = ScriptedAnswer::text(QStringLiteral("some words"));
    test::runTask(engine->transcribe(indexSamples(400001), false));
    ASSERT_EQ(script->calls.size(), 2);
    EXPECT_TRUE(script->calls[1].options.promptTokens.isEmpty());
}

TEST_F(EngineTest, ResultsOfOneWindowAreJoinedAndTrimmed)
{
    auto engine = loadedEngine();
    script->standing = ScriptedAnswer{{QStringLiteral("  First part "), QStringLiteral(""), QStringLiteral("second part\n")}, {}, {}};
    EXPECT_EQ(test::runTask(engine->transcribe(indexSamples(100), false)), QStringLiteral("First part second part"));
}

TEST_F(EngineTest, LanguageAndSpellingSettings)
{
    const struct {
        const char* language;  // stored raw value, or null for none
        const char* spelling;
        QString expectedLanguage;
        bool detect;
        QString expectedText;
    } cases[] = {
        {"auto", "british", "en", true, "The colour of the centre"},
        {"en", "british", "en", false, "The colour of the centre"},
        {nullptr, nullptr, "en", false, "The colour of the centre"},
        {"en", "american", "en", false, "The color of the center"},
        {"fr", "british", "fr", false, "The color of the center"},
        {"klingon", "british", "en", false, "The colour of the centre"},
    };
    auto engine = loadedEngine();
    script->standing = ScriptedAnswer::text(QStringLiteral("The color of the center"));
    for (const auto& c : cases) {
        SettingsStore::remove(SettingsKeys::transcriptionSpeechLanguage);
        SettingsStore::remove(SettingsKeys::englishSpellingPreference);
        if (c.language)
            SettingsStore::setValue(SettingsKeys::transcriptionSpeechLanguage, QString::fromLatin1(c.language));
        if (c.spelling)
            SettingsStore::setValue(SettingsKeys::englishSpellingPreference, QString::fromLatin1(c.spelling));
        script->calls.clear();
        const QString text = test::runTask(engine->transcribe(indexSamples(10), false));
        ASSERT_EQ(script->calls.size(), 1);
        EXPECT_EQ(script->calls[0].options.language, c.expectedLanguage) << c.language;
        EXPECT_EQ(script->calls[0].options.detectLanguage, c.detect) << c.language;
        EXPECT_EQ(text, c.expectedText) << c.language << " " << c.spelling;
    }
}

TEST_F(EngineTest, RecognitionOptions)
{
    auto engine = loadedEngine();
    test::runTask(engine->transcribe(indexSamples(10), true));
    test::runTask(engine->transcribe(indexSamples(10), false, 0.95f));
    ASSERT_EQ(script->calls.size(), 2);
    const RecognitionOptions& first = script->calls[0].options;
    EXPECT_TRUE(first.suppressBlank);
    EXPECT_EQ(first.noSpeechThreshold, 0.6f);
    EXPECT_EQ(first.task, RecognitionTask::transcribe);
    EXPECT_EQ(first.temperature, 0.0f);
    EXPECT_EQ(first.temperatureIncrementOnFallback, 0.2f);
    EXPECT_EQ(first.temperatureFallbackCount, 5);
    EXPECT_EQ(first.sampleLength, 224);
    EXPECT_EQ(first.topK, 5);
    EXPECT_TRUE(first.usePrefillPrompt && first.skipSpecialTokens && first.withoutTimestamps);
    EXPECT_FALSE(first.wordTimestamps);
    EXPECT_EQ(first.windowClipTime, 1.0f);
    EXPECT_TRUE(first.suppressTokens.isEmpty() && first.prefixTokens.isEmpty() && first.clipTimestamps.isEmpty());
    EXPECT_EQ(first.compressionRatioThreshold, 2.4f);
    EXPECT_EQ(first.logProbThreshold, -1.0f);
    EXPECT_EQ(first.firstTokenLogProbThreshold, -1.5f);
    EXPECT_FALSE(script->calls[1].options.suppressBlank);
    EXPECT_EQ(script->calls[1].options.noSpeechThreshold, 0.95f);
}

TEST_F(EngineTest, RecognizerConfiguration)
{
    auto engine = loadedEngine();
    ASSERT_EQ(script->configurations.size(), 1);
    const RecognizerConfiguration& c = script->configurations[0];
    EXPECT_EQ(c.modelVariant, QStringLiteral("small.en"));
    EXPECT_EQ(c.downloadBase, home.dataHome() + QStringLiteral("/OnDeviceModels"));
    EXPECT_EQ(c.modelFolder, kFolder);
    EXPECT_EQ(c.computeOptions.melCompute, ComputeUnit::cpuAndGPU);
    EXPECT_FALSE(c.computeOptions.audioEncoderCompute.has_value());
    EXPECT_EQ(c.computeOptions.textDecoderCompute, ComputeUnit::cpuAndNeuralEngine);
    EXPECT_FALSE(c.verbose || c.prewarm || c.download || c.useBackgroundDownloadSession);
    EXPECT_TRUE(c.load);
    EXPECT_EQ(c.logLevel, RecognizerLogLevel::error);
    EXPECT_FALSE(engine->usingCPUFallback());
}

TEST_F(EngineTest, LoadFallsBackToCpuAfterClearingCachesOnce)
{
    const QString cache = makeCacheFolder();
    script->creations = {QStringLiteral("first"), QStringLiteral("second")};
    auto engine = makeEngine();
    test::runTask(engine->load());
    EXPECT_TRUE(engine->isLoaded());
    EXPECT_TRUE(engine->usingCPUFallback());
    EXPECT_TRUE(engine->didClearRuntimeCacheThisLaunch());
    EXPECT_FALSE(QFileInfo::exists(cache));
    ASSERT_EQ(script->configurations.size(), 3);
    EXPECT_FALSE(script->configurations[0].computeOptions.isCpuOnly());
    EXPECT_FALSE(script->configurations[1].computeOptions.isCpuOnly());
    EXPECT_TRUE(script->configurations[2].computeOptions.isCpuOnly());
    // A loaded engine does not load again.
    test::runTask(engine->load());
    EXPECT_EQ(script->configurations.size(), 3);
}

TEST_F(EngineTest, LoadThrowsTheThirdErrorAndStaysEmpty)
{
    script->creations = {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};
    auto engine = makeEngine();
    try {
        test::runTask(engine->load());
        FAIL() << "load succeeded";
    } catch (const Error& e) {
        EXPECT_EQ(e.description(), QStringLiteral("three"));
    }
    EXPECT_FALSE(engine->isLoaded());
    EXPECT_THROW(test::runTask(engine->transcribe(indexSamples(10), false)), WhisperTranscriptionError);
}

TEST_F(EngineTest, CpuOnlyEngineTriesOnce)
{
    makeCacheFolder();
    script->creations = {QStringLiteral("no luck")};
    auto engine = makeEngine(true);
    EXPECT_THROW(test::runTask(engine->load()), Error);
    EXPECT_EQ(script->configurations.size(), 1);
    EXPECT_TRUE(script->configurations[0].computeOptions.isCpuOnly());
    EXPECT_FALSE(engine->didClearRuntimeCacheThisLaunch());
    EXPECT_TRUE(QFileInfo::exists(ModelCacheRepair::cacheFolders().first()));
}

TEST_F(EngineTest, MissingModelIsReportedAsNotInstalled)
{
    auto engine = makeEngine(false, std::nullopt);
    try {
        test::runTask(engine->load());
        FAIL() << "load succeeded";
    } catch (const WhisperTranscriptionError& e) {
        EXPECT_EQ(e.which(), WhisperTranscriptionError::modelNotInstalled);
        EXPECT_EQ(e.description(), QStringLiteral("Speech model is not installed."));
    }
    EXPECT_TRUE(script->configurations.isEmpty());

    // With the models root present, creation goes ahead without a folder.
    QDir().mkpath(home.dataHome() + QStringLiteral("/OnDeviceModels"));
    test::runTask(engine->load());
    ASSERT_EQ(script->configurations.size(), 1);
    EXPECT_FALSE(script->configurations[0].modelFolder.has_value());
}

TEST_F(EngineTest, TranscribeBeforeLoadIsNotLoaded)
{
    auto engine = makeEngine();
    try {
        test::runTask(engine->transcribe(indexSamples(10), false));
        FAIL() << "transcribed without a recogniser";
    } catch (const WhisperTranscriptionError& e) {
        EXPECT_EQ(e.which(), WhisperTranscriptionError::notLoaded);
        EXPECT_EQ(e.description(), QStringLiteral("Speech model is not loaded."));
    }
    EXPECT_TRUE(script->calls.isEmpty());
}

TEST_F(EngineTest, RuntimeCacheFaultRepairSequence)
{
    auto engine = loadedEngine();
    const QString cache = makeCacheFolder();
    script->standing = ScriptedAnswer::text(QStringLiteral("Fine"));

    // First fault of the process: caches cleared, reloaded with standard units, retried once.
    script->answers = {ScriptedAnswer::failure(QStringLiteral("E5RT: bundle broken"))};
    EXPECT_EQ(test::runTask(engine->transcribe(indexSamples(10), false)), QStringLiteral("Fine"));
    EXPECT_FALSE(QFileInfo::exists(cache));
    EXPECT_TRUE(engine->didClearRuntimeCacheThisLaunch());
    ASSERT_EQ(script->configurations.size(), 2);
    EXPECT_FALSE(script->configurations[1].computeOptions.isCpuOnly());
    EXPECT_FALSE(engine->usingCPUFallback());
    EXPECT_EQ(script->calls.size(), 2);

    // A later fault: no second clearing, the recogniser is made CPU-only and the call retried.
    const QString cacheAgain = makeCacheFolder();
    script->answers = {ScriptedAnswer::failure(QStringLiteral("cannot open input file model.bin"))};
    EXPECT_EQ(test::runTask(engine->transcribe(indexSamples(10), false)), QStringLiteral("Fine"));
    EXPECT_TRUE(QFileInfo::exists(cacheAgain));
    ASSERT_EQ(script->configurations.size(), 3);
    EXPECT_TRUE(script->configurations[2].computeOptions.isCpuOnly());
    EXPECT_TRUE(engine->usingCPUFallback());

    // Once CPU-only, a fault is thrown as it came.
    script->answers = {ScriptedAnswer::failure(QStringLiteral("MPSGraph exploded"))};
    try {
        test::runTask(engine->transcribe(indexSamples(10), false));
        FAIL() << "third fault was swallowed";
    } catch (const Error& e) {
        EXPECT_EQ(e.description(), QStringLiteral("MPSGraph exploded"));
    }
    EXPECT_EQ(script->configurations.size(), 3);
    EXPECT_TRUE(engine->isLoaded());
}

TEST_F(EngineTest, OtherFaultsAreThrownWithoutRepair)
{
    auto engine = loadedEngine();
    const QString cache = makeCacheFolder();
    script->answers = {ScriptedAnswer::failure(QStringLiteral("decoder ran out of patience"))};
    EXPECT_THROW(test::runTask(engine->transcribe(indexSamples(10), false)), Error);
    EXPECT_TRUE(QFileInfo::exists(cache));
    EXPECT_EQ(script->configurations.size(), 1);
    EXPECT_TRUE(engine->isLoaded());
}

TEST_F(EngineTest, RuntimeCacheErrorMarkers)
{
    const struct {
        const char* text;
        bool matches;
    } cases[] = {
        {"MPSGraph failure", true}, {"e5rt", true}, {"E5BundleCache missing", true},
        {"No such file or directory", true}, {"Cannot open input file x", true},
        {"out of memory", false}, {"e5 r t", false},
    };
    for (const auto& c : cases) {
        const auto error = std::make_exception_ptr(Error(QString::fromLatin1(c.text)));
        EXPECT_EQ(WhisperTranscriptionEngine::isRuntimeCacheError(error), c.matches) << c.text;
    }
    EXPECT_TRUE(WhisperTranscriptionEngine::isRuntimeCacheError(std::make_exception_ptr(std::runtime_error("e5rt"))));
}

TEST_F(EngineTest, AFailedRepairDoesNotSilenceTheEngineForever)
{
    auto engine = loadedEngine();
    LoadCoordinator coordinator;
    test::runTask(coordinator.ensureLoaded(*engine));  // already loaded: marks the coordinator loaded
    ASSERT_TRUE(coordinator.isLoaded());

    // The repair's reload fails three times: the call fails and the recogniser is gone.
    script->answers = {ScriptedAnswer::failure(QStringLiteral("e5rt crash"))};
    script->creations = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    EXPECT_THROW(test::runTask(engine->transcribe(indexSamples(10), false)), Error);
    EXPECT_FALSE(engine->isLoaded());
    EXPECT_TRUE(engine->needsReload());

    // The next call loads again and succeeds once creation works again.
    script->standing = ScriptedAnswer::text(QStringLiteral("Back again"));
    EXPECT_EQ(test::runTask(engine->transcribe(indexSamples(10), false)), QStringLiteral("Back again"));
    EXPECT_TRUE(engine->isLoaded());
    EXPECT_FALSE(engine->needsReload());

    // The coordinator, too, loads an engine whose recogniser a failed repair dropped.
    script->answers = {ScriptedAnswer::failure(QStringLiteral("cannot open input file"))};
    script->creations = {QStringLiteral("cpu creation fails")};
    EXPECT_THROW(test::runTask(engine->transcribe(indexSamples(10), false)), Error);
    EXPECT_TRUE(engine->needsReload());
    const auto creationsBefore = script->configurations.size();
    test::runTask(coordinator.ensureLoaded(*engine));
    EXPECT_TRUE(engine->isLoaded());
    EXPECT_GT(script->configurations.size(), creationsBefore);
}

TEST_F(EngineTest, CoordinatorSharesOneLoadBetweenCallers)
{
    auto engine = makeEngine();
    LoadCoordinator coordinator;
    int finished = 0;
    auto caller = [&]() -> QCoro::Task<> {
        co_await coordinator.ensureLoaded(*engine);
        ++finished;
    };
    auto first = caller();
    auto second = caller();
    test::runTask(std::move(first));
    test::runTask(std::move(second));
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(script->configurations.size(), 1);
    EXPECT_EQ(resolverCalls, 1);
    EXPECT_TRUE(coordinator.isLoaded());
}

TEST_F(EngineTest, CoordinatorFailureReachesEveryWaiterAndAllowsANewLoad)
{
    auto engine = makeEngine(true);
    LoadCoordinator coordinator;
    script->creations = {QStringLiteral("disk on fire")};
    QStringList failures;
    auto caller = [&]() -> QCoro::Task<> {
        try {
            co_await coordinator.ensureLoaded(*engine);
        } catch (const Error& e) {
            failures << e.description();
        }
    };
    auto first = caller();
    auto second = caller();
    test::runTask(std::move(first));
    test::runTask(std::move(second));
    EXPECT_EQ(failures, QStringList({QStringLiteral("disk on fire"), QStringLiteral("disk on fire")}));
    EXPECT_EQ(script->configurations.size(), 1);
    EXPECT_FALSE(coordinator.isLoaded());

    test::runTask(coordinator.ensureLoaded(*engine));
    EXPECT_TRUE(coordinator.isLoaded());
    EXPECT_EQ(script->configurations.size(), 2);
}
