// Voice features: their exact scale (the registry's thresholds were set on it), the frames a stretch is cut
// into, and how ranges become per-speaker features, durations and order.
#include "speech/speakers/SpeakerFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

using namespace vesk;
using namespace vesk::SpeakerFeatures;

namespace {

QVector<float> tone(qsizetype count, double cyclesPerFrame, float amplitude = 0.5f)
{
    QVector<float> out(count);
    for (qsizetype i = 0; i < count; ++i)
        out[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * cyclesPerFrame * i / fftSize));
    return out;
}

// The reference's magnitude of one bin of one frame, by a direct DFT: twice the textbook value, with the Hann
// window scaled by 0.8165.
double referenceMagnitude(const float* x, int bin)
{
    std::complex<double> sum = 0;
    for (int n = 0; n < fftSize; ++n) {
        const double w = 0.8165 * (1 - std::cos(2 * std::numbers::pi * n / fftSize));
        sum += x[n] * w * std::polar(1.0, -2 * std::numbers::pi * bin * n / fftSize);
    }
    return 2 * std::abs(sum);
}

// Which bands a single non-zero bin of a 256-bin spectrum lands in.
QList<int> bandsOfBin(int bin)
{
    std::vector<float> magnitudes(256, 0.0f);
    magnitudes[static_cast<std::size_t>(bin)] = 1.0f;
    float sums[bandCount] = {};
    accumulateBandEnergies(magnitudes.data(), 256, sums);
    QList<int> bands;
    for (int b = 0; b < bandCount; ++b)
        if (sums[b] != 0)
            bands.append(b);
    return bands;
}

}  // namespace

TEST(SpeakerFeatures, BandLayoutOfA256BinSpectrum)
{
    const QList<int> starts = {2, 2, 2, 3, 4, 5, 6, 8, 10, 12, 15, 18, 22, 27, 33, 41, 50, 62, 75, 92, 113, 139, 170, 208};
    for (int b = 0; b < bandCount; ++b)
        EXPECT_TRUE(bandsOfBin(starts[b]).contains(b)) << "band " << b << " starts at bin " << starts[b];
    struct Case { int bin; QList<int> bands; };
    for (const Case& c : {Case{0, {}}, Case{1, {}}, Case{255, {}}, Case{2, {0, 1, 2}}, Case{3, {3}}, Case{207, {22}},
                          Case{208, {23}}, Case{254, {23}}})
        EXPECT_EQ(bandsOfBin(c.bin), c.bands) << "bin " << c.bin;
}

TEST(SpeakerFeatures, FeatureReproducesTheReferenceScaling)
{
    // One frame of a tone centred on bin 40 (band 15 holds bins 33…40). The feature before normalisation is
    // ln(1 + band energy); normalisation keeps the ratios, so each band's share can be checked against a direct
    // DFT of the same windowed frame.
    const QVector<float> x = tone(fftSize, 40.0);
    const VoiceFeatureVector feature = spectralFeature(x.constData(), x.size());
    ASSERT_EQ(feature.size(), bandCount);
    std::vector<double> expected(bandCount, 0.0);
    for (int b = 0; b < bandCount; ++b) {
        double energy = 0;
        for (int k = 1; k < 255; ++k) {
            const QList<int> bands = bandsOfBin(k);
            if (bands.contains(b)) {
                const double m = referenceMagnitude(x.constData(), k);
                energy += m * m;
            }
        }
        expected[static_cast<std::size_t>(b)] = std::log(1 + energy);
    }
    double norm = 0;
    for (double v : expected)
        norm += v * v;
    norm = std::sqrt(norm);
    for (int b = 0; b < bandCount; ++b)
        EXPECT_NEAR(feature[b], expected[static_cast<std::size_t>(b)] / norm, 2e-4) << "band " << b;
}

TEST(SpeakerFeatures, StretchLengthDecidesTheFrames)
{
    // A tone in the first 512 samples and silence after it: a second frame (from 768 samples on) halves the
    // mean energy and so changes the feature; one frame of any length up to 767 gives the same feature.
    QVector<float> x = tone(fftSize, 40.0);
    x.resize(1024, 0.0f);
    EXPECT_EQ(spectralFeature(x.constData(), 31), VoiceFeatureVector(bandCount, 0.0f));
    const VoiceFeatureVector oneFrame = spectralFeature(x.constData(), 512);
    EXPECT_EQ(spectralFeature(x.constData(), 767), oneFrame);
    EXPECT_NE(spectralFeature(x.constData(), 768), oneFrame);
    // Shorter than a frame: zero-padded, so a stretch of 32 and of 511 samples both give a feature of unit length.
    for (qsizetype n : {qsizetype(32), qsizetype(300), qsizetype(511)}) {
        const VoiceFeatureVector f = spectralFeature(x.constData(), n);
        double norm = 0;
        for (float v : f)
            norm += double(v) * v;
        EXPECT_NEAR(norm, 1.0, 1e-5) << n;
    }
}

