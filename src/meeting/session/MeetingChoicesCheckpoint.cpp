#include "meeting/session/MeetingChoicesCheckpoint.h"

#include "meeting/live/LiveCapture.h"
#include "meeting/live/MeetingRun.h"
#include "meeting/base/SessionStates.h"
#include "meeting/account/TaskDraft.h"
#include "meeting/transcript/Transcript.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

namespace vesk {

MeetingChoicesCheckpoint::MeetingChoicesCheckpoint(const SessionStatus& status, MeetingRun& run, TaskDraft& filing,
                                                   Transcript& transcript, const ThemSpeakerRegistry& themSpeakers,
                                                   LiveCapture& live, QObject* parent)
    : QObject(parent), m_status(status), m_themSpeakers(themSpeakers), m_live(live)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMilliseconds);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        if (meetingIsOpen())
            m_live.writeCheckpointSoon();
    });
    for (auto signal : {&MeetingRun::titleChanged, &MeetingRun::meetingDateChanged})
        connect(&run, signal, this, &MeetingChoicesCheckpoint::noteChoice);
    for (auto signal : {&TaskDraft::selectedWorkspacePickerIDChanged, &TaskDraft::selectedClientPickerIDChanged})
        connect(&filing, signal, this, &MeetingChoicesCheckpoint::noteChoice);
    connect(&transcript, &Transcript::segmentsChanged, this, &MeetingChoicesCheckpoint::noteLines);
}

bool MeetingChoicesCheckpoint::meetingIsOpen() const
{
    return m_status.isCapturing() || m_status.kind() == SessionStatus::Kind::paused;
}

void MeetingChoicesCheckpoint::noteChoice()
{
    // Not restarted by the changes that follow: the write comes a settle time after the first, and holds them all.
    if (meetingIsOpen() && !m_settle.isActive())
        m_settle.start();
}

void MeetingChoicesCheckpoint::noteLines()
{
    if (m_themSpeakers.customNames() == m_namesSeen && m_themSpeakers.linkedClientIDs() == m_linksSeen)
        return;
    m_namesSeen = m_themSpeakers.customNames();
    m_linksSeen = m_themSpeakers.linkedClientIDs();
    noteChoice();
}

}  // namespace vesk
