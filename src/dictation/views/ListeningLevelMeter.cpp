#include "dictation/views/ListeningLevelMeter.h"

#include <algorithm>
#include <cmath>

namespace vesk {

bool ListeningLevelMeter::updateLevel(float level)
{
    // NaN from a broken buffer counts as silence, like any value at or below 0.
    const float clamped = std::isnan(level) ? 0.0f : std::clamp(level, 0.0f, 1.0f);
    const float decayed = m_smoothedLevel * decay;
    m_smoothedLevel = (clamped > decayed && clamped >= voiceThreshold) ? clamped : decayed;
    if (m_smoothedLevel >= voiceThreshold) {
        m_isShowingVoice = true;
        m_bars = barsFor(m_smoothedLevel);
        return true;
    }
    if (!m_isShowingVoice)
        return false;
    m_isShowingVoice = false;
    m_bars = restingBars();
    return true;
}

void ListeningLevelMeter::reset()
{
    m_smoothedLevel = 0.0f;
    m_isShowingVoice = false;
    m_bars = restingBars();
}

ListeningLevelMeter::Bars ListeningLevelMeter::barsFor(float smoothedLevel)
{
    const float normalised = std::clamp(smoothedLevel / fullScaleLevel, 0.0f, 1.0f);
    const double amplitude = barSwing * std::sqrt(static_cast<double>(normalised));
    Bars bars{};
    for (int i = 0; i < barCount; ++i)
        bars[i] = restLevel + barWeights[i] * amplitude;
    return bars;
}

ListeningLevelMeter::Bars ListeningLevelMeter::restingBars()
{
    Bars bars{};
    bars.fill(restLevel);
    return bars;
}

}  // namespace vesk
