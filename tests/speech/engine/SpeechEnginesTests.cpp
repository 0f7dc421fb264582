#include "EventLoop.h"
#include "QtPrinters.h"
#include "FakeClock.h"
#include "FakeSpeakerModels.h"
#include "LogCapture.h"
#include "ScriptedRecognizer.h"
#include "TestHome.h"
#include "speech/LoadCoordinator.h"
#include "speech/SpeechEngines.h"
#include "speech/WhisperStreamProcessor.h"
#include "speech/WhisperTranscriptionEngine.h"
#include "speech/WhisperTranscriptionError.h"
#include "speech/models/ModelCacheRepair.h"
#include "speech/models/ModelPaths.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono_literals;
using test::ScriptedAnswer;

namespace {

void installVariant(const QString& variant)
{
    const QString folder = ModelPaths::defaultSpeechModelFolder(variant);
    for (const QString& component : ModelPaths::speechModelComponents())
        QDir().mkpath(folder + QLatin1Char('/') + component + QStringLiteral(".mlmodelc"));
}

QByteArray pcm(std::initializer_list<qint16> values)
{
    QByteArray bytes;
    for (qint16 v : values) {
        bytes.append(char(v & 0xff));
        bytes.append(char((v >> 8) & 0xff));
    }
    return bytes;
}

class SpeechEnginesTest : public ::testing::Test {
protected:
    SpeechEnginesTest()
    {
        SpeechEngines::install({factory, speakers, [this] { return freeBytes; }});
    }
    ~SpeechEnginesTest() override
    {
        test::settle();
        SpeechEngines::install({});
    }

    test::TestHome home;
    std::shared_ptr<test::ScriptedRecognizerFactory> factory = std::make_shared<test::ScriptedRecognizerFactory>();
    std::shared_ptr<test::RecognizerScript> script = factory->script();
    std::shared_ptr<test::FakeSpeakerModels> speakers = std::make_shared<test::FakeSpeakerModels>();
    std::optional<qint64> freeBytes;
    test::LogCapture log{QStringLiteral("Transcription")};
};

}  // namespace

TEST(Pcm16, ConversionToSamples)
{
    const struct {
        QByteArray bytes;
        QVector<float> samples;
    } cases[] = {
        {QByteArray(), {}},
        {QByteArray("\x01", 1), {}},
        {QByteArray("\x00\x80\x05", 3), {-1.0f}},
        {QByteArray("\xff\x7f", 2), {32767.0f / 32768.0f}},
        {pcm({0, 16384, -16384}), {0.0f, 0.5f, -0.5f}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WhisperStreamProcessor::pcm16ToFloatSamples(c.bytes), c.samples) << c.bytes.toHex().toStdString();
}

TEST_F(SpeechEnginesTest, LowDiskCleanUp)
{
    const struct {
        std::optional<qint64> free;
        bool cleared;
    } cases[] = {{std::nullopt, false}, {2000000000, false}, {1999999999, true}, {12345678, true}};
    for (const auto& c : cases) {
        const QString cache = ModelCacheRepair::cacheFolders().first();
        QDir().mkpath(cache);
        freeBytes = c.free;
        SpeechEngines::clearCoreMLCacheIfLowDisk();
        EXPECT_EQ(!QFileInfo::exists(cache), c.cleared) << (c.free ? *c.free : -1);
    }
    EXPECT_EQ(log.errors(), QStringList({QStringLiteral("Cleared Core ML E5 cache — disk had only 1999 MB free."),
                                         QStringLiteral("Cleared Core ML E5 cache — disk had only 12 MB free.")}));
}

TEST_F(SpeechEnginesTest, MeetingCaptureUsesTheSmallModelWhenInstalled)
{
    installVariant(ModelPaths::dictationVariant);
    installVariant(ModelPaths::meetingVariant);
    test::runTask(SpeechEngines::prepareForMeetingCapture());
    EXPECT_TRUE(SpeechEngines::flags().dictationModelLoaded);
    EXPECT_FALSE(SpeechEngines::flags().meetingModelLoaded);
    EXPECT_TRUE(SpeechEngines::dictationEngine().isLoaded());
    EXPECT_FALSE(SpeechEngines::meetingEngine().isLoaded());
    ASSERT_EQ(script->configurations.size(), 1);
    EXPECT_EQ(script->configurations[0].modelVariant, QStringLiteral("small.en"));
    EXPECT_TRUE(log.contains(QStringLiteral("Meeting capture using small.en for live + archive.")));
}

TEST_F(SpeechEnginesTest, MeetingCaptureLoadsTheLargeModelOnce)
{
    installVariant(ModelPaths::meetingVariant);
    test::runTask(SpeechEngines::prepareForMeetingCapture());
    EXPECT_TRUE(SpeechEngines::flags().meetingModelLoaded);
    EXPECT_TRUE(SpeechEngines::meetingEngine().isLoaded());
    EXPECT_EQ(log.texts().count(QStringLiteral("Meeting capture using large model (small.en not installed).")), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("Meeting Whisper model ready.")));
    // The remembered folder was stored by the engine's resolver.
    EXPECT_EQ(script->configurations[0].modelFolder, ModelPaths::defaultSpeechModelFolder(ModelPaths::meetingVariant));

    test::runTask(SpeechEngines::prepareForMeetingCapture());
    EXPECT_EQ(log.texts().count(QStringLiteral("Meeting capture using large model (small.en not installed).")), 1);
    EXPECT_EQ(script->configurations.size(), 1);
}

