#pragma once

#include "activity/ActivityData.h"

#include <QList>
#include <QSet>
#include <QString>

namespace vesk::ActivityUploadBatch {

struct Prepared {
    // The blocks to send, ordered by start; trimmed where a call block covers part of them.
    QList<ActivityData::Block> blocks;
    // Blocks left out because call blocks of the batch cover them wholly (or trimming left nothing of them).
    QSet<QString> droppedIDs;
};

// Removes the time that call blocks of the batch already account for from the other blocks, so that no second
// is sent twice.
Prepared prepare(const QList<ActivityData::Block>& batch);

}  // namespace vesk::ActivityUploadBatch
