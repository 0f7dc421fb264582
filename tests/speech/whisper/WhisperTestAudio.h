#pragma once

#include <QVector>
#include <cstdint>

namespace vesk::test {

// A reproducible test signal at 16 kHz: a few tones with a slow tremolo and a little noise, at speech-like level.
QVector<float> testAudio(std::int64_t samples, std::uint32_t seed = 7);

}  // namespace vesk::test
