#pragma once

#include "companion/MeetingPrep.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace vesk {

// The preparation sheets in MeetingPrep/preps.json. Nothing is kept in memory: every call reads the file again,
// every write replaces it atomically, and no failure is reported (a write that fails leaves the former file).
namespace MeetingPrepStore {

inline constexpr qint64 retentionSeconds = 3888000;  // 45 days

// The folder, created when missing; none when it cannot be.
std::optional<QString> folder();
// In file order, unpruned. A file that does not decode reads as empty and is first set aside under another name,
// so the next write cannot replace the user's sheets.
QList<MeetingPrep> loadAll();
void saveAll(const QList<MeetingPrep>& preps);
std::optional<MeetingPrep> find(const QString& key);
// Stores a copy stamped `now`: in place of the sheet with its id, else at the front; then prunes.
void save(const MeetingPrep& prep, const QDateTime& now = QDateTime::currentDateTimeUtc());
// Drops the sheets last changed, and met, more than 45 days before `now`.
QList<MeetingPrep> prune(const QList<MeetingPrep>& preps, const QDateTime& now = QDateTime::currentDateTimeUtc());
// The event's sheet, refreshed from the event when stored, else new from the template; saved either way.
MeetingPrep prepForEvent(const VeskCalendarEvent& event, MeetingPrepTemplateID templateID,
                         const QDateTime& now = QDateTime::currentDateTimeUtc());
// The latest sheet of an earlier meeting with the same title (trimmed, lower-cased), other than `excludeID`.
std::optional<MeetingPrep> previousPrep(const QString& meetingTitle, const QString& excludeID,
                                        const QDateTime& now = QDateTime::currentDateTimeUtc());

}  // namespace MeetingPrepStore
}  // namespace vesk
