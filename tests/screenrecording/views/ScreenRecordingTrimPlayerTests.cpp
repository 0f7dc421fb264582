#include "EventLoop.h"
#include "PulseAudioEnvironment.h"
#include "QtPrinters.h"
#include "TakeMaker.h"
#include "TestHome.h"
#include "WidgetFit.h"
#include "screenrecording/views/ScreenRecordingTrimPlayer.h"

#include <QLabel>
#include <QProcess>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace vesk::test {
namespace {

using namespace std::chrono_literals;
using Player = ScreenRecordingTrimPlayer;

[[maybe_unused]] const auto* const environment = PulseAudioEnvironment::install();

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kToneFrequency = 440.0;
// Seeks land on the nearest decodable moment; a position is "at" a time within this many seconds.
constexpr double kPositionSlack = 0.15;
// Real playback on a shared machine: generous bounds for waiting, never asserted as durations.
constexpr auto kPlaybackBound = 30s;

struct RangeCase {
    double start;
    double end;
    double expectedStart;
    double expectedEnd;
};

class TrimRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(TrimRangeTest, StartsAtZeroOrLaterAndLastsAtLeastATenthOfASecond)
{
    const auto& c = GetParam();
    const auto [start, end] = Player::clampedRange(c.start, c.end);
    EXPECT_DOUBLE_EQ(start, c.expectedStart);
    EXPECT_DOUBLE_EQ(end, c.expectedEnd);
}

INSTANTIATE_TEST_SUITE_P(Table, TrimRangeTest,
                         ::testing::Values(RangeCase{-3, 10, 0, 10}, RangeCase{5, 5.02, 5, 5.1},
                                           RangeCase{kNaN, 10, 0, 10}, RangeCase{2, kNaN, 2, 2.1},
                                           RangeCase{4, 1, 4, 4.1}, RangeCase{0, 0.1, 0, 0.1},
                                           RangeCase{1.5, 7.25, 1.5, 7.25}));

struct LabelCase {
    double seconds;
    const char* expected;
};

class TrimTimeLabelTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(TrimTimeLabelTest, ShowsWholeMinutesAndTwoDigitSecondsOfTheFilePosition)
{
    EXPECT_EQ(Player::formatTime(GetParam().seconds), QLatin1String(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Table, TrimTimeLabelTest,
                         ::testing::Values(LabelCase{0, "0:00"}, LabelCase{59.99, "0:59"}, LabelCase{60, "1:00"},
                                           LabelCase{75.9, "1:15"}, LabelCase{3725, "62:05"},
                                           LabelCase{-2, "0:00"}, LabelCase{kNaN, "0:00"},
                                           LabelCase{std::numeric_limits<double>::infinity(), "0:00"}));

TEST(TrimPlayerWithoutFileTest, KeepsTheRangeAndIgnoresPlay)
{
    Player player;
    EXPECT_EQ(player.buttonTitle(), Player::playTitle);
    EXPECT_EQ(player.timeText(), QStringLiteral("0:00"));
    player.setTrim(-1, 4);
    EXPECT_EQ(player.trimStart(), 0.0);
    EXPECT_EQ(player.trimEnd(), 4.0);
    player.togglePlay();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.buttonTitle(), Player::playTitle);
    EXPECT_TRUE(std::isnan(player.positionSeconds()));
}

// A take whose picture is red for its first two seconds and blue after, with a steady tone throughout.
TakeContent colouredTake(double seconds)
{
    TakeContent content;
    content.seconds = seconds;
    content.framesPerSecond = 10;
    content.size = QSize(320, 240);
    content.colourAt = [](double at) { return at < 2.0 ? QColor(Qt::red) : QColor(Qt::blue); };
    const int samples = int(seconds * content.soundRate);
    for (int i = 0; i < samples; ++i)
        content.sound.append(qint16(16000 * std::sin(2 * M_PI * kToneFrequency * i / content.soundRate)));
    return content;
}

QColor centreOf(const QImage& picture)
{
    return picture.isNull() ? QColor() : picture.pixelColor(picture.width() / 2, picture.height() / 2);
}
bool isMostlyBlue(const QImage& picture)
{
    const QColor centre = centreOf(picture);
    return centre.isValid() && centre.blue() > 150 && centre.red() < 100;
}
bool isMostlyRed(const QImage& picture)
{
    const QColor centre = centreOf(picture);
    return centre.isValid() && centre.red() > 150 && centre.blue() < 100;
}

class TrimPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        home = new TestHome();
        firstTake = writeTake(home->path() + QStringLiteral("/first.mp4"), colouredTake(4.0));
        secondTake = writeTake(home->path() + QStringLiteral("/second.mp4"), colouredTake(4.0));
    }
    static void TearDownTestSuite()
    {
        delete home;
        home = nullptr;
    }
    void SetUp() override
    {
        ASSERT_FALSE(firstTake.isEmpty());
        ASSERT_FALSE(secondTake.isEmpty());
        player.resize(480, 300);
        player.show();
    }

