#include "WhisperTestAudio.h"

#include "speech/whisper/ComputePool.h"
#include "speech/whisper/LogMelFrontEnd.h"
#include "speech/whisper/MelFilterBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace vesk;

namespace {

struct ScalePoint {
    double hertz;
    double mel;
};

class SlaneyScale : public ::testing::TestWithParam<ScalePoint> {};

// Features of `samples` computed the slow, obvious way: zero-pad to 30 s, reflect at both ends, periodic Hann
// window, a plain DFT per frame in double precision, the filter bank, log10 with the floor, the 8-unit range and
// the (x + 4) / 4 scaling. Frames whose window holds no sample are known to be silent and are not computed.
std::vector<double> referenceFeatures(const std::vector<float>& samples, const std::vector<float>& bank, int mels)
{
    constexpr int n = 400, hop = 160, bins = 201, frames = 3000;
    constexpr std::int64_t length = 480000;
    const auto at = [&](std::int64_t i) -> double {
        if (i < 0)
            i = -i;
        if (i >= length)
            i = 2 * (length - 1) - i;
        return i < static_cast<std::int64_t>(samples.size()) ? samples[static_cast<std::size_t>(i)] : 0.0;
    };
    std::vector<double> features(static_cast<std::size_t>(frames) * mels, std::log10(1e-10));
    const int touched = static_cast<int>((static_cast<std::int64_t>(samples.size()) + n) / hop) + 1;
    for (int t = 0; t < std::min(touched, frames); ++t) {
        std::vector<double> power(bins);
        for (int k = 0; k < bins; ++k) {
            double re = 0.0, im = 0.0;
            for (int j = 0; j < n; ++j) {
                const double windowed = at(static_cast<std::int64_t>(t) * hop - n / 2 + j) * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * j / n));
                re += windowed * std::cos(2 * std::numbers::pi * k * j / n);
                im -= windowed * std::sin(2 * std::numbers::pi * k * j / n);
            }
            power[k] = re * re + im * im;
        }
        for (int m = 0; m < mels; ++m) {
            double sum = 0.0;
            for (int k = 0; k < bins; ++k)
                sum += bank[static_cast<std::size_t>(m) * bins + k] * power[k];
            features[static_cast<std::size_t>(t) * mels + m] = std::log10(std::max(sum, 1e-10));
        }
    }
    const double top = *std::max_element(features.begin(), features.end());
    for (double& f : features)
        f = (std::max(f, top - 8.0) + 4.0) / 4.0;
    return features;
}

}  // namespace

TEST_P(SlaneyScale, ConvertsBothWays)
{
    EXPECT_NEAR(MelFilterBank::hertzToMel(GetParam().hertz), GetParam().mel, 1e-9);
    EXPECT_NEAR(MelFilterBank::melToHertz(GetParam().mel), GetParam().hertz, 1e-6);
}

// Linear at 200/3 Hz per mel up to 1 kHz (15 mel), then 27 mel per factor 6.4.
INSTANTIATE_TEST_SUITE_P(Points, SlaneyScale,
                         ::testing::Values(ScalePoint{0, 0}, ScalePoint{500, 7.5}, ScalePoint{1000, 15},
                                           ScalePoint{6400, 42}, ScalePoint{6400 * 6.4, 69}));

TEST(MelFilterBank, FiltersHaveUnitAreaAndRisingCentres)
{
    for (int mels : {80, 128}) {
        const auto bank = MelFilterBank::slaney(mels, 400, 16000);
        ASSERT_EQ(bank.size(), static_cast<std::size_t>(mels) * 201);
        int previousPeak = -1;
        for (int m = 0; m < mels; ++m) {
            const float* row = bank.data() + static_cast<std::size_t>(m) * 201;
            const int peak = static_cast<int>(std::max_element(row, row + 201) - row);
            EXPECT_GE(peak, previousPeak) << "filter " << m;
            previousPeak = peak;
            EXPECT_TRUE(std::all_of(row, row + 201, [](float w) { return w >= 0.0f; }));
            // Filters spanning a dozen 40 Hz bins or more are sampled finely enough for their area to show.
            if (std::count_if(row, row + 201, [](float w) { return w > 0.0f; }) >= 12) {
                double area = 0.0;
                for (int b = 0; b < 201; ++b)
                    area += row[b] * 40.0;
                EXPECT_NEAR(area, 1.0, 0.03) << "filter " << m << " of " << mels;
            }
        }
    }
}

TEST(LogMelFrontEnd, MatchesAPlainFourierTransform)
{
    const int mels = 80;
    const auto bank = MelFilterBank::slaney(mels, 400, 16000);
    const QVector<float> audio = test::testAudio(20000);
    const std::vector<float> samples(audio.begin(), audio.end());
    LogMelFrontEnd front(FrontEndSettings{}, bank);
    ComputePool pool(3);
    const auto features = front.compute(pool, samples.data(), static_cast<std::int64_t>(samples.size()), 3000);
    const auto expected = referenceFeatures(samples, bank, mels);
    ASSERT_EQ(features.size(), expected.size());
    double worst = 0.0;
    for (std::size_t i = 0; i < features.size(); ++i)
        worst = std::max(worst, std::abs(features[i] - expected[i]));
    EXPECT_LT(worst, 2e-4);
    // The signal spans the range: loud frames reach the top, the padding sits at the floor.
    EXPECT_NEAR(*std::max_element(features.begin(), features.end()), *std::max_element(expected.begin(), expected.end()), 1e-4);
    EXPECT_NEAR(features.back(), *std::max_element(expected.begin(), expected.end()) - 2.0, 1e-4);
}

TEST(LogMelFrontEnd, ShorterRunsEqualTheFullWindowsFirstFrames)
{
    const auto bank = MelFilterBank::slaney(80, 400, 16000);
    LogMelFrontEnd front(FrontEndSettings{}, bank);
    ComputePool pool(2);
    for (std::int64_t count : {1600, 64000, 100001}) {
        const QVector<float> audio = test::testAudio(count, static_cast<std::uint32_t>(count));
        const int frames = front.framesCovering(count);
        const auto full = front.compute(pool, audio.constData(), count, 3000);
        const auto part = front.compute(pool, audio.constData(), count, frames);
        ASSERT_EQ(part.size(), static_cast<std::size_t>(frames) * 80);
        double worst = 0.0;
        for (std::size_t i = 0; i < part.size(); ++i)
            worst = std::max(worst, static_cast<double>(std::abs(part[i] - full[i])));
        EXPECT_LT(worst, 1e-6) << count << " samples";
        // The last frame's window starts at or before the last sample; the next one would start after it.
        EXPECT_LE(static_cast<std::int64_t>(frames - 1) * 160 - 200, count - 1);
        EXPECT_GT(static_cast<std::int64_t>(frames) * 160 - 200, count - 1);
    }
}
