#pragma once

#include <QList>
#include <QString>
#include <QVector>
#include <cmath>
#include <numbers>

namespace vesk::test {

// One turn of a talk made up for the labelling's tests: who spoke, from when to when (seconds into the recording),
// and their words.
struct SpokenTurn {
    int person = 0;
    double start = 0;
    double end = 0;
    QString text;
};

// The talk as saved audio (16 kHz): each person's voice a tone of their own pitch (`pitches` by person), far apart
// in the spectrum, and `tail` seconds after the last turn.
inline QVector<float> toneAudio(const QList<SpokenTurn>& turns, const QList<double>& pitches, double tail)
{
    constexpr int rate = 16000;
    QVector<float> samples(qsizetype((turns.last().end + tail) * rate), 0.0f);
    for (const SpokenTurn& turn : turns)
        for (qsizetype i = qsizetype(turn.start * rate); i < qsizetype(turn.end * rate) && i < samples.size(); ++i) {
            const double x = 2 * std::numbers::pi * pitches[turn.person] * double(i) / rate;
            samples[i] = float(0.3 * std::sin(x) + 0.1 * std::sin(2 * x));
        }
    return samples;
}

}  // namespace vesk::test
