#pragma once

#include "companion/MeetingPrep.h"
#include "meeting/account/SessionCompanions.h"

#include <QObject>
#include <optional>

namespace vesk {

// The session's part of the preparation sheets: the sheet of the meeting in progress (`activeMeetingPrep`) and
// the saves and deletions that keep it in step with the store, which the preparation link reaches.
class SessionMeetingPrep : public QObject {
    Q_OBJECT
public:
    explicit SessionMeetingPrep(QObject* parent = nullptr);

    void setLink(MeetingPreparationLink& link) { m_link = &link; }

    const std::optional<MeetingPrep>& activeMeetingPrep() const { return m_activeMeetingPrep; }
    void setActiveMeetingPrep(const std::optional<MeetingPrep>& value);
    // The stored sheet of the key becomes the active one; none when no sheet is stored for it.
    void activate(const QString& key);
    // At a meeting's start: an active sheet stays; else the sheet of the meeting's event, when one was found.
    void resolveAtStart(const std::optional<VeskCalendarEvent>& event);

    void prepForEvent(const VeskCalendarEvent& event) { m_link->prepForEvent(event); }
    std::optional<MeetingPrep> findPrep(const QString& key) const { return m_link->findPrep(key); }
    // Stores an edit of a sheet and follows it in the active one. A sheet deleted meanwhile stays deleted: an edit
    // arriving from another open editor or the strip is dropped instead of storing the sheet again.
    void saveMeetingPrep(const MeetingPrep& prep);
    void deleteMeetingPrep(const QString& id);

signals:
    void activeMeetingPrepChanged();
    // A sheet was deleted: editors still showing it close.
    void meetingPrepDeleted(const QString& id);

private:
    MeetingPreparationLink* m_link = &MeetingPreparationLink::none();
    std::optional<MeetingPrep> m_activeMeetingPrep;
};

}  // namespace vesk
