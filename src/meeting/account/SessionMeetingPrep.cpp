#include "meeting/account/SessionMeetingPrep.h"

#include "meeting/base/PublishedValue.h"

namespace vesk {

SessionMeetingPrep::SessionMeetingPrep(QObject* parent) : QObject(parent) {}

void SessionMeetingPrep::setActiveMeetingPrep(const std::optional<MeetingPrep>& value)
{
    assignPublished(*this, m_activeMeetingPrep, value, &SessionMeetingPrep::activeMeetingPrepChanged);
}

void SessionMeetingPrep::activate(const QString& key)
{
    setActiveMeetingPrep(m_link->findPrep(key));
}

void SessionMeetingPrep::resolveAtStart(const std::optional<VeskCalendarEvent>& event)
{
    if (m_activeMeetingPrep || !event)
        return;
    activate(MeetingPrepEvent::prepKey(*event));
}

void SessionMeetingPrep::saveMeetingPrep(const MeetingPrep& prep)
{
    if (!m_link->findPrep(prep.id)) {
        if (m_activeMeetingPrep && m_activeMeetingPrep->id == prep.id)
            setActiveMeetingPrep(std::nullopt);
        return;
    }
    m_link->saveMeetingPrep(prep);
    if (m_activeMeetingPrep && m_activeMeetingPrep->id == prep.id)
        setActiveMeetingPrep(prep);
}

void SessionMeetingPrep::deleteMeetingPrep(const QString& id)
{
    m_link->deleteMeetingPrep(id);
    if (m_activeMeetingPrep && m_activeMeetingPrep->id == id)
        setActiveMeetingPrep(std::nullopt);
    emit meetingPrepDeleted(id);
}

}  // namespace vesk
