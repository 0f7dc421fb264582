// The floating recording capsule offscreen: its first position, the in-memory position after a drag, the click
// through the window opener, its texts and dot, and its once-a-second clock on the fake clock.
#include "EventLoop.h"
#include "MenuBarFixture.h"
#include "app/tray/FloatingRecordingIndicatorController.h"
#include "app/front/WindowOpener.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace vesk::test {
namespace {

using namespace std::chrono_literals;

class FloatingIndicatorTest : public MenuBarTest {
protected:
    QPoint expectedDefault() const
    {
        return FloatingRecordingIndicatorController::defaultOrigin(QGuiApplication::primaryScreen()->availableGeometry(),
                                                                   {FloatingRecordingIndicatorView::width,
                                                                    FloatingRecordingIndicatorView::height});
    }
    FloatingRecordingIndicatorController indicator;
};

TEST(FloatingIndicatorPosition, DefaultIsTopRightInset)
{
    EXPECT_EQ(FloatingRecordingIndicatorController::defaultOrigin(QRect(0, 30, 1280, 770), QSize(168, 36)),
              QPoint(1280 - 168 - 24, 30 + 24));
    EXPECT_EQ(FloatingRecordingIndicatorController::defaultOrigin(QRect(1920, 0, 1000, 700), QSize(168, 36)),
              QPoint(1920 + 1000 - 168 - 24, 24));
}

TEST_F(FloatingIndicatorTest, FirstShowAtDefaultThenWhereTheUserLeftIt)
{
    setStatus(SessionStatus::recording());
    indicator.show(session.get());
    ASSERT_TRUE(indicator.isShown());
    EXPECT_EQ(indicator.panel()->pos(), expectedDefault());
    EXPECT_EQ(indicator.boundSession(), session.get());

    // A drag of 100 px left and 50 px down.
    FloatingRecordingIndicatorView* panel = indicator.panel();
    const QPoint start(20, 18);
    QTest::mousePress(panel, Qt::LeftButton, {}, start);
    QTest::mouseMove(panel, start + QPoint(-100, 50));
    QTest::mouseRelease(panel, Qt::LeftButton, {}, start + QPoint(-100, 50));
    const QPoint dragged = expectedDefault() + QPoint(-100, 50);
    EXPECT_EQ(panel->pos(), dragged);
    EXPECT_EQ(indicator.savedOrigin(), dragged);

    indicator.hide();
    EXPECT_FALSE(indicator.isShown());
    EXPECT_EQ(indicator.boundSession(), nullptr);
    indicator.show(session.get());
    EXPECT_EQ(indicator.panel(), panel) << "the capsule is built once";
    EXPECT_EQ(panel->pos(), dragged);
}

TEST_F(FloatingIndicatorTest, PositionIsKeptInMemoryOnly)
{
    // A second controller stands for the next run: nothing of the first one's position carries over.
    {
        FloatingRecordingIndicatorController earlier;
        earlier.show(session.get());
        earlier.panel()->move(QPoint(10, 10));
        earlier.hide();
        EXPECT_EQ(earlier.savedOrigin(), QPoint(10, 10));
    }
    indicator.show(session.get());
    EXPECT_EQ(indicator.panel()->pos(), expectedDefault());
}

TEST_F(FloatingIndicatorTest, ClickOpensTheTranscriptThroughTheWindowOpener)
{
    indicator.show(session.get());
    FloatingRecordingIndicatorView* panel = indicator.panel();
    // Before the opener registered its callback a click does nothing.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(20, 18));

    WindowOpener opener;
    int created = 0;
    opener.registerScene(QString::fromLatin1(WindowOpener::transcriptIdentifier), [&created] {
        ++created;
        return new QWidget;
    });
    indicator.openTranscript = [&opener] { opener.openTranscript(); };
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(20, 18));
    EXPECT_EQ(created, 1);
    QWidget* transcript = opener.window(QString::fromLatin1(WindowOpener::transcriptIdentifier));
    ASSERT_NE(transcript, nullptr);
    EXPECT_TRUE(transcript->isVisible());
}

TEST_F(FloatingIndicatorTest, DotAndTextFollowTheStatus)
{
    struct Case {
        SessionStatus status;
        QColor colour;
        bool pulsing;
        bool finishing;
    };
    const Case cases[] = {
        {SessionStatus::loadingModel(), QColor(0xff, 0x3b, 0x30), true, false},
        {SessionStatus::recording(), QColor(0xff, 0x3b, 0x30), true, false},
        {SessionStatus::processing(), QColor(0x0a, 0x84, 0xff), true, true},
        {SessionStatus::paused(), QColor(0xff, 0x95, 0x00), false, false},
        {SessionStatus::idle(), QColor(0x8e, 0x8e, 0x93), false, false},
    };
    indicator.show(session.get());
    for (const Case& c : cases) {
        setStatus(c.status);
        const FloatingRecordingIndicatorView* panel = indicator.panel();
        EXPECT_EQ(panel->dot()->colour(), c.colour) << c.status.label().toStdString();
        EXPECT_EQ(panel->dot()->isPulsing(), c.pulsing) << c.status.label().toStdString();
        const QString expected = c.finishing ? QStringLiteral("Finishing\u2026") : session->elapsedTimeText();
        EXPECT_EQ(panel->text(), expected);
    }
}

TEST_F(FloatingIndicatorTest, ClockTicksOnlyWhileShown)
{
    setStatus(SessionStatus::processing());
    const int before = clock->sleeperCount();
    indicator.show(session.get());
    EXPECT_EQ(clock->sleeperCount(), before + 1);
    // Each second re-reads the session; the clock keeps one sleeper while the capsule shows.
    setStatus(SessionStatus::recording());
    clock->advance(1s);
    settle();
    EXPECT_EQ(indicator.panel()->text(), session->elapsedTimeText());
    EXPECT_EQ(clock->sleeperCount(), before + 1);
    indicator.hide();
    settle();
    clock->advance(1s);
    settle();
    EXPECT_EQ(clock->sleeperCount(), before);
}

TEST_F(FloatingIndicatorTest, NeverTakesTheFocus)
{
    indicator.show(session.get());
    const FloatingRecordingIndicatorView* panel = indicator.panel();
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(panel->size(), QSize(168, 36));
}

}  // namespace
}  // namespace vesk::test
