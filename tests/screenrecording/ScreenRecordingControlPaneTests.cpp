#include "EventLoop.h"
#include "FakeClock.h"
#include "FakeScreenCapture.h"
#include "PhasePrinter.h"
#include "QtPrinters.h"
#include "TestHome.h"
#include "screenrecording/ScreenRecordingControlPane.h"
#include "screenrecording/ScreenRecordingSession.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <tuple>

namespace vesk {
namespace {

using namespace std::chrono_literals;

QPushButton* button(QWidget& pane, const QString& text)
{
    for (QPushButton* candidate : pane.findChildren<QPushButton*>())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

// A session with a fake recorder, prepared, and its pane.
struct PaneRig {
    PaneRig() { test::runTask(session.preparePermissions()); }

    test::TestHome home;
    test::FakeClock clock;
    test::FakeScreenCaptureRecorder recorder;
    test::FakeMediaFileProbe probe;
    ScreenRecordingSession session{ScreenRecordingPlatform{&recorder, &probe, nullptr, nullptr, nullptr, nullptr}};
    ScreenRecordingControlPane pane{session};
};

TEST(ScreenRecordingControlPaneTest, StartPauseAndStopDriveATakeToASavedDraft)
{
    PaneRig rig;
    auto [clock, recorder, session, pane] = std::tie(rig.clock, rig.recorder, rig.session, rig.pane);

    ASSERT_NE(button(pane, "Start recording"), nullptr);
    EXPECT_FALSE(button(pane, "Stop")->isEnabled());
    QTest::mouseClick(button(pane, "Start recording"), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(session.phase(), ScreenRecordingPhase::recording());
    EXPECT_FALSE(button(pane, "Start recording")->isEnabled()) << "a second start cannot be pressed";
    recorder.health.videoFrameCount = 1;

    QTest::mouseClick(button(pane, "Pause"), Qt::LeftButton);
    EXPECT_EQ(session.phase(), ScreenRecordingPhase::paused());
    QTest::mouseClick(button(pane, "Resume"), Qt::LeftButton);
    EXPECT_EQ(session.phase(), ScreenRecordingPhase::recording());

    QTest::mouseClick(button(pane, "Stop"), Qt::LeftButton);
    clock.advance(ScreenRecordingSession::pauseBeforeStop);
    test::settle();
    EXPECT_EQ(session.phase(), ScreenRecordingPhase::trimming());
    EXPECT_EQ(session.drafts().size(), 1);
    ASSERT_NE(button(pane, "New recording"), nullptr);
    QTest::mouseClick(button(pane, "New recording"), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(session.phase(), ScreenRecordingPhase::idle());
    EXPECT_EQ(recorder.stopCount, 1);
}

TEST(ScreenRecordingControlPaneTest, ASavedTakeCanBeUploadedOpenedAndDeletedFromThePane)
{
    PaneRig rig;
    auto [clock, recorder, session, pane] = std::tie(rig.clock, rig.recorder, rig.session, rig.pane);
    auto* transcript = pane.findChild<QCheckBox*>();
    auto* saved = pane.findChild<QListWidget*>();
    ASSERT_NE(transcript, nullptr);
    ASSERT_NE(saved, nullptr);
    ASSERT_NE(button(pane, "Upload"), nullptr);
    EXPECT_FALSE(button(pane, "Upload")->isEnabled()) << "nothing to upload yet";

    transcript->click();
    EXPECT_TRUE(session.includeTranscript());
    transcript->click();
    session.startRecording();
    test::settle();
    session.stopRecording();
    clock.advance(ScreenRecordingSession::pauseBeforeStop);
    test::settle();
    ASSERT_EQ(session.phase(), ScreenRecordingPhase::trimming());
    ASSERT_EQ(saved->count(), 1);
    EXPECT_EQ(saved->item(0)->text(), session.title());

    QTest::mouseClick(button(pane, "Upload"), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(session.phase(), ScreenRecordingPhase::failed("Sign in to Vesk before uploading.")) << "no account here";

    saved->setCurrentRow(0);
    QTest::mouseClick(button(pane, "Open"), Qt::LeftButton);
    EXPECT_EQ(session.phase(), ScreenRecordingPhase::trimming());
    QTest::mouseClick(button(pane, "Delete"), Qt::LeftButton);
    EXPECT_EQ(session.phase(), ScreenRecordingPhase::idle());
    EXPECT_EQ(saved->count(), 0);
    EXPECT_FALSE(button(pane, "Delete")->isEnabled());
}

}  // namespace
}  // namespace vesk
