#include "app/ports/SessionMeetingActions.h"

#include "app/ports/CompanionMeetingPreparation.h"
#include "meeting/session/TranscriptionSession.h"

namespace vesk {

SessionMeetingActions::SessionMeetingActions(TranscriptionSession& session) : m_session(&session) {}

QCoro::Task<> SessionMeetingActions::startMeeting()
{
    if (const QPointer<TranscriptionSession> session = m_session)
        co_await session->startMeeting();
}

void SessionMeetingActions::stopMeeting()
{
    if (m_session)
        m_session->stopMeeting();
}

void SessionMeetingActions::openMeetingPrep(const VeskCalendarEvent& event)
{
    if (m_session)
        m_session->openMeetingPrep(event);
}

QCoro::Task<> SessionMeetingActions::prepareOnAppear()
{
    if (const QPointer<TranscriptionSession> session = m_session)
        co_await session->prepareOnAppear();
}

std::optional<int> SessionMeetingActions::prepReadiness(const QString& prepKey) const
{
    return CompanionMeetingPreparation::readiness(prepKey);
}

}  // namespace vesk
