#include "meeting/transcript/TranscriptSegment.h"

#include "core/CompactJson.h"
#include "core/JsonInteger.h"
#include "core/ReferenceDate.h"
#include "meeting/transcript/WrittenLines.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>
#include <cmath>
#include <limits>

namespace vesk {

namespace {

// Sample positions stay below 2^53, where a JSON number holds every whole number exactly; speaker indexes are
// small counts that the registries keep as int.
constexpr qint64 kLastSamplePosition = qint64(1) << 53;
constexpr qint64 kLastSpeakerIndex = std::numeric_limits<int>::max();

constexpr char segmentsKey[] = "segments";

// Decoding of one record: a missing or mistyped required value, or a mistyped optional one, makes the whole
// record unreadable; a missing or null optional value is none.
class RecordReader {
public:
    explicit RecordReader(const QJsonObject& object) : m_object(object) {}
    bool ok() const { return m_ok; }

    QString string(const char* key)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        m_ok = m_ok && value.isString();
        return value.toString();
    }
    double number(const char* key)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        m_ok = m_ok && value.isDouble() && std::isfinite(value.toDouble());
        return value.toDouble();
    }
    QDateTime date(const char* key) { return checkedDate(number(key)); }
    QDateTime checkedDate(double seconds)
    {
        const QDateTime date = ReferenceDate::fromSecondsSinceReference(seconds);
        m_ok = m_ok && date.isValid();
        return date;
    }
    // A whole number within [0, high]; anything else (a fraction, a string, a number out of range) makes the
    // record unreadable.
    std::optional<qint64> optionalInteger(const char* key, qint64 high)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        const std::optional<std::int64_t> number = jsonInteger(value, 0, high);
        m_ok = m_ok && number.has_value();
        return number;
    }
    QJsonValue value(const char* key) const { return m_object.value(QLatin1String(key)); }
    void fail() { m_ok = false; }

private:
    const QJsonObject& m_object;
    bool m_ok = true;
};

void insertOptional(QJsonObject& object, const char* key, const std::optional<qint64>& value)
{
    if (value)
        object.insert(QLatin1String(key), *value);
}

double seconds(const QDateTime& date)
{
    return ReferenceDate::secondsSinceReference(date);
}

bool sameText(const QString& a, const QString& b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

// A link is a hint beside the name it belongs to: one of another form is dropped, and the speaker keeps its name
// without it, as in a file that has none.
std::optional<QMap<QString, QString>> clientLinksFrom(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    QMap<QString, QString> links;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it->isString() && !it->toString().isEmpty())
            links.insert(it.key(), it->toString());
    return links.isEmpty() ? std::nullopt : std::optional(links);
}

void appendJsonLines(QByteArray& out, const QList<PersistedTranscriptSegment>& segments, char separator,
                     QByteArrayView end)
{
    WrittenLines::onThisThread().append(out, segments, separator, end);
}

}  // namespace

bool SegmentFields::sameAs(const SegmentFields& other) const
{
    return date == other.date && themSpeakerIndex == other.themSpeakerIndex && meSpeakerIndex == other.meSpeakerIndex
           && sameText(speakerLabel, other.speakerLabel) && sameText(text, other.text);
}

PersistedTranscriptSegment PersistedTranscriptSegment::from(const TranscriptSegment& segment)
{
    return {static_cast<const SegmentFields&>(segment)};
}

TranscriptSegment PersistedTranscriptSegment::toSegment() const
{
    return {static_cast<const SegmentFields&>(*this)};
}

QJsonObject PersistedTranscriptSegment::toJson() const
{
    QJsonObject object{{QStringLiteral("speakerLabel"), speakerLabel},
                       {QStringLiteral("text"), text},
                       {QStringLiteral("date"), seconds(date)}};
    insertOptional(object, "themSpeakerIndex", themSpeakerIndex);
    insertOptional(object, "meSpeakerIndex", meSpeakerIndex);
    insertOptional(object, "endSample", endSample);
    return object;
}

std::optional<PersistedTranscriptSegment> PersistedTranscriptSegment::fromJson(const QJsonObject& object)
{
    RecordReader reader(object);
    PersistedTranscriptSegment segment{{reader.string("speakerLabel"), reader.string("text"), reader.date("date"),
                                        reader.optionalInteger("themSpeakerIndex", kLastSpeakerIndex),
                                        reader.optionalInteger("meSpeakerIndex", kLastSpeakerIndex)}};
    segment.endSample = reader.optionalInteger("endSample", kLastSamplePosition);
    if (!reader.ok())
        return std::nullopt;
    return segment;
}

