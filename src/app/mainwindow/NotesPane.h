#pragma once

#include "widgets/RowColumn.h"

#include <QWidget>
#include <memory>

class QFrame;
class QLabel;
class QPushButton;

namespace vesk {

class NoteQueue;
class QueuedNoteCard;
class RemoteNoteCard;
class TranscriptionSession;

// The notes section: "New Note", the notes still waiting in the offline queue with "Sync now", the most recent
// notes stored in the service and a link to the service's notes page. Each time it is shown it recounts the
// queue and, for a signed-in user, reloads the recent notes; signed out it asks the service for nothing. Its
// blocks and cards are made once and follow the session and the queue in place.
class NotesPane : public QWidget {
    Q_OBJECT
public:
    NotesPane(TranscriptionSession& session, NoteQueue& notes, QWidget* parent = nullptr);
    ~NotesPane() override;

    // The appearance task: recount the queue, then (signed in) reload the recent notes.
    void appear();
    // "Sync now": a sync in a task of its own; the queue refuses a second one while the first runs.
    void syncNow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void makeHeader(QWidget* parent, QVBoxLayout* layout);
    void makeWaitingNotes(QWidget* parent, QVBoxLayout* layout);
    void makeRecentNotes(QWidget* parent, QVBoxLayout* layout);
    void makeNotesLink(QWidget* parent, QVBoxLayout* layout);
    void showSession();
    void showNotesLink();
    void showNotes();

    TranscriptionSession& m_session;
    NoteQueue& m_notes;
    QPushButton* m_newNote = nullptr;
    QLabel* m_busy = nullptr;
    QFrame* m_waiting = nullptr;
    QLabel* m_waitingCount = nullptr;
    std::unique_ptr<RowColumn<QueuedNoteCard>> m_queued;
    QWidget* m_loading = nullptr;
    QLabel* m_recentError = nullptr;
    QLabel* m_noRecent = nullptr;
    QWidget* m_recent = nullptr;
    std::unique_ptr<RowColumn<RemoteNoteCard>> m_remote;
    QLabel* m_link = nullptr;
};

}  // namespace vesk
