#include "speech/diarization/FrameAnalyzer.h"

#include "core/Error.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>

namespace vesk {

namespace {

constexpr double kPowerFloor = 1e-10;
// Buffers shorter than this many frames are analysed on the calling thread; a thread start costs more.
constexpr int kFramesPerWorkerAtLeast = 1500;
constexpr int kCancelCheckEvery = 256;
// Among the autocorrelation peaks, the shortest period whose peak reaches this share of the highest one wins: a
// voice's period repeats at every multiple, and the multiples must not be taken for the period.
constexpr float kOctaveTolerance = 0.85f;

double hzToMel(double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); }
double melToHz(double mel) { return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0); }

int nextPowerOfTwo(int n)
{
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}

bool isCancelled(const DiarizationCancelFlag& flag)
{
    return flag && flag->load(std::memory_order_relaxed);
}

}  // namespace

struct FrameAnalyzer::Scratch {
    FftwBuffer<float> frame;
    FftwBuffer<std::complex<float>> spectrum;
    FftwBuffer<float> pitchFrame;
    FftwBuffer<std::complex<float>> pitchSpectrum;
    std::vector<float> power;
    std::vector<float> logMel;

    Scratch(const RealFft& spectrumFft, const RealFft& pitchFft, int melBands)
        : frame(static_cast<std::size_t>(spectrumFft.size())),
          spectrum(static_cast<std::size_t>(spectrumFft.binCount())),
          pitchFrame(static_cast<std::size_t>(pitchFft.size())),
          pitchSpectrum(static_cast<std::size_t>(pitchFft.binCount())),
          power(static_cast<std::size_t>(spectrumFft.binCount())),
          logMel(static_cast<std::size_t>(melBands))
    {
    }
};

FrameAnalyzer::FrameAnalyzer(const FrameAnalysisParameters& parameters)
    : m_p(parameters),
      m_spectrumFft(parameters.fftSize),
      m_pitchFft(nextPowerOfTwo(parameters.pitchWindow
                                + static_cast<int>(std::ceil(parameters.sampleRate / parameters.minPitch)) + 1))
{
    if (!m_spectrumFft.isValid() || !m_pitchFft.isValid())
        throw Error(QStringLiteral("The speaker model's frame analysis could not be set up."));
    const double pi = std::numbers::pi;

    m_window.resize(static_cast<std::size_t>(m_p.frameLength));
    for (int i = 0; i < m_p.frameLength; ++i)
        m_window[static_cast<std::size_t>(i)] = static_cast<float>(0.54 - 0.46 * std::cos(2 * pi * i / (m_p.frameLength - 1)));

    m_pitchWindow.resize(static_cast<std::size_t>(m_p.pitchWindow));
    for (int i = 0; i < m_p.pitchWindow; ++i)
        m_pitchWindow[static_cast<std::size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(2 * pi * (i + 0.5) / m_p.pitchWindow));
    m_minLag = std::max(2, static_cast<int>(std::floor(m_p.sampleRate / m_p.maxPitch)));
    m_maxLag = std::min(m_p.pitchWindow - 2, static_cast<int>(std::ceil(m_p.sampleRate / m_p.minPitch)));
    m_pitchWindowCorrelation.assign(static_cast<std::size_t>(m_maxLag + 2), 0.0f);
    for (int lag = 0; lag < m_maxLag + 2; ++lag) {
        double sum = 0;
        for (int i = 0; i + lag < m_p.pitchWindow; ++i)
            sum += double(m_pitchWindow[static_cast<std::size_t>(i)]) * m_pitchWindow[static_cast<std::size_t>(i + lag)];
        m_pitchWindowCorrelation[static_cast<std::size_t>(lag)] = static_cast<float>(sum);
    }

    // Triangular mel bands over the FFT bins, edges equally spaced on the mel scale.
    const int bins = m_spectrumFft.binCount();
    const double lowMel = hzToMel(m_p.minFrequency);
    const double highMel = hzToMel(m_p.maxFrequency);
    std::vector<double> edges(static_cast<std::size_t>(m_p.melBands + 2));
    for (int i = 0; i < m_p.melBands + 2; ++i)
        edges[static_cast<std::size_t>(i)] = melToHz(lowMel + (highMel - lowMel) * i / (m_p.melBands + 1));
    const double binHz = double(m_p.sampleRate) / m_p.fftSize;
    for (int band = 0; band < m_p.melBands; ++band) {
        const double left = edges[static_cast<std::size_t>(band)];
        const double centre = edges[static_cast<std::size_t>(band + 1)];
        const double right = edges[static_cast<std::size_t>(band + 2)];
        int first = -1;
        std::vector<float> weights;
        for (int k = 0; k < bins; ++k) {
            const double hz = k * binHz;
            double w = 0;
            if (hz > left && hz < right)
                w = hz <= centre ? (hz - left) / (centre - left) : (right - hz) / (right - centre);
            if (w > 0) {
                if (first < 0)
                    first = k;
                weights.resize(static_cast<std::size_t>(k - first + 1), 0.0f);
                weights.back() = static_cast<float>(w);
            }
        }
        if (first < 0) {
            // A band narrower than one bin takes the bin nearest its centre.
            first = std::clamp(static_cast<int>(std::lround(centre / binHz)), 0, bins - 1);
            weights = {1.0f};
        }
        m_melStart.push_back(first);
        m_melWeights.push_back(std::move(weights));
    }

    m_dynamicRange = static_cast<float>(m_p.dynamicRangeDb * std::log(10.0) / 10.0);
    m_dct.resize(static_cast<std::size_t>(m_p.cepstra * m_p.melBands));
    const double scale = std::sqrt(2.0 / m_p.melBands);
    for (int c = 0; c < m_p.cepstra; ++c)
        for (int m = 0; m < m_p.melBands; ++m)
            m_dct[static_cast<std::size_t>(c * m_p.melBands + m)] =
                static_cast<float>(scale * std::cos(pi * (c + 1) * (m + 0.5) / m_p.melBands));
}

