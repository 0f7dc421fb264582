#pragma once

#include "meeting/base/KeptMeetingLanguage.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>
#include <optional>

namespace vesk {

// What every form of a transcript segment holds: who spoke (the label and the speaker numbers of the remote and
// the local registry), what was said, and where it lies on the meeting's time line.
struct SegmentFields {
    QString speakerLabel;
    QString text;
    QDateTime date;
    std::optional<qint64> themSpeakerIndex;
    std::optional<qint64> meSpeakerIndex;

    bool operator==(const SegmentFields&) const = default;
    // The same as `==`, quick where the strings are shared, as they are between a list and the copy it was made
    // from: most comparisons of rows that did not change end at the pointers.
    bool sameAs(const SegmentFields& other) const;
};

// One line of a live transcript as the views show it. `id` identifies the row only and is never stored.
struct TranscriptSegment : SegmentFields {
    QUuid id = QUuid::createUuid();

    bool operator==(const TranscriptSegment&) const = default;
};

// The disk form of a segment: a line of the segment file, an element of a checkpoint, a history entry's segment.
// Dates are seconds since 2001-01-01 00:00:00 UTC.
struct PersistedTranscriptSegment : SegmentFields {
    // A line of the segment file written by a commit also says where its audio ends in the meeting's saved file
    // of its stream (in samples), so that a restored transcript knows how far it reaches into that file.
    std::optional<qint64> endSample = std::nullopt;

    bool operator==(const PersistedTranscriptSegment&) const = default;

    static PersistedTranscriptSegment from(const TranscriptSegment& segment);
    // A new row identifier each time.
    TranscriptSegment toSegment() const;

    QJsonObject toJson() const;
    // None when a required key is missing or of the wrong type; unknown keys are ignored.
    static std::optional<PersistedTranscriptSegment> fromJson(const QJsonObject& object);
    // One compact JSON line without its line feed; line breaks inside texts are escaped. The same text as the
    // compact document of toJson(), written without building it.
    QByteArray toJsonLine() const;
    void appendJsonLine(QByteArray& out) const;

    static QList<PersistedTranscriptSegment> fromSegments(const QList<TranscriptSegment>& segments);
    // A segments file: one line per segment, each ended by a line feed.
    static QByteArray toJsonLines(const QList<PersistedTranscriptSegment>& segments);
    // Every line that decodes, in order; blank, cut or corrupt lines are skipped.
    static QList<PersistedTranscriptSegment> fromJsonLines(const QByteArray& bytes);
};

// The snapshot of a meeting, replaced on disk every minute while it records and once more when its final
// transcript is accepted.
struct TranscriptCheckpoint {
    QString meetingID;
    QDateTime startedAt;
    double durationSeconds = 0;
    QString title;
    QList<PersistedTranscriptSegment> segments;
    std::optional<qint64> meTranscribedSamples;
    std::optional<qint64> themTranscribedSamples;
    // How many samples each audio file held as the checkpoint was written while recording: a kill keeps the audio
    // appended after it, which counts towards the meeting's length. Keys only while recording; a checkpoint
    // written while paused, finishing or by an older version lacks them, and its duration is the meeting's.
    std::optional<qint64> meSavedSamples = std::nullopt;
    std::optional<qint64> themSavedSamples = std::nullopt;
    std::optional<QMap<QString, QString>> themSpeakerCustomNames;
    // The contacts the named remote speakers are linked to (client identifiers), keyed as the names are. Key only
    // when some speaker is linked; older files lack it.
    std::optional<QMap<QString, QString>> themSpeakerClientLinks = std::nullopt;
    QDateTime updatedAt;
    // When the saved audio files of the meeting began, if later than the meeting: the audio of earlier stretches
    // was deleted once their transcript was accepted, so the text dated before this holds the only record of it.
    std::optional<QDateTime> savedAudioStartedAt;
    // The language the recogniser reported for the meeting's speech (RecognisedLanguage); none in older files.
    std::optional<QString> recognisedLanguage = std::nullopt;
    KeptMeetingLanguage meetingLanguage = {};
    // Some recognition of the meeting ran on the small English model against its language, or a catch-up found no
    // model to load: its saved audio waits for a pass on its own model (AudioAwaitingLanguage). Key only when set.
    bool audioAwaitsLanguage = false;
    // Written once its finishing had ended, for a meeting whose audio awaits its language (a start lists it and
    // leaves it be rather than restoring it) or one opened from the history (a start leaves it be once the history
    // holds the lines its files hold). Key only when set.
    bool finished = false;
    // What the user chose for the meeting while it was recorded: its date as shown, and where it is filed (the
    // workspace and client pickers' identifiers). Keys only when set; older files lack them.
    std::optional<QString> meetingDate = std::nullopt;
    std::optional<QString> workspaceID = std::nullopt;
    std::optional<QString> clientID = std::nullopt;

    bool operator==(const TranscriptCheckpoint&) const = default;

    QJsonObject toJson() const;
    // toJson()'s compact document, written without building its lines' part as one.
    QByteArray toCompactJson() const;
    static std::optional<TranscriptCheckpoint> fromJson(const QJsonObject& object);
    // The remote speakers' custom names as a checkpoint stores them, keyed by the speaker's number as text.
    static QMap<QString, QString> speakerNameMap(const QMap<qint64, QString>& names);
    // Their client links as a checkpoint stores them, keyed the same way; none when no speaker is linked.
    static std::optional<QMap<QString, QString>> speakerLinkMap(const QMap<qint64, QString>& links);

private:
    QJsonObject toJsonWithoutSegments() const;
};

}  // namespace vesk
