#include "meeting/history/MeetingHistoryEntry.h"

#include "core/ReferenceDate.h"
#include "core/TextShortening.h"
#include "core/WordSplitter.h"
#include "meeting/history/ResumableLinesDigest.h"
#include "meeting/history/WeighedWords.h"
#include "meeting/transcript/TranscriptSyncPayload.h"
#include "meeting/account/UpcomingMeetings.h"

#include <QJsonValue>
#include <QStringList>
#include <charconv>
#include <cmath>

namespace vesk {

namespace {

void insertOptional(QJsonObject& object, const char* key, const std::optional<QString>& value)
{
    if (value)
        object.insert(QLatin1String(key), *value);
}

std::optional<QString> optionalString(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isString())
        return value.toString();
    return std::nullopt;
}

}  // namespace

QJsonObject MeetingHistoryEntry::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("startedAt"), ReferenceDate::secondsSinceReference(startedAt)},
                       {QStringLiteral("durationSeconds"), durationSeconds},
                       {QStringLiteral("updatedAt"), ReferenceDate::secondsSinceReference(updatedAt)},
                       {QStringLiteral("synced"), synced},
                       {QStringLiteral("previewText"), previewText},
                       {QStringLiteral("segmentCount"), segmentCount}};
    insertOptional(object, "detailPath", detailPath);
    insertOptional(object, "workspaceID", workspaceID);
    insertOptional(object, "clientID", clientID);
    insertOptional(object, "recognisedLanguage", recognisedLanguage);
    insertOptional(object, "textDigest", textDigest);
    insertOptional(object, "syncedTextDigest", syncedTextDigest);
    insertOptional(object, "textLinesDigest", textLinesDigest);
    insertOptional(object, "syncedLinesDigest", syncedLinesDigest);
    meetingLanguage.writeTo(object);
    if (linesBehind)
        object.insert(QStringLiteral("linesBehind"), true);
    if (audioAwaitsLanguage)
        object.insert(QStringLiteral("audioAwaitsLanguage"), true);
    return object;
}

std::optional<MeetingHistoryEntry> MeetingHistoryEntry::fromJson(const QJsonObject& object)
{
    const auto value = [&](const char* key) { return object.value(QLatin1String(key)); };
    if (!value("id").isString() || !value("title").isString() || !value("startedAt").isDouble() ||
        !value("durationSeconds").isDouble() || !value("updatedAt").isDouble() || !value("synced").isBool() ||
        !value("previewText").isString() || !value("segmentCount").isDouble())
        return std::nullopt;
    const std::optional<QDateTime> startedAt = ReferenceDate::readStoredSeconds(value("startedAt").toDouble());
    const std::optional<QDateTime> updatedAt = ReferenceDate::readStoredSeconds(value("updatedAt").toDouble());
    if (!startedAt || !updatedAt)
        return std::nullopt;
    MeetingHistoryEntry entry;
    entry.id = value("id").toString();
    entry.title = value("title").toString();
    entry.startedAt = *startedAt;
    entry.durationSeconds = value("durationSeconds").toDouble();
    entry.updatedAt = *updatedAt;
    entry.synced = value("synced").toBool();
    entry.detailPath = optionalString(object, "detailPath");
    entry.workspaceID = optionalString(object, "workspaceID");
    entry.clientID = optionalString(object, "clientID");
    entry.recognisedLanguage = optionalString(object, "recognisedLanguage");
    entry.textDigest = optionalString(object, "textDigest");
    entry.syncedTextDigest = optionalString(object, "syncedTextDigest");
    entry.textLinesDigest = optionalString(object, "textLinesDigest");
    entry.syncedLinesDigest = optionalString(object, "syncedLinesDigest");
    entry.meetingLanguage = KeptMeetingLanguage::readFrom(object);
    entry.previewText = value("previewText").toString();
    entry.segmentCount = value("segmentCount").toInteger();
    entry.linesBehind = value("linesBehind").toBool(false);
    entry.audioAwaitsLanguage = value("audioAwaitsLanguage").toBool(false);
    return entry;
}

QString MeetingHistoryEntry::listedTitle(const QString& title, const QDateTime& startedAt)
{
    return title.trimmed().isEmpty() ? UpcomingMeetings::startText(startedAt) : title;
}

MeetingHistoryEntry MeetingHistoryEntry::of(const Meeting& meeting, const QList<PersistedTranscriptSegment>& lines,
                                            const QDateTime& now)
{
    MeetingHistoryEntry entry;
    entry.id = meeting.id;
    entry.title = meeting.title;
    entry.startedAt = meeting.startedAt;
    entry.durationSeconds = meeting.durationSeconds;
    entry.updatedAt = now;
    entry.workspaceID = meeting.workspaceID;
    entry.clientID = meeting.clientID;
    entry.previewText = previewFrom(lines);
    entry.segmentCount = lines.size();
    entry.recognisedLanguage = meeting.recognisedLanguage;
    entry.textDigest = digestOfWords(lines);
    entry.textLinesDigest = digestOfLines(lines);
    entry.meetingLanguage = meeting.meetingLanguage;
    entry.audioAwaitsLanguage = meeting.audioAwaitsLanguage;
    return entry;
}