int FrameAnalyzer::frameCount(qsizetype sampleCount, const FrameAnalysisParameters& parameters)
{
    if (sampleCount <= 0)
        return 0;
    if (sampleCount <= parameters.frameLength)
        return 1;
    return 1 + static_cast<int>((sampleCount - parameters.frameLength + parameters.hop - 1) / parameters.hop);
}

FrameFeatures FrameAnalyzer::analyze(const float* samples, qsizetype count, int workers,
                                     const DiarizationCancelFlag& cancelled) const
{
    FrameFeatures out;
    out.frameCount = frameCount(count, m_p);
    out.cepstra = m_p.cepstra;
    const auto frames = static_cast<std::size_t>(out.frameCount);
    out.levelDb.assign(frames, 0.0f);
    out.cepstrum.assign(frames * static_cast<std::size_t>(m_p.cepstra), 0.0f);
    out.logPitch.assign(frames, 0.0f);
    out.voiced.assign(frames, 0);

    const int threads = std::clamp(std::min(workers, out.frameCount / kFramesPerWorkerAtLeast), 1, 64);
    if (threads == 1) {
        analyzeRange(samples, count, 0, out.frameCount, out, cancelled);
    } else {
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) {
            const int first = static_cast<int>(static_cast<qint64>(out.frameCount) * t / threads);
            const int last = static_cast<int>(static_cast<qint64>(out.frameCount) * (t + 1) / threads);
            pool.emplace_back([=, this, &out] { analyzeRange(samples, count, first, last, out, cancelled); });
        }
        for (std::thread& thread : pool)
            thread.join();
    }
    if (isCancelled(cancelled))
        throw CancelledError();
    return out;
}

void FrameAnalyzer::analyzeRange(const float* samples, qsizetype count, int first, int last, FrameFeatures& out,
                                 const DiarizationCancelFlag& cancelled) const
{
    Scratch scratch(m_spectrumFft, m_pitchFft, m_p.melBands);
    for (int f = first; f < last; ++f) {
        if ((f - first) % kCancelCheckEvery == 0 && isCancelled(cancelled))
            return;
        const qsizetype start = static_cast<qsizetype>(f) * m_p.hop;
        const auto index = static_cast<std::size_t>(f);
        out.levelDb[index] = levelOf(samples, count, start);
        cepstrumOf(samples, count, start, scratch, out.cepstrum.data() + index * static_cast<std::size_t>(m_p.cepstra));
        const float logPitch = pitchOf(samples, count, start + m_p.frameLength / 2, scratch);
        out.logPitch[index] = logPitch;
        out.voiced[index] = logPitch > 0 ? 1 : 0;
    }
}

float FrameAnalyzer::levelOf(const float* samples, qsizetype count, qsizetype start) const
{
    const qsizetype end = std::min<qsizetype>(count, start + m_p.frameLength);
    double sum = 0;
    for (qsizetype i = start; i < end; ++i)
        sum += double(samples[i]) * samples[i];
    return static_cast<float>(10.0 * std::log10(sum / m_p.frameLength + kPowerFloor));
}

