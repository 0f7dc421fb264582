#pragma once

#include "activity/ActivityData.h"
#include "core/SerialExecutor.h"

#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <chrono>
#include <memory>

namespace vesk {

// The activity blocks that have not reached the web service yet, kept in one JSON file so that they survive a
// restart. A worker of its own: every operation runs on its queue, one at a time in the order of the calls, and
// writes the file before it finishes. Blocks belong to the account they were recorded under; a call made for
// another account first discards them, so one account's activity never reaches another's.
class ActivityBlockBuffer {
public:
    // How far past its last sample a block is taken to last.
    static constexpr std::chrono::seconds defaultPollInterval{15};

    // An empty path keeps the blocks in memory only. The file is read on the worker, before any other call.
    explicit ActivityBlockBuffer(QString filePath, std::chrono::seconds pollInterval = defaultPollInterval);
    ~ActivityBlockBuffer();

    // "<data>/Activity/pending-blocks.json"; when that folder cannot be made, a file in this user's runtime
    // folder; when there is none either, empty (memory only). The folder is made private to the user.
    static QString defaultFilePath();
    const QString& filePath() const { return m_filePath; }

    // Adds one sample recorded under `account` and answers the number of buffered blocks. The open block is
    // extended when the sample has its key, follows its start and comes at most `sampleInterval` (or the poll
    // interval, when longer) after its end; otherwise the open block is closed — no later than the sample's
    // moment — and a new one is opened.
    QFuture<int> ingest(ActivityData::Sample sample, QString account, std::chrono::seconds sampleInterval);
    // Closes the open block and answers the first `limit` closed blocks, oldest first, in one step, so that no
    // sample can slip between the closing and the taking.
    QFuture<QList<ActivityData::Block>> takeBatch(int limit, QString account);
    // Removes the blocks with these ids and answers the number of blocks left.
    QFuture<int> removeUploaded(QSet<QString> ids);
    QFuture<int> blockCount();

private:
    struct State;
    QString m_filePath;
    std::shared_ptr<State> m_state;
    SerialExecutor m_executor;
};

}  // namespace vesk
