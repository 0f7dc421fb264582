#include "speech/EnergyVoiceActivityDetector.h"

#include <cmath>

namespace vesk {

EnergyVoiceActivityDetector::EnergyVoiceActivityDetector(int sampleRate, double frameLengthSeconds,
                                                         double frameOverlapSeconds, float energyThreshold)
    : m_frameStep(qsizetype(std::lround(sampleRate * frameLengthSeconds)))
    , m_frameSpan(m_frameStep + qsizetype(std::lround(sampleRate * frameOverlapSeconds)))
    , m_energyThreshold(energyThreshold)
{
}

QList<bool> EnergyVoiceActivityDetector::voiceFlags(const float* samples, qsizetype count) const
{
    QList<bool> flags;
    if (count <= 0 || m_frameStep <= 0)
        return flags;
    const qsizetype frames = (count + m_frameStep - 1) / m_frameStep;
    flags.reserve(frames);
    for (qsizetype i = 0; i < frames; ++i) {
        const qsizetype begin = i * m_frameStep;
        const qsizetype end = std::min(count, begin + m_frameSpan);
        double sum = 0.0;
        for (qsizetype k = begin; k < end; ++k)
            sum += double(samples[k]) * samples[k];
        const double rms = std::sqrt(sum / double(end - begin));
        flags.append(rms > m_energyThreshold);
    }
    return flags;
}

std::optional<std::pair<int, int>> EnergyVoiceActivityDetector::longestSilence(const QList<bool>& flags)
{
    std::optional<std::pair<int, int>> best;
    int runStart = -1;
    for (int i = 0; i <= flags.size(); ++i) {
        const bool silent = i < flags.size() && !flags[i];
        if (silent && runStart < 0)
            runStart = i;
        if (!silent && runStart >= 0) {
            if (!best || i - runStart > best->second - best->first)
                best = std::make_pair(runStart, i);
            runStart = -1;
        }
    }
    return best;
}

}  // namespace vesk
