#pragma once

#include "platform/SpeakerDiarizer.h"

#include <QList>
#include <QMap>
#include <QVector>

namespace vesk {

// One local speaker's stretch of speech in a diarized buffer, in seconds from its first sample.
struct SpeakerRange {
    qint64 localId = 0;
    float start = 0;
    float end = 0;
    friend bool operator==(const SpeakerRange&, const SpeakerRange&) = default;
};

using VoiceFeatureVector = QVector<float>;

// Per-speaker data of one diarized buffer for the speaker registry: speech ranges, a 24-value voice feature (a
// log energy profile over logarithmically spaced frequency bands), speaking time and order of first speech.
// The feature's absolute scale matters: the registry's distance thresholds were set on exactly these values, so
// the transform reproduces a forward real FFT whose outputs are twice the textbook DFT, windowed by a Hann
// window normalised by √(2/3).
namespace SpeakerFeatures {

inline constexpr int bandCount = 24;
inline constexpr int fftSize = 512;
inline constexpr int hop = 256;
inline constexpr int minimumStretch = 32;       // samples; shorter stretches give the zero vector
inline constexpr float minimumRange = 0.35f;    // seconds a range needs to count in the first pass
inline constexpr int sampleRate = 16000;

QList<SpeakerRange> rangesFromDiarization(const DiarizationResult& result);
QMap<qint64, VoiceFeatureVector> voiceFeatures(const QVector<float>& samples, const QList<SpeakerRange>& ranges);
QMap<qint64, float> speakingDurations(const QList<SpeakerRange>& ranges);
QList<qint64> firstStartTimes(const QList<SpeakerRange>& ranges);

VoiceFeatureVector spectralFeature(const float* samples, qsizetype count);
// Adds the squared magnitudes of each band to `sums` (bandCount values).
void accumulateBandEnergies(const float* magnitudes, int count, float* sums);
VoiceFeatureVector l2Normalized(VoiceFeatureVector vector);
VoiceFeatureVector addScaled(const VoiceFeatureVector& a, const VoiceFeatureVector& b, float weight);

}  // namespace SpeakerFeatures
}  // namespace vesk