    // Waits until the player sits at `seconds` (within the slack) and says so, or says where it is instead.
    ::testing::AssertionResult settlesAt(double seconds)
    {
        if (waitUntil([&] { return std::abs(player.positionSeconds() - seconds) <= kPositionSlack; }, kPlaybackBound))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the position stayed at " << player.positionSeconds() << " s, not "
                                             << seconds << " s";
    }
    ::testing::AssertionResult stopsPlaying()
    {
        if (waitUntil([&] { return !player.isPlaying() && player.buttonTitle() == Player::playTitle; }, kPlaybackBound))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "still playing at " << player.positionSeconds() << " s";
    }

    static TestHome* home;
    static QString firstTake;
    static QString secondTake;
    Player player;
};

TestHome* TrimPlayerTest::home = nullptr;
QString TrimPlayerTest::firstTake;
QString TrimPlayerTest::secondTake;

TEST_F(TrimPlayerTest, ALoadedTakeWaitsPausedAtTheTrimStart)
{
    player.update(firstTake, 2.5, 3.5);
    EXPECT_EQ(player.currentURL(), firstTake);
    ASSERT_TRUE(settlesAt(2.5));
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.buttonTitle(), Player::playTitle);
    EXPECT_TRUE(waitUntil([&] { return player.timeText() == QStringLiteral("0:02"); }, kPlaybackBound));
    EXPECT_TRUE(waitUntil([&] { return isMostlyBlue(player.picture()); }, kPlaybackBound))
        << "the picture at 2.5 s is the blue part of the take";

    player.update(firstTake, 0.5, 1.5);
    ASSERT_TRUE(settlesAt(0.5));
    EXPECT_TRUE(waitUntil([&] { return isMostlyRed(player.picture()); }, kPlaybackBound))
        << "moved while paused, the picture follows to the red part";
}

// The time is drawn over the take: on a grey-blue picture it stands out as the window's labels do.
TEST_F(TrimPlayerTest, TheTimeStandsOutFromTheTakeItIsDrawnOver)
{
    const QColor greyBlue(112, 128, 150);
    TakeContent content;
    content.seconds = 2.0;
    content.size = QSize(480, 300);
    content.colourAt = [greyBlue](double) { return greyBlue; };
    const QString take = writeTake(home->path() + QStringLiteral("/grey-blue.mp4"), content);
    ASSERT_FALSE(take.isEmpty());
    player.update(take, 0, 2);
    ASSERT_TRUE(waitUntil([&] {
        const QColor centre = centreOf(player.picture());
        return centre.isValid() && std::abs(centre.blue() - greyBlue.blue()) < 20 && std::abs(centre.red() - greyBlue.red()) < 20;
    }, kPlaybackBound)) << "the take's picture never showed";
    const QLabel* time = player.findChild<QLabel*>();
    ASSERT_NE(time, nullptr);
    settle();
    const QImage shown = player.grab(time->geometry()).toImage();
    EXPECT_GE(inkContrastOnItsGround(shown), smallTextContrast) << "the time " << time->text().toStdString()
                                                                << " is too faint on the picture";
}

TEST_F(TrimPlayerTest, ANewRangeMovesThePositionOnlyWhenItFallsOutside)
{
    player.update(firstTake, 3.5, 3.9);
    ASSERT_TRUE(settlesAt(3.5));
    player.update(firstTake, 0, 2);
    ASSERT_TRUE(settlesAt(0)) << "3.5 s lies after the new range";
    player.update(firstTake, 2, 3);
    ASSERT_TRUE(settlesAt(2));
    player.update(firstTake, 1, 3.5);
    EXPECT_TRUE(settlesAt(2)) << "2 s lies inside the new range: the same file keeps its player and position";
    settle();
    EXPECT_NEAR(player.positionSeconds(), 2.0, kPositionSlack);
}

