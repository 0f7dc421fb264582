#include "WavSamples.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vesk::bench {

namespace {

constexpr int recogniserRate = 16000;
constexpr quint16 integerFormat = 1;
constexpr quint16 floatFormat = 3;
constexpr quint16 extensibleFormat = 0xFFFE;
constexpr float int16Scale = 32768.0f;

template <typename T>
T read(const QByteArray& bytes, qsizetype offset)
{
    return qFromLittleEndian<T>(bytes.constData() + offset);
}

}  // namespace

std::optional<QVector<float>> readWavSamples(const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") {
        error = QStringLiteral("%1 is not a WAV file").arg(path);
        return std::nullopt;
    }
    quint16 format = 0, channels = 0, bits = 0;
    quint32 rate = 0;
    QByteArray data;
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const qsizetype size = read<quint32>(bytes, at + 4);
        const qsizetype body = at + 8;
        if (size > bytes.size() - body) {
            error = QStringLiteral("%1 is truncated").arg(path);
            return std::nullopt;
        }
        if (id == "fmt " && size >= 16) {
            format = read<quint16>(bytes, body);
            channels = read<quint16>(bytes, body + 2);
            rate = read<quint32>(bytes, body + 4);
            bits = read<quint16>(bytes, body + 14);
            if (format == extensibleFormat && size >= 26)
                format = read<quint16>(bytes, body + 24);
        } else if (id == "data") {
            data = bytes.mid(body, size);
        }
        at = body + size + (size & 1);
    }
    const bool integer = format == integerFormat && bits == 16;
    const bool floating = format == floatFormat && bits == 32;
    if (!(integer || floating) || channels == 0 || rate != recogniserRate) {
        error = QStringLiteral("%1 must hold 16-bit or float samples at 16 kHz (convert it with: sox in.wav -r 16000 -b 16 out.wav)").arg(path);
        return std::nullopt;
    }
    const qsizetype frameBytes = static_cast<qsizetype>(channels) * (bits / 8);
    QVector<float> samples(data.size() / frameBytes);
    for (qsizetype i = 0; i < samples.size(); ++i) {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c) {
            const qsizetype at = i * frameBytes + c * (bits / 8);
            if (integer) {
                sum += static_cast<float>(read<qint16>(data, at)) / int16Scale;
            } else {
                const quint32 raw = read<quint32>(data, at);
                float value;
                std::memcpy(&value, &raw, sizeof value);
                sum += value;
            }
        }
        samples[i] = sum / static_cast<float>(channels);
    }
    return samples;
}

bool writeWavSamples(const QString& path, const QVector<float>& samples)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const auto dataBytes = static_cast<quint32>(samples.size() * 2);
    QByteArray header(44, '\0');
    char* h = header.data();
    std::memcpy(h, "RIFF", 4);
    qToLittleEndian<quint32>(36 + dataBytes, h + 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, h + 16);
    qToLittleEndian<quint16>(integerFormat, h + 20);
    qToLittleEndian<quint16>(1, h + 22);
    qToLittleEndian<quint32>(recogniserRate, h + 24);
    qToLittleEndian<quint32>(recogniserRate * 2, h + 28);
    qToLittleEndian<quint16>(2, h + 32);
    qToLittleEndian<quint16>(16, h + 34);
    std::memcpy(h + 36, "data", 4);
    qToLittleEndian<quint32>(dataBytes, h + 40);
    QByteArray body(static_cast<qsizetype>(dataBytes), '\0');
    for (qsizetype i = 0; i < samples.size(); ++i) {
        const float scaled = std::round(std::clamp(samples[i], -1.0f, 1.0f) * int16Scale);
        qToLittleEndian<qint16>(static_cast<qint16>(std::clamp(scaled, -int16Scale, int16Scale - 1.0f)), body.data() + i * 2);
    }
    return file.write(header) == header.size() && file.write(body) == body.size();
}

}  // namespace vesk::bench
