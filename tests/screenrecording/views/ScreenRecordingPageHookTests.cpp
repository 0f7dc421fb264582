#include "ScreenRecordingPageRig.h"
#include "screenrecording/views/ScreenRecordingSetupPreviewController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace vesk::test {
namespace {

using namespace std::chrono_literals;

TEST_F(ScreenRecordingPageTest, EveryAppearancePreparesTheSessionAgain)
{
    showPage();
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::idle());
    EXPECT_EQ(session->displays().size(), 2);

    recorder.displays = {{5, QRect(0, 0, 2560, 1440), QStringLiteral("Wide")}};
    showAgain();
    ASSERT_EQ(session->displays().size(), 1) << "the displays were read again";
    EXPECT_EQ(shownNamed<QComboBox>(QStringLiteral("displayPicker"))->itemText(0), QString::fromUtf8("Wide (2560\u00D71440)"));

    recorder.unavailable = QStringLiteral("Screen recording needs an X11 session: this is a Wayland session.");
    showAgain();
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::permissionRequired(recorder.unavailable));
    recorder.unavailable.clear();
    showAgain();
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::idle()) << "coming back replaces the request by its outcome";
}

TEST_F(ScreenRecordingPageTest, ComingBackDuringATakeLeavesItRunningAndStartsNoPreview)
{
    showPage();
    startTake();
    const int stills = int(recorder.snapshotDisplays.size());
    showAgain();
    pass(1s);
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::recording());
    EXPECT_EQ(recorder.stopCount, 0);
    EXPECT_EQ(recorder.snapshotDisplays.size(), stills);
    EXPECT_FALSE(page->setupPreview().activeDisplayID());
}

TEST_F(ScreenRecordingPageTest, ThePreviewStartsOnce150MillisecondsAfterTheLastChange)
{
    showPage();
    pass(140ms);
    EXPECT_TRUE(recorder.snapshotDisplays.isEmpty()) << "no still before the wait is over";
    pass(20ms);
    ASSERT_EQ(recorder.snapshotDisplays.size(), 1);
    EXPECT_EQ(recorder.snapshotDisplays.first().displayID, 1u);
    EXPECT_EQ(page->setupPreview().activeDisplayID(), std::optional<quint32>(1));

    // Three choices, each within 150 ms of the one before: one start, with the last display.
    QComboBox* picker = shownNamed<QComboBox>(QStringLiteral("displayPicker"));
    ASSERT_NE(picker, nullptr);
    const auto choose = [picker](int row) {
        picker->setCurrentIndex(row);
        emit picker->activated(row);
    };
    choose(1);
    pass(100ms);
    choose(0);
    pass(60ms);
    choose(1);
    pass(140ms);
    EXPECT_EQ(recorder.snapshotDisplays.size(), 1) << "nothing started inside the waits";
    pass(20ms);
    ASSERT_EQ(recorder.snapshotDisplays.size(), 2);
    EXPECT_EQ(recorder.snapshotDisplays.last().displayID, 2u);
    EXPECT_EQ(session->selectedDisplayID(), std::optional<quint32>(2));
    EXPECT_EQ(page->setupPreview().activeDisplayID(), std::optional<quint32>(2));

    // The webcam switched on and off again within 150 ms: the preview never takes the camera.
    session->setIncludeCamera(false);
    pass(200ms);
    ASSERT_FALSE(page->setupPreview().wantsCamera());
    bool cameraTaken = false;
    const auto watch = [&](std::chrono::milliseconds span) {
        for (auto done = 0ms; done < span; done += 10ms) {
            pass(10ms);
            cameraTaken = cameraTaken || page->setupPreview().wantsCamera();
        }
    };
    shownNamed<QCheckBox>(QStringLiteral("webcam"))->click();
    EXPECT_TRUE(session->includeCamera());
    watch(50ms);
    shownNamed<QCheckBox>(QStringLiteral("webcam"))->click();
    watch(300ms);
    EXPECT_FALSE(session->includeCamera());
    EXPECT_FALSE(cameraTaken);
    EXPECT_EQ(page->setupPreview().activeDisplayID(), std::optional<quint32>(2));
}

TEST_F(ScreenRecordingPageTest, WithoutADisplayThePreviewStopsAndSaysSo)
{
    showPage();
    pass(200ms);
    ASSERT_TRUE(page->setupPreview().activeDisplayID());
    recorder.displays.clear();
    showAgain();
    pass(500ms);
    EXPECT_FALSE(page->setupPreview().activeDisplayID());
    const QStringList texts = shownTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("No display available")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Display"))) << "no picker without displays";
    click(QStringLiteral("Start recording"));
    pass(1s);
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::failed(QStringLiteral("No display selected.")));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("No display selected.")));
}

