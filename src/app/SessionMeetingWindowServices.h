#pragma once

#include "meeting/MeetingHistoryEntry.h"
#include "meetingwindow/MeetingWindowServices.h"
#include "speech/text/views/VocabularyReapplier.h"

#include <QPointer>
#include <QUrl>

namespace vesk {

class DictationService;
class TranscriptionSession;

// The meeting window's services over the meeting session, the local meeting history and the dictation service.
// The history the window lists is the stored one: read again when the window asks, after each change the window
// makes, and whenever a meeting has settled (finished, failed or left), so a meeting just finished shows without
// waiting for the next appearance. Preparation sheets are not stored yet: none is found, and an event's sheet is
// a blank one that lives while the editor shows it. The vocabulary settings re-apply their corrections through it
// too, as the meeting window's fix-a-word does.
class SessionMeetingWindowServices final : public MeetingWindowServices, public VocabularyReapplier {
    Q_OBJECT
public:
    SessionMeetingWindowServices(TranscriptionSession& session, DictationService* dictation, QObject* parent = nullptr);

    QList<MeetingHistoryItem> meetingHistory() const override;
    QCoro::Task<QList<MeetingHistoryItem>> loadHistoryEntries() override;
    void setMeetingHistory(const QList<MeetingHistoryItem>& entries) override;
    // Reads the stored history into the window's list.
    void reloadMeetingHistory();
    bool isDictationBusy() const override;

    QCoro::Task<> loadWorkspaces() override;
    QCoro::Task<ClientsAnswer> requestClients(std::optional<VeskWorkspace> workspace) override;
    QCoro::Task<> fetchCalendar() override;

    QCoro::Task<> startMeeting() override;
    void discardMeeting() override;
    void leaveMeeting() override;
    void openHistoryMeeting(const QString& id) override;
    void deleteHistoryMeeting(const QString& id) override;
    void reapplyVocabularyCorrections() override;

    // The sync and the saved audio of the shown meeting, ahead of the window asking for them.
    QCoro::Task<> syncTranscript(bool force);
    std::optional<QUrl> syncedRecordURL(const QString& apiBase) const;
    bool hasSavedAudio() const;
    QCoro::Task<> retranscribeSavedAudio();

    std::optional<MeetingPrepSummary> findPrep(const QString& key) const override;
    MeetingPrepSummary prepForEvent(const VeskCalendarEvent& event) override;
    MeetingPrepSummary createBlankPrep(const QString& key, const QString& title, const QString& startRaw) override;
    void deleteMeetingPrep(const QString& key) override;

    static MeetingHistoryItem historyItem(const MeetingHistoryEntry& entry);

private:
    void onSessionStatusChanged();

    QPointer<TranscriptionSession> m_session;
    QPointer<DictationService> m_dictation;
    QList<MeetingHistoryItem> m_history;
};

}  // namespace vesk
