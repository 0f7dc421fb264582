#include "meeting/transcript/TranscriptSyncPayload.h"

#include "core/ReferenceDate.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace vesk::TranscriptSyncPayload {

QString speakerName(const SegmentFields& segment, const ThemSpeakerRegistry& meRegistry,
                    const ThemSpeakerRegistry& themRegistry)
{
    if (segment.meSpeakerIndex)
        return meRegistry.label(*segment.meSpeakerIndex, 0);
    if (segment.themSpeakerIndex && !segment.speakerLabel.startsWith(ThemSpeakerRegistry::meLabel))
        return themRegistry.label(*segment.themSpeakerIndex, meRegistry.numberedSpeakerCount());
    return speakerOfRelabelledLine(segment);
}

QString speakerOfRelabelledLine(const SegmentFields& line)
{
    const bool numbered = line.meSpeakerIndex || line.themSpeakerIndex;
    if (!numbered && !line.speakerLabel.startsWith(ThemSpeakerRegistry::meLabel)
        && line.speakerLabel.startsWith(ThemSpeakerRegistry::themLabel))
        return ThemSpeakerRegistry::themLabel;
    return line.speakerLabel;
}

QString plainText(const QList<TranscriptSegment>& segments, const ThemSpeakerRegistry& meRegistry,
                  const ThemSpeakerRegistry& themRegistry)
{
    QStringList lines;
    for (const TranscriptSegment& segment : segments)
        lines.append(speakerName(segment, meRegistry, themRegistry) + QStringLiteral(": ") + segment.text);
    return lines.join(QLatin1Char('\n'));
}

QString syncDateString(const QDateTime& date)
{
    return ReferenceDate::toIso8601(date, true);
}

qint64 startMilliseconds(double secondsFromBase)
{
    return std::max<qint64>(std::llround(secondsFromBase * 1000.0), 0);
}

VeskSyncPayload build(const TranscriptSyncInput& input, const ThemSpeakerRegistry& meRegistry,
                      const ThemSpeakerRegistry& themRegistry)
{
    VeskSyncPayload payload;
    payload.content = plainText(input.segments, meRegistry, themRegistry);
    const QString title = input.transcriptTitle.trimmed();
    if (!title.isEmpty())
        payload.title = title;
    if (input.sessionRecordedAt)
        payload.recorded_at = syncDateString(*input.sessionRecordedAt);
    payload.duration_seconds = input.durationSeconds;
    payload.meeting_date = input.meetingDate;
    const QString client = input.selectedClientPickerID.trimmed();
    if (!client.isEmpty())
        payload.client_id = client;
    payload.account_id = input.workspaceID;

    std::optional<QDateTime> base = input.sessionRecordedAt;
    if (!base && !input.segments.isEmpty())
        base = input.segments.constFirst().date;
    QList<VeskSyncSegment> segments;
    for (const TranscriptSegment& segment : input.segments) {
        VeskSyncSegment line{speakerName(segment, meRegistry, themRegistry), segment.text, std::nullopt};
        if (base)
            line.start_ms = startMilliseconds(double(base->msecsTo(segment.date)) / 1000.0);
        segments.append(line);
    }
    payload.segments = segments;
    return payload;
}

}  // namespace vesk::TranscriptSyncPayload
