// The tray item's controller with a real session, offscreen (no tray host): the icon state table, the title,
// the refresh triggers, the floating indicator's visibility, the launch hand-offs and the popover toggle.
#include "EventLoop.h"
#include "MenuBarFixture.h"
#include "app/tray/FloatingRecordingIndicatorController.h"
#include "app/tray/MenuBarController.h"
#include "app/tray/MenuBarPopover.h"

#include <QDateTime>
#include <QSignalBlocker>
#include "app/tray/MenuBarView.h"
#include "app/tray/TrayContextMenu.h"
#include "platform/DesktopColorScheme.h"
#include "QtPrinters.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QToolButton>

namespace vesk::test {
namespace {

using Kind = SessionStatus::Kind;
using namespace std::chrono_literals;

struct IconCase {
    std::optional<SessionStatus> status;
    bool tracking;
    MenuBarIconState state;
    std::optional<QColor> dot;
};

TEST(MenuBarIconStateTable, FollowsStatusThenTracking)
{
    const QColor red(0xff, 0x3b, 0x30), orange(0xff, 0x95, 0x00), green(0x34, 0xc7, 0x59);
    const IconCase cases[] = {
        {SessionStatus::recording(), true, MenuBarIconState::recording, red},
        {SessionStatus::loadingModel(), false, MenuBarIconState::recording, red},
        {SessionStatus::processing(), true, MenuBarIconState::processing, red},
        {SessionStatus::paused(), true, MenuBarIconState::paused, orange},
        {SessionStatus::error(QStringLiteral("x")), true, MenuBarIconState::tracking, green},
        {SessionStatus::idle(), true, MenuBarIconState::tracking, green},
        {SessionStatus::idle(), false, MenuBarIconState::none, std::nullopt},
        {std::nullopt, true, MenuBarIconState::tracking, green},
        {std::nullopt, false, MenuBarIconState::none, std::nullopt},
    };
    for (const IconCase& c : cases) {
        const MenuBarIconState state = menuBarIconState(c.status, c.tracking);
        EXPECT_EQ(state, c.state) << (c.status ? c.status->label().toStdString() : "no session");
        EXPECT_EQ(menuBarDotColour(state), c.dot);
    }
}

TEST(MenuBarIconStateTable, DrawsTheDotOnlyWhenAsked)
{
    for (const bool dark : {false, true}) {
        const QImage plain = menuBarStatusIcon(std::nullopt, dark).pixmap(18, 18).toImage();
        const QImage dotted = menuBarStatusIcon(QColor(Qt::red), dark).pixmap(18, 18).toImage();
        ASSERT_EQ(plain.size(), QSize(18, 18));
        // The dot sits in the bottom-right corner; the mark's centre (the microphone) is the panel's text colour.
        EXPECT_EQ(plain.pixelColor(15, 15).alpha(), 0);
        EXPECT_EQ(dotted.pixelColor(15, 15), QColor(Qt::red));
        EXPECT_EQ(plain.pixelColor(9, 9).lightness() > 128, dark);
    }
}

// Without a settings portal the scheme is a guess from the palette, and the panel may be of either shade: the
// mark is seen on both, whatever was guessed.
TEST(MenuBarIconStateTable, TheMarkStaysVisibleOnDarkAndLightPanelsWhateverTheGuess)
{
    const QColor panels[] = {QColor(0x1d, 0x1d, 0x1f), QColor(0x2e, 0x34, 0x36), QColor(0x80, 0x80, 0x80),
                             QColor(0xef, 0xef, 0xef), QColor(Qt::white)};
    for (const bool dark : {false, true}) {
        for (const QColor& panel : panels) {
            SCOPED_TRACE(QStringLiteral("%1 guess on %2").arg(dark ? "dark" : "light", panel.name()).toStdString());
            QImage shown(18, 18, QImage::Format_RGB32);
            shown.fill(panel);
            QPainter painter(&shown);
            painter.drawPixmap(0, 0, menuBarStatusIcon(std::nullopt, dark).pixmap(18, 18));
            painter.end();
            // Pixels that stand out from the panel by at least a third of the grey scale.
            int standingOut = 0;
            for (int y = 0; y < shown.height(); ++y) {
                for (int x = 0; x < shown.width(); ++x)
                    standingOut += std::abs(qGray(shown.pixel(x, y)) - qGray(panel.rgb())) >= 85 ? 1 : 0;
            }
            EXPECT_GE(standingOut, 60) << "the mark barely shows";
        }
    }
}

TEST(MenuBarTitle, JoinsBulletAndMeetingText)
{
    struct Case {
        int pending;
        std::optional<QString> meeting;
        QString title;
    };
    const Case cases[] = {
        {0, std::nullopt, QString()},
        {2, std::nullopt, QStringLiteral(" \u2022")},
        {0, QStringLiteral("Standup \u00b7 in 5m"), QStringLiteral(" Standup \u00b7 in 5m")},
        {1, QStringLiteral("Standup \u00b7 in 5m"), QStringLiteral(" \u2022 Standup \u00b7 in 5m")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(menuBarStatusTitle(menuBarTitleParts(c.pending, c.meeting)), c.title);
}

class MenuBarControllerTest : public MenuBarTest {
protected:
    void SetUp() override
    {
        MenuBarTest::SetUp();
        controller = std::make_unique<MenuBarController>(&indicator);
    }
    void TearDown() override
    {
        controller.reset();
        MenuBarTest::TearDown();
    }
    FloatingRecordingIndicatorController indicator;
    std::unique_ptr<MenuBarController> controller;
};

TEST_F(MenuBarControllerTest, IconFollowsTheSessionsPublishedStatus)
{
    controller->setup(*session, services());
    tracking.setTrackingActive(true);
    const std::pair<SessionStatus, MenuBarIconState> steps[] = {
        {SessionStatus::loadingModel(), MenuBarIconState::recording},
        {SessionStatus::recording(), MenuBarIconState::recording},
        {SessionStatus::processing(), MenuBarIconState::processing},
        {SessionStatus::paused(), MenuBarIconState::paused},
        {SessionStatus::error(QStringLiteral("broken")), MenuBarIconState::tracking},
    };
    for (const auto& [status, state] : steps) {
        setStatus(status);
        EXPECT_EQ(controller->shownIconState(), state) << status.label().toStdString();
    }
}

TEST_F(MenuBarControllerTest, AudioLevelsDoNotRedrawTheIcon)
{
    controller->setup(*session, services());
    setStatus(SessionStatus::recording());
    const qint64 drawn = controller->statusItem()->icon().cacheKey();
    for (const float level : {0.1f, 0.4f, 0.2f}) {
        session->liveCapture().setMicAudioLevel(level);
        settle();
    }
    EXPECT_EQ(controller->statusItem()->icon().cacheKey(), drawn);
    setStatus(SessionStatus::processing());
    setStatus(SessionStatus::paused());
    EXPECT_NE(controller->statusItem()->icon().cacheKey(), drawn);
}

TEST_F(MenuBarControllerTest, ShowsTheIconWithoutATrayAndSaysSoInTheTooltip)
{
    controller->setup(*session, services());
    ASSERT_NE(controller->statusItem(), nullptr);
    EXPECT_TRUE(controller->statusItem()->isVisible());
    EXPECT_FALSE(controller->trayAvailable());
    EXPECT_EQ(controller->statusItem()->toolTip(), QStringLiteral("Vesk Assistant"));
    EXPECT_EQ(calls.count(QStringLiteral("attachToDictation")), 1);
}

TEST_F(MenuBarControllerTest, TitleCarriesPendingNotesAndTheCompactMeetingText)
{
    notes.setPendingNotesCount(2);
    session->calendar().setNextMeetingTitle(QStringLiteral("Quarterly planning with the whole team"));
    session->calendar().setNextMeetingStart(QDateTime::currentDateTimeUtc().addSecs(5 * 60 - 10));
    controller->setup(*session, services());
    const std::optional<QString> compact = session->calendar().meetingStatusText(true);
    ASSERT_TRUE(compact.has_value());
    EXPECT_TRUE(compact->startsWith(QStringLiteral("Quarterly planning w\u2026 \u00b7 in "))) << compact->toStdString();
    EXPECT_EQ(controller->statusTitle(), QStringLiteral(" \u2022 ") + *compact);
    EXPECT_EQ(controller->statusItem()->toolTip(), QStringLiteral("Vesk Assistant\n\u2022 ") + *compact);
    // While recording the session gives no meeting text: only the bullet remains.
    setStatus(SessionStatus::recording());
    EXPECT_EQ(controller->statusTitle(), QStringLiteral(" \u2022"));
}

TEST_F(MenuBarControllerTest, TitleFollowsTheCalendarAsItChanges)
{
    controller->setup(*session, services());
    settle();
    EXPECT_EQ(controller->statusTitle(), QString());
    session->calendar().setNextMeetingTitle(QStringLiteral("Design review"));
    session->calendar().setNextMeetingStart(QDateTime::currentDateTimeUtc().addSecs(5 * 60 - 10));
    settle();
    const std::optional<QString> compact = session->calendar().meetingStatusText(true);
    ASSERT_TRUE(compact.has_value());
    EXPECT_EQ(controller->statusTitle(), QStringLiteral(" ") + *compact);
    session->calendar().setNextMeetingTitle(std::nullopt);
    session->calendar().setNextMeetingStart(std::nullopt);
    settle();
    EXPECT_EQ(controller->statusTitle(), QString());
}

TEST_F(MenuBarControllerTest, RefreshesOnTheNoteQueueAndEveryFifteenSeconds)
{
    controller->setup(*session, services());
    EXPECT_EQ(controller->statusTitle(), QString());
    notes.setPendingNotesCount(1);
    settle();
    EXPECT_EQ(controller->statusTitle(), QStringLiteral(" \u2022"));

    // Tracking starts without an announcement: the periodic refresh picks it up, not before.
    {
        const QSignalBlocker unannounced(&tracking);
        tracking.setTrackingActive(true);
    }
    clock->advance(14s);
    settle();
    EXPECT_EQ(controller->shownIconState(), MenuBarIconState::none);
    clock->advance(1s);
    settle();
    EXPECT_EQ(controller->shownIconState(), MenuBarIconState::tracking);
    tracking.setTrackingActive(false);
    settle();
    EXPECT_EQ(controller->shownIconState(), MenuBarIconState::none);
}

TEST_F(MenuBarControllerTest, RedrawsOnADesktopThemeChange)
{
    controller->setup(*session, services());
    for (const QEvent::Type type : {QEvent::ThemeChange, QEvent::ApplicationPaletteChange}) {
        {
            const QSignalBlocker unannounced(&tracking);
            tracking.setTrackingActive(!tracking.isTrackingActive());
        }
        QEvent change(type);
        QCoreApplication::sendEvent(qApp, &change);
        settle();
        EXPECT_EQ(controller->shownIconState(),
                  tracking.isTrackingActive() ? MenuBarIconState::tracking : MenuBarIconState::none);
    }
}

TEST_F(MenuBarControllerTest, IndicatorShownOnceWhileCapturingAndHiddenOtherwise)
{
    controller->setup(*session, services());
    ASSERT_EQ(controller->floatingIndicatorVisible(), false);
    int shows = 0, hides = 0;
    bool wasShown = indicator.isShown();
    const auto step = [&](const SessionStatus& status) {
        setStatus(status);
        if (indicator.isShown() != wasShown)
            ++(indicator.isShown() ? shows : hides);
        wasShown = indicator.isShown();
    };
    for (const SessionStatus& s : {SessionStatus::loadingModel(), SessionStatus::recording(),
                                   SessionStatus::processing(), SessionStatus::idle()})
        step(s);
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(hides, 1);
    step(SessionStatus::processing());
    step(SessionStatus::paused());
    EXPECT_FALSE(indicator.isShown());
    step(SessionStatus::error(QStringLiteral("x")));
    EXPECT_FALSE(indicator.isShown());
    EXPECT_EQ(shows, 2);
    EXPECT_EQ(hides, 2);
    EXPECT_EQ(indicator.boundSession(), nullptr);
}

TEST_F(MenuBarControllerTest, LaunchWarmUpRunsOncePerProcess)
{
    // The flag is process-wide and never reset, so both cases run here in their order.
    ASSERT_FALSE(MenuBarController::launchWarmUpStarted());
    class CountedLaunch final : public MenuBarLaunch {
    public:
        explicit CountedLaunch(QStringList& calls) : m_calls(calls) {}
        bool isDictationModelInstalled() const override { return installed; }
        bool smallModelServesMeetings() const override { return installed && englishMeetings; }
        QCoro::Task<> warmUpAtLaunch() override
        {
            ++warmUps;
            co_return;
        }
        void scheduleMeetingModelPrewarm() override { m_calls << QStringLiteral("prewarm"); }
        void startBackgroundMeetingModelLoad() override { m_calls << QStringLiteral("backgroundLoad"); }
        QCoro::Task<> refreshInstalledModels() override
        {
            m_calls << QStringLiteral("refresh");
            co_return;
        }
        void startBackgroundServices() override { m_calls << QStringLiteral("background"); }
        void attachToDictation() override { m_calls << QStringLiteral("attachToDictation"); }
        bool installed = false;
        bool englishMeetings = true;
        int warmUps = 0;

    private:
        QStringList& m_calls;
    } launch(calls);
    bool& installed = launch.installed;
    const int& warmUps = launch.warmUps;
    MenuBarServices s = services();
    s.launch = &launch;

    controller->setup(*session, s);
    settle();
    EXPECT_EQ(calls, (QStringList{"attachToDictation", "prewarm", "backgroundLoad", "refresh", "background"}));
    EXPECT_EQ(warmUps, 0);
    EXPECT_FALSE(MenuBarController::launchWarmUpStarted());

    calls.clear();
    installed = true;
    controller->setup(*session, s);
    settle();
    EXPECT_EQ(warmUps, 1);
    EXPECT_TRUE(MenuBarController::launchWarmUpStarted());
    EXPECT_EQ(calls, (QStringList{"attachToDictation", "refresh", "background"}));

    calls.clear();
    controller->setup(*session, s);
    settle();
    EXPECT_EQ(warmUps, 1);
    EXPECT_EQ(calls, (QStringList{"attachToDictation", "refresh", "background"}));

    // Meetings in another language: the small model serves dictation only, and the meeting model loads too.
    calls.clear();
    launch.englishMeetings = false;
    controller->setup(*session, s);
    settle();
    EXPECT_EQ(warmUps, 1);
    EXPECT_EQ(calls, (QStringList{"attachToDictation", "backgroundLoad", "refresh", "background"}));
}

TEST_F(MenuBarControllerTest, StatusItemTogglesThePopover)
{
    controller->togglePopover();
    EXPECT_FALSE(controller->isPopoverShown()) << "nothing to toggle before set-up";
    controller->setup(*session, services());
    controller->togglePopover();
    EXPECT_TRUE(controller->isPopoverShown());
    QWidget* first = controller->popover()->content();
    ASSERT_NE(first, nullptr);
    EXPECT_GE(controller->popover()->width(), MenuBarPopover::minimumWidth);
    EXPECT_GE(controller->popover()->height(), MenuBarPopover::minimumHeight);
    controller->togglePopover();
    EXPECT_FALSE(controller->isPopoverShown());
    controller->togglePopover();
    EXPECT_NE(controller->popover()->content(), first) << "every opening builds a fresh view";
}

// The popover opened near the bottom of the screen (a panel there, or a host that reports no icon geometry) and
// growing with its content, as when a meeting starts under it, stays inside the screen's available area, shows
// all of its content and every tile's label whole.
TEST_F(MenuBarControllerTest, PopoverThatGrowsWithItsContentStaysInsideTheScreen)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QCursor::setPos(available.center().x(), available.bottom() - 4);
    controller->setup(*session, services());
    controller->showPopover();
    settle();
    MenuBarPopover* popover = controller->popover();
    const int idleHeight = popover->height();
    EXPECT_TRUE(available.contains(popover->geometry())) << popover->geometry() << " in " << available;

    session->account().setIsSignedIn(true);
    setStatus(SessionStatus::recording());
    session->liveCapture().setMicAudioLevel(0.5);
    settle();
    EXPECT_GT(popover->height(), idleHeight) << "the recording rows were not added";
    EXPECT_TRUE(available.contains(popover->geometry())) << popover->geometry() << " in " << available;
    EXPECT_GE(popover->height(), std::min(popover->sizeHint().height(), available.height()))
        << "content cut off";
    auto* view = qobject_cast<MenuBarView*>(popover->content());
    ASSERT_NE(view, nullptr);
    for (QToolButton* tile : {view->meetingTile(), view->noteTile(), view->todayTile(), view->taskTile()})
        EXPECT_GE(tile->width(), tile->sizeHint().width()) << "label cut: " << tile->text().toStdString();
}

// A desktop preference the test sets, as the settings portal would state it.
class StatedColorScheme final : public DesktopColorScheme {
public:
    std::optional<bool> prefersDark() const override { return dark; }
    void set(std::optional<bool> value)
    {
        dark = value;
        emit changed();
    }
    std::optional<bool> dark;
};

// The icon is the program's mark drawn in the panel's text colour: light on a desktop that prefers dark, dark on
// one that prefers light, whatever the palette says; a change of preference redraws it.
TEST_F(MenuBarControllerTest, IconFollowsTheDesktopsColourPreference)
{
    StatedColorScheme scheme;
    scheme.dark = true;
    MenuBarServices withScheme = services();
    withScheme.colorScheme = &scheme;
    controller->setup(*session, withScheme);
    const auto markIsLight = [&] {
        const QImage image = controller->statusItem()->icon().pixmap(18, 18).toImage();
        return image.pixelColor(9, 9).alpha() > 0 && image.pixelColor(9, 9).lightness() > 128;
    };
    EXPECT_TRUE(markIsLight());
    scheme.set(false);
    settle();
    EXPECT_FALSE(markIsLight());
    EXPECT_GT(controller->statusItem()->icon().pixmap(18, 18).toImage().pixelColor(9, 9).alpha(), 0);
}

// A right click on the icon opens the menu of the popover's main actions; its meeting entry follows the session.
TEST_F(MenuBarControllerTest, IconHasAContextMenuOfThePopoversActions)
{
    controller->setup(*session, services());
    session->account().setIsSignedIn(true);
    settle();
    QMenu* menu = controller->statusItem()->contextMenu();
    ASSERT_NE(menu, nullptr) << "a right click on the icon would show nothing";
    ASSERT_EQ(menu, controller->contextMenu());
    QStringList entries;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            entries << action->text();
    EXPECT_EQ(entries, QStringList({"Open Vesk Assistant", "Start Meeting", "Settings\u2026", "Quit Vesk Assistant"}));

    TrayContextMenu& tray = *controller->contextMenu();
    tray.openAction()->trigger();
    tray.settingsAction()->trigger();
    EXPECT_EQ(openedSections, (QList<std::optional<QString>>{QStringLiteral("home"), QStringLiteral("settings")}));
    tray.meetingAction()->trigger();
    settle();
    EXPECT_TRUE(calls.contains(QStringLiteral("startMeeting")));

    setStatus(SessionStatus::recording());
    EXPECT_EQ(tray.meetingAction()->text(), QStringLiteral("Stop Meeting"));
    tray.meetingAction()->trigger();
    EXPECT_TRUE(calls.contains(QStringLiteral("stopMeeting")));
    tray.quitAction()->trigger();
    EXPECT_TRUE(calls.contains(QStringLiteral("quit")));
}

TEST(MenuBarPopoverPlacement, SizeAndOrigin)
{
    EXPECT_EQ(MenuBarPopover::popoverSize({280, 150}), QSize(320, 200));
    EXPECT_EQ(MenuBarPopover::popoverSize({300, 640}), QSize(320, 640));
    const QRect screen(0, 0, 1280, 800);
    const QSize size(320, 400);
    struct Case {
        QRect icon;
        QPoint pointer;
        QPoint origin;
    };
    const Case cases[] = {
        {QRect(600, 0, 24, 24), {}, QPoint(451, 28)},            // top panel: centred below the icon
        {QRect(600, 776, 24, 24), {}, QPoint(451, 372)},         // bottom panel: centred above it
        {QRect(1270, 0, 10, 24), {}, QPoint(960, 28)},           // at the right edge: kept on screen
        {QRect(), QPoint(100, 300), QPoint(0, 304)},             // no geometry: beside the pointer
    };
    for (const Case& c : cases)
        EXPECT_EQ(MenuBarPopover::popoverOrigin(c.icon, size, screen, c.pointer), c.origin) << c.icon.x();
}

}  // namespace
}  // namespace vesk::test
