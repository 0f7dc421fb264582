#include "MeetingAudioFixtures.h"

#include "speech/models/ModelPaths.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vesk::test {

QByteArray toPCM(const QVector<float>& samples)
{
    QByteArray bytes(samples.size() * 2, '\0');
    for (qsizetype i = 0; i < samples.size(); ++i) {
        const float clamped = std::clamp(samples[i], -1.0f, 1.0f);
        qToLittleEndian<qint16>(qint16(std::lround(clamped * 32767.0f)), bytes.data() + i * 2);
    }
    return bytes;
}

void installSpeechModel(const QString& variant)
{
    const QString folder = ModelPaths::defaultSpeechModelFolder(variant);
    for (const QString& component : ModelPaths::speechModelComponents())
        if (!QDir().mkpath(folder + QLatin1Char('/') + component + QStringLiteral(".mlmodelc")))
            throw std::runtime_error("cannot lay out the speech model folder");
}

QByteArray silencePCM(double seconds)
{
    return QByteArray(qsizetype(seconds * 16000) * 2, '\0');
}

QByteArray spokenPCM(SpeechSynthesizer& synthesizer, const QString& text, const QString& voice)
{
    return toPCM(synthesizer.speak({voice, 50, 160}, text));
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error(("cannot write " + path).toStdString());
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read " + path).toStdString());
    return file.readAll();
}

}  // namespace vesk::test
