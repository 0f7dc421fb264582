#include "AgedFile.h"
#include "EventLoop.h"
#include "FakeSpeakerModels.h"
#include "ModelHost.h"
#include "QtPrinters.h"
#include "ScriptedRecognizer.h"
#include "TestHome.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "core/FolderLock.h"
#include "speech/MeetingModelHealth.h"
#include "speech/SpeechEngines.h"
#include "speech/WhisperModelService.h"
#include "speech/models/ModelPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono_literals;
using State = WhisperModelService::State;

using Model = WhisperModelService::Model;
using Sizes = WhisperModelService::DownloadSizes;

// Where the dictation and speaker stages start while the hub has not been asked: the shipped sizes.
const double kFirstBoundary = WhisperModelService::stageFor(Model::dictation, Sizes{}).start;
const double kSecondBoundary = WhisperModelService::stageFor(Model::speaker, Sizes{}).start;

namespace vesk {
inline void PrintTo(const State& state, std::ostream* out)
{
    static const char* names[] = {"downloading", "failed", "checking", "needsDownload", "ready"};
    *out << names[state.kind()] << "(" << state.progress() << ", \"" << state.text().toStdString() << "\")";
}
}  // namespace vesk

namespace {

QString installVariant(const QString& folder)
{
    for (const QString& component : ModelPaths::speechModelComponents())
        QDir().mkpath(folder + QLatin1Char('/') + component + QStringLiteral(".mlmodelc"));
    return folder;
}

class ModelServiceTest : public ::testing::Test {
protected:
    ModelServiceTest()
    {
        if (!host.start())
            ADD_FAILURE() << "the local model host could not listen";
        factory = std::make_shared<test::ScriptedRecognizerFactory>(std::make_shared<test::RecognizerScript>(), host.baseUrl());
        SpeechEngines::install({factory, speakers, [] { return std::optional<qint64>(); }});
        service = std::make_unique<WhisperModelService>(factory, speakers, nullptr,
                                                        [this](const QString&) { return freeBytes; });
        QObject::connect(service.get(), &WhisperModelService::stateChanged, [this] { states << service->state(); });
        host.offer(ModelPaths::meetingVariant);
        host.offer(ModelPaths::dictationVariant);
    }
    ~ModelServiceTest() override
    {
        test::settle();
        SpeechEngines::install({});
    }

    void download()
    {
        test::runTask(service->downloadModels());
        test::settle();  // the last queued progress reports
    }

    test::TestHome home;
    test::ModelHost host;
    std::shared_ptr<test::FakeSpeakerModels> speakers = std::make_shared<test::FakeSpeakerModels>();
    std::shared_ptr<test::ScriptedRecognizerFactory> factory;
    std::unique_ptr<WhisperModelService> service;
    QList<State> states;
    std::optional<qint64> freeBytes = qint64(1) << 40;
};

}  // namespace

TEST(ModelServiceStages, WeightsFollowTheDownloadSizes)
{
    const struct {
        Sizes sizes;
        Model model;
        const char* text;
        double start;
        double span;
    } cases[] = {
        {{600, 300, 100}, Model::meeting, "Meeting model", 0.0, 0.6},
        {{600, 300, 100}, Model::dictation, "Dictation model", 0.6, 0.3},
        {{600, 300, 100}, Model::speaker, "Speaker model", 0.9, 0.1},
        {{0, 500, 500}, Model::dictation, "Dictation model", 0.0, 0.5},
        // What this build downloads: the two checkpoints and the speaker models that ship with it.
        {Sizes{}, Model::meeting, "Meeting model", 0.0, 1'619'000'000.0 / 2'587'008'000.0},
        {Sizes{}, Model::speaker, "Speaker model", 2'587'000'000.0 / 2'587'008'000.0, 8'000.0 / 2'587'008'000.0},
    };
    for (const auto& c : cases) {
        const WhisperModelService::Stage stage = WhisperModelService::stageFor(c.model, c.sizes);
        EXPECT_STREQ(stage.text, c.text);
        EXPECT_NEAR(stage.start, c.start, 1e-12) << c.text;
        EXPECT_NEAR(stage.span, c.span, 1e-12) << c.text;
        EXPECT_NEAR(stage.progressAt(1.0), c.start + c.span, 1e-12) << c.text;
    }
    EXPECT_EQ(State::makeDownloading(0.5, "a"), State::makeDownloading(0.5, "a"));
    EXPECT_FALSE(State::makeDownloading(0.5, "a") == State::makeDownloading(0.5, "b"));
    EXPECT_FALSE(State::makeFailed("x") == State::makeFailed("y"));
}

