#include "EventLoop.h"
#include "FakeSpeakerModels.h"
#include "ModelHost.h"
#include "QtPrinters.h"
#include "ScriptedRecognizer.h"
#include "TestHome.h"
#include "speech/MeetingModelHealth.h"
#include "speech/SpeechEngines.h"
#include "speech/WhisperModelService.h"
#include "speech/models/ModelPaths.h"
#include "speech/views/WhisperModelSetupView.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono_literals;
using State = WhisperModelService::State;

namespace {

const QStringList kModelList{
    QStringLiteral("On-device transcription setup"),
    QStringLiteral("Vesk Assistant transcribes your meetings privately on this computer — no audio ever leaves your device."),
    QStringLiteral("Models to download (one-time)"),
    QStringLiteral("Meeting model — high accuracy, used for recording sessions (~1619MB)"),
    QStringLiteral("Dictation model — fast, used for hotkey dictation (~968MB)"),
    QStringLiteral("Plus ~8KB speaker model for meeting diarization."),
};

QStringList labelTexts(const QWidget& view)
{
    QStringList texts;
    for (const QLabel* label : view.findChildren<QLabel*>()) {
        if (!label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

QStringList buttonTexts(const QWidget& view)
{
    QStringList texts;
    for (const QPushButton* button : view.findChildren<QPushButton*>())
        texts << button->text();
    return texts;
}

// The texts of the state section alone: everything after the fixed model list.
QStringList stateTexts(const QWidget& view)
{
    QStringList texts = labelTexts(view);
    for (const QString& fixed : kModelList)
        texts.removeAll(fixed);
    return texts;
}

class SetupViewTest : public ::testing::Test {
protected:
    SetupViewTest()
    {
        if (!host.start())
            ADD_FAILURE() << "the local model host could not listen";
        host.offer(ModelPaths::meetingVariant);
        host.offer(ModelPaths::dictationVariant);
        factory = std::make_shared<test::ScriptedRecognizerFactory>(std::make_shared<test::RecognizerScript>(), host.baseUrl());
        SpeechEngines::install({factory, speakers, [] { return std::optional<qint64>(); }});
        service = std::make_unique<WhisperModelService>(factory, speakers);
        view = std::make_unique<WhisperModelSetupView>(*service);
    }
    ~SetupViewTest() override
    {
        view.reset();
        test::settle();
        SpeechEngines::install({});
    }

    // Speaker models on disk, as the diarization service would see them.
    void installSpeaker()
    {
        for (const QString& file : ModelPaths::speakerModelFiles())
            QDir().mkpath(ModelPaths::defaultSpeakerModelFolder() + QLatin1Char('/') + file);
        speakers->installed = true;
    }
    void installSpeech(const char* variant)
    {
        const QString folder = ModelPaths::defaultSpeechModelFolder(QLatin1String(variant));
        for (const QString& component : ModelPaths::speechModelComponents())
            QDir().mkpath(folder + QLatin1Char('/') + component + QStringLiteral(".mlmodelc"));
    }

    test::TestHome home;
    test::ModelHost host;
    std::shared_ptr<test::FakeSpeakerModels> speakers = std::make_shared<test::FakeSpeakerModels>();
    std::shared_ptr<test::ScriptedRecognizerFactory> factory;
    std::unique_ptr<WhisperModelService> service;
    std::unique_ptr<WhisperModelSetupView> view;
};

}  // namespace

TEST(SetupViewText, DownloadPercentageIsCutNotRounded)
{
    const struct {
        const char* stage;
        double progress;
        const char* text;
    } cases[] = {
        {"Dictation model", 0.87, "Downloading Dictation model… 87%"},
        {"Meeting model", 0.0, "Downloading Meeting model… 0%"},
        {"Speaker model", 0.999, "Downloading Speaker model… 99%"},
        {"Speaker model", 1.0, "Downloading Speaker model… 100%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WhisperModelSetupView::downloadingText(QString::fromUtf8(c.stage), c.progress), QString::fromUtf8(c.text));
}

TEST_F(SetupViewTest, LayoutAndCheckingState)
{
    EXPECT_GE(view->minimumWidth(), 460);
    EXPECT_GE(view->minimumHeight(), 280);
    for (const QString& text : kModelList)
        EXPECT_TRUE(labelTexts(*view).contains(text)) << text.toStdString();
    EXPECT_EQ(stateTexts(*view), QStringList({QStringLiteral("Checking for models…")}));
    EXPECT_TRUE(buttonTexts(*view).isEmpty());
    ASSERT_EQ(view->findChildren<QProgressBar*>().size(), 1);
    EXPECT_EQ(view->findChildren<QProgressBar*>().first()->maximum(), 0);  // indeterminate
}

TEST_F(SetupViewTest, ShowingTheSheetChecksAndOffersTheDownload)
{
    view->show();
    ASSERT_TRUE(test::waitUntil([&] { return service->state() == State::makeNeedsDownload(); }));
    EXPECT_EQ(stateTexts(*view), QStringList({QStringLiteral(
        "Download both speech models and the speaker model before your first recording or dictation.")}));
    EXPECT_EQ(buttonTexts(*view), QStringList({QStringLiteral("Download models")}));
    EXPECT_TRUE(view->actionButton()->isDefault());
}

// With some of the models on disk (the check has linked them), the section names what is missing and its button
// downloads only that.
TEST_F(SetupViewTest, WithSomeModelsOnDiskTheButtonDownloadsWhatIsMissing)
{
    installSpeaker();
    test::runTask(service->refresh());
    EXPECT_EQ(stateTexts(*view), QStringList({QStringLiteral(
        "Missing from this computer: meeting model, dictation model. Only what is missing is downloaded; the models "
        "already here are kept.")}));
    EXPECT_EQ(buttonTexts(*view), QStringList({QStringLiteral("Download missing models")}));

    // Pressing it downloads only the two speech models; once they are ready the view says a window shown only
    // for the set-up may go.
    QSignalSpy ready(view.get(), &WhisperModelSetupView::modelsReady);
    view->actionButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return service->state() == State::makeReady(); }));
    EXPECT_EQ(ready.size(), 1);
    EXPECT_EQ(factory->downloads.size(), 2);
    EXPECT_EQ(speakers->preparations, 0);
    EXPECT_EQ(stateTexts(*view), QStringList({QStringLiteral("Models ready")}));
    EXPECT_TRUE(buttonTexts(*view).isEmpty());
    for (const QString& text : kModelList)
        EXPECT_TRUE(labelTexts(*view).contains(text)) << text.toStdString();

    // The meeting model's folder gone while the program runs: only it is missing, and only it is fetched.
    ASSERT_TRUE(test::waitUntil([&] { return !service->isRunning(); }));
    QDir(ModelPaths::defaultSpeechModelFolder(QLatin1String(ModelPaths::meetingVariant))).removeRecursively();
    test::runTask(service->refresh());
    EXPECT_EQ(stateTexts(*view), QStringList({QStringLiteral(
        "Missing from this computer: meeting model. Only what is missing is downloaded; the models already here are "
        "kept.")}));
    EXPECT_EQ(buttonTexts(*view), QStringList({QStringLiteral("Download missing models")}));
    view->actionButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return service->state() == State::makeReady(); }));
    ASSERT_EQ(factory->downloads.size(), 3);
    EXPECT_EQ(factory->downloads.last().variant, QLatin1String(ModelPaths::meetingVariant));
}

