#pragma once

#include <vector>

namespace vesk::MelFilterBank {

// The Slaney mel scale: linear (3 mel per 200 Hz) below 1 kHz, logarithmic above, 27 mel per factor 6.4.
double hertzToMel(double hertz);
double melToHertz(double mel);

// Triangular filters spaced evenly on the Slaney scale between 0 Hz and the Nyquist frequency, each scaled to
// unit area (Slaney normalisation): the filter bank of the published Whisper front end. Row-major
// [melBins × (fftSize / 2 + 1)].
std::vector<float> slaney(int melBins, int fftSize, int sampleRate);

}  // namespace vesk::MelFilterBank