TEST_F(ModelServiceTest, RefreshReportsWhatResolves)
{
    EXPECT_EQ(service->state(), State::makeChecking());
    test::runTask(service->refresh());
    EXPECT_EQ(states, QList<State>({State::makeNeedsDownload()}));

    installVariant(ModelPaths::defaultSpeechModelFolder(ModelPaths::meetingVariant));
    installVariant(ModelPaths::legacySpeechFolder() + "/old/openai_whisper-small.en");
    speakers->installed = true;
    states.clear();
    test::runTask(service->refresh());
    EXPECT_EQ(states, QList<State>({State::makeChecking(), State::makeReady()}));
    EXPECT_EQ(SettingsStore::stringValue(SettingsKeys::dictationWhisperModelFolder),
              ModelPaths::legacySpeechFolder() + "/old/openai_whisper-small.en");
}

TEST_F(ModelServiceTest, EverythingOnDiskLinksWithoutDownloading)
{
    const QString container = ModelPaths::legacyContainerModelRoots().at(1);
    const QString meeting = installVariant(container + "/models/openai/whisper/openai_whisper-large-v3-v20240930_turbo");
    const QString dictation = installVariant(container + "/models/openai/whisper/openai_whisper-small.en");
    speakers->installed = true;
    download();
    EXPECT_EQ(states, QList<State>({State::makeReady()}));
    EXPECT_EQ(SettingsStore::stringValue(SettingsKeys::whisperModelFolder), meeting);
    EXPECT_EQ(SettingsStore::stringValue(SettingsKeys::dictationWhisperModelFolder), dictation);
    EXPECT_TRUE(host.service().requests().isEmpty());
    EXPECT_TRUE(factory->downloads.isEmpty());
    EXPECT_EQ(speakers->preparations, 0);
    EXPECT_FALSE(QFileInfo::exists(ModelPaths::modelsRoot()));
    EXPECT_FALSE(SpeechEngines::flags().launchWarmUpStarted);
}

TEST_F(ModelServiceTest, FullRunWithProgressWeightedByTheSizesTheHubAnnounces)
{
    speakers->preparationProgress = {0.5, 1.0};
    factory->announcedSizes = {{ModelPaths::meetingVariant, 5'992'000}, {ModelPaths::dictationVariant, 2'000'000}};
    QList<Sizes> shownSizes;
    QObject::connect(service.get(), &WhisperModelService::downloadSizesChanged,
                     [&] { shownSizes << service->downloadSizes(); });
    download();

    const Sizes announced{5'992'000, 2'000'000, Sizes{}.speaker};
    EXPECT_EQ(shownSizes, QList<Sizes>({announced}));
    EXPECT_EQ(factory->sizeRequests, QStringList({ModelPaths::meetingVariant, ModelPaths::dictationVariant}));
    const auto meeting = WhisperModelService::stageFor(Model::meeting, announced);
    const auto dictation = WhisperModelService::stageFor(Model::dictation, announced);
    const auto speaker = WhisperModelService::stageFor(Model::speaker, announced);
    EXPECT_NEAR(dictation.start, 0.749, 1e-12);
    EXPECT_NEAR(speaker.start, 0.999, 1e-12);
    const QList<State> expected{
        State::makeDownloading(0.0, "Meeting model"),
        State::makeDownloading(meeting.progressAt(1.0 / 3), "Meeting model"),
        State::makeDownloading(meeting.progressAt(2.0 / 3), "Meeting model"),
        State::makeDownloading(meeting.progressAt(1.0), "Meeting model"),
        State::makeDownloading(dictation.progressAt(1.0 / 3), "Dictation model"),
        State::makeDownloading(dictation.progressAt(2.0 / 3), "Dictation model"),
        State::makeDownloading(dictation.progressAt(1.0), "Dictation model"),
        State::makeDownloading(speaker.progressAt(0.5), "Speaker model"),
        State::makeDownloading(1.0, "Speaker model"),
        State::makeReady(),
    };
    EXPECT_EQ(states, expected);

    ASSERT_EQ(factory->downloads.size(), 2);
    for (const auto& call : factory->downloads) {
        EXPECT_EQ(call.downloadBase, ModelPaths::modelsRoot());
        EXPECT_FALSE(call.useBackgroundSession);
        EXPECT_EQ(call.repository.organisation, "openai");
        EXPECT_EQ(call.repository.name, "whisper");
        EXPECT_FALSE(call.token.has_value());
        EXPECT_TRUE(call.endpoint.isEmpty());
    }
    EXPECT_EQ(factory->downloads[0].variant, "large-v3-v20240930_turbo");
    EXPECT_EQ(factory->downloads[1].variant, "small.en");
    EXPECT_EQ(SettingsStore::stringValue(SettingsKeys::whisperModelFolder),
              ModelPaths::defaultSpeechModelFolder(ModelPaths::meetingVariant));
    EXPECT_EQ(SettingsStore::stringValue(SettingsKeys::dictationWhisperModelFolder),
              ModelPaths::defaultSpeechModelFolder(ModelPaths::dictationVariant));
    EXPECT_EQ(speakers->preparations, 1);

    // Ready after a download: the launch warm-up and the meeting-model load start.
    EXPECT_TRUE(SpeechEngines::flags().launchWarmUpStarted);
    EXPECT_TRUE(SpeechEngines::flags().backgroundMeetingLoadStarted);
    ASSERT_TRUE(SpeechEngines::backgroundMeetingLoadTask().has_value());
    test::runTask(SpeechEngines::backgroundMeetingLoadTask()->result());
    EXPECT_TRUE(test::waitUntil([] { return SpeechEngines::flags().dictationModelLoaded; }));
}