TEST_F(SetupViewTest, ReturnKeyStartsTheDownloadAndProgressIsShown)
{
    installSpeaker();
    installSpeech(ModelPaths::meetingVariant);
    host.slowDown(ModelPaths::dictationVariant, 300ms);
    view->show();
    ASSERT_TRUE(test::waitUntil([&] { return service->state() == State::makeNeedsDownload(); }));
    QTest::keyClick(view.get(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return service->state().kind() == State::downloading; }));
    EXPECT_EQ(stateTexts(*view),
              QStringList({WhisperModelSetupView::downloadingText(QStringLiteral("Dictation model"), service->state().progress())}));
    EXPECT_EQ(stateTexts(*view).first(), QStringLiteral("Downloading Dictation model… 62%"));
    ASSERT_TRUE(test::waitUntil([&] { return service->state().progress() > 0.8; }));
    ASSERT_EQ(view->findChildren<QProgressBar*>().size(), 1);
    const QProgressBar* bar = view->findChildren<QProgressBar*>().first();
    EXPECT_EQ(bar->value(), int(service->state().progress() * bar->maximum()));
    EXPECT_EQ(stateTexts(*view).first(),
              WhisperModelSetupView::downloadingText(QStringLiteral("Dictation model"), service->state().progress()));
    ASSERT_TRUE(test::waitUntil([&] { return service->state() == State::makeReady(); }));
}

