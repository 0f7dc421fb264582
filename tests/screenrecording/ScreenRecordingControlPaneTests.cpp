#include "EventLoop.h"
#include "FakeClock.h"
#include "FakeScreenCapture.h"
#include "QtPrinters.h"
#include "TestHome.h"
#include "screenrecording/ScreenRecordingControlPane.h"
#include "screenrecording/ScreenRecordingSession.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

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

TEST(ScreenRecordingControlPaneTest, StartPauseAndStopDriveATakeToASavedDraft)
{
    test::TestHome home;
    test::FakeClock clock;
    test::FakeScreenCaptureRecorder recorder;
    test::FakeMediaFileProbe probe;
    ScreenRecordingSession session(ScreenRecordingPlatform{&recorder, &probe, nullptr, nullptr, nullptr, nullptr});
    test::runTask(session.preparePermissions());
    ScreenRecordingControlPane pane(session);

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

}  // namespace
}  // namespace vesk
