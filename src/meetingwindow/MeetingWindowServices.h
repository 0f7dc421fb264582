#pragma once

#include "companion/MeetingPrep.h"
#include "meeting/base/SessionStates.h"
#include "service/VeskAccountRecords.h"
#include "service/VeskCalendarRecords.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

namespace vesk {

// One meeting of the local history as the window lists it.
struct MeetingHistoryItem {
    QString id;
    QString title;
    QDateTime startedAt;
    double durationSeconds = 0;
    bool synced = false;
    QString previewText;
    bool operator==(const MeetingHistoryItem&) const = default;
};

// What the meeting window asks of the session and its neighbours beyond the session's published state: the
// meeting history, the meeting operations, the loads of the appearance task, the preparation store and the
// dictation service's busy state. The application implements it over the session; tests use a fake.
class MeetingWindowServices : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The session's published history, newest first.
    virtual QList<MeetingHistoryItem> meetingHistory() const = 0;
    virtual QCoro::Task<QList<MeetingHistoryItem>> loadHistoryEntries() = 0;
    virtual void setMeetingHistory(const QList<MeetingHistoryItem>& entries) = 0;
    virtual bool isDictationBusy() const = 0;

    // The loads of the session's workspace and client lists; an answer for a workspace the user has left since is
    // dropped by the session. The reloads ask again after a failure; a change of the meeting's workspace clears
    // its client choice (to `noClientPickerID`) and loads the new workspace's clients.
    virtual QCoro::Task<> loadWorkspaces() = 0;
    virtual QCoro::Task<> reloadWorkspaces() = 0;
    virtual QCoro::Task<> loadMeetingClients() = 0;
    virtual QCoro::Task<> reloadMeetingClients() = 0;
    virtual QCoro::Task<> changeMeetingWorkspace(QString noClientPickerID) = 0;
    virtual QCoro::Task<> fetchCalendar() = 0;

    virtual QCoro::Task<> startMeeting() = 0;
    // Throws the current or shown meeting away with its files and history entry.
    virtual void discardMeeting() = 0;
    // Leaves a finished or shown meeting ("Done", closing a saved meeting): its history entry and transcript stay.
    // Its remaining recordings go with it: a recording left behind would be taken for an interrupted meeting at
    // the next start.
    virtual void leaveMeeting() = 0;
    virtual void openHistoryMeeting(const QString& id) = 0;
    virtual void deleteHistoryMeeting(const QString& id) = 0;
    virtual void reapplyVocabularyCorrections() = 0;

    // Sync and the saved audio of the shown meeting (the session's finishing): the sync of the transcript (force:
    // also when it was synced already), the web address of its synced record below `apiBase` (none without
    // one), whether the raw audio of the current or shown meeting is still on disk, and a full pass over it.
    virtual QCoro::Task<> syncTranscript(bool force) = 0;
    virtual std::optional<QUrl> syncedRecordURL(const QString& apiBase) const = 0;
    virtual bool hasSavedAudio() const = 0;
    virtual QCoro::Task<> retranscribeSavedAudio() = 0;

    // The stored sheet of a key; never creates one.
    virtual std::optional<MeetingPrep> findPrep(const QString& key) const = 0;
    // Gets or creates the event's prep (a new one from the blank template): only on the user's explicit open.
    virtual MeetingPrep prepForEvent(const VeskCalendarEvent& event) = 0;
    // Creates and stores a blank prep for a key that names no stored prep and no upcoming event.
    virtual MeetingPrep createBlankPrep(const QString& key, const QString& title, const QString& startRaw) = 0;
    virtual void deleteMeetingPrep(const QString& key) = 0;

signals:
    void meetingHistoryChanged();
    void dictationBusyChanged();
};

}  // namespace vesk
