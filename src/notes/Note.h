#pragma once

#include "service/VeskNoteRecords.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace vesk {

// A quick note, typed or spoken, as the note capture session builds it and the offline queue keeps it. A plain
// value: whoever sends or stores it reads the fields and keeps no reference to it. Its service fields are the ones
// the web service is sent, so that the session hands a note to the client as it is.
struct Note : VeskNewNote {
    enum class SyncStatus { pending, synced, failed };

    QString id;  // upper-case UUID, made when the note is first saved
    SyncStatus syncStatus = SyncStatus::pending;

    // Waiting to be sent (pending, or failed at its last attempt).
    bool isUnsynced() const { return syncStatus != SyncStatus::synced; }

    // The queue file's form: field names as keys, absent optionals left out, dates in seconds since 2001.
    QJsonObject toJson() const;
    // None when a required key is missing, of the wrong type, or an enumeration holds an unknown text.
    static std::optional<Note> fromJson(const QJsonObject& object);

    static QString newIdentifier();
};

bool operator==(const Note& a, const Note& b);

}  // namespace vesk