TEST_F(ModelServiceTest, OnlyTheSpeakerModelsMissing)
{
    installVariant(ModelPaths::defaultSpeechModelFolder(ModelPaths::meetingVariant));
    installVariant(ModelPaths::defaultSpeechModelFolder(ModelPaths::dictationVariant));
    download();
    ASSERT_FALSE(states.isEmpty());
    EXPECT_EQ(states.first(), State::makeDownloading(kSecondBoundary, "Speaker model"));
    EXPECT_EQ(states.last(), State::makeReady());
    EXPECT_TRUE(host.service().requests().isEmpty());
    EXPECT_EQ(speakers->preparations, 1);
}

TEST_F(ModelServiceTest, MeetingModelMissingShowsNoDictationStage)
{
    installVariant(ModelPaths::defaultSpeechModelFolder(ModelPaths::dictationVariant));
    speakers->installed = true;
    download();
    ASSERT_GE(states.size(), 2);
    EXPECT_EQ(states.first(), State::makeDownloading(0.0, "Meeting model"));
    EXPECT_EQ(states.last(), State::makeReady());
    // The run ends at once after the last file, so its last report may come too late to be shown.
    double previous = 0.0;
    for (qsizetype i = 0; i + 1 < states.size(); ++i) {
        EXPECT_EQ(states[i].text(), "Meeting model");
        EXPECT_GE(states[i].progress(), previous);
        EXPECT_LE(states[i].progress(), kFirstBoundary);
        previous = states[i].progress();
    }
    EXPECT_EQ(host.requestsFor(ModelPaths::dictationVariant), 0);
}

TEST_F(ModelServiceTest, FailuresEndTheRun)
{
    host.failWith(ModelPaths::dictationVariant, 503);
    download();
    EXPECT_EQ(states.last(), State::makeFailed("The model download failed (HTTP 503)."));
    // The meeting model downloaded before the failure stays remembered.
    EXPECT_EQ(SettingsStore::stringValue(SettingsKeys::whisperModelFolder),
              ModelPaths::defaultSpeechModelFolder(ModelPaths::meetingVariant));
    EXPECT_EQ(speakers->preparations, 0);
    EXPECT_FALSE(SpeechEngines::flags().launchWarmUpStarted);
}

TEST_F(ModelServiceTest, AHubThatGivesNoAnswerFailsAsUnreachable)
{
    host.dropConnections(ModelPaths::meetingVariant);
    download();
    EXPECT_EQ(states.last(), State::makeFailed("The model host could not be reached.", State::Failure::hostUnreachable));
}

TEST_F(ModelServiceTest, ProgressAfterAFailureIsDropped)
{
    installVariant(ModelPaths::defaultSpeechModelFolder(ModelPaths::meetingVariant));
    installVariant(ModelPaths::defaultSpeechModelFolder(ModelPaths::dictationVariant));
    speakers->preparationProgress = {0.25, 0.75};
    speakers->preparationError = QStringLiteral("The speaker models could not be fetched.");
    download();
    EXPECT_EQ(states, QList<State>({State::makeDownloading(kSecondBoundary, "Speaker model"),
                                    State::makeFailed("The speaker models could not be fetched.")}));
}

TEST_F(ModelServiceTest, UnwritableModelsRootFails)
{
    QDir().mkpath(home.dataHome());
    QFile blocker(ModelPaths::modelsRoot());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    download();
    ASSERT_EQ(states.size(), 2);
    EXPECT_EQ(states.last().kind(), State::failed);
    EXPECT_TRUE(states.last().text().contains(ModelPaths::modelsRoot()));
    EXPECT_TRUE(factory->downloads.isEmpty());
}

