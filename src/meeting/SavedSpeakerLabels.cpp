#include "meeting/SavedSpeakerLabels.h"

#include "speech/speakers/ThemSpeakerRegistry.h"

#include <QRegularExpression>
#include <optional>

namespace vesk {

namespace {

// The N of a "Speaker N" label; none for any other label, or a number too large to be one the program showed.
std::optional<int> speakerNumber(const QString& label, bool* numbered = nullptr)
{
    static const QRegularExpression form(QStringLiteral("^Speaker ([0-9]+)$"));
    const QRegularExpressionMatch match = form.match(label);
    if (numbered)
        *numbered = match.hasMatch();
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const int number = match.captured(1).toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

bool isOrdinary(const std::optional<qint64>& index)
{
    return index && SessionSpeakerIDs::isOrdinary(*index);
}

}  // namespace

bool SavedSpeakerLabels::isCustomName(const QString& label)
{
    bool numbered = false;
    speakerNumber(label, &numbered);
    return !numbered && label != ThemSpeakerRegistry::themLabel && label != ThemSpeakerRegistry::meLabel;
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
}

}  // namespace vesk
