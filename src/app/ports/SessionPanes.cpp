#include "app/ports/SessionPanes.h"

#include "meeting/session/TranscriptionSession.h"
#include "meetingwindow/CreateTaskCard.h"
#include "meetingwindow/MeetingWindowServices.h"
#include "meetingwindow/TranscriptWindowView.h"

namespace vesk {

SessionPanes::SessionPanes(TranscriptionSession& session, MeetingWindowServices& meetingWindow)
    : m_session(&session), m_meetingWindow(&meetingWindow)
{
}

QWidget* SessionPanes::meeting()
{
    if (!m_session || !m_meetingWindow)
        return nullptr;
    return new TranscriptWindowView(*m_session, *m_meetingWindow, true);
}

QWidget* SessionPanes::createTaskCard()
{
    return m_session ? new CreateTaskCard(*m_session) : nullptr;
}

}  // namespace vesk
