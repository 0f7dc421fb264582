#pragma once

#include "meeting/transcript/TranscriptSegment.h"

#include <QList>
#include <QMap>
#include <QString>

namespace vesk {

// Lines with the remote speakers' names and client links by speaker id, as a meeting's files are to hold them.
struct TextForFiles {
    QList<TranscriptSegment> lines;
    QMap<qint64, QString> names;
    QMap<qint64, QString> clientIDs;
};

}  // namespace vesk