void FrameAnalyzer::cepstrumOf(const float* samples, qsizetype count, qsizetype start, Scratch& scratch,
                               float* out) const
{
    float* frame = scratch.frame.data();
    std::fill(frame, frame + m_p.fftSize, 0.0f);
    float previous = start > 0 && start - 1 < count ? samples[start - 1] : 0.0f;
    for (int i = 0; i < m_p.frameLength; ++i) {
        const qsizetype at = start + i;
        const float x = at < count ? samples[at] : 0.0f;
        frame[i] = (x - m_p.preEmphasis * previous) * m_window[static_cast<std::size_t>(i)];
        previous = x;
    }
    m_spectrumFft.forward(frame, scratch.spectrum.data());
    const int bins = m_spectrumFft.binCount();
    for (int k = 0; k < bins; ++k)
        scratch.power[static_cast<std::size_t>(k)] = std::norm(scratch.spectrum[static_cast<std::size_t>(k)]);
    for (int band = 0; band < m_p.melBands; ++band) {
        const auto b = static_cast<std::size_t>(band);
        const std::vector<float>& weights = m_melWeights[b];
        const float* power = scratch.power.data() + m_melStart[b];
        double energy = 0;
        for (std::size_t i = 0; i < weights.size(); ++i)
            energy += double(weights[i]) * power[i];
        scratch.logMel[b] = static_cast<float>(std::log(energy + kPowerFloor));
    }
    // The valleys between formants are where background noise shows first; cutting the spectrum's depth keeps
    // a quiet hum from changing how a voice looks.
    const float loudest = *std::max_element(scratch.logMel.begin(), scratch.logMel.end());
    const float floor = loudest - m_dynamicRange;
    for (float& value : scratch.logMel)
        value = std::max(value, floor);
    for (int c = 0; c < m_p.cepstra; ++c) {
        const float* row = m_dct.data() + static_cast<std::size_t>(c * m_p.melBands);
        float sum = 0;
        for (int m = 0; m < m_p.melBands; ++m)
            sum += row[m] * scratch.logMel[static_cast<std::size_t>(m)];
        out[c] = sum;
    }
}

float FrameAnalyzer::pitchOf(const float* samples, qsizetype count, qsizetype centre, Scratch& scratch) const
{
    const int n = m_pitchFft.size();
    float* frame = scratch.pitchFrame.data();
    std::fill(frame, frame + n, 0.0f);
    const qsizetype start = centre - m_p.pitchWindow / 2;
    double mean = 0;
    for (int i = 0; i < m_p.pitchWindow; ++i) {
        const qsizetype at = start + i;
        frame[i] = at >= 0 && at < count ? samples[at] : 0.0f;
        mean += frame[i];
    }
    mean /= m_p.pitchWindow;
    for (int i = 0; i < m_p.pitchWindow; ++i)
        frame[i] = static_cast<float>((frame[i] - mean) * m_pitchWindow[static_cast<std::size_t>(i)]);

    // Autocorrelation as the inverse transform of the power spectrum; the padding keeps it from wrapping around.
    m_pitchFft.forward(frame, scratch.pitchSpectrum.data());
    for (int k = 0; k < m_pitchFft.binCount(); ++k) {
        auto& bin = scratch.pitchSpectrum[static_cast<std::size_t>(k)];
        bin = std::complex<float>(std::norm(bin), 0.0f);
    }
    m_pitchFft.inverse(scratch.pitchSpectrum.data(), frame);
    const float energy = frame[0];
    if (!(energy > 1e-9f * n))
        return 0.0f;

    auto normalised = [&](int lag) {
        return (frame[lag] / energy) * (m_pitchWindowCorrelation[0] / m_pitchWindowCorrelation[static_cast<std::size_t>(lag)]);
    };
    float best = -1.0f;
    for (int lag = m_minLag; lag <= m_maxLag; ++lag)
        best = std::max(best, normalised(lag));
    if (best < m_p.voicingThreshold)
        return 0.0f;
    for (int lag = m_minLag; lag <= m_maxLag; ++lag) {
        const float here = normalised(lag);
        const bool peak = lag > m_minLag && lag < m_maxLag && here >= normalised(lag - 1) && here >= normalised(lag + 1);
        if (!peak || here < kOctaveTolerance * best)
            continue;
        const float before = normalised(lag - 1);
        const float after = normalised(lag + 1);
        const float curvature = before - 2 * here + after;
        const float offset = curvature < 0 ? std::clamp(0.5f * (before - after) / curvature, -0.5f, 0.5f) : 0.0f;
        return static_cast<float>(std::log(m_p.sampleRate / (lag + offset)));
    }
    return 0.0f;
}

}  // namespace vesk