TEST_F(SpeechEnginesTest, DictationNeedsItsModelLoadedFirst)
{
    installVariant(ModelPaths::dictationVariant);
    try {
        test::runTask(SpeechEngines::transcribeDictationPCM(pcm({1000, 2000})));
        FAIL() << "transcribed before the load";
    } catch (const WhisperTranscriptionError& e) {
        EXPECT_EQ(e.which(), WhisperTranscriptionError::notLoaded);
    }
    EXPECT_TRUE(script->configurations.isEmpty());

    test::runTask(SpeechEngines::ensureDictationModelLoaded());
    script->standing = ScriptedAnswer::text(QStringLiteral("Dictated words"));
    EXPECT_EQ(test::runTask(SpeechEngines::transcribeDictationPCM(QByteArray("\x01", 1))), QString());
    EXPECT_TRUE(script->calls.isEmpty());

    EXPECT_EQ(test::runTask(SpeechEngines::transcribeDictationPCM(pcm({16384, 16384, 16384}))),
              QStringLiteral("Dictated words"));
    ASSERT_EQ(script->calls.size(), 1);
    EXPECT_EQ(script->calls[0].sampleCount, 3 + 12800);
    EXPECT_EQ(script->calls[0].firstSample, 0.5f);
    EXPECT_EQ(script->calls[0].lastSample, 0.0f);
    EXPECT_FALSE(script->calls[0].options.suppressBlank);
    EXPECT_EQ(script->calls[0].options.noSpeechThreshold, 0.6f);
}

TEST_F(SpeechEnginesTest, ArchiveWithoutSmallModelUsesTheMeetingEngine)
{
    installVariant(ModelPaths::meetingVariant);
    test::runTask(SpeechEngines::transcribeArchivePCM(pcm({8000, -8000, 8000, -8000})));
    ASSERT_EQ(script->calls.size(), 1);
    EXPECT_EQ(script->calls[0].sampleCount, 4);  // no trailing silence
    EXPECT_EQ(script->calls[0].options.noSpeechThreshold, 0.95f);
    EXPECT_TRUE(SpeechEngines::meetingEngine().isLoaded());
    EXPECT_TRUE(SpeechEngines::flags().meetingModelLoaded);
}

TEST_F(SpeechEnginesTest, ArchiveWithSmallModelBoostsQuietAudioAndPadsIt)
{
    installVariant(ModelPaths::dictationVariant);
    // RMS 0.01 (328/32768): raised five-fold towards 0.05.
    test::runTask(SpeechEngines::transcribeArchivePCM(pcm({328, -328, 328, -328})));
    ASSERT_EQ(script->calls.size(), 1);
    EXPECT_EQ(script->calls[0].sampleCount, 4 + 12800);
    EXPECT_NEAR(script->calls[0].firstSample, 0.05f, 0.001f);
    EXPECT_EQ(script->calls[0].options.noSpeechThreshold, 0.95f);
    EXPECT_FALSE(SpeechEngines::meetingEngine().isLoaded());
    EXPECT_EQ(test::runTask(SpeechEngines::transcribeArchivePCM(QByteArray())), QString());
}