TEST_F(ModelServiceTest, IncompleteDownloadEndsInNeedsDownload)
{
    host.offer(ModelPaths::dictationVariant, false);
    speakers->installed = true;
    download();
    EXPECT_EQ(states.last(), State::makeNeedsDownload());
    EXPECT_FALSE(SpeechEngines::flags().launchWarmUpStarted);
}

TEST_F(ModelServiceTest, RefreshDuringARunAndASecondRequest)
{
    speakers->installed = true;
    host.slowDown(ModelPaths::meetingVariant, 400ms);
    bool finished = false;
    auto runner = [&]() -> QCoro::Task<> {
        co_await service->downloadModels();
        finished = true;
    };
    auto run = runner();
    ASSERT_TRUE(test::waitUntil([&] { return host.requestsFor(ModelPaths::meetingVariant) >= 1; }));
    EXPECT_TRUE(service->isRunning());

    // The sheet is opened again: the refresh replaces the run's state; its progress reports are dropped.
    test::runTask(service->refresh());
    EXPECT_EQ(service->state(), State::makeNeedsDownload());
    const qsizetype statesAfterRefresh = states.size();
    ASSERT_TRUE(test::waitUntil([&] { return host.requestsFor(ModelPaths::meetingVariant) >= 3; }));
    test::settle();
    EXPECT_EQ(states.size(), statesAfterRefresh);

    // Pressing the offered button joins the running download instead of starting a second one.
    auto joiner = [&]() -> QCoro::Task<> { co_await service->downloadModels(); };
    auto joined = joiner();
    EXPECT_EQ(service->state().kind(), State::downloading);
    test::runTask(std::move(joined));
    test::runTask(std::move(run));
    EXPECT_TRUE(finished);
    EXPECT_EQ(service->state(), State::makeReady());
    EXPECT_EQ(factory->downloads.size(), 2);
    EXPECT_EQ(host.requestsFor(ModelPaths::meetingVariant), 4);
    EXPECT_FALSE(service->isRunning());
}

