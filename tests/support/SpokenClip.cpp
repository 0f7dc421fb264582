#include "SpokenClip.h"

#include "PulseAudioServer.h"

#include <QDataStream>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cmath>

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
    QVector<float> result;
    const double step = double(rate) / 16000.0;
    for (double position = 0; position + 1 < samples.size(); position += step) {
        const qsizetype i = qsizetype(position);
        const double t = position - double(i);
        result.append(float(((1 - t) * samples[i] + t * samples[i + 1]) / 32768.0));
    }
    return result;
}

}  // namespace vesk::test