TEST_F(SpeechEnginesTest, BackgroundMeetingLoadGuards)
{
    installVariant(ModelPaths::meetingVariant);
    SpeechEngines::suspendBackgroundMeetingLoad();
    SpeechEngines::startBackgroundMeetingModelLoad();
    EXPECT_FALSE(SpeechEngines::backgroundMeetingLoadTask().has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("Suspended background meeting-model load for capture.")));

    SpeechEngines::prewarmAfterMeeting();  // no small model: starts the background load
    ASSERT_TRUE(SpeechEngines::backgroundMeetingLoadTask().has_value());
    EXPECT_TRUE(SpeechEngines::flags().backgroundMeetingLoadStarted);
    SpeechEngines::scheduleMeetingModelPrewarm();  // already running: nothing more
    test::runTask(SpeechEngines::backgroundMeetingLoadTask()->result());
    EXPECT_TRUE(SpeechEngines::flags().meetingModelLoaded);
    EXPECT_EQ(script->configurations.size(), 1);

    // Loaded: suspending keeps the started flag.
    SpeechEngines::suspendBackgroundMeetingLoad();
    EXPECT_TRUE(SpeechEngines::flags().backgroundMeetingLoadStarted);
}

TEST_F(SpeechEnginesTest, PrewarmAfterMeetingSkipsTheLargeModelWithSmallInstalled)
{
    installVariant(ModelPaths::dictationVariant);
    SpeechEngines::suspendBackgroundMeetingLoad();
    SpeechEngines::prewarmAfterMeeting();
    EXPECT_FALSE(SpeechEngines::flags().backgroundMeetingLoadSuspended);
    EXPECT_FALSE(SpeechEngines::backgroundMeetingLoadTask().has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("Skipped post-meeting large-model prewarm (small.en handles archive).")));
}

TEST_F(SpeechEnginesTest, FailedBackgroundLoadCanStartAgain)
{
    installVariant(ModelPaths::meetingVariant);
    script->creations = {QStringLiteral("gpu gone"), QStringLiteral("still gone"), QStringLiteral("cpu gone")};
    SpeechEngines::startBackgroundMeetingModelLoad();
    test::runTask(SpeechEngines::backgroundMeetingLoadTask()->result());
    EXPECT_FALSE(SpeechEngines::flags().backgroundMeetingLoadStarted);
    EXPECT_FALSE(SpeechEngines::flags().meetingModelLoaded);
    EXPECT_TRUE(log.errors().contains(QStringLiteral("Background meeting model load failed: cpu gone")));

    SpeechEngines::scheduleMeetingModelPrewarm();
    test::runTask(SpeechEngines::backgroundMeetingLoadTask()->result());
    EXPECT_TRUE(SpeechEngines::flags().meetingModelLoaded);
}

TEST_F(SpeechEnginesTest, LaunchWarmUpLoadsBothSmallEngines)
{
    installVariant(ModelPaths::dictationVariant);
    speakers->installed = true;
    // The dictation engine loads; the system-audio engine fails, which still counts as attempted; the large
    // model (not installed) fails all three creations of the prewarm that follows.
    script->creations = {std::nullopt, QStringLiteral("system audio engine failed"), QStringLiteral("no large model"),
                         QStringLiteral("no large model"), QStringLiteral("no large model")};
    auto warmUp = SpeechEngines::startLaunchWarmUp();
    ASSERT_TRUE(warmUp.has_value());
    EXPECT_TRUE(SpeechEngines::flags().launchWarmUpStarted);
    EXPECT_FALSE(SpeechEngines::startLaunchWarmUp().has_value());  // once per process
    test::runTask(warmUp->result());
    test::settle();
    EXPECT_TRUE(SpeechEngines::flags().dictationModelLoaded);
    EXPECT_TRUE(SpeechEngines::flags().systemAudioLoadAttempted);
    EXPECT_FALSE(SpeechEngines::systemAudioEngine().isLoaded());
    EXPECT_TRUE(log.contains(QStringLiteral("Dictation Whisper model loaded at launch.")));
    EXPECT_EQ(speakers->loads, 1);
    // The meeting-model prewarm runs after both and logs its failure; it may be started again later.
    ASSERT_TRUE(SpeechEngines::backgroundMeetingLoadTask().has_value());
    test::runTask(SpeechEngines::backgroundMeetingLoadTask()->result());
    EXPECT_FALSE(SpeechEngines::flags().backgroundMeetingLoadStarted);
    EXPECT_TRUE(log.errors().contains(QStringLiteral("Background meeting model load failed: no large model")));
}

