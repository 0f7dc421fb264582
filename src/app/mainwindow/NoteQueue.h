#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace vesk {

// A note still in the offline queue, as the notes pane shows it.
struct QueuedNote {
    QString id;
    QString content;
    bool failed = false;  // its last upload failed; otherwise it is still pending
    bool operator==(const QueuedNote&) const = default;
};

// A note stored in the web service, with its fields as the service sent them.
struct RemoteNote {
    QString id;
    QString title;
    QString content;
    QString updated_at;
    bool operator==(const RemoteNote&) const = default;
};

// What the main window uses of the quick-note session and its offline queue: the published counts and lists and
// the operations behind "New Note", the recent-notes load and "Sync now". The quick-note session implements it;
// until that session exists the window is given an `EmptyNoteQueue`. GUI thread only.
class NoteQueue : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    int pendingNotesCount() const { return m_pendingNotesCount; }
    void setPendingNotesCount(int count);
    bool recentNotesLoading() const { return m_recentNotesLoading; }
    const std::optional<QString>& recentNotesError() const { return m_recentNotesError; }
    const QList<RemoteNote>& recentRemoteNotes() const { return m_recentRemoteNotes; }

    // The queue file read afresh: the number of notes waiting (pending or failed), and those notes newest first.
    virtual int unsyncedCount() const = 0;
    virtual QList<QueuedNote> unsyncedNotes() const = 0;
    // Opens the quick-note panel; may refuse silently.
    virtual void present() = 0;
    virtual QCoro::Task<> loadRecentNotes() = 0;

    // Uploads the waiting notes. One sync at a time: a call while a sync runs returns at once and sends nothing,
    // so a second press of "Sync now" never sends the same notes twice.
    QCoro::Task<> syncPendingNotes();
    bool isSyncing() const { return m_syncing; }

signals:
    // Every change of a published value.
    void changed();
    void isSyncingChanged();

protected:
    // The upload itself; ends by updating the count and reloading the recent notes.
    virtual QCoro::Task<> runSync() = 0;
    void setRecentNotesLoading(bool loading);
    void setRecentNotesError(const std::optional<QString>& error);
    void setRecentRemoteNotes(const QList<RemoteNote>& notes);

private:
    int m_pendingNotesCount = 0;
    bool m_recentNotesLoading = false;
    std::optional<QString> m_recentNotesError;
    QList<RemoteNote> m_recentRemoteNotes;
    void setSyncing(bool syncing);

    bool m_syncing = false;
};

// The queue before the quick-note session exists: nothing waits, nothing is loaded, the panel does not open.
class EmptyNoteQueue : public NoteQueue {
    Q_OBJECT
public:
    using NoteQueue::NoteQueue;
    int unsyncedCount() const override { return 0; }
    QList<QueuedNote> unsyncedNotes() const override { return {}; }
    void present() override {}
    QCoro::Task<> loadRecentNotes() override;

protected:
    QCoro::Task<> runSync() override;
};

}  // namespace vesk
