#pragma once

#include "app/mainwindow/MainWindowServices.h"

#include <QPointer>

namespace vesk {

class MeetingWindowServices;

// The main window's panes that the session's own views fill: the meeting window in its embedded form and the task
// form of the create-task sheet. It holds the session and the meeting window's services weakly: once either has
// gone it makes nothing.
class SessionPanes : public MainWindowPanes {
public:
    SessionPanes(TranscriptionSession& session, MeetingWindowServices& meetingWindow);

    QWidget* meeting() override;
    QWidget* createTaskCard() override;

protected:
    QPointer<TranscriptionSession> m_session;
    QPointer<MeetingWindowServices> m_meetingWindow;
};

}  // namespace vesk