QByteArray PersistedTranscriptSegment::toJsonLine() const
{
    QByteArray line;
    appendJsonLine(line);
    return line;
}

void PersistedTranscriptSegment::appendJsonLine(QByteArray& out) const
{
    // The keys in the order toJson()'s object keeps them, so the line is the one its document writes.
    out += "{\"date\":";
    CompactJson::appendNumber(out, seconds(date));
    const auto appendOptional = [&out](const char* keyAndColon, const std::optional<qint64>& value) {
        if (!value)
            return;
        out += keyAndColon;
        CompactJson::appendInteger(out, *value);
    };
    appendOptional(",\"endSample\":", endSample);
    appendOptional(",\"meSpeakerIndex\":", meSpeakerIndex);
    out += ",\"speakerLabel\":";
    CompactJson::appendString(out, speakerLabel);
    out += ",\"text\":";
    CompactJson::appendString(out, text);
    appendOptional(",\"themSpeakerIndex\":", themSpeakerIndex);
    out += '}';
}

QJsonObject TranscriptCheckpoint::toJson() const
{
    QJsonArray segmentArray;
    for (const PersistedTranscriptSegment& segment : segments)
        segmentArray.append(segment.toJson());
    QJsonObject object = toJsonWithoutSegments();
    object.insert(QLatin1String(segmentsKey), segmentArray);
    return object;
}

QByteArray TranscriptCheckpoint::toCompactJson() const
{
    // The lines are nearly all of a long meeting's checkpoint: they are written as the segment file's lines are,
    // where the document puts the array. The place is marked by a value made for this write, which no text in the
    // document can pass for: inside a string every quote is escaped.
    const QString marker = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QJsonObject object = toJsonWithoutSegments();
    object.insert(QLatin1String(segmentsKey), marker);
    QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    const QByteArray markedKey = QByteArray("\"") + segmentsKey + "\":";
    const QByteArray markedValue = '"' + marker.toLatin1() + '"';
    const qsizetype at = text.indexOf(markedKey + markedValue);
    Q_ASSERT(at >= 0);
    // Written whole in one go, the document around the lines included, so that the lines' text is not copied again.
    const qsizetype arrayAt = at + markedKey.size();
    QByteArray bytes = text.first(arrayAt) + '[';
    const QByteArray end = ']' + QByteArrayView(text).sliced(arrayAt + markedValue.size()).toByteArray();
    appendJsonLines(bytes, segments, ',', end);
    if (segments.isEmpty())
        bytes += end;
    return bytes;
}

QJsonObject TranscriptCheckpoint::toJsonWithoutSegments() const
{
    QJsonObject object{{QStringLiteral("meetingID"), meetingID},
                       {QStringLiteral("startedAt"), seconds(startedAt)},
                       {QStringLiteral("durationSeconds"), durationSeconds},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("updatedAt"), seconds(updatedAt)}};
    insertOptional(object, "meTranscribedSamples", meTranscribedSamples);
    insertOptional(object, "themTranscribedSamples", themTranscribedSamples);
    insertOptional(object, "meSavedSamples", meSavedSamples);
    insertOptional(object, "themSavedSamples", themSavedSamples);
    if (savedAudioStartedAt)
        object.insert(QStringLiteral("savedAudioStartedAt"), seconds(*savedAudioStartedAt));
    if (recognisedLanguage)
        object.insert(QStringLiteral("recognisedLanguage"), *recognisedLanguage);
    meetingLanguage.writeTo(object);
    if (audioAwaitsLanguage)
        object.insert(QStringLiteral("audioAwaitsLanguage"), true);
    if (finished)
        object.insert(QStringLiteral("finished"), true);
    for (const auto& [key, value] : {std::pair{"meetingDate", &meetingDate}, std::pair{"workspaceID", &workspaceID},
                                     std::pair{"clientID", &clientID}})
        if (*value && !(*value)->isEmpty())
            object.insert(QLatin1String(key), **value);
    for (const auto& [key, map] : {std::pair{"themSpeakerCustomNames", &themSpeakerCustomNames},
                                   std::pair{"themSpeakerClientLinks", &themSpeakerClientLinks}}) {
        if (!*map)
            continue;
        QJsonObject stored;
        for (auto it = (*map)->cbegin(); it != (*map)->cend(); ++it)
            stored.insert(it.key(), it.value());
        object.insert(QLatin1String(key), stored);
    }
    return object;
}

QMap<QString, QString> TranscriptCheckpoint::speakerNameMap(const QMap<qint64, QString>& names)
{
    QMap<QString, QString> stored;
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        stored.insert(QString::number(it.key()), it.value());
    return stored;
}

