#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <functional>
#include <limits>
#include <optional>

namespace vesk::PrivateFile {

// The user's meetings, notes and recordings are as private as the token: every folder of ours is the owner's
// alone (0700), and so is every file in them (0600).

// A link planted where one of our files lies could point anywhere: it is never opened, neither to read a store
// (its content would pass for ours) nor to write one (the write would land on the link's target).

// The bytes of a regular file; none when it is missing, a link, not a regular file, unreadable, or larger than
// `maximumBytes`.
std::optional<QByteArray> read(const QString& path, qint64 maximumBytes = std::numeric_limits<qint64>::max());
// The same file handed to `take` in pieces of at most `pieceBytes`, in order, so that a large file is never held
// whole; false when it could not be read to its end or `take` returned false.
bool readInPieces(const QString& path, qsizetype pieceBytes, const std::function<bool(QByteArrayView)>& take);

// Replaces the file by renaming a private temporary file of the same folder over it: a reader sees the old or the
// new content, and a link at the place is itself replaced. `beforeCommit` runs with the new bytes on disk and
// before the rename; false from it abandons the write. False when anything fails; the former file then stays.
bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr,
           const std::function<bool()>& beforeCommit = {});

// Asked with the target's path at the start of every `write`: an error number it answers refuses that write as the
// disk would (nothing changes, and `error` gives the number's text); 0 lets it go on. Only tests set it, to stand in
// for a full disk for one file without limiting the whole process; none by default.
void setWriteRefusal(std::function<int(const QString& path)> refusal);

// A write killed between naming its temporary file and the rename leaves that file beside the target, named
// "<file>.tmp-<random>" as `write` names it: a leftover.

// Removes the file (a link at its place is removed itself, not followed) and whatever killed writes of it left
// beside it: regular files only, whatever their age, since nothing writes a file that is being removed.
void removeWithLeftovers(const QString& path);

// Removes a leftover of a killed write found on a walk: only a regular file (never a link) with a name `write`
// makes, last modified before `modifiedBefore`, so that a write under way is never cut short. True when removed.
bool removeStaleLeftover(const QString& path, const QDateTime& modifiedBefore);

// Appends the bytes with one write call, creating a private file when missing; false when the place holds a link
// or the write fails.
bool append(const QString& path, const QByteArray& bytes);

// The last byte of a regular file that is not a link; none when it is empty, missing or a link.
std::optional<char> lastByte(const QString& path);

// True for a regular file that is not a link.
bool isRegularFile(const QString& path);

// Sets the private mode on a file or folder that is not a link.
bool makePrivate(const QString& path);

}  // namespace vesk::PrivateFile
