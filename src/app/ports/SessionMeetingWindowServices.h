#pragma once

#include "meeting/history/MeetingHistoryEntry.h"
#include "meetingwindow/MeetingWindowServices.h"
#include "speech/text/views/VocabularyReapplier.h"

#include <QPointer>
#include <QUrl>

namespace vesk {

class DictationService;
class TranscriptionSession;

// The meeting window's services over the meeting session and the dictation service. The history the window lists
// is the session's: loading it reloads the session's list from the store, and the session announces each change.
// Preparation sheets live in the prep store; deleting one goes through the session, which keeps its active sheet in
// step. The vocabulary settings re-apply their corrections through it too, as the meeting window's
// fix-a-word does.
class SessionMeetingWindowServices final : public MeetingWindowServices, public VocabularyReapplier {
    Q_OBJECT
public:
    SessionMeetingWindowServices(TranscriptionSession& session, DictationService* dictation, QObject* parent = nullptr);

    QList<MeetingHistoryItem> meetingHistory() const override;
    QCoro::Task<QList<MeetingHistoryItem>> loadHistoryEntries() override;
    void setMeetingHistory(const QList<MeetingHistoryItem>& entries) override;
    bool isDictationBusy() const override;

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
    bool hasSavedAudio() const override;
    QCoro::Task<> retranscribeSavedAudio() override;

    std::optional<MeetingPrep> findPrep(const QString& key) const override;
    MeetingPrep prepForEvent(const VeskCalendarEvent& event) override;
    MeetingPrep createBlankPrep(const QString& key, const QString& title, const QString& startRaw) override;
    void deleteMeetingPrep(const QString& key) override;

    static MeetingHistoryItem historyItem(const MeetingHistoryEntry& entry);

private:
    QPointer<TranscriptionSession> m_session;
    QPointer<DictationService> m_dictation;
};

}  // namespace vesk
