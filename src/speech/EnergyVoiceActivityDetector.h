#pragma once

#include <QList>
#include <QtGlobal>
#include <optional>
#include <utility>

namespace vesk {

// Marks which frames of a sample list carry voice by their energy: frame i starts at i × (frame length − overlap)
// and spans one frame length plus the overlap (the last frame ends with the samples); it carries voice when its
// RMS is above the threshold.
class EnergyVoiceActivityDetector {
public:
    EnergyVoiceActivityDetector(int sampleRate, double frameLengthSeconds, double frameOverlapSeconds,
                                float energyThreshold);

    QList<bool> voiceFlags(const float* samples, qsizetype count) const;
    // The first longest run of silent frames as [first, past-the-end), or nothing when every frame has voice.
    static std::optional<std::pair<int, int>> longestSilence(const QList<bool>& flags);
    qsizetype sampleIndex(int frameIndex) const { return qsizetype(frameIndex) * m_frameStep; }

private:
    qsizetype m_frameStep;
    qsizetype m_frameSpan;
    float m_energyThreshold;
};

}  // namespace vesk
