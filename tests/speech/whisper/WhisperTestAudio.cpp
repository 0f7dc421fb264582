#include "WhisperTestAudio.h"

#include <cmath>
#include <numbers>
#include <random>

namespace vesk::test {

QVector<float> testAudio(std::int64_t samples, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    QVector<float> audio(samples);
    constexpr double rate = 16000.0;
    for (std::int64_t i = 0; i < samples; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double tremolo = 0.6 + 0.4 * std::sin(2 * std::numbers::pi * 3.0 * t);
        const double tones = 0.2 * std::sin(2 * std::numbers::pi * 220.0 * t) + 0.1 * std::sin(2 * std::numbers::pi * 1330.0 * t)
            + 0.05 * std::sin(2 * std::numbers::pi * 3100.0 * t + 0.3);
        audio[i] = static_cast<float>(tremolo * tones) + noise(random);
    }
    return audio;
}

std::vector<float> randomValues(std::size_t count, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> values(count);
    for (float& v : values)
        v = value(random);
    return values;
}

}  // namespace vesk::test
