#include "meeting/session/TranscriptionSession.h"

namespace vesk {

void TranscriptionSession::openMeetingPrep(const VeskCalendarEvent& event)
{
    m_meetingPrep->prepForEvent(event);
    m_windowRequests->askForPrepSheet(UpcomingMeetings::prepKey(event));
    m_windowRequests->askForMeetingSection();
    m_companions.windows->showMainWindow();
}

void TranscriptionSession::deleteMeetingPrep(const QString& id)
{
    m_meetingPrep->deleteMeetingPrep(id);
    m_windowRequests->dropPrepSheet(id);
}

}  // namespace vesk
