#include "platform/ScreenCaptureRecorder.h"

#include <algorithm>

namespace vesk {

namespace {
constexpr int kMinimumWidth = 1280;
constexpr int kMinimumHeight = 720;
constexpr int kSmallestWidth = 640;
constexpr int kSmallestHeight = 360;
}  // namespace

ScreenCaptureRecorderError::ScreenCaptureRecorderError(Kind kind, const QString& message)
    : Error(describe(kind, message)), m_kind(kind)
{
}

QString ScreenCaptureRecorderError::describe(Kind kind, const QString& message)
{
    switch (kind) {
    case Kind::writerFailed:
    case Kind::emptyCapture:
        return message;
    case Kind::noDisplay:
        return QStringLiteral("No display available to record.");
    case Kind::notReady:
        return QStringLiteral("Nothing to stop \u2014 the recorder is not running.");
    case Kind::alreadyRecording:
        return QStringLiteral("Already recording.");
    }
    return message;
}

QSize ScreenCaptureRecorder::outputSize(int width, int height, int longEdge)
{
    // X reports pixels, not points: the picture is the display's own size, with no backing-scale factor.
    qint64 w = std::max(width, kMinimumWidth);
    qint64 h = height < kMinimumHeight ? kMinimumHeight : height;
    const qint64 m = std::max(w, h);
    if (longEdge < m) {
        const double f = double(longEdge) / double(m);
        w = qint64(f * double(w));
        h = qint64(f * double(h));
    }
    w -= w % 2;
    h -= h % 2;
    return QSize(int(std::max<qint64>(w, kSmallestWidth)), int(std::max<qint64>(h, kSmallestHeight)));
}

}  // namespace vesk
