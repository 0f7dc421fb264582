#pragma once

#include "notes/NoteDraft.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QString>
#include <optional>

namespace vesk::NoteDraftStore {

// <data>/VeskAssistant/Notes, created with its parents; none when it cannot be created.
std::optional<QString> notesFolder();

// The draft, or none when the file is missing, empty, unreadable or not a draft. A file that is not a draft is
// set aside (renamed beside itself) like the other stores' files, so that the next save cannot replace it without
// a trace.
std::optional<NoteDraft> load();
// Replaces the file atomically; a failed write leaves the former file.
void save(const NoteDraft& draft);
// Removes the file; a missing file is no failure.
void remove();

// The bytes of a file of the notes folder; none when the folder or the file cannot be read.
std::optional<QByteArray> readBytes(const QString& fileName);
// Writes a document of the notes folder atomically and compactly; every failure leaves the former file.
void writeDocument(const QString& fileName, const QJsonDocument& document);

}  // namespace vesk::NoteDraftStore
