#pragma once

#include <chrono>

namespace vesk {

// The transcribing bar expresses time spent, not real progress: it starts a little filled, closes 3.5 % of the
// gap to 92 % at every tick, and never moves by less than 0.004, so it reaches full after about 12.7 s.
struct TranscribingProgress {
    static constexpr double initial = 0.04;
    static constexpr double target = 0.92;
    static constexpr double approachRate = 0.035;
    static constexpr double minimumStep = 0.004;
    static constexpr std::chrono::milliseconds tick{120};

    // The value after one tick; unbounded, the bar shows anything from 1 up as full.
    static constexpr double advance(double progress)
    {
        const double step = (target - progress) * approachRate;
        return progress + (step > minimumStep ? step : minimumStep);
    }
};

}  // namespace vesk