TEST_F(SetupViewTest, FailureShowsTheMessageAndRetry)
{
    installSpeaker();
    host.failWith(ModelPaths::meetingVariant, 500);
    test::runTask(service->downloadModels());
    EXPECT_EQ(stateTexts(*view), QStringList({QStringLiteral("The model download failed (HTTP 500).")}));
    EXPECT_EQ(buttonTexts(*view), QStringList({QStringLiteral("Retry")}));
    for (const QString& text : kModelList)
        EXPECT_TRUE(labelTexts(*view).contains(text)) << text.toStdString();

    // Retry runs the download again.
    host.recover(ModelPaths::meetingVariant);
    view->actionButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return service->state() == State::makeReady(); }));
}

TEST_F(SetupViewTest, AHubThatGivesNoAnswerAddsHelpWithTheConnection)
{
    installSpeaker();
    host.dropConnections(ModelPaths::meetingVariant);
    QSignalSpy ready(view.get(), &WhisperModelSetupView::modelsReady);
    test::runTask(service->downloadModels());
    EXPECT_EQ(stateTexts(*view),
              QStringList({QStringLiteral("The model host could not be reached."),
                           QStringLiteral("Check your internet connection, or install the models by hand or from a "
                                          "mirror as the README describes.")}));
    EXPECT_EQ(buttonTexts(*view), QStringList({QStringLiteral("Retry")}));
    EXPECT_EQ(ready.size(), 0) << "a failure is no reason to close the set-up";

    host.recover(ModelPaths::meetingVariant);
    view->actionButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return service->state() == State::makeReady(); }));
    EXPECT_EQ(ready.size(), 1);
}

TEST_F(SetupViewTest, ReopeningDuringARunJoinsIt)
{
    installSpeaker();
    host.slowDown(ModelPaths::meetingVariant, 300ms);
    view->actionButton();  // none while checking
    auto run = [&]() -> QCoro::Task<> { co_await service->downloadModels(); };
    auto running = run();
    ASSERT_TRUE(test::waitUntil([&] { return host.requestsFor(ModelPaths::meetingVariant) >= 1; }));

    // Opening the sheet again refreshes: the section offers its button while the run goes on.
    view->hide();
    view->show();
    ASSERT_TRUE(test::waitUntil([&] { return service->state() == State::makeNeedsDownload(); }));
    ASSERT_NE(view->actionButton(), nullptr);
    view->actionButton()->click();
    test::settle();
    EXPECT_EQ(service->state().kind(), State::downloading);
    test::runTask(std::move(running));
    ASSERT_TRUE(test::waitUntil([&] { return service->state() == State::makeReady(); }));
    EXPECT_EQ(factory->downloads.size(), 2);
}

TEST_F(SetupViewTest, ShowsTheSizesTheHubAnnouncesOnceARunHasAskedForThem)
{
    installSpeaker();
    factory->announcedSizes = {{ModelPaths::meetingVariant, 1'617'900'000}, {ModelPaths::dictationVariant, 967'400'000}};
    test::runTask(service->downloadModels());
    test::settle();
    const QStringList texts = labelTexts(*view);
    EXPECT_TRUE(texts.contains(QStringLiteral("Meeting model — high accuracy, used for recording sessions (~1618MB)")))
        << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Dictation model — fast, used for hotkey dictation (~967MB)")))
        << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Plus ~8KB speaker model for meeting diarization.")));
}

// The meeting model's files damaged: the service stays ready, and the section says so with the one action that
// mends it, which fetches the model again while the bar shows how far it is; a load that failed for another cause
// is reported without a download, which would not help.
TEST_F(SetupViewTest, ADamagedMeetingModelIsOfferedAgainAndAnotherFailureIsOnlyReported)
{
    installSpeaker();
    installSpeech(ModelPaths::meetingVariant);
    installSpeech(ModelPaths::dictationVariant);
    const MeetingLanguage chinese(TranscriptionSpeechLanguage::chinese, EnglishSpellingPreference::american);
    factory->script()->damagedVariants = {QLatin1String(ModelPaths::meetingVariant)};
    test::runTask(service->refresh());
    EXPECT_EQ(stateTexts(*view), QStringList({QStringLiteral("Models ready")}));

    EXPECT_EQ(test::runTask(SpeechEngines::prepareForMeetingCapture(chinese)), MeetingModel::smallEnglish);
    EXPECT_EQ(service->state(), State::makeReady());
    const QStringList damaged = stateTexts(*view);
    ASSERT_EQ(damaged.size(), 2) << damaged.join(" | ").toStdString();
    EXPECT_EQ(damaged[0], QStringLiteral("The meeting model's files are damaged, so meetings in other languages are "
                                         "recognised as English on the dictation model. Download it again: the "
                                         "damaged copy is replaced once the new one is complete."));
    EXPECT_TRUE(damaged[1].contains(QStringLiteral("is truncated"))) << damaged[1].toStdString();
    EXPECT_EQ(buttonTexts(*view), QStringList({QStringLiteral("Download the meeting model again")}));

    host.slowDown(ModelPaths::meetingVariant, 300ms);
    factory->script()->damagedVariants.clear();
    view->actionButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return view->findChild<QProgressBar*>(QStringLiteral("refetchProgress")); }));
    EXPECT_EQ(service->state(), State::makeReady());
    EXPECT_TRUE(buttonTexts(*view).isEmpty());
    EXPECT_TRUE(stateTexts(*view).last().startsWith(QStringLiteral("Downloading Meeting model… ")))
        << stateTexts(*view).join(" | ").toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return !MeetingModelHealth::shared().failure(); }, 30s));
    EXPECT_EQ(stateTexts(*view), QStringList({QStringLiteral("Models ready")}));
    EXPECT_TRUE(buttonTexts(*view).isEmpty());

    // Another cause: the model is there and whole, so no download is offered.
    SpeechEngines::install({factory, speakers, [] { return std::optional<qint64>(); }});
    factory->script()->failingVariants = {QLatin1String(ModelPaths::meetingVariant)};
    EXPECT_EQ(test::runTask(SpeechEngines::prepareForMeetingCapture(chinese)), MeetingModel::smallEnglish);
    EXPECT_EQ(stateTexts(*view),
              QStringList({QStringLiteral("The meeting model could not load, so meetings in other languages are "
                                          "recognised as English on the dictation model."),
                           QStringLiteral("the large-v3-v20240930_turbo model will not load")}));
    EXPECT_TRUE(buttonTexts(*view).isEmpty());
    EXPECT_EQ(view->actionButton(), nullptr);
}

