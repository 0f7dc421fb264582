#include "screenrecording/ScreenRecordingCompanions.h"

#include "core/Error.h"

namespace vesk {

QCoro::Task<QString> NullScreenRecordingTranscriber::transcribe(QString)
{
    throw Error(QStringLiteral("Speech recognition is unavailable right now."));
    co_return QString();
}

}  // namespace vesk