TEST_F(SpeechEnginesTest, LaunchWarmUpWithoutSmallModelOnlySchedulesThePrewarm)
{
    installVariant(ModelPaths::meetingVariant);
    EXPECT_FALSE(SpeechEngines::startLaunchWarmUp().has_value());
    EXPECT_FALSE(SpeechEngines::flags().launchWarmUpStarted);
    ASSERT_TRUE(SpeechEngines::backgroundMeetingLoadTask().has_value());
    test::runTask(SpeechEngines::backgroundMeetingLoadTask()->result());
    EXPECT_TRUE(SpeechEngines::flags().meetingModelLoaded);
    EXPECT_FALSE(SpeechEngines::flags().systemAudioLoadAttempted);
}

TEST_F(SpeechEnginesTest, DictationLoadAtLaunchRetriesAfterThreeSeconds)
{
    test::FakeClock clock;
    installVariant(ModelPaths::dictationVariant);
    speakers->installed = false;
    script->creations = {QStringLiteral("busy")};
    bool done = false;
    auto launchLoad = [&]() -> QCoro::Task<> {
        co_await SpeechEngines::loadDictationModelAtLaunch();
        done = true;
    };
    auto run = launchLoad();
    test::settle();
    EXPECT_TRUE(log.errors().contains(QStringLiteral("Dictation model failed to load at launch: busy")));
    EXPECT_FALSE(done);
    clock.advance(2999ms);
    EXPECT_FALSE(done);
    EXPECT_EQ(script->configurations.size(), 1);
    clock.advance(1ms);
    test::runTask(std::move(run));
    EXPECT_TRUE(done);
    EXPECT_TRUE(log.contains(QStringLiteral("Dictation Whisper model loaded after retry.")));
    EXPECT_TRUE(SpeechEngines::flags().dictationModelLoaded);
    EXPECT_EQ(speakers->loads, 0);
}

TEST_F(SpeechEnginesTest, DictationRetryFailureIsLogged)
{
    test::FakeClock clock;
    installVariant(ModelPaths::dictationVariant);
    script->creations = {QStringLiteral("busy"), QStringLiteral("still busy")};
    auto run = SpeechEngines::loadDictationModelAtLaunch();
    test::settle();
    clock.advance(3s);
    test::runTask(std::move(run));
    EXPECT_TRUE(log.errors().contains(QStringLiteral("Dictation model retry failed: still busy")));
    EXPECT_FALSE(SpeechEngines::flags().dictationModelLoaded);
}

TEST_F(SpeechEnginesTest, SpeakerPreloadReportsFailure)
{
    EXPECT_FALSE(test::runTask(SpeechEngines::preloadSpeakerModel()));
    speakers->loadError = QStringLiteral("no pipeline");
    EXPECT_TRUE(test::runTask(SpeechEngines::preloadSpeakerModel()));
}

TEST_F(SpeechEnginesTest, LiveEngineChoice)
{
    using Choice = WhisperStreamProcessor::LiveEngineChoice;
    auto isLarge = [](const Choice& c) { return c.preset.minChunkSamples == 64000; };

    // Nothing installed or loaded: both streams on the meeting engine with the large preset.
    EXPECT_EQ(WhisperStreamProcessor::liveEngineForMe().engine, &SpeechEngines::meetingEngine());
    EXPECT_TRUE(isLarge(WhisperStreamProcessor::liveEngineForMe()));
    EXPECT_EQ(WhisperStreamProcessor::liveEngineForThem().engine, &SpeechEngines::meetingEngine());

    // Dictation loaded (small folder since removed), meeting model not loaded: "Them" uses the dictation engine.
    SpeechEngines::flags().dictationModelLoaded = true;
    EXPECT_EQ(WhisperStreamProcessor::liveEngineForMe().engine, &SpeechEngines::dictationEngine());
    EXPECT_EQ(WhisperStreamProcessor::liveEngineForThem().engine, &SpeechEngines::dictationEngine());
    EXPECT_FALSE(isLarge(WhisperStreamProcessor::liveEngineForThem()));
    SpeechEngines::flags().meetingModelLoaded = true;
    EXPECT_EQ(WhisperStreamProcessor::liveEngineForThem().engine, &SpeechEngines::meetingEngine());

    // The small model installed: "Them" has its own engine.
    installVariant(ModelPaths::dictationVariant);
    EXPECT_EQ(WhisperStreamProcessor::liveEngineForThem().engine, &SpeechEngines::systemAudioEngine());
    EXPECT_EQ(WhisperStreamProcessor::liveEngineForMe().engine, &SpeechEngines::dictationEngine());
}

