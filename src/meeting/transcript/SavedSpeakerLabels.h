#pragma once

#include "meeting/transcript/TranscriptSegment.h"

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
    // Microphone speakers whose label is neither a Me label nor a numbered one: shown as it stands.
    QMap<qint64, QString> meNames;
    // "Speaker N" labels: the N of each speaker of each stream.
    QMap<qint64, int> themNumbers;
    QMap<qint64, int> meNumbers;

    // Read from the lines; where one speaker's lines disagree, its first line counts.
    static SavedSpeakerLabels of(const QList<TranscriptSegment>& lines);
    // Whether a label is a name someone gave: exactly none of "Them", "Me" and "Speaker " followed by a number from
    // 1 to 8999 written without a leading zero.
    static bool isCustomName(const QString& label);

    // Empties both registries and fills them from `lines`: the speakers they number, the names and the numbers
    // they show, so that relabelling writes every label as it stands. Speakers found later take numbers no line
    // holds.
    static void refill(const QList<TranscriptSegment>& lines, ThemSpeakerRegistry& meRegistry,
                       ThemSpeakerRegistry& themRegistry);
    // Remote speakers of `lines` put back as they stood show again the names and numbers the lines show where the
    // registry no longer holds them (a labelling forgot them); a name given since stands.
    static void giveBack(const QList<TranscriptSegment>& lines, ThemSpeakerRegistry& themRegistry);
    // The lines a restore of the checkpoint's meeting shows: its segment file's (`written`), else the checkpoint's,
    // each labelled as the stored lines and the checkpoint's names say.
    static QList<PersistedTranscriptSegment> restoredLines(const TranscriptCheckpoint& checkpoint,
                                                           const QList<PersistedTranscriptSegment>& written);
};

}  // namespace vesk
