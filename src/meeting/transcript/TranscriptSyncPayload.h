#pragma once

#include "meeting/transcript/TranscriptSegment.h"
#include "service/VeskSyncRecords.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace vesk {

class ThemSpeakerRegistry;

// What the session knows of the meeting it sends to the service.
struct TranscriptSyncInput {
    QList<TranscriptSegment> segments;
    QString transcriptTitle;
    std::optional<QDateTime> sessionRecordedAt;
    std::optional<qint64> durationSeconds;
    QString meetingDate;
    QString selectedClientPickerID;
    QString workspaceID;
};

// The body of a transcript sync and the plain-text transcript it carries.
namespace TranscriptSyncPayload {

inline const QString noWorkspaceSentence = QStringLiteral("Choose a workspace to sync into.");
// A failure that carries no description of its own.
inline const QString unknownFailureSentence = QStringLiteral("The sync failed.");

// The name a segment's speaker is sent under: the local registry's label for a numbered local speaker, a label
// beginning with "Me" as it stands, the remote registry's label (numbered after the local speakers) for a
// numbered remote speaker, "Them" for any other label beginning with "Them", else the label itself.
QString speakerName(const SegmentFields& segment, const ThemSpeakerRegistry& meRegistry,
                    const ThemSpeakerRegistry& themRegistry);

// The same name read from a line whose labels the registries wrote (the sync relabels the lines just before it
// sends them): a numbered speaker's label is its registry's name then, so only an unnumbered label beginning with
// "Them" (and not with "Me") goes out otherwise, as "Them".
QString speakerOfRelabelledLine(const SegmentFields& line);

// One line per segment, "<speaker>: <text>", joined by "\n"; the speaker names as `speakerName` gives them.
QString plainText(const QList<TranscriptSegment>& segments, const ThemSpeakerRegistry& meRegistry,
                  const ThemSpeakerRegistry& themRegistry);

// A date as the payload carries it: ISO 8601 in UTC with milliseconds.
QString syncDateString(const QDateTime& date);

// Whole milliseconds of an offset in seconds, halves away from zero, never below 0.
qint64 startMilliseconds(double secondsFromBase);

// The request body; optional keys left out are absent from the JSON.
VeskSyncPayload build(const TranscriptSyncInput& input, const ThemSpeakerRegistry& meRegistry,
                      const ThemSpeakerRegistry& themRegistry);

}  // namespace TranscriptSyncPayload
}  // namespace vesk
