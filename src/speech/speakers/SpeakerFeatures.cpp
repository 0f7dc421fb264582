#include "speech/speakers/SpeakerFeatures.h"

#include "speech/diarization/FftwPlan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace vesk::SpeakerFeatures {

namespace {

constexpr float kLn2 = 0.6931472f;
// √(2/3): the normalisation of the Hann window the thresholds were set with.
constexpr double kWindowScale = 0.8165;
// The reference transform's forward outputs are twice the textbook DFT that FFTW computes.
constexpr float kTransformScale = 2.0f;
constexpr float kNormFloor = 1e-6f;
constexpr float kMinimumWeight = 0.01f;

const std::vector<float>& hannWindow()
{
    static const std::vector<float> window = [] {
        std::vector<float> w(fftSize);
        for (int k = 0; k < fftSize; ++k)
            w[static_cast<std::size_t>(k)] =
                static_cast<float>(kWindowScale * (1.0 - std::cos(2.0 * std::numbers::pi * k / fftSize)));
        return w;
    }();
    return window;
}

const RealFft& transform()
{
    static const RealFft fft(fftSize);
    return fft;
}

// Sample index of a time in seconds, truncated toward zero like the reference; huge or non-finite values are
// kept within the buffer's range instead of overflowing.
qsizetype sampleIndex(float seconds, qsizetype count)
{
    const double at = std::trunc(double(seconds * float(sampleRate)));
    return static_cast<qsizetype>(std::clamp(at, -1.0, double(count) + 1.0));
}

struct Accumulated {
    VoiceFeatureVector sum;
    float total = 0;
};

void accumulate(const QVector<float>& samples, const QList<SpeakerRange>& ranges, float minimumLength,
                QMap<qint64, Accumulated>& entries)
{
    const qsizetype n = samples.size();
    for (const SpeakerRange& range : ranges) {
        if (!std::isfinite(range.start) || !std::isfinite(range.end))
            continue;
        if (range.end - range.start < minimumLength)
            continue;
        const qsizetype s = std::max<qsizetype>(sampleIndex(range.start, n), 0);
        const qsizetype e = std::min<qsizetype>(n, sampleIndex(range.end, n));
        if (e <= s)
            continue;
        const VoiceFeatureVector f = spectralFeature(samples.constData() + s, e - s);
        const float w = std::max(range.end - range.start, kMinimumWeight);
        auto found = entries.find(range.localId);
        if (found == entries.end()) {
            VoiceFeatureVector scaled(f.size());
            for (qsizetype i = 0; i < f.size(); ++i)
                scaled[i] = w * f[i];
            entries.insert(range.localId, {scaled, w});
        } else {
            found->sum = addScaled(found->sum, f, w);
            found->total += w;
        }
    }
}

}  // namespace

QList<SpeakerRange> rangesFromDiarization(const DiarizationResult& result)
{
    QList<SpeakerRange> ranges;
    for (const DiarizedSegment& segment : result.segments)
        for (qint64 id : segment.speakers)
            ranges.append({id, segment.start, segment.end});
    return ranges;
}

VoiceFeatureVector spectralFeature(const float* samples, qsizetype count)
{
    VoiceFeatureVector zeros(bandCount, 0.0f);
    if (count < minimumStretch)
        return zeros;
    const RealFft& fft = transform();
    if (!fft.isValid())
        return zeros;
    const std::vector<float>& window = hannWindow();
    FftwBuffer<float> frame(fftSize);
    FftwBuffer<std::complex<float>> spectrum(static_cast<std::size_t>(fft.binCount()));
    std::vector<float> magnitudes(fftSize / 2);
    float sums[bandCount] = {};
    int frames = 0;

    auto analyse = [&](const float* x, qsizetype available) {
        for (int k = 0; k < fftSize; ++k)
            frame[static_cast<std::size_t>(k)] = k < available ? x[k] * window[static_cast<std::size_t>(k)] : 0.0f;
        fft.forward(frame.data(), spectrum.data());
        // Bin 0 is the DC value alone; the Nyquist value is dropped.
        magnitudes[0] = std::abs(kTransformScale * spectrum[0].real());
        for (int k = 1; k < fftSize / 2; ++k)
            magnitudes[static_cast<std::size_t>(k)] = kTransformScale * std::abs(spectrum[static_cast<std::size_t>(k)]);
        accumulateBandEnergies(magnitudes.data(), fftSize / 2, sums);
        ++frames;
    };
    if (count >= fftSize) {
        for (qsizetype start = 0; start + fftSize <= count; start += hop)
            analyse(samples + start, fftSize);
    } else {
        analyse(samples, count);
    }

    VoiceFeatureVector feature(bandCount);
    for (int b = 0; b < bandCount; ++b)
        feature[b] = std::log(1.0f + sums[b] / float(frames));
    return l2Normalized(feature);
}