TEST_F(TrimPlayerTest, AnotherFileReloadsPausedAtItsTrimStart)
{
    player.update(firstTake, 2, 3);
    ASSERT_TRUE(settlesAt(2));
    player.update(secondTake, 1, 3);
    EXPECT_EQ(player.currentURL(), secondTake);
    EXPECT_TRUE(settlesAt(1)) << "a reload starts at the trim start even when the old position lies in range";
    EXPECT_FALSE(player.isPlaying());
}

TEST_F(TrimPlayerTest, PlayNearTheTrimEndStartsOverAndTheRangeEndReturnsToTheStartWithSound)
{
    ASSERT_TRUE(PulseAudioEnvironment::require());
    player.update(firstTake, 2.97, 3.07);
    ASSERT_TRUE(settlesAt(2.97));
    player.update(firstTake, 0.5, 3);
    ASSERT_TRUE(settlesAt(2.97));

    // What the computer plays comes back through the speakers' monitor.
    QProcess listener;
    listener.start(QStringLiteral("parec"),
                   {QStringLiteral("--device=%1.monitor").arg(QLatin1String(PulseAudioServer::speakersSink)),
                    QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                    QStringLiteral("--rate=16000")});
    ASSERT_TRUE(listener.waitForStarted()) << qPrintable(listener.errorString());

    player.togglePlay();
    EXPECT_EQ(player.buttonTitle(), Player::pauseTitle);
    // The media backend takes the seek on its own thread: the position reads the start once it has. A play from
    // 2.97 s instead would stop at the range end and pause, so it never reads as playing below 2 s.
    EXPECT_TRUE(waitUntil([&] { return player.isPlaying() && player.positionSeconds() < 2.0; }, kPlaybackBound))
        << "play at 2.97 s with the range ending at 3 s starts from 0.5 s";
    EXPECT_TRUE(waitUntil([&] { return player.positionSeconds() > 1.0; }, kPlaybackBound)) << "it never played";
    ASSERT_TRUE(stopsPlaying());
    EXPECT_TRUE(settlesAt(0.5)) << "the range end returns to the trim start";
    EXPECT_EQ(player.timeText(), QStringLiteral("0:00"));

    listener.terminate();
    listener.waitForFinished();
    const QList<qint16> heard = pcm::samples(listener.readAllStandardOutput());
    const qsizetype first = pcm::firstAbove(heard, 0.1);
    const qsizetype last = pcm::lastAbove(heard, 0.1);
    ASSERT_GE(first, 0) << "nothing reached the speakers";
    EXPECT_NEAR(pcm::frequency(heard, first, last, 16000), kToneFrequency, 20.0) << "the take's tone was played";
}

TEST_F(TrimPlayerTest, ARangeEndingAtTheFileEndReturnsToTheStartWhenTheFileEnds)
{
    player.update(firstTake, 3.2, 60);
    ASSERT_TRUE(settlesAt(3.2));
    player.togglePlay();
    ASSERT_EQ(player.buttonTitle(), Player::pauseTitle);
    ASSERT_TRUE(stopsPlaying());
    EXPECT_TRUE(settlesAt(3.2));
    EXPECT_EQ(player.timeText(), QStringLiteral("0:03"));
}

TEST_F(TrimPlayerTest, PausePausesWhereItIsAndTeardownForgetsTheFile)
{
    player.update(firstTake, 0, 4);
    ASSERT_TRUE(settlesAt(0));
    player.togglePlay();
    ASSERT_TRUE(waitUntil([&] { return player.positionSeconds() > 0.3; }, kPlaybackBound));
    player.togglePlay();
    EXPECT_EQ(player.buttonTitle(), Player::playTitle);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_GT(player.positionSeconds(), 0.2) << "a pause stays where it is";

    player.teardown();
    EXPECT_FALSE(player.currentURL().has_value());
    EXPECT_TRUE(std::isnan(player.positionSeconds()));
    EXPECT_EQ(player.timeText(), QStringLiteral("0:00"));
    EXPECT_EQ(player.buttonTitle(), Player::playTitle);
    player.update(firstTake, 1, 2);
    EXPECT_EQ(player.currentURL(), firstTake) << "after a teardown the next update loads again";
    EXPECT_TRUE(settlesAt(1));
}

}  // namespace
}  // namespace vesk::test
