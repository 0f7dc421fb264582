#pragma once

#include "meeting/TranscriptSegment.h"

#include <QList>
#include <QMap>
#include <QString>

namespace vesk {

class ThemSpeakerRegistry;

// The speakers' names and numbers as a saved meeting's lines hold them. The lines are the meeting's own record of
// what was shown and sent (a checkpoint's name map can be older): opened again, every line keeps its label.
struct SavedSpeakerLabels {
    // System-audio speakers (an ordinary remote number, no local one) whose label is a name the user gave.
    QMap<qint64, QString> themNames;
    // "Speaker N" labels: the N of each speaker of each stream.
    QMap<qint64, int> themNumbers;
    QMap<qint64, int> meNumbers;

    // Read from the lines; where one speaker's lines disagree, its first line counts.
    static SavedSpeakerLabels of(const QList<TranscriptSegment>& lines);
    // Whether a system-audio label is a name the user gave: exactly none of "Them", "Me" and "Speaker " followed by
    // digits.
    static bool isCustomName(const QString& label);

    // Empties both registries and fills them from `lines`: the speakers they number, the names and the numbers
    // they show, so that relabelling writes every label as it stands. Speakers found later take numbers no line
    // holds.
    static void refill(const QList<TranscriptSegment>& lines, ThemSpeakerRegistry& meRegistry,
                       ThemSpeakerRegistry& themRegistry);
};

}  // namespace vesk
