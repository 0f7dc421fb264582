#pragma once

#include "meeting/transcript/TranscriptSegment.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>
#include <algorithm>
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

// A talk of `rounds` rounds from 1 s into the recording: person 0 speaks a line of `lineWords` words, answered in
// turn by every other of `people` with `answerWords` words `gap` s after the one before stopped; a round ends 1 s
// after its last answer. Each word (0.4 s, a turn at least 0.6 s) is unique: "p<person>t<round>w<word>".
inline QList<SpokenTurn> roundsOfAnswers(int people, int lineWords, int answerWords, double gap, int rounds)
{
    QList<SpokenTurn> turns;
    double at = 1.0;
    for (int t = 0; t < rounds; ++t)
        for (int person = 0; person < people; ++person) {
            const int words = person == 0 ? lineWords : answerWords;
            QStringList text;
            for (int w = 0; w < words; ++w)
                text.append(QStringLiteral("p%1t%2w%3").arg(person).arg(t).arg(w));
            const double length = std::max(0.4 * words, 0.6);
            turns.append({person, at, at + length, text.join(QLatin1Char(' '))});
            at += length + (person + 1 == people ? 1.0 : gap);
        }
    return turns;
}

// A pass's lines: the words heard in each 20 s of files begun `began` s into the recording that began at `start`,
// dated at the beginning of their 20 s, under no speaker.
inline QList<TranscriptSegment> passLinesOf(const QList<SpokenTurn>& turns, const QDateTime& start, double began = 0)
{
    constexpr double lineSeconds = 20;
    QMap<int, QStringList> heard;
    for (const SpokenTurn& turn : turns) {
        const QStringList words = turn.text.split(QLatin1Char(' '));
        for (qsizetype w = 0; w < words.size(); ++w) {
            const double at = turn.start + (double(w) + 0.5) * (turn.end - turn.start) / double(words.size());
            heard[int((at - began) / lineSeconds)].append(words[w]);
        }
    }
    QList<TranscriptSegment> lines;
    for (auto it = heard.cbegin(); it != heard.cend(); ++it) {
        TranscriptSegment line;
        line.speakerLabel = QStringLiteral("Them");
        line.text = it.value().join(QLatin1Char(' '));
        line.date = start.addMSecs(qint64(std::llround((began + it.key() * lineSeconds) * 1000)));
        lines.append(line);
    }
    return lines;
}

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
