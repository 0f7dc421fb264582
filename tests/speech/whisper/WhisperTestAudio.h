#pragma once

#include <QVector>
#include <cstdint>
#include <vector>

namespace vesk::test {

// A reproducible test signal at 16 kHz: a few tones with a slow tremolo and a little noise, at speech-like level.
QVector<float> testAudio(std::int64_t samples, std::uint32_t seed = 7);

// Reproducible values spread evenly over [-1, 1): inputs and weights of the kernel tests.
std::vector<float> randomValues(std::size_t count, std::uint32_t seed);

}  // namespace vesk::test
