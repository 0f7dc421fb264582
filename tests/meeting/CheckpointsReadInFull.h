#pragma once
// The file names of the checkpoints read in full (their lines decoded) while it lives, in the order they were read.
#include "meeting/transcript/TranscriptPersistence.h"

#include <QFileInfo>
#include <QStringList>

namespace vesk::test {

class CheckpointsReadInFull final : public TranscriptPersistence::CheckpointReadObserver {
public:
    CheckpointsReadInFull() { TranscriptPersistence::setCheckpointReadObserver(this); }
    ~CheckpointsReadInFull() override { TranscriptPersistence::setCheckpointReadObserver(nullptr); }
    CheckpointsReadInFull(const CheckpointsReadInFull&) = delete;
    CheckpointsReadInFull& operator=(const CheckpointsReadInFull&) = delete;

    void checkpointReadInFull(const QString& path) override { m_read.append(QFileInfo(path).fileName()); }
    QStringList read() const { return m_read; }

private:
    QStringList m_read;
};

}  // namespace vesk::test
