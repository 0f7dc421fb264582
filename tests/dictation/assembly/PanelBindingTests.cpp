// The service driving the real floating panels, history view and nudge through the adapters, offscreen, with a
// scripted microphone, recogniser and desktop and the fake clock.
#include "DictationTestSupport.h"
#include "EventLoop.h"
#include "FakeAudioSystem.h"
#include "FakeClock.h"
#include "QtPrinters.h"
#include "ScriptedRecognizer.h"
#include "TestHome.h"
#include "audio/AudioCaptureService.h"
#include "dictation/DictationLimits.h"
#include "dictation/DictationMessages.h"
#include "dictation/assembly/DictationFloatingPanels.h"
#include "dictation/assembly/DictationHistoryBinding.h"
#include "dictation/assembly/DictationNudgeControl.h"
#include "dictation/desktop/DictationTypingNudgeController.h"
#include "dictation/desktop/DictationTypingNudgeMonitor.h"
#include "dictation/views/DictationHistoryRowView.h"
#include "dictation/views/DictationHistoryView.h"
#include "dictation/views/DictationListeningIndicatorController.h"
#include "dictation/views/DictationListeningWaveformView.h"
#include "dictation/views/DictationResultPanelController.h"
#include "widgets/FloatingPanel.h"
#include "platform/AccessibilityService.h"
#include "platform/DesktopWindows.h"
#include "platform/GlobalKeyMonitor.h"
#include "speech/SpeechEngines.h"
#include "LinuxBackends.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

constexpr qsizetype bufferBytes = 3200;  // 0.1 s
constexpr int buffersPerSecond = 10;

class PanelBindingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SpeechEngines::install({recognizers, nullptr, [] { return std::optional<qint64>(); }});
        test::installDictationVariant();
        test::runTask(SpeechEngines::ensureDictationModelLoaded());
        service = std::make_unique<DictationService>(
            DictationService::Parts{desktop, hotkey, panels, microphone, history, &nudge});
        service->attachMeetingSession(session);
        test::settle();
    }
    void TearDown() override
    {
        service.reset();
        audio.releaseHeld();
        clock.advance(std::chrono::hours(2));
        test::settle();
        SpeechEngines::install({});
    }

    bool indicatorIs(std::optional<ListeningIndicatorMode> mode) const
    {
        return indicator.currentMode() == mode && indicator.panel() && indicator.panel()->isVisible() == bool(mode);
    }
    // Starts listening and feeds a loud second of speech; the meter must take it.
    void listenAndSpeak()
    {
        service->toggleDictation();
        ASSERT_TRUE(test::waitUntil([&] { return indicatorIs(ListeningIndicatorMode::listening); }));
        ASSERT_TRUE(indicator.waveformView());
        ASSERT_TRUE(audio.deliver(test::loudPcm(bufferBytes)));
        ASSERT_TRUE(test::waitUntil([&] { return indicator.waveformView()->meter().isShowingVoice(); }))
            << "the microphone's level never reached the meter";
        for (int i = 1; i < buffersPerSecond; ++i) {
            ASSERT_TRUE(audio.deliver(test::loudPcm(bufferBytes)));
            test::settle();
        }
    }
    // Finishes listening by a click on the pill and lets the run end.
    void finishByClick()
    {
        indicator.handlePanelClick();
        EXPECT_FALSE(service->isListening());
        EXPECT_TRUE(indicatorIs(ListeningIndicatorMode::transcribing));
        clock.advance(DictationLimits::microphoneStopPause);
        test::settle();
        ASSERT_TRUE(test::waitUntil([&] { return !service->isBusy(); }));
    }

    test::TestHome home;
    test::FakeClock clock;
    test::FakeAudioSystem audio;
    AudioCaptureService microphone{audio};
    std::shared_ptr<test::ScriptedRecognizerFactory> recognizers = std::make_shared<test::ScriptedRecognizerFactory>();
    test::FakeDictationDesktop desktop;
    test::FakeHotkeySource hotkey;
    test::FakeTypingNudge nudge;
    std::shared_ptr<test::FakeMeetingSession> session = std::make_shared<test::FakeMeetingSession>();
    QNetworkAccessManager network;
    VeskRecorderAPI api{&network, []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                        [] { return QString(); }};
    DictationHistoryStore history{api, [] { return true; }};
    DictationListeningIndicatorController indicator;
    DictationResultPanelController resultPanel;
    DictationFloatingPanels panels{indicator, resultPanel};
    std::unique_ptr<DictationService> service;
};

TEST_F(PanelBindingTest, IndicatorFollowsTheServiceAndAClickFinishesListening)
{
    recognizers->script()->standing = test::ScriptedAnswer::text(QStringLiteral("send the notes"));
    // Levels before any pill exists, or while it shows another mode, go nowhere.
    panels.updateIndicatorLevel(0.9f);
    ASSERT_NO_FATAL_FAILURE(listenAndSpeak());
    panels.showIndicator(DictationIndicatorMode::preparingMic);
    panels.updateIndicatorLevel(0.9f);
    EXPECT_FALSE(indicator.waveformView()->meter().isShowingVoice());
    panels.showIndicator(DictationIndicatorMode::listening);

    ASSERT_NO_FATAL_FAILURE(finishByClick());
    EXPECT_TRUE(indicatorIs(std::nullopt)) << "the pill is withdrawn when the run ends";
    ASSERT_EQ(desktop.deliveries.size(), 1);
    EXPECT_EQ(desktop.deliveries.first().text, QStringLiteral("Send the notes"));
    EXPECT_FALSE(resultPanel.isShown());

    // A click once listening is over does nothing.
    indicator.handlePanelClick();
    EXPECT_FALSE(service->isBusy());
    EXPECT_EQ(desktop.deliveries.size(), 1);
}

