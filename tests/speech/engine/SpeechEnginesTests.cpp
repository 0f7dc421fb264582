#include "EventLoop.h"
#include "QtPrinters.h"
#include "FakeClock.h"
#include "FakeSpeakerModels.h"
#include "LogCapture.h"
#include "ScriptedRecognizer.h"
#include "TestHome.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "core/AppPaths.h"
#include "core/DiagnosticsLogger.h"
#include "speech/LoadCoordinator.h"
#include "speech/MeetingModelHealth.h"
#include "speech/SpeechEngines.h"
#include "speech/WhisperStreamProcessor.h"
#include "speech/WhisperTranscriptionEngine.h"
#include "speech/WhisperTranscriptionError.h"
#include "speech/models/ModelCacheRepair.h"
#include "speech/models/ModelPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <stop_token>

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

// Saved audio of an English meeting, on the model it runs on.
QCoro::Task<QString> englishArchive(QByteArray bytes)
{
    return SpeechEngines::transcribeArchivePCM(std::move(bytes), {}, SpeechEngines::meetingModelFor({}));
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
    test::runTask(SpeechEngines::prepareForMeetingCapture({}));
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
    test::runTask(SpeechEngines::prepareForMeetingCapture({}));
    EXPECT_TRUE(SpeechEngines::flags().meetingModelLoaded);
    EXPECT_TRUE(SpeechEngines::meetingEngine().isLoaded());
    EXPECT_EQ(log.texts().count(QStringLiteral("Meeting capture using large model (small.en not installed).")), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("Meeting Whisper model ready.")));
    // The remembered folder was stored by the engine's resolver.
    EXPECT_EQ(script->configurations[0].modelFolder, ModelPaths::defaultSpeechModelFolder(ModelPaths::meetingVariant));

    test::runTask(SpeechEngines::prepareForMeetingCapture({}));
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
    test::runTask(englishArchive(pcm({8000, -8000, 8000, -8000})));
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
    test::runTask(englishArchive(pcm({328, -328, 328, -328})));
    ASSERT_EQ(script->calls.size(), 1);
    EXPECT_EQ(script->calls[0].sampleCount, 4 + 12800);
    EXPECT_NEAR(script->calls[0].firstSample, 0.05f, 0.001f);
    EXPECT_EQ(script->calls[0].options.noSpeechThreshold, 0.95f);
    EXPECT_FALSE(SpeechEngines::meetingEngine().isLoaded());
    EXPECT_EQ(test::runTask(englishArchive(QByteArray())), QString());
}

