#pragma once

#include "SpeechFixtures.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace vesk::test {

// Saved meeting audio as the capture writes it: 16 kHz mono signed 16-bit little-endian.
QByteArray toPCM(const QVector<float>& samples);
QByteArray silencePCM(double seconds);
// Spoken words as saved audio; throws (failing the test) when espeak-ng or sox cannot run.
QByteArray spokenPCM(SpeechSynthesizer& synthesizer, const QString& text, const QString& voice = QStringLiteral("en"));
// Lays out a speech model variant's folder where the engines look for it, so that it counts as installed.
void installSpeechModel(const QString& variant);
// Writes (replacing) a file; throws when it cannot.
void writeBytes(const QString& path, const QByteArray& bytes);
// The whole file; throws when it cannot be read.
QByteArray readBytes(const QString& path);

}  // namespace vesk::test