TEST_F(PanelBindingTest, EveryModeShowsThePillAndHidingWithdrawsIt)
{
    const DictationIndicatorMode modes[] = {DictationIndicatorMode::loadingModel, DictationIndicatorMode::preparingMic,
                                            DictationIndicatorMode::listening, DictationIndicatorMode::transcribing};
    for (const DictationIndicatorMode mode : modes) {
        panels.showIndicator(mode);
        EXPECT_TRUE(indicatorIs(mode)) << static_cast<int>(mode);
        panels.hideIndicator();
        EXPECT_TRUE(indicatorIs(std::nullopt)) << static_cast<int>(mode);
    }
}

TEST_F(PanelBindingTest, ResultPanelShowsAFailedDeliveryAndTheServicesWarnings)
{
    recognizers->script()->standing = test::ScriptedAnswer::text(QStringLiteral("  um call me back later "));
    desktop.deliverySucceeds = false;
    ASSERT_NO_FATAL_FAILURE(listenAndSpeak());
    ASSERT_NO_FATAL_FAILURE(finishByClick());
    ASSERT_TRUE(resultPanel.isShown());
    EXPECT_EQ(resultPanel.style(), ResultPanelStyle::transcript);
    EXPECT_EQ(resultPanel.displayedText(), QStringLiteral("call me back later"));
    EXPECT_EQ(resultPanel.label()->text(), QStringLiteral("call me back later"));
    ASSERT_EQ(history.entries().size(), 1);
    EXPECT_EQ(history.entries().first().delivery, DictationEntry::Delivery::panel);

    // A refused press comes up as a warning card in place of the transcript.
    session->recording = true;
    service->toggleDictation();
    test::settle();
    EXPECT_EQ(resultPanel.style(), ResultPanelStyle::warning);
    EXPECT_EQ(resultPanel.displayedText(), DictationMessages::meetingRecording);
}

TEST_F(PanelBindingTest, HistoryViewFollowsTheStoreTheSignInAndTheBaseAddress)
{
    auto* view = new DictationHistoryView;
    auto* binding = new DictationHistoryBinding(history, *view, view);
    EXPECT_TRUE(view->showsEmptyText());
    const auto rowTexts = [&] {
        QStringList texts;
        for (const DictationHistoryRowView* row : view->rowViews())
            texts << row->textLabel()->text();
        return texts;
    };
    history.add(QStringLiteral("first"), DictationEntry::Delivery::pasted, nullptr);
    history.add(QStringLiteral("second"), DictationEntry::Delivery::panel, nullptr);
    EXPECT_FALSE(view->showsEmptyText());
    EXPECT_EQ(rowTexts(), (QStringList{QStringLiteral("second"), QStringLiteral("first")}));
    EXPECT_EQ(view->rowViews().first()->row(), history.entries().first());

    // Nobody signed in: the store marks the entries skipped, and the rows show it.
    test::settle();
    for (const DictationHistoryRowView* row : view->rowViews())
        EXPECT_EQ(row->row().syncStatus, DictationEntry::SyncStatus::skipped);

    EXPECT_FALSE(view->linkLabel()->isVisibleTo(view));
    binding->setApiBaseUrl(QStringLiteral("https://app.vesk.example"));
    binding->setSignedIn(true);
    ASSERT_TRUE(view->linkLabel()->isVisibleTo(view));
    EXPECT_TRUE(view->linkLabel()->text().contains(QStringLiteral("https://app.vesk.example/app/settings/dictation")));

    // The view may close first; the store goes on without it.
    delete view;
    history.add(QStringLiteral("third"), DictationEntry::Delivery::pasted, nullptr);
    EXPECT_EQ(history.entries().size(), 3);
}

TEST_F(PanelBindingTest, StartingADictationSilencesAndWithdrawsTheNudge)
{
    DictationTypingNudgeController& nudgePanel = DictationTypingNudgeController::shared();
    DictationTypingNudgeMonitor monitor(test::linuxKeys(), test::linuxAccessibility(),
                                        test::linuxWindows(), nudgePanel, {});
    DictationNudgeControl control(monitor, nudgePanel);
    nudgePanel.show(QStringLiteral("Right Alt"), [] {}, [] {});
    monitor.setNudgeVisible(true);
    ASSERT_TRUE(nudgePanel.isShowing());

    control.suppressForSession();
    EXPECT_TRUE(monitor.suppressedForSession());
    EXPECT_FALSE(monitor.nudgeVisible());
    EXPECT_TRUE(test::waitUntil([&] { return !nudgePanel.isShowing(); }));
}

}  // namespace