TEST_F(SpeechEnginesTest, BackgroundMeetingLoadGuards)
{
    installVariant(ModelPaths::meetingVariant);
    SpeechEngines::suspendBackgroundMeetingLoad();
    SpeechEngines::startBackgroundMeetingModelLoad();
    EXPECT_FALSE(SpeechEngines::backgroundMeetingLoadTask().has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("Suspended background meeting-model load for capture.")));

    SpeechEngines::prewarmAfterMeeting({});  // no small model: starts the background load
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
    SpeechEngines::prewarmAfterMeeting({});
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

    // Not tried again in the background: the next meeting tries it.
    SpeechEngines::scheduleMeetingModelPrewarm();
    EXPECT_FALSE(SpeechEngines::flags().backgroundMeetingLoadStarted);
    EXPECT_EQ(script->configurations.size(), 3);

    MeetingModelHealth::shared().allowLoad();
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
    EXPECT_EQ(WhisperStreamProcessor::liveEngineForMe(MeetingModel::smallEnglish).engine, &SpeechEngines::meetingEngine());
    EXPECT_TRUE(isLarge(WhisperStreamProcessor::liveEngineForMe(MeetingModel::smallEnglish)));
    EXPECT_EQ(WhisperStreamProcessor::liveEngineForThem(MeetingModel::smallEnglish).engine, &SpeechEngines::meetingEngine());

    // Dictation loaded (small folder since removed), meeting model not loaded: "Them" uses the dictation engine.
    SpeechEngines::flags().dictationModelLoaded = true;
    EXPECT_EQ(WhisperStreamProcessor::liveEngineForMe(MeetingModel::smallEnglish).engine, &SpeechEngines::dictationEngine());
    EXPECT_EQ(WhisperStreamProcessor::liveEngineForThem(MeetingModel::smallEnglish).engine, &SpeechEngines::dictationEngine());
    EXPECT_FALSE(isLarge(WhisperStreamProcessor::liveEngineForThem(MeetingModel::smallEnglish)));
    SpeechEngines::flags().meetingModelLoaded = true;
    EXPECT_EQ(WhisperStreamProcessor::liveEngineForThem(MeetingModel::smallEnglish).engine, &SpeechEngines::meetingEngine());

    // The small model installed: "Them" has its own engine.
    installVariant(ModelPaths::dictationVariant);
    EXPECT_EQ(WhisperStreamProcessor::liveEngineForThem(MeetingModel::smallEnglish).engine, &SpeechEngines::systemAudioEngine());
    EXPECT_EQ(WhisperStreamProcessor::liveEngineForMe(MeetingModel::smallEnglish).engine, &SpeechEngines::dictationEngine());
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
        test::runTask(englishArchive(pcm({8000, -8000})));
    };
    const struct {
        const char* caller;
        std::function<void()> run;
        bool fitted;
    } cases[] = {
        {"dictation", [] { test::runTask(SpeechEngines::transcribeDictationPCM(pcm({8000, -8000}))); }, false},
        {"saved audio on the small model", [] { test::runTask(englishArchive(pcm({8000, -8000}))); }, false},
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

// ---- The model a meeting runs on follows its language ----

namespace {

void setSettingsLanguage(const char* rawValue)
{
    SettingsStore::setValue(SettingsKeys::transcriptionSpeechLanguage, QString::fromLatin1(rawValue));
}

MeetingLanguage meetingIn(TranscriptionSpeechLanguage language)
{
    return {language, EnglishSpellingPreference::american};
}

}  // namespace

TEST(MeetingModelChoice, OnlyAnEnglishMeetingRunsOnTheSmallModel)
{
    using L = TranscriptionSpeechLanguage;
    const MeetingModel small = MeetingModel::smallEnglish;
    const MeetingModel multilingual = MeetingModel::multilingual;
    const struct {
        L language;
        bool small, multilingual;
        MeetingModel model;
    } rows[] = {
        {L::english, true, true, small},           {L::english, false, true, multilingual},
        {L::english, true, false, small},          {L::chinese, true, true, multilingual},
        {L::autoDetect, true, true, multilingual}, {L::german, false, true, multilingual},
        // The multilingual model missing: the small one, the meeting recognised as English.
        {L::japanese, true, false, small},         {L::chinese, false, false, multilingual},
    };
    for (const auto& row : rows) {
        const MeetingModel model = MeetingModelChoice{row.small, row.multilingual}.modelFor(meetingIn(row.language));
        EXPECT_EQ(model, row.model) << row.language.rawValue().toStdString() << " small=" << row.small
                                    << " multilingual=" << row.multilingual;
        EXPECT_EQ(MeetingModelChoice::recognisedAsEnglish(meetingIn(row.language), model),
                  row.language != L::english && model == small);
    }
}

// Both models installed and Settings left at French: the language the meeting kept decides the model, the live
// engines and the language every recognition of it is handed; an English meeting is as it always was.
TEST_F(SpeechEnginesTest, AMeetingRunsOnTheModelOfItsLanguage)
{
    using L = TranscriptionSpeechLanguage;
    installVariant(ModelPaths::dictationVariant);
    installVariant(ModelPaths::meetingVariant);
    setSettingsLanguage("fr");
    script->standing = ScriptedAnswer::text(QStringLiteral("words"));
    const QString small = QStringLiteral("small.en");
    const QString large = QLatin1String(ModelPaths::meetingVariant);
    const struct {
        L language;
        MeetingModel model;
        QString variant;
        QString handed;  // the language the recogniser is told
        bool detect;
    } rows[] = {
        {L::english, MeetingModel::smallEnglish, small, QStringLiteral("en"), false},
        {L::chinese, MeetingModel::multilingual, large, QStringLiteral("zh"), false},
        {L::autoDetect, MeetingModel::multilingual, large, QStringLiteral("en"), true},
    };
    for (const auto& row : rows) {
        const std::string name = row.language.rawValue().toStdString();
        const MeetingLanguage language = meetingIn(row.language);
        const MeetingModel model = test::runTask(SpeechEngines::prepareForMeetingCapture(language));
        EXPECT_EQ(model, row.model) << name;
        EXPECT_EQ(test::runTask(SpeechEngines::ensureArchiveModelLoaded(language)), row.model) << name;

        const qsizetype before = script->calls.size();
        // The caller's stop reaches the recogniser on either model (here already requested; the scripted
        // recogniser answers regardless).
        std::stop_source stop;
        stop.request_stop();
        test::runTask(SpeechEngines::transcribeArchivePCM(pcm({8000, -8000}), language, model, stop.get_token()));
        ASSERT_EQ(script->calls.size(), before + 1) << name;
        EXPECT_EQ(script->calls.last().modelVariant, row.variant) << name;
        EXPECT_EQ(script->calls.last().options.language, row.handed) << name;
        EXPECT_EQ(script->calls.last().options.detectLanguage, row.detect) << name;
        EXPECT_TRUE(script->calls.last().options.stop.stop_requested()) << name;
    }
    // The small English model was never asked to write Chinese, and the system-audio engine was never loaded.
    EXPECT_FALSE(log.texts().join(QLatin1Char('\n')).contains(QStringLiteral("English-only")));
    EXPECT_FALSE(SpeechEngines::systemAudioEngine().isLoaded());

    // The live streams: a meeting in another language has both on the multilingual engine with the large preset,
    // whatever the system-audio engine's earlier attempt left.
    SpeechEngines::flags().systemAudioLoadAttempted = true;
    for (const auto& choice : {WhisperStreamProcessor::liveEngineForMe(MeetingModel::multilingual),
                               WhisperStreamProcessor::liveEngineForThem(MeetingModel::multilingual)}) {
        EXPECT_EQ(choice.engine, &SpeechEngines::meetingEngine());
        EXPECT_EQ(choice.preset.minChunkSamples, WhisperStreamProcessor::Preset::large().minChunkSamples);
    }
    EXPECT_EQ(WhisperStreamProcessor::liveEngineForMe(MeetingModel::smallEnglish).engine, &SpeechEngines::dictationEngine());
    EXPECT_EQ(WhisperStreamProcessor::liveEngineForThem(MeetingModel::smallEnglish).engine,
              &SpeechEngines::systemAudioEngine());
}

// A live chunk is recognised in the language of the stream's meeting, not in the one Settings hold at the time.
TEST_F(SpeechEnginesTest, ALiveStreamHandsTheMeetingsLanguageToEveryChunk)
{
    installVariant(ModelPaths::meetingVariant);
    test::runTask(SpeechEngines::ensureMeetingModelLoaded());
    setSettingsLanguage("de");
    script->standing = ScriptedAnswer::text(QStringLiteral("words"));
    QByteArray speech;
    for (int i = 0; i < 5 * WhisperStreamProcessor::sampleRate; ++i)
        speech += pcm({qint16(i % 2 ? 3277 : -3277)});
    WhisperStreamProcessor processor(
        WhisperStreamProcessor::Configuration::forStream(QStringLiteral("Me"), SpeechEngines::meetingEngine(),
                                                         WhisperStreamProcessor::Preset::large(),
                                                         meetingIn(TranscriptionSpeechLanguage::japanese)),
        {}, [](const QString&) {});
    processor.feed(speech);
    test::runTask(processor.finish());
    ASSERT_FALSE(script->calls.isEmpty());
    for (const auto& call : script->calls)
        EXPECT_EQ(call.options.language, QStringLiteral("ja"));
}

// The multilingual model missing or failing to load: a meeting in another language runs on the small model rather
// than failing, and the small model says once that it was handed another language. An English meeting whose model
// will not load fails as before.
TEST_F(SpeechEnginesTest, AMeetingInAnotherLanguageFallsBackToTheSmallModel)
{
    installVariant(ModelPaths::dictationVariant);
    const MeetingLanguage chinese = meetingIn(TranscriptionSpeechLanguage::chinese);
    // Missing: the small model at once, nothing tried.
    EXPECT_EQ(test::runTask(SpeechEngines::prepareForMeetingCapture(chinese)), MeetingModel::smallEnglish);
    EXPECT_TRUE(SpeechEngines::flags().dictationModelLoaded);
    ASSERT_EQ(script->configurations.size(), 1);
    EXPECT_EQ(script->configurations[0].modelVariant, QStringLiteral("small.en"));

    // Installed but failing in all three creations.
    installVariant(ModelPaths::meetingVariant);
    script->creations = {QStringLiteral("gpu gone"), QStringLiteral("still gone"), QStringLiteral("cpu gone")};
    EXPECT_EQ(test::runTask(SpeechEngines::ensureArchiveModelLoaded(chinese)), MeetingModel::smallEnglish);
    EXPECT_FALSE(SpeechEngines::flags().meetingModelLoaded);
    EXPECT_TRUE(log.errors().contains(
        QStringLiteral("Meeting model failed to load (cpu gone); the meeting runs on small.en.")));

    script->standing = ScriptedAnswer::text(QStringLiteral("words"));
    for (int i = 0; i < 2; ++i)
        test::runTask(SpeechEngines::transcribeArchivePCM(pcm({8000, -8000}), chinese, MeetingModel::smallEnglish));
    EXPECT_EQ(script->calls.last().modelVariant, QStringLiteral("small.en"));
    EXPECT_EQ(log.texts().filter(QStringLiteral("English-only")),
              QStringList{QStringLiteral("small.en is English-only: handed the language \"zh\", it recognises English.")});

    script->creations = {QStringLiteral("gpu gone"), QStringLiteral("still gone"), QStringLiteral("cpu gone")};
    QDir(ModelPaths::defaultSpeechModelFolder(QLatin1String(ModelPaths::dictationVariant))).removeRecursively();
    EXPECT_THROW(test::runTask(SpeechEngines::prepareForMeetingCapture(meetingIn(TranscriptionSpeechLanguage::english))),
                 std::exception);
}

// With Settings in another language the launch warm-up warms the multilingual model for meetings and leaves the
// small system-audio engine alone; dictation's model loads as before.
TEST_F(SpeechEnginesTest, LaunchWarmUpForMeetingsInAnotherLanguage)
{
    installVariant(ModelPaths::dictationVariant);
    installVariant(ModelPaths::meetingVariant);
    setSettingsLanguage("zh");
    auto warmUp = SpeechEngines::startLaunchWarmUp();
    ASSERT_TRUE(warmUp.has_value());
    test::runTask(warmUp->result());
    ASSERT_TRUE(SpeechEngines::backgroundMeetingLoadTask().has_value());
    test::runTask(SpeechEngines::backgroundMeetingLoadTask()->result());
    EXPECT_TRUE(SpeechEngines::flags().dictationModelLoaded);
    EXPECT_TRUE(SpeechEngines::flags().meetingModelLoaded);
    EXPECT_FALSE(SpeechEngines::flags().systemAudioLoadAttempted);
    EXPECT_FALSE(SpeechEngines::systemAudioEngine().isLoaded());

    // After a Chinese meeting the multilingual model is warmed again; after an English one it is not.
    SpeechEngines::prewarmAfterMeeting(meetingIn(TranscriptionSpeechLanguage::english));
    EXPECT_TRUE(log.contains(QStringLiteral("Skipped post-meeting large-model prewarm (small.en handles archive).")));
}

// A meeting loads the meeting model once (with the engine's own attempts), not at each of its steps: after a
// failure its later steps (each pass, a resume, "Retry transcription", the prewarm after it) go straight to the
// small model, and the next meeting tries again. Why the load failed is kept beside the model service's state: a
// damaged model (a truncated file) or another cause, or a model found missing, and each pass names its model and
// language for the meeting's diagnostics.
TEST_F(SpeechEnginesTest, AMeetingTriesTheMeetingModelOnce)
{
    using Cause = MeetingModelHealth::Cause;
    const QString large = QLatin1String(ModelPaths::meetingVariant);
    const struct {
        const char* name;
        QStringList damaged;
        QStringList failing;
        bool folderGone;
        Cause cause;
        qsizetype loadsPerMeeting;
    } rows[] = {
        {"damaged", {large}, {}, false, Cause::damaged, 3},
        {"another cause", {}, {large}, false, Cause::couldNotLoad, 3},
        {"missing", {}, {}, true, Cause::missing, 0},
    };
    const MeetingLanguage chinese = meetingIn(TranscriptionSpeechLanguage::chinese);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SpeechEngines::install({factory, speakers, [this] { return freeBytes; }});
        installVariant(ModelPaths::dictationVariant);
        installVariant(ModelPaths::meetingVariant);
        if (row.folderGone)
            QDir(ModelPaths::defaultSpeechModelFolder(large)).removeRecursively();
        script->damagedVariants = row.damaged;
        script->failingVariants = row.failing;
        const auto largeLoads = [&] {
            return std::count_if(script->configurations.cbegin(), script->configurations.cend(),
                                 [&](const RecognizerConfiguration& c) { return c.modelVariant == large; });
        };
        const qsizetype before = largeLoads();

        // The capture, two passes, a resume, "Retry transcription" and the prewarm after the meeting.
        EXPECT_EQ(test::runTask(SpeechEngines::prepareForMeetingCapture(chinese)), MeetingModel::smallEnglish);
        EXPECT_EQ(test::runTask(SpeechEngines::ensureArchiveModelLoaded(chinese)), MeetingModel::smallEnglish);
        EXPECT_EQ(test::runTask(SpeechEngines::prepareForMeetingCapture(chinese)), MeetingModel::smallEnglish);
        EXPECT_EQ(test::runTask(SpeechEngines::ensureArchiveModelLoaded(chinese)), MeetingModel::smallEnglish);
        EXPECT_EQ(test::runTask(SpeechEngines::ensureArchiveModelLoaded(chinese)), MeetingModel::smallEnglish);
        SpeechEngines::prewarmAfterMeeting(chinese);
        EXPECT_FALSE(SpeechEngines::flags().backgroundMeetingLoadStarted);
        EXPECT_EQ(largeLoads() - before, row.loadsPerMeeting);

        const std::optional<MeetingModelHealth::Failure> failure = MeetingModelHealth::shared().failure();
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->cause, row.cause);
        if (row.cause == Cause::damaged) {
            EXPECT_TRUE(failure->description.contains(QStringLiteral("is truncated")))
                << failure->description.toStdString();
        }
        EXPECT_EQ(SpeechEngines::passModelLine(MeetingModel::smallEnglish, chinese),
                  QStringLiteral("archive_pass_model model=small.en language=zh meetingModel=")
                      + MeetingModelHealth::causeName(row.cause));

        // The next meeting tries again, once.
        MeetingModelHealth::shared().allowLoad();
        EXPECT_EQ(test::runTask(SpeechEngines::prepareForMeetingCapture(chinese)), MeetingModel::smallEnglish);
        EXPECT_EQ(test::runTask(SpeechEngines::ensureArchiveModelLoaded(chinese)), MeetingModel::smallEnglish);
        EXPECT_EQ(largeLoads() - before, 2 * row.loadsPerMeeting);
    }

    // A load that succeeds forgets the failure; a pass on the meeting model names it and the language alone, in the
    // meeting's diagnostics.
    script->damagedVariants.clear();
    script->failingVariants.clear();
    installVariant(ModelPaths::meetingVariant);
    MeetingModelHealth::shared().allowLoad();
    const QString meetingID = QStringLiteral("6F1C2B7E-3D4A-4B5C-8D9E-0A1B2C3D4E5F");
    DiagnosticsLogger::shared().startSession(meetingID);
    EXPECT_EQ(test::runTask(SpeechEngines::ensureArchiveModelLoaded(chinese)), MeetingModel::multilingual);
    DiagnosticsLogger::shared().endSession();
    DiagnosticsLogger::shared().waitForIdle();
    EXPECT_FALSE(MeetingModelHealth::shared().failure());
    QFile diagnostics(AppPaths::dataRoot() + QStringLiteral("/Diagnostics/") + DiagnosticsLogger::fileNameFor(meetingID));
    ASSERT_TRUE(diagnostics.open(QIODevice::ReadOnly));
    QStringList notes;
    for (const QJsonValue& event : QJsonDocument::fromJson(diagnostics.readAll()).array())
        notes << event.toObject().value(QStringLiteral("note")).toString();
    EXPECT_TRUE(notes.contains(QStringLiteral("archive_pass_model model=large language=zh"))) << notes.join(" | ").toStdString();
}
