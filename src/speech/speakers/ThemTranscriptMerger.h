#pragma once

#include "platform/SpeakerDiarizer.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace vesk {

// Splits the text of a recognised window among the window's speakers. The recogniser gives no word timings, so
// the words are spread evenly over the window, each goes to whoever spoke at its moment, and consecutive words of
// one speaker form one part. Text is never lost: when no speaker can be told, the whole text stays together
// under the one speaker that is known, or as unattributed speech.
namespace ThemTranscriptMerger {

struct Part {
    qint64 sessionIndex = 0;
    QString text;
    friend bool operator==(const Part&, const Part&) = default;
};

// A stretch of a window already attributed to a session speaker.
struct SessionRange {
    float start = 0;
    float end = 0;
    qint64 sessionIndex = 0;
};

struct SpeakerRange {
    qint64 localId = 0;
    float start = 0;
    float end = 0;
};

// A part of a line split over session ranges, and where the range its first word lies in begins.
struct TimedPart {
    Part part;
    float start = 0;
};

QList<Part> merge(const QString& text, const DiarizationResult& result, const QMap<qint64, qint64>& sessionIds,
                  std::optional<float> duration);
// Splits the text of a line among ranges that were heard: each range takes, in order, its share of the words by its
// share of the speech (time two ranges share counted once), not of the line's silences. `duration` bounds the ranges.
QList<Part> mergeRanges(const QString& text, const QList<SessionRange>& ranges, float duration);
QList<TimedPart> mergeTimedRanges(const QString& text, const QList<SessionRange>& ranges, float duration);

// Building blocks.
// The words the window's time is spread over, as the word splitter cuts them.
QStringList words(const QString& text);
QList<SpeakerRange> speakerRanges(const DiarizationResult& result);
std::optional<qint64> localIdAt(const QList<SpeakerRange>& ranges, double time);
std::optional<qint64> sessionIndexAt(const QList<SessionRange>& ranges, double time);
QList<Part> fallbackParts(const QString& text, const QMap<qint64, qint64>& sessionIds);

}  // namespace ThemTranscriptMerger
}  // namespace vesk