QString MeetingHistoryEntry::previewFrom(const QList<PersistedTranscriptSegment>& segments)
{
    QStringList texts;
    for (const PersistedTranscriptSegment& segment : segments.first(std::min<qsizetype>(segments.size(), previewSegments)))
        texts.append(segment.text);
    const QString joined = WordSplitter::joinAtSeams(texts).trimmed();
    return TextShortening::shortened(joined, previewMaxCharacters, previewCutCharacters);
}

MeetingHistoryEntry MeetingHistoryEntry::merged(const MeetingHistoryEntry& stored, const MeetingHistoryEntry& incoming)
{
    MeetingHistoryEntry result = incoming;
    result.synced = incoming.synced || stored.synced;
    if (!result.detailPath)
        result.detailPath = stored.detailPath;
    if (!result.workspaceID)
        result.workspaceID = stored.workspaceID;
    if (!result.clientID)
        result.clientID = stored.clientID;
    if (!result.recognisedLanguage)
        result.recognisedLanguage = stored.recognisedLanguage;
    if (!result.syncedTextDigest)
        result.syncedTextDigest = stored.syncedTextDigest;
    if (!result.syncedLinesDigest)
        result.syncedLinesDigest = stored.syncedLinesDigest;
    // A pass that chose another text, a resume that added lines, a speaker renamed after the sync: the record holds
    // other lines.
    if (result.synced && !result.holdsSyncedLines())
        result.synced = false;
    if (!result.meetingLanguage.isKept())
        result.meetingLanguage = stored.meetingLanguage;
    return result;
}

bool MeetingHistoryEntry::holdsSyncedLines() const
{
    if (syncedLinesDigest)
        return textLinesDigest == syncedLinesDigest;
    return !syncedTextDigest || !textDigest || *textDigest == *syncedTextDigest;
}

bool MeetingHistoryEntry::syncedRecordHolds(const QList<PersistedTranscriptSegment>& lines) const
{
    MeetingHistoryEntry shown = *this;
    shown.textLinesDigest = digestOfLines(lines);
    shown.textDigest = digestOfWords(lines);
    return shown.holdsSyncedLines();
}

namespace {

// Where a long meeting's lines' inputs are gathered before they are hashed: a line at a time, the calls cost more
// than the hash itself.
constexpr qsizetype digestChunkBytes = 64 * 1024;

// What one line adds to the lines' digest, appended to `input`.
void appendDigestInput(QByteArray& input, const SegmentFields& line)
{
    // Each field with its length ahead, so no text can pass for a boundary between two others.
    const auto add = [&input](QByteArrayView field) {
        char length[24];
        const char* end = std::to_chars(std::begin(length), std::end(length), field.size()).ptr;
        input.append(length, end - length).append(':').append(field);
    };
    add(TranscriptSyncPayload::speakerOfRelabelledLine(line).toUtf8());
    add(line.text.toUtf8());
    // As the files store it: whole milliseconds since the reference date.
    char milliseconds[24];
    const char* end = std::to_chars(std::begin(milliseconds), std::end(milliseconds),
                                    std::llround(ReferenceDate::secondsSinceReference(line.date) * 1000.0))
                          .ptr;
    add(QByteArrayView(milliseconds, end - milliseconds));
}

}  // namespace

QString MeetingHistoryEntry::digestOfLines(const QList<PersistedTranscriptSegment>& segments)
{
    sha256_ctx state;
    sha256_init(&state);
    QByteArray input;
    input.reserve(2 * digestChunkBytes);
    const auto hashInput = [&] {
        sha256_update(&state, size_t(input.size()), reinterpret_cast<const uint8_t*>(input.constData()));
        input.resize(0);
    };
    for (const PersistedTranscriptSegment& segment : segments) {
        appendDigestInput(input, segment);
        if (input.size() >= digestChunkBytes)
            hashInput();
    }
    hashInput();
    return ResumableLinesDigest::hexOf(state);
}

QByteArray MeetingHistoryEntry::digestInputOfLine(const SegmentFields& line)
{
    QByteArray input;
    appendDigestInput(input, line);
    return input;
}

SentLines SentLines::of(const QList<PersistedTranscriptSegment>& segments)
{
    return {MeetingHistoryEntry::digestOfLines(segments), MeetingHistoryEntry::digestOfWords(segments)};
}

QString MeetingHistoryEntry::digestOfWords(const QList<PersistedTranscriptSegment>& segments)
{
    return WeighedWords::digestOf(segments);
}

}  // namespace vesk
