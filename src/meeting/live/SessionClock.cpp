#include "meeting/live/SessionClock.h"

#include <cmath>

namespace vesk::SessionClock {

double activeDuration(double accumulatedSeconds, const std::optional<QDateTime>& currentStretchStartedAt,
                      bool isRecording, const QDateTime& now)
{
    double total = accumulatedSeconds;
    if (currentStretchStartedAt && isRecording)
        total += static_cast<double>(currentStretchStartedAt->msecsTo(now)) / 1000.0;
    return std::max(total, 0.0);
}

QString elapsedTimeText(double seconds)
{
    constexpr qint64 secondsPerHour = 3600;
    constexpr qint64 secondsPerMinute = 60;
    const auto t = static_cast<qint64>(std::floor(std::max(seconds, 0.0)));
    const qint64 hours = t / secondsPerHour;
    const qint64 minutes = (t % secondsPerHour) / secondsPerMinute;
    const qint64 rest = t % secondsPerMinute;
    const auto two = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    if (t < secondsPerHour)
        return two(minutes) + QLatin1Char(':') + two(rest);
    return QString::number(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(rest);
}

}  // namespace vesk::SessionClock
