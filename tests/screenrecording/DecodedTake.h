#pragma once

#include <QList>
#include <QPoint>
#include <QString>

namespace vesk::test {

// The colour of a decoded picture, told apart by its chroma a quarter in from the top left (or at a probe).
enum class CentreColour { red, green, blue, black, other };

// What a player sees of a take: the colour of every picture and the loudness of its sound.
struct DecodedTake {
    bool opened = false;
    QList<CentreColour> pictures;
    // For every picture, the colour at each of the probes asked for, in their order.
    QList<QList<CentreColour>> probed;
    double soundRms = 0.0;
    double soundSeconds = 0.0;
    QList<float> leftSound;  // the first channel's samples, 48 kHz
};

// The amplitude of the sine of `frequency` in every `stride`-th sample (one channel of interleaved audio), by the
// Goertzel filter over all of them: 0.5 for a full-length sine of amplitude 0.5, near 0 for one that is absent.
double sineAmplitude(const float* samples, qsizetype count, qsizetype stride, double frequency, double sampleRate);

// `probes` are points of the picture in its own pixels.
DecodedTake decodeTake(const QString& path, const QList<QPoint>& probes = {});

}  // namespace vesk::test
