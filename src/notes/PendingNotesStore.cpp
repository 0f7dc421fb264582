#include "notes/PendingNotesStore.h"

#include "core/RecordStoreFile.h"
#include "notes/NoteDraftStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace vesk::PendingNotesStore {

namespace {

QString queueName()
{
    return QString::fromLatin1(fileName);
}

QList<Note> unsynced(const QList<Note>& queue)
{
    QList<Note> waiting;
    std::copy_if(queue.begin(), queue.end(), std::back_inserter(waiting), [](const Note& note) { return note.isUnsynced(); });
    return waiting;
}

}  // namespace

QList<Note> load()
{
    const std::optional<QString> folder = NoteDraftStore::notesFolder();
    return folder ? RecordStoreFile::readArray<Note>(*folder + QLatin1Char('/') + queueName(), Note::fromJson)
                  : QList<Note>();
}

void save(const QList<Note>& notes)
{
    QJsonArray array;
    for (const Note& note : notes)
        array.append(note.toJson());
    NoteDraftStore::writeDocument(queueName(), QJsonDocument(array));
}

void upsert(const Note& note)
{
    QList<Note> queue = load();
    const auto found = std::find_if(queue.begin(), queue.end(), [&note](const Note& queued) { return queued.id == note.id; });
    if (found != queue.end())
        *found = note;
    else
        queue.append(note);
    save(queue);
}

void remove(const QString& id)
{
    QList<Note> queue = load();
    queue.removeIf([&id](const Note& note) { return note.id == id; });
    save(queue);
}

bool contains(const QString& id)
{
    const QList<Note> queue = load();
    return std::any_of(queue.begin(), queue.end(), [&id](const Note& note) { return note.id == id; });
}

int unsyncedCount()
{
    return static_cast<int>(unsynced(load()).size());
}

QList<Note> unsyncedNotes()
{
    QList<Note> waiting = unsynced(load());
    std::stable_sort(waiting.begin(), waiting.end(),
                     [](const Note& a, const Note& b) { return a.createdAt > b.createdAt; });
    return waiting;
}

}  // namespace vesk::PendingNotesStore
