#include "app/tray/TrayContextMenu.h"

#include "app/tray/MenuBarViewRules.h"
#include "app/tray/TrayMeetingAction.h"
#include "meeting/session/TranscriptionSession.h"

namespace vesk {

TrayContextMenu::TrayContextMenu(TranscriptionSession& session, MenuBarServices services, QWidget* parent)
    : QMenu(parent), m_session(&session), m_services(std::move(services))
{
    const auto open = [this](const char* section) { m_services.commands->openMainWindow(QString::fromLatin1(section)); };
    m_open = addAction(QStringLiteral("Open Vesk Assistant"), this, [open] { open(MenuBarViewRules::homeSection); });
    m_meeting = addAction(QString(), this, [this] {
        if (m_session)
            runTrayMeetingAction(*m_session, m_services);
    });
    addSeparator();
    m_settings = addAction(QStringLiteral("Settings\u2026"), this, [open] { open(MenuBarViewRules::settingsSection); });
    addSeparator();
    m_quit = addAction(QStringLiteral("Quit Vesk Assistant"), this, [this] { m_services.commands->quit(); });
    connect(this, &QMenu::aboutToShow, this, &TrayContextMenu::refresh);
    connect(&session, &TranscriptionSession::statusChanged, this, &TrayContextMenu::refresh);
    connect(&session.account(), &SessionAccount::isSignedInChanged, this, &TrayContextMenu::refresh);
    refresh();
}

void TrayContextMenu::refresh()
{
    if (!m_session)
        return;
    m_meeting->setText(MenuBarViewRules::meetingButtonTitle(m_session->status()));
    m_meeting->setEnabled(!m_session->isMeetingActionDisabled());
}

}  // namespace vesk
