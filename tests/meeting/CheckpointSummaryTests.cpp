// The short read of a checkpoint (its dates and marks, its lines stepped over) against the full read, over files as
// written, written otherwise by hand, and damaged.
#include "QtPrinters.h"
#include "core/ReferenceDate.h"
#include "meeting/transcript/CheckpointSummary.h"
#include "meeting/base/MeetingID.h"
#include "meeting/transcript/TranscriptSegment.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

TranscriptCheckpoint keptCheckpoint()
{
    TranscriptCheckpoint checkpoint;
    checkpoint.meetingID = MeetingID::create();
    checkpoint.startedAt = QDateTime(QDate(2026, 3, 4), QTime(9, 0), Qt::UTC);
    checkpoint.updatedAt = checkpoint.startedAt.addSecs(600);
    checkpoint.durationSeconds = 600;
    checkpoint.title = QStringLiteral("预算 \"review\" [draft] {2}");
    checkpoint.audioAwaitsLanguage = true;
    checkpoint.finished = true;
    for (const QString& text : {QStringLiteral("a \"quoted\" } word"), QStringLiteral("back\\slash ] and ["),
                                QStringLiteral("发给财务")}) {
        PersistedTranscriptSegment line;
        line.speakerLabel = QStringLiteral("Speaker 1");
        line.text = text;
        line.date = checkpoint.startedAt.addSecs(checkpoint.segments.size() * 5);
        line.themSpeakerIndex = 1;
        checkpoint.segments.append(line);
    }
    return checkpoint;
}

std::optional<TranscriptCheckpoint> fullRead(const QByteArray& bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    return document.isObject() ? TranscriptCheckpoint::fromJson(document.object()) : std::nullopt;
}

QByteArray replaced(QByteArray bytes, const QByteArray& from, const QByteArray& to)
{
    const qsizetype at = bytes.indexOf(from);
    if (at < 0)
        throw std::runtime_error("not in the checkpoint: " + from.toStdString());
    return bytes.replace(at, from.size(), to);
}

// The last member before the object's end.
QByteArray withMember(const QByteArray& bytes, const QByteArray& member)
{
    return bytes.left(bytes.lastIndexOf('}')) + ',' + member + '}';
}

struct Form {
    const char* name;
    QByteArray bytes;
};

// Forms the full read takes: the short read takes them too, with the same identifier, start and mark.
TEST(CheckpointSummary, ReadsWhatTheFullReadReadsAsItReadsIt)
{
    const TranscriptCheckpoint checkpoint = keptCheckpoint();
    const QByteArray written = QJsonDocument(checkpoint.toJson()).toJson(QJsonDocument::Compact);
    const QByteArray start = QByteArray::number(ReferenceDate::secondsSinceReference(checkpoint.startedAt), 'g', 17);
    const std::vector<Form> forms{
        {"as written", written},
        {"indented, with a byte-order mark and trailing space",
         "\xEF\xBB\xBF" + QJsonDocument(checkpoint.toJson()).toJson(QJsonDocument::Indented) + " \r\n\t"},
        {"a key written with an escape", replaced(written, "\"meetingID\"", "\"meeting\\u0049D\"")},
        {"a repeated key counts by its last value",
         withMember(replaced(written, "\"startedAt\":", "\"startedAt\":\"not yet\",\"was\":"),
                    "\"startedAt\":" + start)},
        {"a mark of another form reads as not set", replaced(written, "\"audioAwaitsLanguage\":true",
                                                             "\"audioAwaitsLanguage\":\"yes\"")},
        {"a skipped member nested as deep as the reader takes",
         withMember(written, "\"extra\":" + QByteArray(1023, '[') + QByteArray(1023, ']'))},
        {"an empty object and array among the members", withMember(written, "\"a\":{},\"b\":[ ],\"c\":null")},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        const std::optional<TranscriptCheckpoint> full = fullRead(form.bytes);
        ASSERT_TRUE(full.has_value()) << "the full read refuses the form";
        const std::optional<CheckpointSummary> summary = CheckpointSummary::fromBytes(form.bytes);
        ASSERT_TRUE(summary.has_value());
        EXPECT_EQ(summary->meetingID, full->meetingID);
        EXPECT_EQ(summary->startedAt, full->startedAt);
        EXPECT_EQ(summary->audioAwaitsLanguage, full->audioAwaitsLanguage);
    }
}

// Damage the full read refuses in the fields the short read uses, or in the document as a whole where the short read
// can tell (a value cut short, brackets that do not pair, a nesting too deep, what follows the object): both refuse.
TEST(CheckpointSummary, ADamagedCheckpointIsRefusedByTheShortReadAsByTheFullRead)
{
    const TranscriptCheckpoint checkpoint = keptCheckpoint();
    const QByteArray written = QJsonDocument(checkpoint.toJson()).toJson(QJsonDocument::Compact);
    const qsizetype inTheLines = written.indexOf("发给财务");
    const std::vector<Form> forms{
        {"empty", QByteArray()},
        {"cut short in its lines", written.left(inTheLines)},
        {"cut short in a string's escape", written.left(written.indexOf("\\\"quoted") + 1)},
        {"cut short before its end", written.chopped(1)},
        {"something after the object", written + "{}"},
        {"an array, not an object", '[' + written + ']'},
        {"brackets that do not pair in the lines", replaced(written, "}]", "]]")},
        {"a member without its value", withMember(written, "\"extra\":")},
        {"a comma before the end", withMember(written, "\"extra\":1").chopped(1) + ",}"},
        {"a skipped member nested deeper than the reader takes",
         withMember(written, "\"extra\":" + QByteArray(1024, '[') + QByteArray(1024, ']'))},
        {"no identifier", replaced(written, "\"meetingID\":", "\"meetingName\":")},
        {"an identifier that is not a string",
         replaced(written, "\"meetingID\":\"" + checkpoint.meetingID.toUtf8() + '"', "\"meetingID\":7")},
        {"a start that is text", replaced(written, "\"startedAt\":", "\"startedAt\":\"a day\",\"was\":")},
        {"a start beyond the dates stored",
         replaced(written, "\"startedAt\":", "\"startedAt\":1e300,\"was\":")},
        {"a start that is not a number a reader takes", replaced(written, "\"startedAt\":", "\"startedAt\":1e999,\"was\":")},
        {"a start repeated last as text", withMember(written, "\"startedAt\":\"later\"")},
        {"an identifier whose text is not UTF-8",
         replaced(written, "\"meetingID\":\"", "\"meetingID\":\"\xff")},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        ASSERT_FALSE(fullRead(form.bytes).has_value()) << "the full read takes the form";
        EXPECT_FALSE(CheckpointSummary::fromBytes(form.bytes).has_value());
    }
}

}  // namespace
