#include "screenrecording/views/ScreenRecordingSetupPreviewController.h"

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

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
    EXPECT_EQ(ScreenRecordingSetupPreviewController::snapshotSize(display, c.scale), c.expected);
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
    EXPECT_EQ(ScreenRecordingSetupPreviewController::displayScale(1920, 1920), 1.0);
    EXPECT_EQ(ScreenRecordingSetupPreviewController::displayScale(3024, 1512), 2.0);
    EXPECT_EQ(ScreenRecordingSetupPreviewController::displayScale(6000, 1500), 2.0);
    EXPECT_EQ(ScreenRecordingSetupPreviewController::displayScale(300, 600), 0.5);
    EXPECT_EQ(ScreenRecordingSetupPreviewController::displayScale(1920, 0), 2.0);
}

}  // namespace
}  // namespace vesk::test
