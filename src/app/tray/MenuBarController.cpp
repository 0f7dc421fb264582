#include "app/tray/MenuBarController.h"

#include "app/mainwindow/MainWindowState.h"
#include "app/mainwindow/NoteQueue.h"
#include "app/tray/FloatingRecordingIndicatorController.h"
#include "app/tray/MenuBarPopover.h"
#include "app/tray/MenuBarStyle.h"
#include "app/tray/MenuBarView.h"
#include "app/tray/MenuBarViewRules.h"
#include "app/tray/SessionFollow.h"
#include "app/tray/TrayContextMenu.h"
#include "core/AppIdentity.h"
#include "core/Async.h"
#include "meeting/session/TranscriptionSession.h"
#include "platform/DesktopColorScheme.h"

#include <QApplication>
#include <QPalette>
#include <QSystemTrayIcon>
#include <QTimer>

namespace vesk {

namespace {

// Read and written on the GUI thread only.
bool launchWarmUpFlag = false;

// The launch warm-up: the dictation model first when it is installed (once per process, not awaited), else the
// meeting model's prewarm; the meeting model's background load while the small model does not serve meetings (it
// is missing, or meetings are in another language); then the check of the installed models and the session's
// background start.
QCoro::Task<> runLaunchWarmUp(MenuBarLaunch& launch)
{
    if (!launchWarmUpFlag && launch.isDictationModelInstalled()) {
        launchWarmUpFlag = true;
        launch.warmUpAtLaunch();
    } else if (!launchWarmUpFlag) {
        launch.scheduleMeetingModelPrewarm();
    }
    if (!launch.smallModelServesMeetings())
        launch.startBackgroundMeetingModelLoad();
    co_await launch.refreshInstalledModels();
    launch.startBackgroundServices();
}

QString toolTipText(const QString& title)
{
    const QString name = QString::fromLatin1(AppIdentity::displayName);
    return title.isEmpty() ? name : name + QLatin1Char('\n') + title.trimmed();
}

}  // namespace

MenuBarController::MenuBarController(FloatingRecordingIndicatorController* indicator, QObject* parent)
    : QObject(parent), m_indicator(indicator ? *indicator : FloatingRecordingIndicatorController::shared())
{
    // Qt 6.4 has no colour-scheme signal: a theme or palette change of the desktop reaches the application object.
    qApp->installEventFilter(this);
}

MenuBarController::~MenuBarController()
{
    m_timerToken.cancel();
    delete m_popover.data();
    delete m_contextMenu.data();
}

MenuBarController& MenuBarController::shared()
{
    static auto* instance = new MenuBarController(nullptr, qApp);
    return *instance;
}

bool MenuBarController::launchWarmUpStarted()
{
    return launchWarmUpFlag;
}

void MenuBarController::setup(TranscriptionSession& session, MenuBarServices services)
{
    m_session = &session;
    m_services = std::move(services);
    if (!m_statusItem) {
        m_statusItem = new QSystemTrayIcon(this);
        m_shownDark = isDarkPanel();
        m_statusItem->setIcon(menuBarStatusIcon(std::nullopt, m_shownDark));
        m_statusItem->setToolTip(toolTipText({}));
        connect(m_statusItem, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                togglePopover();
        });
        // Shown whether or not a tray exists now: a tray host that starts later (launch at login) takes it.
        m_statusItem->show();
        m_popover = new MenuBarPopover;
    }
    // The right-click menu works on the session and the services of the latest set-up.
    delete m_contextMenu.data();
    m_contextMenu = new TrayContextMenu(session, m_services);
    m_statusItem->setContextMenu(m_contextMenu);
    subscribe();
    refreshStatusItem();
    updateFloatingIndicator();
    startUpdateTimer();
    m_services.launch->attachToDictation();
    runLaunchWarmUp(*m_services.launch);
}

