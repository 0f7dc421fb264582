#include "DecodedTake.h"
#include "EventLoop.h"
#include "QtPrinters.h"
#include "TakeMaker.h"
#include "TestHome.h"
#include "core/Error.h"
#include "platform/TakeTrimmer.h"
#include "screenrecording/ScreenRecordingTakeFolder.h"
#include "screenrecording/ScreenRecordingTrimmedExport.h"
#include "LinuxBackends.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace vesk {
namespace {

struct RangeCase {
    const char* name;
    double trimStart;
    double trimEnd;
    double duration;
    bool whole;
    double start;
    double end;
};

TEST(ScreenRecordingTrimRangeTest, TheRangeFollowsTheEditorsEndsWithinTheTake)
{
    const RangeCase cases[] = {
        {"start 0.04, end at the duration: the whole take", 0.04, 60.0, 60.0, true, 0.04, 60.0},
        {"start 0.06: a cut", 0.06, 60.0, 60.0, false, 0.06, 60.0},
        {"end 0.06 before the duration: a cut", 0.0, 59.94, 60.0, false, 0.0, 59.94},
        {"end 0.04 before the duration: the whole take", 0.0, 59.96, 60.0, true, 0.0, 59.96},
        {"end before start: 0.1 s from the start", 20.0, 10.0, 60.0, false, 20.0, 20.1},
        {"both at one point: 0.1 s", 15.0, 15.0, 60.0, false, 15.0, 15.1},
        {"a negative start counts as 0", -3.0, 30.0, 60.0, false, 0.0, 30.0},
        {"an end beyond the take is cut to it", 10.0, 90.0, 60.0, false, 10.0, 60.0},
    };
    for (const RangeCase& c : cases) {
        const ScreenRecordingTrimRange range = ScreenRecordingTrimRange::of(c.trimStart, c.trimEnd, c.duration);
        EXPECT_EQ(range.coversWholeTake, c.whole) << c.name;
        EXPECT_NEAR(range.start, c.start, 1e-9) << c.name;
        EXPECT_NEAR(range.end, c.end, 1e-9) << c.name;
    }
}

struct MethodCase {
    const char* name;
    double start;
    double end;
    TrimMethod method;
};

TEST(TakeTrimmerTest, PacketsAreCopiedOnlyWhenBothEndsFallOnKeyFramesOrTheEnd)
{
    const QList<double> keys{0.0, 1.0, 2.0, 3.0, 4.0, 5.0};
    const double duration = 6.0;
    const MethodCase cases[] = {
        {"on two key frames", 2.0, 4.0, TrimMethod::streamCopy},
        {"start 0.04 after a key frame", 2.04, 4.0, TrimMethod::streamCopy},
        {"start 0.04 before a key frame", 1.96, 4.0, TrimMethod::streamCopy},
        {"start 0.06 after a key frame", 2.06, 4.0, TrimMethod::reencode},
        {"start between key frames", 2.5, 4.0, TrimMethod::reencode},
        {"end 0.04 after a key frame", 2.0, 4.04, TrimMethod::streamCopy},
        {"end 0.06 after a key frame", 2.0, 4.06, TrimMethod::reencode},
        {"end at the end of the take", 3.0, 6.0, TrimMethod::streamCopy},
        {"end 0.04 before the end of the take", 3.0, 5.96, TrimMethod::streamCopy},
        {"end 0.3 before the end of the take", 3.0, 5.7, TrimMethod::reencode},
    };
    for (const MethodCase& c : cases)
        EXPECT_EQ(TakeTrimmer::chooseMethod(keys, c.start, c.end, duration), c.method) << c.name;
    EXPECT_EQ(TakeTrimmer::chooseMethod({}, 0.0, 6.0, duration), TrimMethod::reencode) << "no key frame known";
}

// A six-second take: red for two seconds, green for two, blue for two.
class TakeTrimmingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::TakeContent content;
        content.colourAt = [](double at) { return at < 2.0 ? QColor(Qt::red) : at < 4.0 ? QColor(Qt::green) : QColor(Qt::blue); };
        // A steady tone, so that the cut's sound can be measured.
        for (int i = 0; i < 48000 * 6; ++i)
            content.sound.append(qint16(8000 * std::sin(2 * M_PI * 440.0 * i / 48000.0)));
        source = test::writeTake(home.path() + "/take.mp4", content);
        ASSERT_FALSE(source.isEmpty());
    }

    QString output() const { return home.path() + "/cut.mp4"; }

    test::TestHome home;
    QString source;
};

