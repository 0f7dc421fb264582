#pragma once

#include "meetingwindow/MeetingWindowServices.h"

#include <QMap>
#include <QStringList>
#include <functional>

namespace vesk::test {

// The window services as tests drive them: every call is recorded, and history and preps are plain lists.
class FakeMeetingWindowServices : public MeetingWindowServices {
    Q_OBJECT
public:
    QList<MeetingHistoryItem> history;
    QList<MeetingHistoryItem> storedHistory;  // what a history load returns
    bool dictationBusy = false;
    QMap<QString, MeetingPrep> preps;            // by key
    QStringList calls;                           // "startMeeting", "discardMeeting", "open:<id>", ...
    bool savedAudio = false;
    std::optional<QUrl> recordURL;               // what syncedRecordURL answers
    // The sync's outcome as the session would publish it; none: the sync stays under way.
    std::function<void(bool force)> onSync;
    // What starting and leaving a meeting do besides being recorded (a real session's operations).
    std::function<QCoro::Task<>()> onStartMeeting;
    std::function<void()> onLeaveMeeting;

    QList<MeetingHistoryItem> meetingHistory() const override { return history; }
    QCoro::Task<QList<MeetingHistoryItem>> loadHistoryEntries() override;
    void setMeetingHistory(const QList<MeetingHistoryItem>& entries) override;
    bool isDictationBusy() const override { return dictationBusy; }
    void setDictationBusy(bool busy);

    QCoro::Task<> loadWorkspaces() override;
    QCoro::Task<> reloadWorkspaces() override;
    QCoro::Task<> loadMeetingClients() override;
    QCoro::Task<> reloadMeetingClients() override;
    QCoro::Task<> changeMeetingWorkspace(QString noClientPickerID) override;
    QCoro::Task<> fetchCalendar() override;

    QCoro::Task<> startMeeting() override;
    void discardMeeting() override;
    void leaveMeeting() override;
    void openHistoryMeeting(const QString& id) override;
    void deleteHistoryMeeting(const QString& id) override;
    void reapplyVocabularyCorrections() override;
    QCoro::Task<> syncTranscript(bool force) override;
    std::optional<QUrl> syncedRecordURL(const QString& apiBase) const override;
    bool hasSavedAudio() const override { return savedAudio; }
    QCoro::Task<> retranscribeSavedAudio() override;

    std::optional<MeetingPrep> findPrep(const QString& key) const override;
    MeetingPrep prepForEvent(const VeskCalendarEvent& event) override;
    MeetingPrep createBlankPrep(const QString& key, const QString& title, const QString& startRaw) override;
    // A blank sheet filled to a readiness: notes for 1, notes and a link for 2.
    static MeetingPrep prep(const QString& key, const QString& title, const QString& startRaw, int readiness);
    void deleteMeetingPrep(const QString& key) override;
};

// Receives the URLs the window asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher();
    ~UrlCatcher() override;
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};


}  // namespace vesk::test
