#pragma once

#include <QVector>
#include <cstdint>

namespace vesk {

// Sample arithmetic shared by the captures and the re-transcription of saved audio.
namespace AudioLevels {

// The largest absolute sample relative to full scale (value / 32,768), in 0...1; 0 for no samples.
float peakLevel(const int16_t* samples, qsizetype count);

// Raises quiet but not silent audio towards an RMS of 0.05 (about -26 dBFS) with at most 16 times the gain.
// Returns the input unchanged when it is empty, silent (RMS below 0.002), loud enough (RMS 0.05 or above) or would
// gain 1.05 times or less; otherwise a scaled copy clamped to -1...1.
QVector<float> boostQuietSamples(const QVector<float>& samples);

}  // namespace AudioLevels
}  // namespace vesk
