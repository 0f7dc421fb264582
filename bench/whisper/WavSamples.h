#pragma once

#include <QString>
#include <QVector>
#include <optional>

namespace vesk::bench {

// Reads a WAV file of 16-bit integer or 32-bit float samples at 16 kHz, any number of channels (mixed to one), as
// floats in [-1, 1]. Returns nothing and sets `error` for anything else.
std::optional<QVector<float>> readWavSamples(const QString& path, QString& error);

// Writes mono 16 kHz 16-bit samples.
bool writeWavSamples(const QString& path, const QVector<float>& samples);

}  // namespace vesk::bench
