#include "EventLoop.h"
#include "FakeClock.h"
#include "FakeScreenCapture.h"
#include "QtPrinters.h"
#include "screenrecording/views/ScreenRecordingSetupPreviewController.h"
#include "screenrecording/views/ScreenSetupPreviewView.h"
#include "screenrecording/widgets/WebcamBubble.h"

#include <gtest/gtest.h>
#include <memory>

namespace vesk::test {
namespace {

using namespace std::chrono_literals;
using Preview = ScreenRecordingSetupPreviewController;

struct SnapshotSizeCase {
    QSize points;
    double scale;
    QSize expected;
};

class SnapshotSizeTest : public ::testing::TestWithParam<SnapshotSizeCase> {};

TEST_P(SnapshotSizeTest, FitsTheLongerSideIntoNineSixtyEvenAndNoSmallerThanTheFloor)
{
    const auto& c = GetParam();
    const CaptureDisplay display{1, QRect(QPoint(0, 0), c.points), QStringLiteral("D")};
    EXPECT_EQ(Preview::snapshotSize(display, c.scale), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, SnapshotSizeTest,
                         ::testing::Values(SnapshotSizeCase{{1512, 982}, 2.0, {960, 622}},
                                           SnapshotSizeCase{{1280, 800}, 1.0, {960, 600}},
                                           SnapshotSizeCase{{600, 300}, 0.5, {320, 180}},
                                           // above 2 pixels per point counts as 2
                                           SnapshotSizeCase{{1512, 982}, 3.0, {960, 622}},
                                           // small enough to keep, odd sides made even
                                           SnapshotSizeCase{{801, 451}, 1.0, {800, 450}},
                                           // portrait: the height is the longer side
                                           SnapshotSizeCase{{1080, 1920}, 1.0, {540, 960}},
                                           SnapshotSizeCase{{0, 0}, 1.0, {320, 180}}));

TEST(DisplayScaleTest, IsPixelsOverPointsCappedAtTwoAndTwoWithoutAFrameWidth)
{
    EXPECT_EQ(Preview::displayScale(1920, 1920), 1.0);
    EXPECT_EQ(Preview::displayScale(3024, 1512), 2.0);
    EXPECT_EQ(Preview::displayScale(6000, 1500), 2.0);
    EXPECT_EQ(Preview::displayScale(300, 600), 0.5);
    EXPECT_EQ(Preview::displayScale(1920, 0), 2.0);
}

const CaptureDisplay kLeft{1, QRect(0, 0, 1920, 1080), QStringLiteral("Left")};
const CaptureDisplay kRight{2, QRect(1920, 0, 1280, 800), QStringLiteral("Right")};

QColor colourOf(const QImage& image)
{
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

// A controller over the fake recorder on a fake clock, with its view; tasks started by a test are kept here so
// that they live until the test ends.
class SetupPreviewTest : public ::testing::Test {
protected:
    SetupPreviewTest() { recorder.displays = {kLeft, kRight}; }

    void start(QCoro::Task<> task) { tasks.push_back(std::move(task)); settle(); }
    void advance(Clock::Duration by)
    {
        clock.advance(by);
        settle();
    }
    int stills() const { return int(recorder.snapshotDisplays.size()); }

    FakeClock clock;
    FakeScreenCaptureRecorder recorder;
    std::unique_ptr<Preview> controller = std::make_unique<Preview>(recorder, clock);
    std::unique_ptr<ScreenSetupPreviewView> view = std::make_unique<ScreenSetupPreviewView>(*controller);
    std::vector<QCoro::Task<>> tasks;
};

TEST_F(SetupPreviewTest, TheFirstStillIsTakenAtOnceWhileLoadingIsShownThenOneEveryTwoSecondsAfterTheLast)
{
    recorder.holdSnapshot = true;
    start(controller->activate(kLeft, false));
    EXPECT_EQ(controller->previewView(), view.get());
    EXPECT_TRUE(view->isStatusShown());
    EXPECT_EQ(view->statusText(), Preview::loadingText);
    ASSERT_EQ(stills(), 1);
    EXPECT_EQ(recorder.snapshotSizes.first(), QSize(960, 540));

    recorder.releaseSnapshot();
    settle();
    EXPECT_FALSE(view->isStatusShown());
    EXPECT_EQ(colourOf(view->snapshot()), recorder.snapshotColour);
    EXPECT_EQ(controller->activeDisplayID(), kLeft.displayID);

    advance(1999ms);
    EXPECT_EQ(stills(), 1);
    advance(1ms);
    EXPECT_EQ(stills(), 2);
    advance(2s);
    EXPECT_EQ(stills(), 3);
    EXPECT_EQ(recorder.snapshotDisplays.last(), kLeft);
}

TEST_F(SetupPreviewTest, TheSameDisplayAgainOnlyAppliesTheCameraChoice)
{
    start(controller->activate(kLeft, false));
    ASSERT_EQ(stills(), 1);
    start(controller->activate(kLeft, true));
    EXPECT_EQ(stills(), 1) << "no new still for the display already shown";
    EXPECT_TRUE(controller->wantsCamera());
    EXPECT_TRUE(view->isCameraEnabled());
    advance(2s);
    EXPECT_EQ(stills(), 2) << "one refresh loop, not two";
}

TEST_F(SetupPreviewTest, AnotherDisplayWaitsForTheStillInFlightAndReplacesTheLoop)
{
    recorder.holdSnapshot = true;
    start(controller->activate(kLeft, false));
    ASSERT_EQ(recorder.snapshotsInFlight, 1);
    start(controller->activate(kRight, false));
    advance(500ms);
    EXPECT_EQ(stills(), 1) << "the new display's still waits while the old one is in flight";

    recorder.releaseSnapshot();
    settle();
    advance(50ms);
    ASSERT_EQ(stills(), 2);
    EXPECT_EQ(recorder.snapshotDisplays.last(), kRight);
    EXPECT_EQ(controller->activeDisplayID(), kRight.displayID);

    advance(2s);
    ASSERT_EQ(stills(), 3) << "one loop: the overtaken activation starts none";
    EXPECT_EQ(recorder.snapshotDisplays.last(), kRight);
}

TEST_F(SetupPreviewTest, AStillThatNeverFinishesHoldsANewDisplayForTwoSecondsAtMost)
{
    recorder.holdSnapshot = true;
    start(controller->activate(kLeft, false));
    auto second = controller->activate(kRight, false);
    settle();
    advance(1950ms);
    EXPECT_FALSE(second.isReady());
    advance(50ms);
    EXPECT_TRUE(second.isReady());
    EXPECT_EQ(controller->activeDisplayID(), kRight.displayID);
    EXPECT_EQ(recorder.snapshotsInFlight, 1) << "no second still while the first is still in flight";
    recorder.releaseSnapshot();
    settle();
    EXPECT_TRUE(view->snapshot().isNull()) << "the late still of the display no longer shown is dropped";
}

TEST_F(SetupPreviewTest, AFailedStillSaysSoKeepsTheLastPictureAndTheNextGoodOneClearsTheLine)
{
    recorder.snapshotColour = Qt::red;
    start(controller->activate(kLeft, false));
    ASSERT_EQ(colourOf(view->snapshot()), QColor(Qt::red));

    recorder.snapshotError = std::make_exception_ptr(Error(QStringLiteral("no grab")));
    recorder.snapshotColour = Qt::green;
    advance(2s);
    EXPECT_TRUE(view->isStatusShown());
    EXPECT_EQ(view->statusText(), Preview::unavailableText);
    EXPECT_EQ(colourOf(view->snapshot()), QColor(Qt::red));

    advance(2s);
    EXPECT_EQ(stills(), 3) << "the loop keeps trying after a failure";
    recorder.snapshotError = nullptr;
    advance(2s);
    EXPECT_FALSE(view->isStatusShown());
    EXPECT_EQ(colourOf(view->snapshot()), QColor(Qt::green));
}

TEST_F(SetupPreviewTest, AFirstStillThatFailsShowsUnavailableInsteadOfLoading)
{
    recorder.snapshotError = std::make_exception_ptr(Error(QStringLiteral("not allowed")));
    start(controller->activate(kLeft, false));
    EXPECT_EQ(view->statusText(), Preview::unavailableText);
    EXPECT_TRUE(view->snapshot().isNull());
}

TEST_F(SetupPreviewTest, ADisplayThatWentAwaySkipsItsRoundsUntilItIsBack)
{
    start(controller->activate(kRight, false));
    recorder.displays = {kLeft};
    advance(2s);
    advance(2s);
    EXPECT_EQ(stills(), 1);
    recorder.displays = {kLeft, kRight};
    advance(2s);
    EXPECT_EQ(stills(), 2);
    EXPECT_EQ(recorder.snapshotDisplays.last(), kRight);
}

TEST_F(SetupPreviewTest, StopReturnsAfterTheSettleAndEndsTheRefreshAndTheCamera)
{
    start(controller->activate(kLeft, true));
    ASSERT_TRUE(view->isCameraEnabled());
    auto stopping = controller->stop();
    settle();
    EXPECT_FALSE(stopping.isReady());
    EXPECT_FALSE(controller->activeDisplayID().has_value());
    EXPECT_FALSE(controller->wantsCamera());
    EXPECT_FALSE(view->isCameraEnabled());
    EXPECT_FALSE(view->hasWebcamSession());
    advance(249ms);
    EXPECT_FALSE(stopping.isReady());
    advance(1ms);
    EXPECT_TRUE(stopping.isReady());

    advance(10s);
    EXPECT_EQ(stills(), 1) << "no refresh after a stop";
    EXPECT_FALSE(view->snapshot().isNull()) << "the last still stays";
}

TEST_F(SetupPreviewTest, AStopWhileTheFirstStillIsTakenLeavesNoLoopBehind)
{
    recorder.holdSnapshot = true;
    start(controller->activate(kLeft, false));
    start(controller->stop());
    recorder.releaseSnapshot();
    settle();
    advance(10s);
    EXPECT_EQ(stills(), 1);
    EXPECT_FALSE(controller->activeDisplayID().has_value());
}

TEST_F(SetupPreviewTest, AViewMadeAfterTheActivationReceivesTheNextStill)
{
    view.reset();
    start(controller->activate(kLeft, false));
    EXPECT_EQ(controller->previewView(), nullptr);
    view = std::make_unique<ScreenSetupPreviewView>(*controller);
    EXPECT_TRUE(view->snapshot().isNull());
    advance(2s);
    EXPECT_EQ(colourOf(view->snapshot()), recorder.snapshotColour);
}

TEST_F(SetupPreviewTest, AControllerGoneWhileItsLoopSleepsTakesNoFurtherStill)
{
    start(controller->activate(kLeft, false));
    view.reset();
    controller.reset();
    advance(10s);
    EXPECT_EQ(stills(), 1);
}

TEST_F(SetupPreviewTest, WithoutACameraTheBubbleStaysHiddenAndNoSessionRuns)
{
    view->resize(480, 270);
    view->show();
    view->setCameraEnabled(true);
    settle();
    EXPECT_TRUE(view->isCameraEnabled());
    // Test machines have no camera; one with a camera shows it.
    const bool hasCamera = WebcamBubble::preferredCamera().has_value();
    EXPECT_EQ(view->hasWebcamSession(), hasCamera);
    EXPECT_EQ(view->isWebcamBubbleShown(), hasCamera);
    view->setCameraEnabled(false);
    EXPECT_FALSE(view->isWebcamBubbleShown());
    EXPECT_FALSE(view->hasWebcamSession());
}

}  // namespace
}  // namespace vesk::test
