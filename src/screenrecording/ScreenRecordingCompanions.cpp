#include "screenrecording/ScreenRecordingCompanions.h"

#include "core/Error.h"

namespace vesk {

QCoro::Task<QList<ScreenRecordingWorkspace>> NullScreenRecordingWorkspaceSource::loadWorkspaces()
{
    co_return QList<ScreenRecordingWorkspace>();
}

QCoro::Task<QString> NullScreenRecordingTranscriber::transcribe(QString)
{
    throw Error(QStringLiteral("Transcripts of screen recordings are not available yet."));
    co_return QString();
}

}  // namespace vesk