TEST_F(TakeTrimmingTest, ACutOnKeyFramesCopiesExactlyTheRange)
{
    const TrimMethod method = test::runTask(test::linuxTakeTrimmer().trim(source, output(), 2.0, 4.0));
    EXPECT_EQ(method, TrimMethod::streamCopy);
    const test::DecodedTake cut = test::decodeTake(output());
    ASSERT_TRUE(cut.opened);
    EXPECT_EQ(cut.pictures, QList<test::CentreColour>(10, test::CentreColour::green)) << "two seconds at five pictures each";
    EXPECT_NEAR(cut.soundSeconds, 2.0, 0.1);
    EXPECT_GT(cut.soundRms, 0.1);
}

TEST_F(TakeTrimmingTest, ACutBetweenKeyFramesIsEncodedAgainFromTheCut)
{
    const TrimMethod method = test::runTask(test::linuxTakeTrimmer().trim(source, output(), 1.6, 2.8));
    EXPECT_EQ(method, TrimMethod::reencode);
    const test::DecodedTake cut = test::decodeTake(output());
    ASSERT_TRUE(cut.opened);
    const QList<test::CentreColour> expected{test::CentreColour::red, test::CentreColour::red, test::CentreColour::green,
                                             test::CentreColour::green, test::CentreColour::green, test::CentreColour::green};
    EXPECT_EQ(cut.pictures, expected) << "1.6 s to 2.8 s at five pictures a second: two red, then four green";
    EXPECT_NEAR(cut.soundSeconds, 1.2, 0.1);
}

TEST_F(TakeTrimmingTest, AFileThatIsNoTakeFailsAndLeavesNoOutput)
{
    const QString broken = home.path() + "/broken.mp4";
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    EXPECT_THROW(test::runTask(test::linuxTakeTrimmer().trim(broken, output(), 1.0, 2.0)), Error);
    EXPECT_FALSE(QFileInfo::exists(output()));
}

TEST_F(TakeTrimmingTest, TheTrimmedCopyLiesInTheUsersPrivateFolderAndAFailedCutSendsTheRecording)
{
    const QString copy = test::runTask(ScreenRecordingTrimmedExport::exportTrimmedVideo(
        test::linuxTakeTrimmer(), source, 2.0, 4.0, 6.0));
    const QFileInfo info(copy);
    EXPECT_TRUE(info.fileName().startsWith("vesk-trim-")) << copy.toStdString();
    EXPECT_TRUE(info.fileName().endsWith(".mp4")) << copy.toStdString();
    EXPECT_EQ(info.absolutePath(), ScreenRecordingTakeFolder::ensure());
    EXPECT_EQ(QFileInfo(info.absolutePath()).permissions().toInt() & 0x0077, 0) << "no one but the user reads the folder";
    EXPECT_EQ(test::decodeTake(copy).pictures.size(), 10);

    const QString whole = test::runTask(ScreenRecordingTrimmedExport::exportTrimmedVideo(
        test::linuxTakeTrimmer(), source, 0.0, 6.0, 6.0));
    EXPECT_EQ(whole, source) << "the whole range is not copied";

    const QString broken = home.path() + "/broken.mp4";
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    const QStringList before = QDir(ScreenRecordingTakeFolder::ensure()).entryList(QDir::Files);
    const QString fallback = test::runTask(ScreenRecordingTrimmedExport::exportTrimmedVideo(
        test::linuxTakeTrimmer(), broken, 1.0, 2.0, 6.0));
    EXPECT_EQ(fallback, broken);
    EXPECT_EQ(QDir(ScreenRecordingTakeFolder::ensure()).entryList(QDir::Files), before) << "no partial copy stays";
}

}  // namespace
}  // namespace vesk