TEST(ModelServiceSizes, RequiredSpaceCountsTheStagingOfTheLargestMissingSpeechModel)
{
    const Sizes sizes{1000, 400, 10};
    const struct {
        bool meeting, dictation, speaker;
        qint64 required;
    } cases[] = {
        {true, true, true, 1000 + 400 + 10 + 1000},
        {false, true, true, 400 + 10 + 400},
        {false, true, false, 400 + 400},
        {false, false, true, 10},
        {false, false, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WhisperModelService::requiredBytes(sizes, c.meeting, c.dictation, c.speaker), c.required)
            << c.meeting << c.dictation << c.speaker;
}

TEST(ModelServiceSizes, SizesReadAsWholeMegabytesOrKilobytes)
{
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {1'619'000'000, "1619MB"}, {968'000'000, "968MB"}, {1'499'999, "1MB"}, {1'500'000, "2MB"},
        {1'000'000, "1MB"},       {999'999, "1000KB"},    {8'000, "8KB"},     {7'543, "8KB"},
        {1, "1KB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WhisperModelService::sizeText(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

TEST_F(ModelServiceTest, TooLittleFreeSpaceFailsBeforeAnythingIsFetched)
{
    factory->announcedSizes = {{ModelPaths::meetingVariant, 3'000'000}, {ModelPaths::dictationVariant, 1'000'000}};
    speakers->installed = true;
    freeBytes = 5'000'000;
    download();
    EXPECT_EQ(states.last(),
              State::makeFailed(QStringLiteral("There is not enough free disk space for the models: they need 7MB in "
                                               "\u201c%1\u201d, which has 5MB free.")
                                    .arg(ModelPaths::modelsRoot())));
    EXPECT_TRUE(factory->downloads.isEmpty());
    EXPECT_EQ(host.requestsFor(ModelPaths::meetingVariant), 0);

    // Exactly enough: the run goes through.
    freeBytes = 7'000'000;
    states.clear();
    download();
    EXPECT_EQ(states.last(), State::makeReady());
    EXPECT_EQ(factory->downloads.size(), 2);
}

TEST_F(ModelServiceTest, AnUnreadableFreeSpaceDoesNotStopTheRun)
{
    speakers->installed = true;
    freeBytes = std::nullopt;
    download();
    EXPECT_EQ(states.last(), State::makeReady());
}

// A meeting model whose files are damaged is fetched again into a new folder, which takes the damaged one's place
// only once it is complete; the service stays ready throughout, so meetings go on starting. A fetch that fails (the
// host answering with an error, or not at all) leaves the damaged model where it was and says why.
TEST_F(ModelServiceTest, ADamagedMeetingModelIsFetchedAgainIntoANewFolder)
{
    const QString meeting = installVariant(ModelPaths::defaultSpeechModelFolder(ModelPaths::meetingVariant));
    installVariant(ModelPaths::defaultSpeechModelFolder(ModelPaths::dictationVariant));
    speakers->installed = true;
    const QString weights = meeting + QStringLiteral("/AudioEncoder.mlmodelc/model.bin");
    const auto contents = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    {
        QFile cut(weights);
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write("weights cut sh");
    }
    const auto fetchFolders = [] {
        return QDir(ModelPaths::modelsRoot()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).filter(
            QStringLiteral(".meeting-model-fetch"));
    };
    factory->script()->damagedVariants = {QLatin1String(ModelPaths::meetingVariant)};
    const MeetingLanguage chinese(TranscriptionSpeechLanguage::chinese, EnglishSpellingPreference::american);
    EXPECT_EQ(test::runTask(SpeechEngines::prepareForMeetingCapture(chinese)), MeetingModel::smallEnglish);
    ASSERT_TRUE(MeetingModelHealth::shared().failure());
    EXPECT_EQ(MeetingModelHealth::shared().failure()->cause, MeetingModelHealth::Cause::damaged);
    test::runTask(service->refresh());
    EXPECT_EQ(service->state(), State::makeReady());

    const struct {
        const char* name;
        bool answers;
        State failed;
    } failures[] = {
        {"the host answers with an error", true, State::makeFailed("The model download failed (HTTP 503).")},
        {"offline", false, State::makeFailed("The model host could not be reached.", State::Failure::hostUnreachable)},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        if (failure.answers)
            host.failWith(ModelPaths::meetingVariant, 503);
        else
            host.dropConnections(ModelPaths::meetingVariant);
        test::runTask(service->refetchMeetingModel());
        EXPECT_EQ(service->meetingModelRefetch(), failure.failed);
        EXPECT_EQ(service->state(), State::makeReady());
        EXPECT_EQ(contents(weights), QByteArray("weights cut sh"));
        EXPECT_EQ(ModelPaths::meetingModelFolder(), meeting);
        EXPECT_EQ(MeetingModelHealth::shared().failure()->cause, MeetingModelHealth::Cause::damaged);
        EXPECT_TRUE(fetchFolders().isEmpty()) << fetchFolders().join(' ').toStdString();
        host.recover(ModelPaths::meetingVariant);
    }

    // While the new copy downloads, the damaged one is the model and the service is ready.
    host.slowDown(ModelPaths::meetingVariant, 300ms);
    QList<std::optional<State>> fetchStates;
    QObject::connect(service.get(), &WhisperModelService::meetingModelRefetchChanged,
                     [&] { fetchStates << service->meetingModelRefetch(); });
    auto fetch = service->refetchMeetingModel();
    ASSERT_TRUE(test::waitUntil([&] { return host.requestsFor(ModelPaths::meetingVariant) >= 6; }));
    EXPECT_TRUE(service->isRefetching());
    EXPECT_EQ(service->state(), State::makeReady());
    EXPECT_EQ(ModelPaths::meetingModelFolder(), meeting);
    EXPECT_EQ(contents(weights), QByteArray("weights cut sh"));
    EXPECT_EQ(fetchFolders().size(), 1);
    test::runTask(std::move(fetch));
    test::settle();

    // Complete: the copy lies where the damaged one lay, and nothing else of either is left.
    EXPECT_EQ(ModelPaths::meetingModelFolder(), meeting);
    EXPECT_EQ(contents(weights), QByteArray("weights of AudioEncoder.mlmodelc/model.bin"));
    EXPECT_EQ(SettingsStore::stringValue(SettingsKeys::whisperModelFolder), meeting);
    EXPECT_TRUE(fetchFolders().isEmpty()) << fetchFolders().join(' ').toStdString();
    EXPECT_EQ(QDir(QFileInfo(meeting).path()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("openai_whisper-large-v3-v20240930_turbo"),
                           QStringLiteral("openai_whisper-small.en")}));
    EXPECT_FALSE(service->meetingModelRefetch());
    EXPECT_FALSE(MeetingModelHealth::shared().failure());
    ASSERT_GE(fetchStates.size(), 3);
    EXPECT_EQ(fetchStates.first(), State::makeDownloading(0.0, "Meeting model"));
    EXPECT_EQ(fetchStates.last(), std::nullopt);
    EXPECT_EQ(service->state(), State::makeReady());

    // The same meeting may now load the mended model.
    factory->script()->damagedVariants.clear();
    EXPECT_EQ(test::runTask(SpeechEngines::prepareForMeetingCapture(chinese)), MeetingModel::multilingual);
}

namespace {

const QString kComponents[] = {QStringLiteral("MelSpectrogram"), QStringLiteral("AudioEncoder"), QStringLiteral("TextDecoder")};

enum class Copy {
    whole,    // every file as the model host serves it
    damaged,  // every component there, the encoder's file cut short
    partial,  // as a fetch leaves it part way: the encoder's file cut short, the decoder's not yet written
};

QString writeVariant(const QString& folder, Copy copy)
{
    for (const QString& component : kComponents) {
        const QString name = component + QStringLiteral(".mlmodelc/model.bin");
        QByteArray body = "weights of " + name.toUtf8();
        if (copy == Copy::partial && component == QLatin1String("TextDecoder"))
            break;
        if (copy != Copy::whole && component == QLatin1String("AudioEncoder"))
            body.truncate(14);
        QDir().mkpath(QFileInfo(folder + QLatin1Char('/') + name).path());
        QFile file(folder + QLatin1Char('/') + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body);
    }
    return folder;
}

QString fetchFolder(const char* stamp)
{
    return ModelPaths::modelsRoot() + QStringLiteral("/.meeting-model-fetch-") + QLatin1String(stamp);
}

QString fetchedVariant(const QString& fetch)
{
    return fetch + QStringLiteral("/models/openai/whisper/openai_whisper-") + QLatin1String(ModelPaths::meetingVariant);
}

QStringList hiddenIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter(QRegularExpression("^\\."));
}

}  // namespace

// Whatever a fetch of the meeting model cut short by a kill left, the next start leaves one meeting model and
// nothing hidden beside it; a copy the fetch had completed is put in place rather than fetched again, and a copy the
// settings point into (used where it was fetched) stays. Each row is the disk as a kill at one step of the fetch
// leaves it.
TEST_F(ModelServiceTest, WhatAFetchCutShortLeftIsMendedAtTheNextStart)
{
    const QString meeting = ModelPaths::defaultSpeechModelFolder(ModelPaths::meetingVariant);
    const QString aside = QFileInfo(meeting).path() + QStringLiteral("/.") + QFileInfo(meeting).fileName()
                          + QStringLiteral(".damaged");
    enum class Model { whole, damaged, missing };
    const struct {
        const char* name;
        Model model;        // the meeting model where the settings point
        bool asideDamaged;  // the damaged copy set aside by the swap
        std::optional<bool> fetched;  // the fetch folder: none, a whole copy, or a part of one
        bool staging;       // the fetch folder holds only the download's hidden staging
        bool remembered;    // the settings name the meeting model's folder
        bool wholeAfter;    // a whole model in place after the start
    } rows[] = {
        {"killed while fetching", Model::damaged, false, false, false, true, false},
        {"killed while the download staged its files", Model::damaged, false, std::nullopt, true, true, false},
        {"killed at the swap", Model::damaged, false, true, false, true, true},
        {"killed between the two renames", Model::missing, true, true, false, true, true},
        {"killed before the replaced copy went", Model::whole, true, std::nullopt, true, true, true},
        {"killed at the swap with the model missing", Model::missing, false, true, false, false, true},
        {"the model mended since the fetch began", Model::whole, false, true, false, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QDir(ModelPaths::modelsRoot()).removeRecursively();
        SettingsStore::remove(SettingsKeys::whisperModelFolder);
        installVariant(ModelPaths::defaultSpeechModelFolder(ModelPaths::dictationVariant));
        speakers->installed = true;
        if (row.model != Model::missing)
            writeVariant(meeting, row.model == Model::whole ? Copy::whole : Copy::damaged);
        if (row.remembered)
            SettingsStore::setValue(SettingsKeys::whisperModelFolder, meeting);
        if (row.asideDamaged)
            writeVariant(aside, Copy::damaged);
        const QString fetch = fetchFolder("1765900000000");
        if (row.fetched)
            writeVariant(fetchedVariant(fetch), *row.fetched ? Copy::whole : Copy::partial);
        if (row.staging)
            writeVariant(QFileInfo(fetchedVariant(fetch)).path() + QStringLiteral("/.openai_whisper-")
                             + QLatin1String(ModelPaths::meetingVariant) + QStringLiteral(".partial-x1y2z3/checkpoint"),
                         Copy::partial);
        const int requestsBefore = host.requestsFor(ModelPaths::meetingVariant);
        // Left by a run that ended a while ago.
        ASSERT_TRUE(test::ageHiddenFoldersBelow(ModelPaths::modelsRoot(), 120));

        // The next start: a new service's check.
        SpeechEngines::install({factory, speakers, [] { return std::optional<qint64>(); }});
        WhisperModelService started(factory, speakers);
        test::runTask(started.refresh());

        EXPECT_EQ(hiddenIn(ModelPaths::modelsRoot()), QStringList());
        EXPECT_EQ(hiddenIn(QFileInfo(meeting).path()), QStringList());
        EXPECT_EQ(QDir(QFileInfo(meeting).path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                  QStringList({QStringLiteral("openai_whisper-large-v3-v20240930_turbo"),
                               QStringLiteral("openai_whisper-small.en")}));
        EXPECT_EQ(factory->holdsCompleteModel(meeting), row.wholeAfter);
        EXPECT_EQ(ModelPaths::meetingModelFolder(), meeting);
        EXPECT_EQ(SettingsStore::stringValue(SettingsKeys::whisperModelFolder), meeting);
        EXPECT_EQ(started.state(), State::makeReady());
        EXPECT_EQ(host.requestsFor(ModelPaths::meetingVariant), requestsBefore) << "nothing fetched again";
    }

    // A copy used where it was fetched (the fetch folder on another file system than the model's) is the model:
    // its fetch folder stays, while another fetch's leftovers go.
    QDir(ModelPaths::modelsRoot()).removeRecursively();
    installVariant(ModelPaths::defaultSpeechModelFolder(ModelPaths::dictationVariant));
    const QString usedHere = writeVariant(fetchedVariant(fetchFolder("1765900000000")), Copy::whole);
    writeVariant(fetchedVariant(fetchFolder("1765900100000")), Copy::partial);
    SettingsStore::setValue(SettingsKeys::whisperModelFolder, usedHere);
    ASSERT_TRUE(test::ageHiddenFoldersBelow(ModelPaths::modelsRoot(), 120));
    WhisperModelService started(factory, speakers);
    test::runTask(started.refresh());
    EXPECT_EQ(hiddenIn(ModelPaths::modelsRoot()), QStringList({QStringLiteral(".meeting-model-fetch-1765900000000")}));
    EXPECT_EQ(ModelPaths::meetingModelFolder(), usedHere);
    EXPECT_TRUE(factory->holdsCompleteModel(usedHere));
}

// "Download the meeting model again" after a fetch whose complete copy a kill kept from its place: that copy is
// put in place and nothing is fetched.
TEST_F(ModelServiceTest, AFetchUsesTheCopyAnEarlierFetchCompletedBeforeItWasKilled)
{
    const QString meeting = writeVariant(ModelPaths::defaultSpeechModelFolder(ModelPaths::meetingVariant), Copy::damaged);
    installVariant(ModelPaths::defaultSpeechModelFolder(ModelPaths::dictationVariant));
    speakers->installed = true;
    SettingsStore::setValue(SettingsKeys::whisperModelFolder, meeting);
    factory->script()->damagedVariants = {QLatin1String(ModelPaths::meetingVariant)};
    const MeetingLanguage chinese(TranscriptionSpeechLanguage::chinese, EnglishSpellingPreference::american);
    EXPECT_EQ(test::runTask(SpeechEngines::prepareForMeetingCapture(chinese)), MeetingModel::smallEnglish);
    ASSERT_TRUE(MeetingModelHealth::shared().failure());
    // Killed at the swap, then started again while the fetch folder was written by another process's clock.
    writeVariant(fetchedVariant(fetchFolder("1765900000000")), Copy::whole);
    ASSERT_TRUE(test::ageHiddenFoldersBelow(ModelPaths::modelsRoot(), 120));

    test::runTask(service->refetchMeetingModel());
    EXPECT_EQ(host.requestsFor(ModelPaths::meetingVariant), 0);
    EXPECT_TRUE(factory->holdsCompleteModel(meeting));
    EXPECT_EQ(hiddenIn(ModelPaths::modelsRoot()), QStringList());
    EXPECT_FALSE(service->meetingModelRefetch());
    EXPECT_FALSE(MeetingModelHealth::shared().failure());
}

// A model folder of the user's own, outside the models root: a fetched copy takes its place, and what the folder
// held (the damaged model and the user's own files) is kept beside it rather than removed.
TEST_F(ModelServiceTest, ACopyPutInPlaceKeepsTheUsersFilesOutsideTheModelsRoot)
{
    const QString own = home.path() + QStringLiteral("/My models/openai_whisper-") + QLatin1String(ModelPaths::meetingVariant);
    writeVariant(own, Copy::damaged);
    {
        QFile notes(own + QStringLiteral("/my notes.txt"));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("mine");
    }
    installVariant(ModelPaths::defaultSpeechModelFolder(ModelPaths::dictationVariant));
    speakers->installed = true;
    SettingsStore::setValue(SettingsKeys::whisperModelFolder, own);
    writeVariant(fetchedVariant(fetchFolder("1765900000000")), Copy::whole);
    ASSERT_TRUE(test::ageHiddenFoldersBelow(ModelPaths::modelsRoot(), 120));

    WhisperModelService started(factory, speakers);
    test::runTask(started.refresh());
    EXPECT_TRUE(factory->holdsCompleteModel(own));
    EXPECT_EQ(ModelPaths::meetingModelFolder(), own);
    EXPECT_EQ(hiddenIn(ModelPaths::modelsRoot()), QStringList());
    const QStringList kept = QDir(QFileInfo(own).path()).entryList({QFileInfo(own).fileName() + QStringLiteral(".replaced-*")},
                                                                   QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(kept.size(), 1) << QDir(QFileInfo(own).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(' ').toStdString();
    QFile notes(QFileInfo(own).path() + QLatin1Char('/') + kept.first() + QStringLiteral("/my notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    EXPECT_EQ(notes.readAll(), QByteArray("mine"));

    // The next start leaves it where it is.
    WhisperModelService again(factory, speakers);
    test::runTask(again.refresh());
    EXPECT_TRUE(QFileInfo::exists(notes.fileName()));
}

// What an ordinary download cut short left beside the models, as the next start finds it: an arranged copy that
// is complete is installed where the model is missing, anything else of the download goes, a copy an install set
// aside comes back where nothing else can take its place, and the folders of a download still running (locked, or
// made less than a minute ago) are left alone.
TEST_F(ModelServiceTest, WhatADownloadCutShortLeftBesideTheModelsIsMendedAtTheNextStart)
{
    const QString meeting = ModelPaths::defaultSpeechModelFolder(ModelPaths::meetingVariant);
    const QString parent = QFileInfo(meeting).path();
    const QString name = QFileInfo(meeting).fileName();
    const QString staging = parent + QStringLiteral("/.") + name + QStringLiteral(".partial-a1b2c3");
    const QString replaced = parent + QStringLiteral("/.") + name + QStringLiteral(".replaced-0c9a5d3e");
    enum class Staging { none, fetchedOnly, arranged };
    enum class Running { no, locked, young };
    const struct {
        const char* name;
        bool model;          // a whole meeting model in place
        Staging staging;
        bool replacedCopy;   // a whole copy an install set aside
        Running running;
        bool modelAfter;     // a whole meeting model in place after the start
        QStringList hiddenAfter;
    } rows[] = {
        {"killed after arranging", false, Staging::arranged, false, Running::no, true, {}},
        {"killed while fetching", false, Staging::fetchedOnly, false, Running::no, false, {}},
        {"killed between the install's renames", false, Staging::arranged, true, Running::no, true, {}},
        {"the model installed since", true, Staging::arranged, true, Running::no, true, {}},
        {"killed with only the set-aside copy left", false, Staging::none, true, Running::no, true, {}},
        {"a download running in another process", false, Staging::arranged, true, Running::locked, false,
         {QFileInfo(staging).fileName(), QFileInfo(replaced).fileName()}},
        {"a download just begun", false, Staging::arranged, false, Running::young, false, {QFileInfo(staging).fileName()}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QDir(ModelPaths::modelsRoot()).removeRecursively();
        SettingsStore::remove(SettingsKeys::whisperModelFolder);
        installVariant(ModelPaths::defaultSpeechModelFolder(ModelPaths::dictationVariant));
        speakers->installed = true;
        if (row.model)
            writeVariant(meeting, Copy::whole);
        if (row.staging != Staging::none)
            writeVariant(staging + QStringLiteral("/checkpoint"), Copy::whole);
        if (row.staging == Staging::arranged)
            writeVariant(staging + QLatin1Char('/') + name, Copy::whole);
        if (row.replacedCopy)
            writeVariant(replaced, Copy::whole);
        std::optional<FolderLock> held;
        if (row.running == Running::locked)
            held.emplace(staging);
        if (row.running != Running::young) {
            ASSERT_TRUE(test::ageHiddenFoldersBelow(ModelPaths::modelsRoot(), 120));
        }
        const int requestsBefore = host.requestsFor(ModelPaths::meetingVariant);

        WhisperModelService started(factory, speakers);
        test::runTask(started.refresh());

        EXPECT_EQ(hiddenIn(parent), row.hiddenAfter);
        EXPECT_EQ(factory->holdsCompleteModel(meeting), row.modelAfter);
        EXPECT_EQ(started.state(), row.modelAfter ? State::makeReady() : State::makeNeedsDownload());
        if (row.modelAfter) {
            EXPECT_EQ(SettingsStore::stringValue(SettingsKeys::whisperModelFolder), meeting);
        }
        EXPECT_EQ(host.requestsFor(ModelPaths::meetingVariant), requestsBefore);
    }
}
