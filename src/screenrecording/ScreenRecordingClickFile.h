#pragma once

#include "screenrecording/ScreenRecordingClickEvent.h"

#include <QList>
#include <QString>
#include <optional>

namespace vesk::ScreenRecordingClickFile {

// The largest click file read: far beyond any take's clicks, small enough to read whole.
inline constexpr qint64 maximumBytes = 16 * 1024 * 1024;

// The click file beside a take: the take's name with its extension replaced by "clicks.json".
QString pathFor(const QString& video);

// The clicks of the file beside `video`, in file order; elements without the three numbers are left out. None
// when the file is missing, unreadable, too large, not JSON, or its "clicks" is not an array of objects.
std::optional<QList<ScreenRecordingClickEvent>> read(const QString& video);

}  // namespace vesk::ScreenRecordingClickFile
