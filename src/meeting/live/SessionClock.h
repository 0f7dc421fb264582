#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace vesk::SessionClock {

// Recorded time: the closed stretches plus the running one while the meeting records; never negative.
double activeDuration(double accumulatedSeconds, const std::optional<QDateTime>& currentStretchStartedAt,
                      bool isRecording, const QDateTime& now);
// "mm:ss" below an hour, "h:mm:ss" from an hour on.
QString elapsedTimeText(double seconds);

}  // namespace vesk::SessionClock
