#include "app/ports/SessionMeetingWindowServices.h"

#include "companion/MeetingPrepStore.h"
#include "dictation/DictationService.h"
#include "meeting/history/MeetingHistoryStore.h"
#include "meeting/session/TranscriptionSession.h"

namespace vesk {

namespace {

QList<MeetingHistoryItem> historyItems(const QList<MeetingHistoryEntry>& entries)
{
    QList<MeetingHistoryItem> items;
    for (const MeetingHistoryEntry& entry : entries)
        items.append(SessionMeetingWindowServices::historyItem(entry));
    return items;
}

}  // namespace

SessionMeetingWindowServices::SessionMeetingWindowServices(TranscriptionSession& session, DictationService* dictation,
                                                           QObject* parent)
    : MeetingWindowServices(parent), m_session(&session), m_dictation(dictation)
{
    connect(&session.finisher(), &MeetingFinisher::meetingHistoryChanged, this, &MeetingWindowServices::meetingHistoryChanged);
    if (dictation) {
        for (auto signal : {&DictationService::isListeningChanged, &DictationService::isTranscribingChanged,
                            &DictationService::isLoadingModelChanged})
            connect(dictation, signal, this, &MeetingWindowServices::dictationBusyChanged);
    }
}

MeetingHistoryItem SessionMeetingWindowServices::historyItem(const MeetingHistoryEntry& entry)
{
    return MeetingHistoryItem{entry.id,       entry.title,  entry.startedAt, entry.durationSeconds,
                              entry.synced, entry.previewText};
}

QList<MeetingHistoryItem> SessionMeetingWindowServices::meetingHistory() const
{
    return m_session ? historyItems(m_session->finisher().meetingHistory()) : QList<MeetingHistoryItem>();
}

QCoro::Task<QList<MeetingHistoryItem>> SessionMeetingWindowServices::loadHistoryEntries()
{
    if (m_session)
        m_session->finisher().reloadMeetingHistory();
    co_return meetingHistory();
}

void SessionMeetingWindowServices::setMeetingHistory(const QList<MeetingHistoryItem>&)
{
    // The session holds the list the store gave it when it was loaded; it has nothing else to take.
}

bool SessionMeetingWindowServices::isDictationBusy() const
{
    return m_dictation && m_dictation->isBusy();
}

QCoro::Task<> SessionMeetingWindowServices::loadWorkspaces()
{
    const QPointer<TranscriptionSession> session = m_session;
    if (session)
        co_await session->taskDraft().loadWorkspaces();
}

QCoro::Task<> SessionMeetingWindowServices::reloadWorkspaces()
{
    const QPointer<TranscriptionSession> session = m_session;
    if (session)
        co_await session->taskDraft().reloadWorkspaces();
}

QCoro::Task<> SessionMeetingWindowServices::loadMeetingClients()
{
    const QPointer<TranscriptionSession> session = m_session;
    if (!session)
        co_return;
    // Named and awaited on its own (the await rule, core/Async.h).
    QCoro::Task<> load = session->taskDraft().loadClients(session->taskDraft().selectedWorkspace(), false);
    co_await load;
}

QCoro::Task<> SessionMeetingWindowServices::reloadMeetingClients()
{
    const QPointer<TranscriptionSession> session = m_session;
    if (session)
        co_await session->taskDraft().reloadMeetingClients();
}

QCoro::Task<> SessionMeetingWindowServices::changeMeetingWorkspace(QString noClientPickerID)
{
    const QPointer<TranscriptionSession> session = m_session;
    if (session)
        co_await session->taskDraft().changeMeetingWorkspace(std::move(noClientPickerID));
}

QCoro::Task<> SessionMeetingWindowServices::fetchCalendar()
{
    const QPointer<TranscriptionSession> session = m_session;
    if (session)
        co_await session->calendar().fetchCalendar();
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
        m_session->discardMeeting();
}

void SessionMeetingWindowServices::leaveMeeting()
{
    if (m_session)
        m_session->resetAfterMeeting();
}

void SessionMeetingWindowServices::openHistoryMeeting(const QString& id)
{
    if (!m_session)
        return;
    if (const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(id))
        m_session->openHistoryMeeting(*entry);
    else
        m_session->finisher().reloadMeetingHistory();  // gone from the store meanwhile: the list catches up
}

void SessionMeetingWindowServices::deleteHistoryMeeting(const QString& id)
{
    if (m_session)
        m_session->deleteHistoryMeeting(id);
}

void SessionMeetingWindowServices::reapplyVocabularyCorrections()
{
    if (m_session)
        m_session->finisher().reapplyVocabularyCorrections();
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
    return m_session && m_session->finisher().hasSavedAudio();
}

QCoro::Task<> SessionMeetingWindowServices::retranscribeSavedAudio()
{
    const QPointer<TranscriptionSession> session = m_session;
    if (session)
        co_await session->finisher().retranscribeSavedAudio();
}

std::optional<MeetingPrep> SessionMeetingWindowServices::findPrep(const QString& key) const
{
    return MeetingPrepStore::find(key);
}

MeetingPrep SessionMeetingWindowServices::prepForEvent(const VeskCalendarEvent& event)
{
    return MeetingPrepStore::prepForEvent(event, MeetingPrepTemplateID::blank);
}

MeetingPrep SessionMeetingWindowServices::createBlankPrep(const QString& key, const QString& title,
                                                          const QString& startRaw)
{
    const MeetingPrep prep =
        MeetingPrep::create(key, title, startRaw, MeetingPrepTemplateID::blank, QDateTime::currentDateTimeUtc());
    MeetingPrepStore::save(prep);
    return prep;
}

void SessionMeetingWindowServices::deleteMeetingPrep(const QString& key)
{
    if (m_session)
        m_session->deleteMeetingPrep(key);
}

}  // namespace vesk
