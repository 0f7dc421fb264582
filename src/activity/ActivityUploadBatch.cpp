#include "activity/ActivityUploadBatch.h"

#include <algorithm>

namespace vesk::ActivityUploadBatch {

namespace {

// The block after one call block's time is taken out of it; none when nothing of it is left.
std::optional<ActivityData::Block> withoutCall(ActivityData::Block block, const ActivityData::Block& call)
{
    const QDateTime overlapStart = std::max(block.startedAt, call.startedAt);
    const QDateTime overlapEnd = std::min(block.endedAt, call.endedAt);
    if (overlapStart >= overlapEnd)
        return block;
    const bool coversStart = overlapStart <= block.startedAt;
    const bool coversEnd = overlapEnd >= block.endedAt;
    if (coversStart && coversEnd)
        return std::nullopt;
    if (coversStart)
        block.startedAt = overlapEnd;
    else if (coversEnd)
        block.endedAt = overlapStart;
    return block;
}

}  // namespace

Prepared prepare(const QList<ActivityData::Block>& batch)
{
    QList<ActivityData::Block> calls;
    for (const ActivityData::Block& block : batch)
        if (block.isCallBlock())
            calls.append(block);
    if (calls.isEmpty())
        return {batch, {}};

    Prepared prepared;
    for (const ActivityData::Block& block : batch) {
        if (block.isCallBlock()) {
            prepared.blocks.append(block);
            continue;
        }
        std::optional<ActivityData::Block> rest = block;
        for (const ActivityData::Block& call : calls) {
            rest = withoutCall(*rest, call);
            if (!rest)
                break;
        }
        if (rest && rest->endedAt > rest->startedAt)
            prepared.blocks.append(*rest);
        else
            prepared.droppedIDs.insert(block.id);
    }
    std::stable_sort(prepared.blocks.begin(), prepared.blocks.end(),
                     [](const ActivityData::Block& a, const ActivityData::Block& b) { return a.startedAt < b.startedAt; });
    return prepared;
}

}  // namespace vesk::ActivityUploadBatch
