#pragma once

#include <array>

namespace vesk {

// The five-bar level meter's arithmetic: microphone peaks are smoothed so that rises show at once and silence
// fades by a fixed factor per reading; while the smoothed level is audible the bars follow it, centre bar tallest.
class ListeningLevelMeter {
public:
    static constexpr int barCount = 5;
    static constexpr double restLevel = 0.14;
    static constexpr float decay = 0.86f;
    static constexpr float voiceThreshold = 0.011f;
    static constexpr float fullScaleLevel = 0.055f;
    static constexpr double barSwing = 0.86;
    static constexpr std::array<double, barCount> barWeights{0.72, 0.88, 1.0, 0.88, 0.72};

    using Bars = std::array<double, barCount>;

    float smoothedLevel() const { return m_smoothedLevel; }
    bool isShowingVoice() const { return m_isShowingVoice; }
    const Bars& barLevels() const { return m_bars; }

    // Takes one reading (the peak of a buffer, nominally 0…1). Returns true when the bars changed.
    bool updateLevel(float level);
    // Back to silence: no smoothed level, bars at rest.
    void reset();

    static Bars barsFor(float smoothedLevel);

private:
    float m_smoothedLevel = 0.0f;
    bool m_isShowingVoice = false;
    Bars m_bars = restingBars();

    static Bars restingBars();
};

}  // namespace vesk