// Only live chunks are recognised in an encoder context fitted to them, on whichever engine the stream runs;
// dictation and the pass over saved audio keep the full window. Each live stream says once which context it uses.
TEST_F(SpeechEnginesTest, OnlyLiveChunksAskForAFittedEncoderContext)
{
    installVariant(ModelPaths::dictationVariant);
    installVariant(ModelPaths::meetingVariant);
    test::runTask(SpeechEngines::ensureDictationModelLoaded());
    test::runTask(SpeechEngines::ensureMeetingModelLoaded());
    test::runTask(SpeechEngines::systemAudioEngine().load());
    script->standing = ScriptedAnswer::text(QStringLiteral("words"));
    // Eight seconds of speech: the small preset sends it in three chunks, the large one in one.
    QByteArray speech;
    for (int i = 0; i < 8 * WhisperStreamProcessor::sampleRate; ++i)
        speech += pcm({qint16(i % 2 ? 3277 : -3277)});

    QStringList diagnostics;
    const auto live = [&](const QString& label, WhisperTranscriptionEngine& engine,
                          const WhisperStreamProcessor::Preset& preset) {
        WhisperStreamProcessor processor(WhisperStreamProcessor::Configuration::forStream(label, engine, preset), {},
                                         [&](const QString& line) { diagnostics << line; });
        processor.feed(speech);
        test::runTask(processor.finish());
    };
    const auto archiveOnTheMeetingEngine = [] {
        QDir(ModelPaths::defaultSpeechModelFolder(QLatin1String(ModelPaths::dictationVariant))).removeRecursively();
        test::runTask(SpeechEngines::transcribeArchivePCM(pcm({8000, -8000})));
    };
    const struct {
        const char* caller;
        std::function<void()> run;
        bool fitted;
    } cases[] = {
        {"dictation", [] { test::runTask(SpeechEngines::transcribeDictationPCM(pcm({8000, -8000}))); }, false},
        {"saved audio on the small model", [] { test::runTask(SpeechEngines::transcribeArchivePCM(pcm({8000, -8000}))); }, false},
        {"live Me on the dictation engine", [&] { live(QStringLiteral("Me"), SpeechEngines::dictationEngine(), WhisperStreamProcessor::Preset::small()); }, true},
        {"live Them on the system-audio engine", [&] { live(QStringLiteral("Them"), SpeechEngines::systemAudioEngine(), WhisperStreamProcessor::Preset::small()); }, true},
        {"live Them on the meeting engine", [&] { live(QStringLiteral("Them"), SpeechEngines::meetingEngine(), WhisperStreamProcessor::Preset::large()); }, true},
        {"saved audio on the meeting model", archiveOnTheMeetingEngine, false},
    };
    for (const auto& c : cases) {
        const qsizetype before = script->calls.size();
        c.run();
        ASSERT_GT(script->calls.size(), before) << c.caller;
        for (qsizetype i = before; i < script->calls.size(); ++i)
            EXPECT_EQ(script->calls[i].options.reducedEncoderContext, c.fitted) << c.caller << ", call " << i - before;
    }
    EXPECT_EQ(diagnostics.filter(QStringLiteral("live_encoder_context")),
              QStringList({QStringLiteral("live_encoder_context label=Me variant=small.en context=fitted"),
                           QStringLiteral("live_encoder_context label=Them variant=small.en context=fitted"),
                           QStringLiteral("live_encoder_context label=Them variant=%1 context=fitted")
                               .arg(QLatin1String(ModelPaths::meetingVariant))}));
    EXPECT_EQ(diagnostics.filter(QStringLiteral("chunk_emit")).size(), 3 + 3 + 1);
}