// Settings after a restart say the meeting model as the start's check and warm-up found it; files found damaged and
// then put back by hand (another size or time on disk) are no longer called damaged once the sheet is shown, and
// the next load is tried.
TEST_F(SetupViewTest, TheSectionSaysWhatTheStartFoundAndForgetsDamageOnceTheFilesChanged)
{
    installSpeaker();
    installSpeech(ModelPaths::dictationVariant);
    // Started without the meeting model: the check finds it missing, which is what a fallback meeting's line names.
    test::runTask(service->refresh());
    ASSERT_TRUE(MeetingModelHealth::shared().failure());
    EXPECT_EQ(MeetingModelHealth::shared().failure()->cause, MeetingModelHealth::Cause::missing);
    EXPECT_EQ(buttonTexts(*view), QStringList({QStringLiteral("Download missing models")}));

    // Started with a damaged one: the warm-up's load finds it so.
    installSpeech(ModelPaths::meetingVariant);
    const QString weights = ModelPaths::defaultSpeechModelFolder(QLatin1String(ModelPaths::meetingVariant))
                            + QStringLiteral("/AudioEncoder.mlmodelc/model.bin");
    const auto write = [&](const QByteArray& body) {
        QFile file(weights);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body);
    };
    write("weights cut sh");
    factory->script()->damagedVariants = {QLatin1String(ModelPaths::meetingVariant)};
    SpeechEngines::install({factory, speakers, [] { return std::optional<qint64>(); }});
    test::runTask(service->refresh());
    SpeechEngines::startBackgroundMeetingModelLoad();
    ASSERT_TRUE(test::waitUntil([] { return MeetingModelHealth::shared().failure().has_value(); }, 30s));
    EXPECT_EQ(buttonTexts(*view), QStringList({QStringLiteral("Download the meeting model again")}));

    // Shown again with the files as they were: still damaged.
    view->show();
    ASSERT_TRUE(test::waitUntil([&] { return service->state() == State::makeReady(); }));
    test::settle();
    EXPECT_EQ(buttonTexts(*view), QStringList({QStringLiteral("Download the meeting model again")}));
    EXPECT_FALSE(MeetingModelHealth::shared().mayLoad());
    view->hide();

    // Put back by hand.
    write("weights of AudioEncoder.mlmodelc/model.bin");
    view->show();
    ASSERT_TRUE(test::waitUntil([] { return !MeetingModelHealth::shared().failure(); }, 30s));
    ASSERT_TRUE(test::waitUntil([&] { return service->state() == State::makeReady(); }));
    EXPECT_EQ(stateTexts(*view), QStringList({QStringLiteral("Models ready")}));
    EXPECT_TRUE(buttonTexts(*view).isEmpty());
    EXPECT_TRUE(MeetingModelHealth::shared().mayLoad());
    view->hide();
}
