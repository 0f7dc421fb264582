#pragma once

#include "app/tray/MenuBarIconState.h"
#include "app/tray/MenuBarPopover.h"
#include "app/tray/MenuBarServices.h"
#include "app/tray/TrayContextMenu.h"
#include "core/Cancellation.h"

#include "meeting/session/TranscriptionSession.h"

#include <QList>
#include <QSystemTrayIcon>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <optional>

namespace vesk {

class FloatingRecordingIndicatorController;

// The application's tray item: its icon and tooltip kept in step with the meeting session, the note queue and
// activity tracking (on every change, every 15 s and on every theme change), the popover it opens, the floating
// recording indicator's visibility, and the launch-time hand-offs (dictation, speech-model warm-up, background
// start). The icon is created and shown whether or not a tray exists; when a tray host appears later it takes the
// icon. Without a tray the main window is the way in. A click on the icon opens the popover, a right click the
// context menu of its main actions.
class MenuBarController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool trayAvailable READ trayAvailable NOTIFY trayAvailableChanged)
public:
    static constexpr std::chrono::seconds refreshInterval{15};

    explicit MenuBarController(FloatingRecordingIndicatorController* indicator = nullptr, QObject* parent = nullptr);
    ~MenuBarController() override;
    static MenuBarController& shared();
    // True once the launch warm-up of the speech models was started in this process; never reset.
    static bool launchWarmUpStarted();

    // Takes the session (replacing an earlier one) and installs everything around it; called once at start-up.
    void setup(TranscriptionSession& session, MenuBarServices services);

    void refreshStatusItem();
    MenuBarIconState iconState() const;
    // What the icon and the tooltip show since the last refresh.
    MenuBarIconState shownIconState() const { return m_shownState; }
    QString statusTitle() const { return m_statusTitle; }

    void togglePopover();
    void showPopover();
    void closePopover();
    bool isPopoverShown() const;

    QSystemTrayIcon* statusItem() const { return m_statusItem; }
    MenuBarPopover* popover() const { return m_popover; }
    TrayContextMenu* contextMenu() const { return m_contextMenu; }
    bool trayAvailable() const { return m_trayAvailable; }
    std::optional<bool> floatingIndicatorVisible() const { return m_floatingIndicatorVisible; }

signals:
    void trayAvailableChanged(bool available);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void subscribe();
    void updateFloatingIndicator();
    void startUpdateTimer();
    void followTrayAvailability();
    void scheduleRefresh();
    bool isDarkPanel() const;

    FloatingRecordingIndicatorController& m_indicator;
    QPointer<QSystemTrayIcon> m_statusItem;
    QPointer<MenuBarPopover> m_popover;
    QPointer<TrayContextMenu> m_contextMenu;
    QPointer<TranscriptionSession> m_session;
    MenuBarServices m_services;
    CancellationToken m_timerToken;
    QList<QMetaObject::Connection> m_subscriptions;
    std::optional<bool> m_floatingIndicatorVisible;
    MenuBarIconState m_shownState = MenuBarIconState::none;
    bool m_shownDark = false;
    QString m_statusTitle;
    bool m_trayAvailable = false;
    bool m_refreshPending = false;
};

}  // namespace vesk
