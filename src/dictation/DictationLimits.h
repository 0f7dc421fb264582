#pragma once

#include <QtGlobal>
#include <chrono>

namespace vesk::DictationLimits {

using Duration = std::chrono::milliseconds;

// A take is 16 kHz mono 16-bit PCM.
inline constexpr qint64 bytesPerSecond = 32000;
// A quarter of a second; a shorter take counts as no speech and never reaches the engine.
inline constexpr qint64 minimumTakeBytes = 8000;

inline constexpr Duration maxListening{std::chrono::seconds(300)};
inline constexpr Duration targetCapture{1500};
inline constexpr Duration microphoneStopPause{300};
inline constexpr Duration modelLoad{std::chrono::seconds(45)};
inline constexpr Duration delivery{std::chrono::seconds(4)};

// Seconds the engine may need for a take of `bytes`: 2.5 s per second of audio plus 15 s.
double estimateSeconds(qint64 bytes);
// The estimate, but at least 25 s and at most 420 s.
Duration transcriptionTimeout(qint64 bytes);
// 33 s while the estimate is below 25 s, else the estimate plus 8 s; at most 420 s.
Duration watchdogDelay(qint64 bytes);

}  // namespace vesk::DictationLimits
