#include "screenrecording/ScreenRecordingTrimmedExport.h"

#include "core/Error.h"
#include "platform/TakeTrimmer.h"
#include "screenrecording/ScreenRecordingTakeFolder.h"

#include <QDir>
#include <QLoggingCategory>
#include <QUuid>
#include <algorithm>

namespace vesk {

Q_LOGGING_CATEGORY(lcTrimmedExport, "ScreenRecordingUpload", QtInfoMsg)

ScreenRecordingTrimRange ScreenRecordingTrimRange::of(double trimStart, double trimEnd, double duration)
{
    ScreenRecordingTrimRange range;
    range.start = trimStart >= 0 ? trimStart : 0.0;
    range.end = std::max(std::min(duration, trimEnd), range.start + shortestRange);
    range.coversWholeTake = range.start <= wholeTakeTolerance && range.end >= duration - wholeTakeTolerance;
    return range;
}

namespace ScreenRecordingTrimmedExport {

QString newCopyPath()
{
    const QString name = QStringLiteral("vesk-trim-%1.mp4").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    return QDir(ScreenRecordingTakeFolder::ensure()).filePath(name);
}

QCoro::Task<QString> exportTrimmedVideo(TakeTrimmer& trimmer, QString source, double trimStart, double trimEnd,
                                        double duration)
{
    const ScreenRecordingTrimRange range = ScreenRecordingTrimRange::of(trimStart, trimEnd, duration);
    if (range.coversWholeTake)
        co_return source;
    QString output;
    std::exception_ptr failure;
    try {
        output = newCopyPath();
        auto cut = trimmer.trim(source, output, range.start, range.end);
        co_await cut;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The whole recording goes instead; the trimmer has removed any partial copy.
        qCWarning(lcTrimmedExport) << "The trimmed copy could not be made; the whole recording is uploaded.";
        co_return source;
    }
    co_return output;
}

}  // namespace ScreenRecordingTrimmedExport
}  // namespace vesk