TEST_F(ScreenRecordingPageTest, StartRecordingStopsThePreviewAndWaits300MillisecondsBeforeTheTake)
{
    showPage();
    pass(200ms);
    ASSERT_TRUE(page->setupPreview().activeDisplayID());
    const int stills = int(recorder.snapshotDisplays.size());
    click(QStringLiteral("Start recording"));
    std::optional<std::chrono::milliseconds> startedAfter;
    bool previewWasStopped = false;
    for (auto waited = 0ms; waited < 1500ms && !startedAfter; waited += 10ms) {
        clock.advance(10ms);
        settle();
        if (recorder.startCount > 0) {
            startedAfter = waited + 10ms;
            previewWasStopped = !page->setupPreview().activeDisplayID();
        }
    }
    ASSERT_TRUE(startedAfter) << "the take never started";
    EXPECT_GE(*startedAfter, ScreenRecordingView::pauseBeforeStart);
    EXPECT_GE(*startedAfter, ScreenRecordingView::pauseBeforeStart + ScreenRecordingSetupPreviewController::settleAfterStop)
        << "the pause follows the preview's stop";
    EXPECT_TRUE(previewWasStopped);
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::recording());
    pass(3s);
    EXPECT_EQ(recorder.snapshotDisplays.size(), stills) << "no still is taken during the take";
}

TEST_F(ScreenRecordingPageTest, LeavingThePageDuringTrimmingSavesTheOpenTake)
{
    const ScreenRecordingDraft draft = saveTake(QStringLiteral("Before"), 30.0);
    showPage();
    session->openDraft(session->drafts().first());
    settle();
    ASSERT_EQ(session->phase(), ScreenRecordingPhase::trimming());
    // Changed behind the editor's back, so that only the leaving can write it.
    session->setTitle(QStringLiteral("Edited title"));
    session->setTranscriptText(QStringLiteral("Edited transcript"));
    ASSERT_EQ(ScreenRecordingDraft::readDrafts().first().title, "Before");
    page->hide();
    settle();
    const ScreenRecordingDraft saved = ScreenRecordingDraft::readDrafts().first();
    EXPECT_EQ(saved.id, draft.id);
    EXPECT_EQ(saved.title, "Edited title");
    EXPECT_EQ(saved.transcriptText, "Edited transcript");
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::trimming()) << "the editor stays open for the next visit";

    // A page deleted while it shows the editor saves as well.
    page->show();
    settle();
    session->setTitle(QStringLiteral("Edited again"));
    page.reset();
    EXPECT_EQ(ScreenRecordingDraft::readDrafts().first().title, "Edited again");
}

TEST_F(ScreenRecordingPageTest, APageThatOutlivesItsSessionAtQuitLeavesWithoutReadingIt)
{
    saveTake(QStringLiteral("Open at quit"), 30.0);
    showPage();
    session->openDraft(session->drafts().first());
    settle();
    // The program's session ends before the window that shows the page.
    session.reset();
    page->hide();
    page.reset();
    EXPECT_EQ(ScreenRecordingDraft::readDrafts().size(), 1);
}

TEST_F(ScreenRecordingPageTest, LeavingThePageDuringATakeNeitherStopsNorSavesIt)
{
    showPage();
    startTake();
    page->hide();
    pass(1s);
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::recording());
    EXPECT_EQ(recorder.stopCount, 0);
}

TEST_F(ScreenRecordingPageTest, OnAWaylandSessionSavedTakesCanStillBeOpenedEditedAndSent)
{
    recorder.unavailable = QStringLiteral("Screen recording needs an X11 session: this is a Wayland session, where a "
                                          "program cannot record the screen this way yet.");
    saveTake(QStringLiteral("Older take"), 20.0);
    signIn();
    showPage();
    pass(500ms);
    ASSERT_EQ(session->phase().kind(), ScreenRecordingPhase::Case::permissionRequired);
    EXPECT_TRUE(recorder.snapshotDisplays.isEmpty()) << "no preview where nothing can be recorded";
    EXPECT_EQ(shownNamed<QLabel>(QStringLiteral("permissionMessage"))->text(), recorder.unavailable);
    const QString help = shownNamed<QLabel>(QStringLiteral("permissionHelp"))->text();
    EXPECT_TRUE(help.contains(QStringLiteral("an X11 session (screen recording needs one)"))) << help.toStdString();
    EXPECT_FALSE(help.contains(QStringLiteral("System Settings")));

    click(QStringLiteral("Edit"));
    ASSERT_EQ(session->phase(), ScreenRecordingPhase::trimming());
    ASSERT_TRUE(waitUntil([&] { return session->selectedWorkspaceID().has_value(); }));
    click(QStringLiteral("Back to list"));
    EXPECT_EQ(session->phase().kind(), ScreenRecordingPhase::Case::permissionRequired);
    click(QStringLiteral("Edit"));
    click(QStringLiteral("Upload to Vesk"));
    ASSERT_TRUE(waitUntil([&] { return session->phase().kind() == ScreenRecordingPhase::Case::done; }));
    settle();
    EXPECT_TRUE(shownTexts().contains(watchURL));
}

}  // namespace
}  // namespace vesk::test
