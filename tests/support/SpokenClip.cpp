#include "SpokenClip.h"

#include "PulseAudioServer.h"

#include <QDataStream>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace vesk::test {

namespace {

QList<qint16> throughLine(const QList<qint16>& samples, Line line)
{
    if (line == Line::direct)
        return samples;
    QVector<double> signal(samples.begin(), samples.end());
    for (int pass = 0; pass < 3; ++pass) {
        QVector<double> next(signal.size(), 0.0);
        for (qsizetype i = 1; i < signal.size(); ++i)
            next[i] = line == Line::dull ? (signal[i] + signal[i - 1]) / 2 : signal[i] - signal[i - 1];
        signal = next;
    }
    double peak = 1;
    for (double v : signal)
        peak = std::max(peak, std::abs(v));
    QList<qint16> result;
    for (double v : signal)
        result.append(qint16(v / peak * 22000));
    return result;
}

bool writeWav(const QString& path, const QList<qint16>& samples, int rate)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint32 bytes = quint32(samples.size() * 2);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + bytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << bytes;
    for (qint16 v : samples)
        out << v;
    return out.status() == QDataStream::Ok;
}

constexpr int targetRate = 16000;

// What lies below 8 kHz, the most 16 kHz samples can hold. The audio server filters the rest out before it hands a
// 16 kHz capture the sound; interpolating without doing so folds those tones back in, and a clip through the thin
// line, whose tones are mostly high, then has a loudness curve unlike the one captured of it: close enough for a
// long line, not for a one-word answer. A windowed-sinc low-pass a little under 8 kHz; at 16 kHz or less, nothing.
QVector<double> belowTargetNyquist(const QList<qint16>& samples, int rate)
{
    QVector<double> input(samples.begin(), samples.end());
    if (rate <= targetRate)
        return input;
    constexpr int taps = 63;
    constexpr double cutoffHz = 7600;
    const double cutoff = cutoffHz / rate;
    using std::numbers::pi;
    std::array<double, taps> kernel{};
    for (int n = 0; n < taps; ++n) {
        const double m = n - (taps - 1) / 2.0;
        const double sinc = m == 0 ? 2 * cutoff : std::sin(2 * pi * cutoff * m) / (pi * m);
        kernel[std::size_t(n)] = sinc * (0.54 - 0.46 * std::cos(2 * pi * n / (taps - 1)));  // Hamming window
    }
    QVector<double> output(input.size(), 0.0);
    constexpr int half = (taps - 1) / 2;
    for (qsizetype i = 0; i < input.size(); ++i) {
        double sum = 0;
        for (int n = 0; n < taps; ++n) {
            const qsizetype k = i + half - n;
            if (k >= 0 && k < input.size())
                sum += kernel[std::size_t(n)] * input[k];
        }
        output[i] = sum;
    }
    return output;
}

}  // namespace

std::optional<SpokenClip> speakClip(const QString& folder, const QString& name, const ClipVoice& voice, QString& error)
{
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".wav");
    QProcess espeak;
    espeak.start(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), voice.voice, QStringLiteral("-p"),
                                               QString::number(voice.pitch), QStringLiteral("-w"), path, voice.text});
    if (!espeak.waitForFinished(30000) || espeak.exitCode() != 0) {
        error = QStringLiteral("espeak-ng could not speak ") + name;
        return std::nullopt;
    }
    QList<qint16> samples;
    int rate = 0;
    if (!pcm::readWav(path, samples, rate)) {
        error = QStringLiteral("cannot read ") + path;
        return std::nullopt;
    }
    samples = throughLine(samples, voice.line);
    if (!writeWav(path, samples, rate)) {
        error = QStringLiteral("cannot write ") + path;
        return std::nullopt;
    }
    return SpokenClip{path, resampledTo16k(samples, rate)};
}

std::optional<QVector<float>> clipSamples(const QString& wavPath)
{
    QList<qint16> samples;
    int rate = 0;
    if (!pcm::readWav(wavPath, samples, rate))
        return std::nullopt;
    return resampledTo16k(samples, rate);
}

QVector<float> resampledTo16k(const QList<qint16>& samples, int rate)
{
    const QVector<double> band = belowTargetNyquist(samples, rate);
    QVector<float> result;
    const double step = double(rate) / targetRate;
    for (double position = 0; position + 1 < band.size(); position += step) {
        const qsizetype i = qsizetype(position);
        const double t = position - double(i);
        result.append(float(((1 - t) * band[i] + t * band[i + 1]) / 32768.0));
    }
    return result;
}

}  // namespace vesk::test
