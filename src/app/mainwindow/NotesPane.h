#pragma once

#include "widgets/RebuildingPane.h"

namespace vesk {

class NoteQueue;
class TranscriptionSession;

// The notes section: "New Note", the notes still waiting in the offline queue with "Sync now", the most recent
// notes stored in the service and a link to the service's notes page. Each time it is shown it recounts the
// queue and, for a signed-in user, reloads the recent notes; signed out it asks the service for nothing.
class NotesPane : public RebuildingPane {
    Q_OBJECT
public:
    NotesPane(TranscriptionSession& session, NoteQueue& notes, QWidget* parent = nullptr);

    // The appearance task: recount the queue, then (signed in) reload the recent notes.
    void appear();
    // "Sync now": a sync in a task of its own; the queue refuses a second one while the first runs.
    void syncNow();

protected:
    void build(QWidget* content, QVBoxLayout* layout) override;
    void showEvent(QShowEvent* event) override;

private:
    void addHeader(QWidget* parent, QVBoxLayout* layout);
    void addWaitingNotes(QWidget* parent, QVBoxLayout* layout);
    void addRecentNotes(QWidget* parent, QVBoxLayout* layout);

    TranscriptionSession& m_session;
    NoteQueue& m_notes;
};

}  // namespace vesk
