#include "audio/AudioLevels.h"

#include <algorithm>
#include <cmath>

namespace vesk::AudioLevels {

namespace {
constexpr float fullScaleInverse = 1.0f / 32768.0f;
constexpr float silentRms = 0.002f;
constexpr float targetRms = 0.05f;
constexpr float maximumGain = 16.0f;
constexpr float negligibleGain = 1.05f;
}  // namespace

float peakLevel(const int16_t* samples, qsizetype count)
{
    float peak = 0.0f;
    for (qsizetype i = 0; i < count; ++i)
        peak = std::max(peak, std::fabs(static_cast<float>(samples[i]) * fullScaleInverse));
    return peak;
}

QVector<float> boostQuietSamples(const QVector<float>& samples)
{
    if (samples.isEmpty())
        return samples;
    float sumOfSquares = 0.0f;
    for (float s : samples)
        sumOfSquares += s * s;
    const float rms = std::sqrt(sumOfSquares / static_cast<float>(samples.size()));
    if (rms < silentRms || rms >= targetRms)
        return samples;
    float gain = targetRms / rms;
    if (gain >= maximumGain)
        gain = maximumGain;
    else if (gain <= negligibleGain)
        return samples;
    QVector<float> boosted(samples.size());
    std::transform(samples.cbegin(), samples.cend(), boosted.begin(),
                   [gain](float s) { return std::clamp(s * gain, -1.0f, 1.0f); });
    return boosted;
}

}  // namespace vesk::AudioLevels
