#pragma once

#include "app/tray/MenuBarServices.h"

#include <QMenu>
#include <QPointer>

namespace vesk {

class TranscriptionSession;

// The menu a right click on the tray icon opens, as tray users on Linux expect one: the popover's main actions
// (open the main window, start or stop the meeting, Settings…, Quit). Both kinds of tray host show it, the XEmbed
// ones and the StatusNotifierItem ones. The meeting entry is brought up to date whenever the menu is about to
// show.
class TrayContextMenu : public QMenu {
    Q_OBJECT
public:
    TrayContextMenu(TranscriptionSession& session, MenuBarServices services, QWidget* parent = nullptr);

    QAction* openAction() const { return m_open; }
    QAction* meetingAction() const { return m_meeting; }
    QAction* settingsAction() const { return m_settings; }
    QAction* quitAction() const { return m_quit; }

    // Brings the meeting entry's text and availability in line with the session.
    void refresh();

private:
    QPointer<TranscriptionSession> m_session;
    MenuBarServices m_services;
    QAction* m_open = nullptr;
    QAction* m_meeting = nullptr;
    QAction* m_settings = nullptr;
    QAction* m_quit = nullptr;
};

}  // namespace vesk
