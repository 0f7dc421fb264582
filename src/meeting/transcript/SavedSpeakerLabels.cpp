#include "meeting/transcript/SavedSpeakerLabels.h"

#include "speech/speakers/SpeakerNumbering.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

#include <QRegularExpression>
#include <memory>
#include <optional>

namespace vesk {

namespace {

// The N of a label the program writes for a numbered speaker: "Speaker " and an ordinary number written as the
// program writes it (no leading zero). Any other label, "Speaker 07" or a number no speaker can hold among them, is
// what someone named that speaker, and is kept as it stands.
std::optional<int> speakerNumber(const QString& label)
{
    static const QRegularExpression form(QStringLiteral("^Speaker ([1-9][0-9]{0,3})$"));
    const QRegularExpressionMatch match = form.match(label);
    if (!match.hasMatch())
        return std::nullopt;
    const int number = match.captured(1).toInt();
    return SessionSpeakerIDs::isOrdinary(number) ? std::optional<int>(number) : std::nullopt;
}

// A Me label other than "Me" itself: the microphone's own speaker, shown "Me" again.
const QString meLabelPrefix = ThemSpeakerRegistry::meLabel + QLatin1Char(' ');

bool isOrdinary(const std::optional<qint64>& index)
{
    return index && SessionSpeakerIDs::isOrdinary(*index);
}

}  // namespace

bool SavedSpeakerLabels::isCustomName(const QString& label)
{
    return !speakerNumber(label) && label != ThemSpeakerRegistry::themLabel && label != ThemSpeakerRegistry::meLabel;
}

SavedSpeakerLabels SavedSpeakerLabels::of(const QList<TranscriptSegment>& lines)
{
    SavedSpeakerLabels held;
    QMap<qint64, bool> themSeen;
    QMap<qint64, bool> meSeen;
    for (const TranscriptSegment& line : lines) {
        if (isOrdinary(line.meSpeakerIndex)) {
            const qint64 id = *line.meSpeakerIndex;
            if (meSeen.contains(id))
                continue;
            meSeen.insert(id, true);
            if (const std::optional<int> number = speakerNumber(line.speakerLabel))
                held.meNumbers.insert(id, *number);
            else if (isCustomName(line.speakerLabel) && !line.speakerLabel.startsWith(meLabelPrefix))
                held.meNames.insert(id, line.speakerLabel);
            continue;
        }
        if (line.meSpeakerIndex || !isOrdinary(line.themSpeakerIndex))
            continue;
        const qint64 id = *line.themSpeakerIndex;
        if (themSeen.contains(id))
            continue;
        themSeen.insert(id, true);
        if (const std::optional<int> number = speakerNumber(line.speakerLabel))
            held.themNumbers.insert(id, *number);
        else if (isCustomName(line.speakerLabel))
            held.themNames.insert(id, line.speakerLabel);
    }
    return held;
}

void SavedSpeakerLabels::refill(const QList<TranscriptSegment>& lines, ThemSpeakerRegistry& meRegistry,
                                ThemSpeakerRegistry& themRegistry)
{
    themRegistry.reset();
    meRegistry.reset();
    themRegistry.registerThemSpeakerIDs(lines);
    meRegistry.registerMeSpeakerIDs(lines);
    const SavedSpeakerLabels held = of(lines);
    for (auto it = held.meNumbers.cbegin(); it != held.meNumbers.cend(); ++it)
        meRegistry.keepNumber(it.key(), it.value());
    for (auto it = held.themNumbers.cbegin(); it != held.themNumbers.cend(); ++it)
        themRegistry.keepNumber(it.key(), it.value());
    for (auto it = held.themNames.cbegin(); it != held.themNames.cend(); ++it)
        themRegistry.setCustomName(it.key(), it.value());
    for (auto it = held.meNames.cbegin(); it != held.meNames.cend(); ++it)
        meRegistry.setCustomName(it.key(), it.value());
}

void SavedSpeakerLabels::giveBack(const QList<TranscriptSegment>& lines, ThemSpeakerRegistry& themRegistry)
{
    themRegistry.registerThemSpeakerIDs(lines);
    const SavedSpeakerLabels held = of(lines);
    for (auto it = held.themNumbers.cbegin(); it != held.themNumbers.cend(); ++it)
        if (themRegistry.customNames().value(it.key()).isEmpty() && themRegistry.shownNumber(it.key()) != it.value())
            themRegistry.keepNumber(it.key(), it.value());
    for (auto it = held.themNames.cbegin(); it != held.themNames.cend(); ++it)
        if (themRegistry.customNames().value(it.key()).isEmpty())
            themRegistry.setCustomName(it.key(), it.value());
}

QList<PersistedTranscriptSegment> SavedSpeakerLabels::restoredLines(const TranscriptCheckpoint& checkpoint,
                                                                    const QList<PersistedTranscriptSegment>& written)
{
    const QList<PersistedTranscriptSegment>& records = written.isEmpty() ? checkpoint.segments : written;
    QList<TranscriptSegment> lines;
    for (const PersistedTranscriptSegment& record : records)
        lines.append(record.toSegment());
    // The numbers and names the lines show, then the names given since, which only the checkpoint's map holds.
    const auto numbering = std::make_shared<SpeakerNumbering>();
    ThemSpeakerRegistry themSpeakers(ThemSpeakerRegistry::themLabel, numbering);
    ThemSpeakerRegistry meSpeakers(ThemSpeakerRegistry::meLabel, numbering);
    refill(lines, meSpeakers, themSpeakers);
    if (checkpoint.themSpeakerCustomNames)
        themSpeakers.decodeNameMap(*checkpoint.themSpeakerCustomNames);
    const qint64 remoteOffset = meSpeakers.numberedSpeakerCount();
    QList<PersistedTranscriptSegment> labelled = records;
    for (PersistedTranscriptSegment& line : labelled) {
        if (line.themSpeakerIndex)
            line.speakerLabel = themSpeakers.label(*line.themSpeakerIndex, remoteOffset);
        if (line.meSpeakerIndex)
            line.speakerLabel = meSpeakers.label(*line.meSpeakerIndex, 0);
    }
    return labelled;
}

}  // namespace vesk
