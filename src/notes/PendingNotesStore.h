#pragma once

#include "notes/Note.h"

#include <QList>
#include <QString>

namespace vesk::PendingNotesStore {

// The queue file's name inside the notes folder.
inline constexpr auto fileName = "pending-notes.json";

// The queue in its order. A file that does not read as a list of notes (bad JSON, one record failing its check)
// reads as an empty queue and is first set aside under a ".corrupt-" name, so the next write cannot wipe the
// notes it still holds.
QList<Note> load();
// Replaces the whole queue atomically; a failed write leaves the former file.
void save(const QList<Note>& notes);
// Replaces the first note with the same id in place, else appends.
void upsert(const Note& note);
// Keeps every note whose id differs; rewrites the file even when nothing was removed.
void remove(const QString& id);
// Whether a note with this id is queued.
bool contains(const QString& id);
// The notes waiting to be sent (pending or failed): their number, and the notes newest first (stable).
int unsyncedCount();
QList<Note> unsyncedNotes();

}  // namespace vesk::PendingNotesStore