std::optional<QMap<QString, QString>> TranscriptCheckpoint::speakerLinkMap(const QMap<qint64, QString>& links)
{
    return links.isEmpty() ? std::nullopt : std::optional(speakerNameMap(links));
}

std::optional<TranscriptCheckpoint> TranscriptCheckpoint::fromJson(const QJsonObject& object)
{
    RecordReader reader(object);
    TranscriptCheckpoint checkpoint;
    checkpoint.meetingID = reader.string("meetingID");
    checkpoint.startedAt = reader.date("startedAt");
    checkpoint.durationSeconds = reader.number("durationSeconds");
    checkpoint.title = reader.string("title");
    checkpoint.updatedAt = reader.date("updatedAt");
    checkpoint.meTranscribedSamples = reader.optionalInteger("meTranscribedSamples", kLastSamplePosition);
    checkpoint.themTranscribedSamples = reader.optionalInteger("themTranscribedSamples", kLastSamplePosition);
    checkpoint.meSavedSamples = reader.optionalInteger("meSavedSamples", kLastSamplePosition);
    checkpoint.themSavedSamples = reader.optionalInteger("themSavedSamples", kLastSamplePosition);
    const QJsonValue audioStart = reader.value("savedAudioStartedAt");
    if (audioStart.isDouble())
        checkpoint.savedAudioStartedAt = reader.checkedDate(audioStart.toDouble());
    else if (!audioStart.isUndefined() && !audioStart.isNull())
        reader.fail();
    // A language of another form is only a hint lost: the meeting reads as one whose files kept none.
    if (const QJsonValue language = reader.value("recognisedLanguage"); language.isString())
        checkpoint.recognisedLanguage = language.toString();
    checkpoint.meetingLanguage = KeptMeetingLanguage::readFrom(object);
    // Anything but true (older files lack both) reads as not set: the meeting is restored and its audio goes as
    // any meeting's does.
    checkpoint.audioAwaitsLanguage = reader.value("audioAwaitsLanguage").toBool(false);
    checkpoint.finished = reader.value("finished").toBool(false);
    // A choice of another form is lost as a hint is: the restore shows what it would without it.
    for (const auto& [key, value] : {std::pair{"meetingDate", &checkpoint.meetingDate},
                                     std::pair{"workspaceID", &checkpoint.workspaceID},
                                     std::pair{"clientID", &checkpoint.clientID}})
        if (const QJsonValue chosen = reader.value(key); chosen.isString() && !chosen.toString().isEmpty())
            *value = chosen.toString();
    const QJsonValue segments = reader.value(segmentsKey);
    if (!segments.isArray())
        reader.fail();
    for (const QJsonValue& element : segments.toArray()) {
        const auto segment = PersistedTranscriptSegment::fromJson(element.toObject());
        if (!element.isObject() || !segment)
            return std::nullopt;
        checkpoint.segments.append(*segment);
    }
    // The names are hints as the choices above are: a map of another form reads as none, and a name of another form
    // as not given, while the meeting's lines and audio are restored all the same.
    if (const QJsonValue names = reader.value("themSpeakerCustomNames"); names.isObject()) {
        QMap<QString, QString> map;
        const QJsonObject nameObject = names.toObject();
        for (auto it = nameObject.begin(); it != nameObject.end(); ++it)
            if (it->isString())
                map.insert(it.key(), it->toString());
        checkpoint.themSpeakerCustomNames = map;
    }
    checkpoint.themSpeakerClientLinks = clientLinksFrom(reader.value("themSpeakerClientLinks"));
    if (!reader.ok())
        return std::nullopt;
    return checkpoint;
}

QList<PersistedTranscriptSegment> PersistedTranscriptSegment::fromSegments(const QList<TranscriptSegment>& segments)
{
    QList<PersistedTranscriptSegment> persisted;
    persisted.reserve(segments.size());
    for (const TranscriptSegment& segment : segments)
        persisted.append(from(segment));
    return persisted;
}

QByteArray PersistedTranscriptSegment::toJsonLines(const QList<PersistedTranscriptSegment>& segments)
{
    QByteArray bytes;
    appendJsonLines(bytes, segments, '\n', "\n");
    return bytes;
}

QList<PersistedTranscriptSegment> PersistedTranscriptSegment::fromJsonLines(const QByteArray& bytes)
{
    QList<PersistedTranscriptSegment> segments;
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (!document.isObject())
            continue;
        if (const auto segment = fromJson(document.object()))
            segments.append(*segment);
    }
    return segments;
}

}  // namespace vesk
