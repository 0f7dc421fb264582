#include "meeting/transcript/AudioAwaitingLanguage.h"

#include <QLocale>

namespace vesk::AudioAwaitingLanguage {

QDateTime keptUntil(const QDateTime& recordedAt)
{
    return recordedAt.addSecs(qint64(keptSeconds));
}

QString keptUntilText(const QDateTime& recordedAt)
{
    return QLocale().toString(keptUntil(recordedAt).toLocalTime().date(), QLocale::LongFormat);
}

bool isKeptFinished(const TranscriptCheckpoint& checkpoint)
{
    return checkpoint.finished && checkpoint.audioAwaitsLanguage;
}

bool keptTimeOver(const TranscriptCheckpoint& checkpoint, const QDateTime& now)
{
    return keptUntil(checkpoint.startedAt) < now;
}

bool isKept(const TranscriptCheckpoint& checkpoint, const QDateTime& now)
{
    return checkpoint.audioAwaitsLanguage && !keptTimeOver(checkpoint, now);
}

bool filesAwait(const QString& meetingID)
{
    const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(meetingID);
    const std::optional<TranscriptCheckpoint> checkpoint = files ? files->loadCheckpoint() : std::nullopt;
    return checkpoint && checkpoint->audioAwaitsLanguage;
}

}  // namespace vesk::AudioAwaitingLanguage