void accumulateBandEnergies(const float* magnitudes, int count, float* sums)
{
    const float top = float(std::max(count, 2));
    const float span = std::log(top - 1.0f) - kLn2;
    auto edge = [&](int b) { return std::exp(span * float(b) / float(bandCount) + kLn2); };
    for (int b = 0; b < bandCount; ++b) {
        const int lo = std::max(static_cast<int>(std::trunc(edge(b))), 1);
        const int hi = std::min(std::max(lo + 1, static_cast<int>(std::trunc(edge(b + 1)))), std::max(count, 2));
        float sum = 0;
        for (int k = lo; k < hi && k < count; ++k)
            sum += magnitudes[k] * magnitudes[k];
        sums[b] += sum;
    }
}

VoiceFeatureVector l2Normalized(VoiceFeatureVector vector)
{
    float norm = 0;
    for (float v : vector)
        norm += v * v;
    norm = std::sqrt(norm);
    if (norm > kNormFloor)
        for (float& v : vector)
            v /= norm;
    return vector;
}

VoiceFeatureVector addScaled(const VoiceFeatureVector& a, const VoiceFeatureVector& b, float weight)
{
    const qsizetype n = std::min(a.size(), b.size());
    if (n == 0)
        return a;
    VoiceFeatureVector out(n);
    for (qsizetype i = 0; i < n; ++i)
        out[i] = a[i] + weight * b[i];
    return out;
}

QMap<qint64, VoiceFeatureVector> voiceFeatures(const QVector<float>& samples, const QList<SpeakerRange>& ranges)
{
    QMap<qint64, Accumulated> entries;
    accumulate(samples, ranges, minimumRange, entries);
    if (entries.isEmpty())
        accumulate(samples, ranges, -std::numeric_limits<float>::infinity(), entries);
    QMap<qint64, VoiceFeatureVector> features;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const float total = std::max(it->total, kMinimumWeight);
        VoiceFeatureVector mean(it->sum.size());
        for (qsizetype i = 0; i < mean.size(); ++i)
            mean[i] = it->sum[i] / total;
        features.insert(it.key(), mean);
    }
    return features;
}

QMap<qint64, float> speakingDurations(const QList<SpeakerRange>& ranges)
{
    QMap<qint64, float> durations;
    for (const SpeakerRange& range : ranges) {
        const float length = range.end - range.start;
        durations[range.localId] += std::isfinite(length) ? std::max(length, 0.0f) : 0.0f;
    }
    return durations;
}

QList<qint64> firstStartTimes(const QList<SpeakerRange>& ranges)
{
    QMap<qint64, float> first;
    for (const SpeakerRange& range : ranges) {
        auto found = first.find(range.localId);
        if (found == first.end())
            first.insert(range.localId, range.start);
        else
            *found = std::min(*found, range.start);
    }
    QList<qint64> ids = first.keys();  // ascending, so equal starts keep the smaller id first
    // A start that is not a number sorts last rather than breaking the order.
    auto key = [&](qint64 id) {
        const float start = first.value(id);
        return std::isnan(start) ? std::numeric_limits<float>::infinity() : start;
    };
    std::stable_sort(ids.begin(), ids.end(), [&](qint64 a, qint64 b) { return key(a) < key(b); });
    return ids;
}

}  // namespace vesk::SpeakerFeatures
