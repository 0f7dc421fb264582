#pragma once

#include <QList>
#include <QString>

namespace vesk::test {

// The colour of a decoded picture, told apart by its chroma a quarter in from the top left.
enum class CentreColour { red, green, blue, other };

// What a player sees of a take: the colour of every picture and the loudness of its sound.
struct DecodedTake {
    bool opened = false;
    QList<CentreColour> pictures;
    double soundRms = 0.0;
    double soundSeconds = 0.0;
    QList<float> leftSound;  // the first channel's samples, 48 kHz
};

// The amplitude of the sine of `frequency` in every `stride`-th sample (one channel of interleaved audio), by the
// Goertzel filter over all of them: 0.5 for a full-length sine of amplitude 0.5, near 0 for one that is absent.
double sineAmplitude(const float* samples, qsizetype count, qsizetype stride, double frequency, double sampleRate);

DecodedTake decodeTake(const QString& path);

}  // namespace vesk::test
