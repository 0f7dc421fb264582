#include "dictation/DictationLimits.h"

#include <algorithm>
#include <cmath>

namespace vesk::DictationLimits {

namespace {

constexpr double secondsPerAudioSecond = 2.5;
constexpr double baseSeconds = 15.0;
constexpr double shortestTimeoutSeconds = 25.0;
constexpr double longestSeconds = 420.0;
constexpr double shortWatchdogSeconds = 33.0;
constexpr double watchdogMarginSeconds = 8.0;

Duration fromSeconds(double seconds)
{
    return Duration(std::llround(seconds * 1000.0));
}

}  // namespace

double estimateSeconds(qint64 bytes)
{
    return static_cast<double>(std::max<qint64>(bytes, 0)) / bytesPerSecond * secondsPerAudioSecond + baseSeconds;
}

Duration transcriptionTimeout(qint64 bytes)
{
    return fromSeconds(std::clamp(estimateSeconds(bytes), shortestTimeoutSeconds, longestSeconds));
}

Duration watchdogDelay(qint64 bytes)
{
    const double estimate = estimateSeconds(bytes);
    const double delay = estimate < shortestTimeoutSeconds ? shortWatchdogSeconds : estimate + watchdogMarginSeconds;
    return fromSeconds(std::min(delay, longestSeconds));
}

}  // namespace vesk::DictationLimits