void MenuBarController::subscribe()
{
    for (const QMetaObject::Connection& connection : std::as_const(m_subscriptions))
        disconnect(connection);
    m_subscriptions.clear();
    if (!m_session)
        return;
    // The icon follows the status, the tooltip the calendar line as well; nothing else of the session shows here.
    const auto refresh = [this] { scheduleRefresh(); };
    m_subscriptions << SessionFollow::follow(*m_session, this, refresh, &TranscriptionSession::statusChanged);
    m_subscriptions << SessionFollow::followCalendar(*m_session, this, refresh);
    m_subscriptions << connect(m_session, &TranscriptionSession::statusChanged, this,
                               &MenuBarController::updateFloatingIndicator, Qt::QueuedConnection);
    if (m_services.colorScheme)
        m_subscriptions << connect(m_services.colorScheme, &DesktopColorScheme::changed, this,
                                   &MenuBarController::scheduleRefresh);
    if (m_services.notes)
        m_subscriptions << connect(m_services.notes, &NoteQueue::changed, this, &MenuBarController::scheduleRefresh);
    if (m_services.tracking)
        m_subscriptions << connect(m_services.tracking, &ActivityTrackingState::changed, this,
                                   &MenuBarController::scheduleRefresh);
}

void MenuBarController::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshPending = false;
        refreshStatusItem();
    });
}

bool MenuBarController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && (event->type() == QEvent::ThemeChange || event->type() == QEvent::ApplicationPaletteChange))
        scheduleRefresh();
    return QObject::eventFilter(watched, event);
}

bool MenuBarController::isDarkPanel() const
{
    if (m_services.colorScheme)
        if (const std::optional<bool> dark = m_services.colorScheme->prefersDark())
            return *dark;
    return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

MenuBarIconState MenuBarController::iconState() const
{
    const bool tracking = m_services.tracking && m_services.tracking->isTrackingActive();
    return menuBarIconState(m_session ? std::optional<SessionStatus>(m_session->status()) : std::nullopt, tracking);
}

void MenuBarController::refreshStatusItem()
{
    followTrayAvailability();
    if (!m_statusItem)
        return;
    // The tray host is told only of what changed in what it shows.
    const MenuBarIconState state = iconState();
    const bool dark = isDarkPanel();
    if (state != m_shownState || dark != m_shownDark || m_statusItem->icon().isNull()) {
        m_shownState = state;
        m_shownDark = dark;
        m_statusItem->setIcon(menuBarStatusIcon(menuBarDotColour(state), dark));
    }
    QStringList parts;
    if (m_session) {
        const int pending = m_services.notes ? m_services.notes->pendingNotesCount() : 0;
        parts = menuBarTitleParts(pending, m_session->calendar().meetingStatusText(true));
    }
    m_statusTitle = menuBarStatusTitle(parts);
    const QString toolTip = toolTipText(m_statusTitle);
    if (m_statusItem->toolTip() != toolTip)
        m_statusItem->setToolTip(toolTip);
}

void MenuBarController::followTrayAvailability()
{
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    if (available == m_trayAvailable)
        return;
    m_trayAvailable = available;
    // A tray host that came up after the icon was shown is offered the icon again.
    if (available && m_statusItem) {
        m_statusItem->hide();
        m_statusItem->show();
    }
    emit trayAvailableChanged(available);
}

void MenuBarController::updateFloatingIndicator()
{
    if (!m_session) {
        if (m_floatingIndicatorVisible.value_or(true)) {
            m_floatingIndicatorVisible = false;
            m_indicator.hide();
        }
        return;
    }
    const bool visible = MenuBarViewRules::isCapturingOrFinishing(m_session->status());
    if (m_floatingIndicatorVisible == visible)
        return;
    m_floatingIndicatorVisible = visible;
    if (visible)
        m_indicator.show(m_session);
    else
        m_indicator.hide();
}

void MenuBarController::startUpdateTimer()
{
    m_timerToken.cancel();
    m_timerToken = CancellationToken();
    MenuBarStyle::runEvery(refreshInterval, this, m_timerToken, [this] { refreshStatusItem(); });
}

void MenuBarController::togglePopover()
{
    if (!m_statusItem || !m_popover)
        return;
    if (m_popover->isVisible())
        closePopover();
    else
        showPopover();
}

void MenuBarController::showPopover()
{
    if (!m_popover || !m_session)
        return;
    QPointer<MenuBarController> self(this);
    auto* view = new MenuBarView(*m_session, m_services, [self] {
        if (self)
            self->closePopover();
    });
    m_popover->open(view, m_statusItem ? m_statusItem->geometry() : QRect());
}

void MenuBarController::closePopover()
{
    if (m_popover)
        m_popover->close();
}

bool MenuBarController::isPopoverShown() const
{
    return m_popover && m_popover->isVisible();
}

}  // namespace vesk