TEST(SpeakerFeatures, SilenceGivesTheZeroVectorUnnormalised)
{
    const QVector<float> quiet(2000, 0.0f);
    EXPECT_EQ(spectralFeature(quiet.constData(), quiet.size()), VoiceFeatureVector(bandCount, 0.0f));
    EXPECT_EQ(l2Normalized({0.0f, 0.0f}), (VoiceFeatureVector{0.0f, 0.0f}));
    EXPECT_EQ(l2Normalized({3.0f, 4.0f}), (VoiceFeatureVector{0.6f, 0.8f}));
}

TEST(SpeakerFeatures, AddScaledUsesTheShorterLength)
{
    EXPECT_EQ(addScaled({1, 2, 3}, {1, 1}, 2), (VoiceFeatureVector{3, 4}));
    EXPECT_EQ(addScaled({1, 2, 3}, {}, 2), (VoiceFeatureVector{1, 2, 3}));
}

TEST(SpeakerFeatures, RangesFollowTheResultAndOverlapCountsForBoth)
{
    DiarizationResult result;
    result.segments = {{{0}, 0.0f, 1.0f}, {{0, 1}, 1.0f, 1.5f}, {{}, 1.5f, 2.0f}, {{1}, 3.0f, 2.5f}};
    const QList<SpeakerRange> ranges = rangesFromDiarization(result);
    EXPECT_EQ(ranges, (QList<SpeakerRange>{{0, 0.0f, 1.0f}, {0, 1.0f, 1.5f}, {1, 1.0f, 1.5f}, {1, 3.0f, 2.5f}}));
    const QMap<qint64, float> durations = speakingDurations(ranges);
    EXPECT_FLOAT_EQ(durations.value(0), 1.5f);
    EXPECT_FLOAT_EQ(durations.value(1), 0.5f);  // the backwards range counts as 0
}

TEST(SpeakerFeatures, FirstSpeechOrderBreaksTiesBySmallerId)
{
    const QList<SpeakerRange> ranges = {{5, 2.0f, 3.0f}, {3, 1.0f, 2.0f}, {7, 1.0f, 4.0f}, {3, 0.5f, 0.6f}, {9, 2.0f, 2.5f}};
    EXPECT_EQ(firstStartTimes(ranges), (QList<qint64>{3, 7, 5, 9}));
}

TEST(SpeakerFeatures, VoiceFeaturesWeighRangesAndSkipShortOnesWhenLongOnesExist)
{
    // Speaker 0 speaks a low tone, speaker 1 a high one; each range's feature is the stretch's own.
    QVector<float> samples = tone(16000, 10.0);         // 0…1 s
    samples += tone(16000, 100.0);                      // 1…2 s
    const VoiceFeatureVector low = spectralFeature(samples.constData(), 16000);
    const VoiceFeatureVector high = spectralFeature(samples.constData() + 16000, 16000);

    struct Case {
        const char* what;
        QList<SpeakerRange> ranges;
        QMap<qint64, VoiceFeatureVector> expected;
    };
    const QList<Case> cases = {
        {"long ranges only", {{0, 0.0f, 1.0f}, {1, 1.0f, 2.0f}}, {{0, low}, {1, high}}},
        {"a short range is ignored beside a long one", {{0, 0.0f, 1.0f}, {1, 1.0f, 1.3f}}, {{0, low}}},
        {"all short: every range counts", {{0, 0.0f, 0.25f}, {1, 1.0f, 1.25f}},
         {{0, spectralFeature(samples.constData(), 4000)}, {1, spectralFeature(samples.constData() + 16000, 4000)}}},
        {"a range before the buffer is cut at 0", {{0, -1.0f, 1.0f}}, {{0, low}}},
        {"a range beyond the buffer gives nothing", {{0, 0.0f, 1.0f}, {1, 5.0f, 6.0f}}, {{0, low}}},
    };
    for (const Case& c : cases) {
        const QMap<qint64, VoiceFeatureVector> features = voiceFeatures(samples, c.ranges);
        ASSERT_EQ(features.keys(), c.expected.keys()) << c.what;
        for (qint64 id : c.expected.keys())
            for (int b = 0; b < bandCount; ++b)
                EXPECT_NEAR(features[id][b], c.expected[id][b], 1e-6) << c.what;
    }

    // Two ranges of one speaker: the mean of their features weighted by length (2 : 1), not renormalised.
    const QMap<qint64, VoiceFeatureVector> mixed = voiceFeatures(samples, {{0, 0.0f, 1.0f}, {0, 1.0f, 1.5f}});
    const VoiceFeatureVector half = spectralFeature(samples.constData() + 16000, 8000);
    for (int b = 0; b < bandCount; ++b)
        EXPECT_NEAR(mixed[0][b], (1.0f * low[b] + 0.5f * half[b]) / 1.5f, 1e-6);
}
