#include "app/SessionMeetingWindowServices.h"

#include "app/PendingSessionOperations.h"
#include "dictation/DictationService.h"
#include "meeting/MeetingHistoryStore.h"
#include "meeting/TranscriptionSession.h"
#include "meeting/UpcomingMeetings.h"

VESK_DEFINE_LOG(lcPendingSession, "Application")

namespace vesk {

namespace {

// The card of an entry. The cards' duration, sync mark and preview join the window's list item beside this
// wiring: they are filled once the item has them.
template <typename Item>
Item historyItemOf(const MeetingHistoryEntry& entry)
{
    Item item;
    item.id = entry.id;
    item.title = entry.title;
    item.startedAt = entry.startedAt;
    if constexpr (requires(Item card) {
                      card.durationSeconds;
                      card.synced;
                      card.previewText;
                  }) {
        item.durationSeconds = entry.durationSeconds;
        item.synced = entry.synced;
        item.previewText = entry.previewText;
    }
    return item;
}

QList<MeetingHistoryItem> storedHistory()
{
    QList<MeetingHistoryItem> items;
    for (const MeetingHistoryEntry& entry : MeetingHistoryStore::loadEntries())
        items.append(SessionMeetingWindowServices::historyItem(entry));
    return items;
}

// A meeting that is no longer loading, recording or being finished has settled: its history entry is written
// (paused follows a Stop's finishing).
bool hasSettled(const SessionStatus& status)
{
    return status.kind() == SessionStatus::Kind::idle || status.kind() == SessionStatus::Kind::error
        || status.kind() == SessionStatus::Kind::paused;
}

}  // namespace

SessionMeetingWindowServices::SessionMeetingWindowServices(TranscriptionSession& session, DictationService* dictation,
                                                           QObject* parent)
    : MeetingWindowServices(parent), m_session(&session), m_dictation(dictation)
{
    connect(&session, &TranscriptionSession::statusChanged, this, &SessionMeetingWindowServices::onSessionStatusChanged);
    if (dictation) {
        for (auto signal : {&DictationService::isListeningChanged, &DictationService::isTranscribingChanged,
                            &DictationService::isLoadingModelChanged})
            connect(dictation, signal, this, &MeetingWindowServices::dictationBusyChanged);
    }
}

MeetingHistoryItem SessionMeetingWindowServices::historyItem(const MeetingHistoryEntry& entry)
{
    return historyItemOf<MeetingHistoryItem>(entry);
}

QList<MeetingHistoryItem> SessionMeetingWindowServices::meetingHistory() const
{
    return m_history;
}

QCoro::Task<QList<MeetingHistoryItem>> SessionMeetingWindowServices::loadHistoryEntries()
{
    co_return storedHistory();
}

void SessionMeetingWindowServices::setMeetingHistory(const QList<MeetingHistoryItem>& entries)
{
    if (m_history == entries)
        return;
    m_history = entries;
    emit meetingHistoryChanged();
}

void SessionMeetingWindowServices::reloadMeetingHistory()
{
    setMeetingHistory(storedHistory());
}

void SessionMeetingWindowServices::onSessionStatusChanged()
{
    if (m_session && hasSettled(m_session->status()))
        reloadMeetingHistory();
}

bool SessionMeetingWindowServices::isDictationBusy() const
{
    return m_dictation && m_dictation->isBusy();
}

QCoro::Task<> SessionMeetingWindowServices::loadWorkspaces()
{
    const QPointer<TranscriptionSession> session = m_session;
    if (session)
        co_await session->loadWorkspaces();
}

QCoro::Task<MeetingWindowServices::ClientsAnswer> SessionMeetingWindowServices::requestClients(
    std::optional<VeskWorkspace> workspace)
{
    // The session's own load, which keeps only the answer for the workspace asked for last; the window then
    // takes the list only while that workspace is still the selected one.
    const QPointer<TranscriptionSession> session = m_session;
    if (!session)
        co_return ClientsAnswer{{}, SessionLoadState::idle()};
    // Named and awaited on its own: GCC 12 destroys values built inside an awaited call's arguments twice.
    QCoro::Task<> load = session->loadClients(std::move(workspace), false);
    co_await load;
    if (!session)
        co_return ClientsAnswer{{}, SessionLoadState::idle()};
    co_return ClientsAnswer{session->clients(), session->clientsLoadState()};
}

QCoro::Task<> SessionMeetingWindowServices::fetchCalendar()
{
    const QPointer<TranscriptionSession> session = m_session;
    if (session)
        co_await session->fetchCalendar();
}

QCoro::Task<> SessionMeetingWindowServices::startMeeting()
{
    const QPointer<TranscriptionSession> session = m_session;
    if (session)
        co_await session->startMeeting();
}

void SessionMeetingWindowServices::discardMeeting()
{
    if (m_session)
        PendingSessionOperations::discardMeeting(*m_session);
    reloadMeetingHistory();
}

void SessionMeetingWindowServices::leaveMeeting()
{
    if (m_session)
        PendingSessionOperations::leaveMeeting(*m_session);
    reloadMeetingHistory();
}

void SessionMeetingWindowServices::openHistoryMeeting(const QString& id)
{
    const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(id);
    if (m_session && entry)
        PendingSessionOperations::openHistoryMeeting(*m_session, *entry);
    reloadMeetingHistory();
}

void SessionMeetingWindowServices::deleteHistoryMeeting(const QString& id)
{
    const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(id);
    if (m_session && entry)
        PendingSessionOperations::deleteHistoryMeeting(*m_session, *entry);
    reloadMeetingHistory();
}

void SessionMeetingWindowServices::reapplyVocabularyCorrections()
{
    if (m_session)
        PendingSessionOperations::reapplyVocabularyCorrections(*m_session);
}

QCoro::Task<> SessionMeetingWindowServices::syncTranscript(bool force)
{
    const QPointer<TranscriptionSession> session = m_session;
    if (session)
        co_await session->syncTranscript(force);
}

std::optional<QUrl> SessionMeetingWindowServices::syncedRecordURL(const QString& apiBase) const
{
    return m_session ? m_session->syncedRecordURL(apiBase) : std::nullopt;
}

bool SessionMeetingWindowServices::hasSavedAudio() const
{
    return m_session && PendingSessionOperations::hasSavedAudio(*m_session);
}

QCoro::Task<> SessionMeetingWindowServices::retranscribeSavedAudio()
{
    const QPointer<TranscriptionSession> session = m_session;
    if (session)
        co_await session->retranscribeSavedAudio();
}

std::optional<MeetingPrepSummary> SessionMeetingWindowServices::findPrep(const QString&) const
{
    return std::nullopt;
}

MeetingPrepSummary SessionMeetingWindowServices::prepForEvent(const VeskCalendarEvent& event)
{
    return MeetingPrepSummary{UpcomingMeetings::prepKey(event), UpcomingMeetings::displayTitle(event), event.start, 0};
}

MeetingPrepSummary SessionMeetingWindowServices::createBlankPrep(const QString& key, const QString& title,
                                                                 const QString& startRaw)
{
    return MeetingPrepSummary{key, title, startRaw, 0};
}

void SessionMeetingWindowServices::deleteMeetingPrep(const QString& key)
{
    if (m_session)
        m_session->deleteMeetingPrep(key);
}

}  // namespace vesk
