#include "app/mainwindow/NoteQueue.h"

#include <QPointer>

namespace vesk {

void NoteQueue::setPendingNotesCount(int count)
{
    if (m_pendingNotesCount == count)
        return;
    m_pendingNotesCount = count;
    emit changed();
}

void NoteQueue::setRecentNotesLoading(bool loading)
{
    if (m_recentNotesLoading == loading)
        return;
    m_recentNotesLoading = loading;
    emit changed();
}

void NoteQueue::setRecentNotesError(const std::optional<QString>& error)
{
    if (m_recentNotesError == error)
        return;
    m_recentNotesError = error;
    emit changed();
}

void NoteQueue::setRecentRemoteNotes(const QList<RemoteNote>& notes)
{
    if (m_recentRemoteNotes == notes)
        return;
    m_recentRemoteNotes = notes;
    emit changed();
}

QCoro::Task<> NoteQueue::syncPendingNotes()
{
    if (m_syncing)
        co_return;
    // Cleared however the run ends, so a failed sync never leaves "Sync now" refusing for good.
    struct RunningFlag {
        QPointer<NoteQueue> owner;
        ~RunningFlag()
        {
            if (owner)
                owner->setSyncing(false);
        }
    } running{this};
    setSyncing(true);
    co_await runSync();
}

void NoteQueue::setSyncing(bool syncing)
{
    if (m_syncing == syncing)
        return;
    m_syncing = syncing;
    emit isSyncingChanged();
}

QCoro::Task<> EmptyNoteQueue::loadRecentNotes()
{
    setRecentRemoteNotes({});
    co_return;
}

QCoro::Task<> EmptyNoteQueue::runSync()
{
    setPendingNotesCount(unsyncedCount());
    co_await loadRecentNotes();
}

}  // namespace vesk
