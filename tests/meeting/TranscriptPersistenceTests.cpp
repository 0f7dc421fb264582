#include "ChildRole.h"
#include "FileMode.h"
#include "PlantedLink.h"
#include "TestHome.h"
#include "core/AppPaths.h"
#include "core/ReferenceDate.h"
#include "meeting/history/MeetingHistoryStore.h"
#include "meeting/base/MeetingID.h"
#include "meeting/transcript/TranscriptPersistence.h"
#include "meeting/transcript/WrittenLines.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace vesk;

namespace {

QDateTime at(double secondsSince2001)
{
    return ReferenceDate::fromSecondsSinceReference(secondsSince2001);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

TranscriptPersistence newMeeting()
{
    auto persistence = TranscriptPersistence::create(MeetingID::create());
    EXPECT_TRUE(persistence.has_value());
    return *persistence;
}

TranscriptCheckpoint checkpointFor(const QString& id, const QDateTime& started, const QDateTime& updated)
{
    TranscriptCheckpoint checkpoint;
    checkpoint.meetingID = id;
    checkpoint.startedAt = started;
    checkpoint.updatedAt = updated;
    checkpoint.title = "Weekly";
    return checkpoint;
}

// Writes a checkpoint and all three companion files of its meeting.
TranscriptPersistence writeMeetingSet(const QDateTime& started, const QDateTime& updated)
{
    TranscriptPersistence persistence = newMeeting();
    persistence.writeCheckpoint(checkpointFor(persistence.meetingID(), started, updated));
    persistence.appendSegment({"Me", "hello", started, {}, {}});
    TranscriptPersistence::appendData(QByteArray(4, '\1'), persistence.micPCMPath());
    TranscriptPersistence::appendData(QByteArray(4, '\2'), persistence.themPCMPath());
    return persistence;
}

bool allFilesExist(const TranscriptPersistence& p)
{
    return QFile::exists(p.checkpointPath()) && QFile::exists(p.segmentsPath()) && QFile::exists(p.micPCMPath())
           && QFile::exists(p.themPCMPath());
}

bool noFileExists(const TranscriptPersistence& p)
{
    return !QFile::exists(p.checkpointPath()) && !QFile::exists(p.segmentsPath()) && !QFile::exists(p.micPCMPath())
           && !QFile::exists(p.themPCMPath());
}

}  // namespace

TEST(MeetingID, OnlyTheUpperCaseUuidFormIsAccepted)
{
    struct Row { QString text; bool valid; };
    const Row rows[] = {
        {"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", true},
        {"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", false},
        {"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}", false},
        {"../../Documents/report", false},
        {"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0/../x", false},
        {"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\n", false},
        {"", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(MeetingID::isValid(row.text), row.valid) << row.text.toStdString();
    EXPECT_TRUE(MeetingID::isValid(MeetingID::create()));
    EXPECT_NE(MeetingID::create(), MeetingID::create());
}

TEST(TranscriptRecords, SegmentJsonUsesTheReferenceEpochAndOmitsAbsentIndexes)
{
    const PersistedTranscriptSegment segment{"Speaker 2", "line one\nline two", at(700000000.25), 2, {}};
    const QJsonObject json = segment.toJson();
    EXPECT_EQ(json.keys(), (QStringList{"date", "speakerLabel", "text", "themSpeakerIndex"}));
    EXPECT_DOUBLE_EQ(json.value("date").toDouble(), 700000000.25);
    EXPECT_EQ(json.value("themSpeakerIndex").toInteger(), 2);
    // 2001-01-01 00:00:00 UTC plus 700000000.25 s.
    EXPECT_EQ(segment.date, QDateTime(QDate(2023, 3, 8), QTime(20, 26, 40, 250), Qt::UTC));
    const QByteArray line = segment.toJsonLine();
    EXPECT_FALSE(line.contains('\n'));
    EXPECT_EQ(PersistedTranscriptSegment::fromJson(QJsonDocument::fromJson(line).object()), segment);
}

// Lines and checkpoints are written as text without building a JSON document for them; what is written must be the
// document's own compact text, byte for byte, whatever the texts hold.
TEST(TranscriptRecords, LinesAndCheckpointsAreWrittenAsTheirCompactDocuments)
{
    const QString lone = QString(QChar(0xd83d));
    const QString texts[] = {
        "",
        "plain words, and a comma",
        "quote \" backslash \\ slash / tab \t cr \r lf \n",
        QString("controls \b \f ") + QChar(0x01) + QChar(0x1f) + QChar(0x7f) + QChar(u'\0') + " end",
        QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac \xe4\xbd\xa0\xe5\xa5\xbd \xf0\x9f\x98\x80 \xe2\x80\xa8 \xef\xbf\xbf"),
        lone + "a" + QChar(0xde00) + "b" + QChar(0xdbff) + QChar(0xdfff) + lone,
        QString("\"segments\":\"00000000-0000-0000-0000-000000000000\""),
    };
    const double seconds[] = {0, 700000000, 0.001, 700000000.25, -31536000, 700000000.123, -31536000.5};
    QList<PersistedTranscriptSegment> segments;
    for (qsizetype i = 0; i < qsizetype(std::size(texts)); ++i) {
        PersistedTranscriptSegment segment{texts[(i + 1) % std::size(texts)], texts[i], at(seconds[i % std::size(seconds)]),
                                           std::nullopt, std::nullopt};
        if (i % 2)
            segment.themSpeakerIndex = i == 1 ? 0 : std::numeric_limits<int>::max();
        if (i % 3 == 0)
            segment.meSpeakerIndex = i;
        if (i % 4 == 0)
            segment.endSample = i == 0 ? (qint64(1) << 53) : 16000;
        segments.append(segment);
    }
    for (const PersistedTranscriptSegment& segment : segments) {
        SCOPED_TRACE(segment.text.toStdString());
        EXPECT_EQ(segment.toJsonLine(), QJsonDocument(segment.toJson()).toJson(QJsonDocument::Compact));
    }
    // Written one after another as a rename, a new line or a removal writes them, each file holds its own lines.
    QList<QList<PersistedTranscriptSegment>> writes{segments, segments};
    writes.append(segments);
    writes.last()[2].speakerLabel = QStringLiteral("Ana");
    writes.append(writes.last());
    writes.last()[4].endSample = 32000;
    writes.last()[5].date = writes.last()[5].date.addMSecs(1);
    writes.append(QList<PersistedTranscriptSegment>());
    writes.append(writes[3].mid(1));
    writes.append(writes[3]);
    writes.last().append(segments.first());
    for (qsizetype i = 0; i < writes.size(); ++i) {
        SCOPED_TRACE(i);
        QByteArray lines;
        for (const PersistedTranscriptSegment& segment : writes[i])
            lines += QJsonDocument(segment.toJson()).toJson(QJsonDocument::Compact) + '\n';
        EXPECT_EQ(PersistedTranscriptSegment::toJsonLines(writes[i]), lines);
    }

    TranscriptCheckpoint checkpoint = checkpointFor(MeetingID::create(), at(100.5), at(160.75));
    checkpoint.title = texts[6] + texts[2];
    checkpoint.segments = segments;
    checkpoint.meTranscribedSamples = 16000;
    checkpoint.themSpeakerCustomNames = QMap<QString, QString>{{"3", texts[5]}, {"segments", texts[6]}};
    checkpoint.themSpeakerClientLinks = TranscriptCheckpoint::speakerLinkMap({{3, "client-7"}});
    checkpoint.savedAudioStartedAt = at(120);
    for (const QList<PersistedTranscriptSegment>& held : writes) {
        checkpoint.segments = held;
        EXPECT_EQ(checkpoint.toCompactJson(), QJsonDocument(checkpoint.toJson()).toJson(QJsonDocument::Compact));
    }
}

namespace {

// Pages the calling thread has had mapped for it so far.
long pagesMappedForThisThread()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

}  // namespace

// A long meeting's text worked out on a thread of its own at the opening brings the memory the first save's texts are
// written in: the checkpoint, the segment file and the history's lines of a rename have no megabytes of fresh pages
// mapped for them, one at a time, inside the save.
TEST(TranscriptRecords, TheFirstWritesAfterTextWorkedOutElsewhereMapNoFreshPages)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator holds freed memory back, so every write maps fresh pages";
#endif
    constexpr int lines = 40000;
    QList<PersistedTranscriptSegment> segments;
    segments.reserve(lines);
    for (int i = 0; i < lines; ++i)
        segments.append({QStringLiteral("Speaker %1").arg(1 + i % 3),
                         QStringLiteral("Line %1 of the meeting, where the budget and the launch date come up again.")
                             .arg(i),
                         at(700000000 + i * 4), qint64(1 + i % 3), std::nullopt});
    std::optional<WrittenLines> prepared;
    std::thread([&] { prepared = WrittenLines::of(segments, {}); }).join();
    ASSERT_TRUE(prepared.has_value());
    WrittenLines::onThisThread().keep(std::move(*prepared));
    for (PersistedTranscriptSegment& line : segments)
        if (line.themSpeakerIndex == 2)
            line.speakerLabel = QStringLiteral("Ana");
    TranscriptCheckpoint checkpoint = checkpointFor(MeetingID::create(), at(700000000), at(700200000));
    checkpoint.segments = segments;

    const long mappedBefore = pagesMappedForThisThread();
    qsizetype written = checkpoint.toCompactJson().size();
    written += PersistedTranscriptSegment::toJsonLines(segments).size();
    written += PersistedTranscriptSegment::toJsonLines(segments).size();
    const long mapped = pagesMappedForThisThread() - mappedBefore;
    EXPECT_LT(mapped * sysconf(_SC_PAGESIZE), written / 20) << mapped << " pages for " << written << " bytes";
}

TEST(TranscriptRecords, SegmentDecodingRejectsMissingOrMistypedFields)
{
    struct Row { const char* json; bool readable; };
    const Row rows[] = {
        {R"({"speakerLabel":"Me","text":"hi","date":1})", true},
        {R"({"speakerLabel":"Me","text":"hi","date":1,"meSpeakerIndex":null,"extra":true})", true},
        {R"({"speakerLabel":"Me","date":1})", false},
        {R"({"speakerLabel":"Me","text":"hi"})", false},
        {R"({"speakerLabel":"Me","text":5,"date":1})", false},
        {R"({"speakerLabel":"Me","text":"hi","date":"yesterday"})", false},
        {R"({"speakerLabel":"Me","text":"hi","date":1,"themSpeakerIndex":"2"})", false},
        {R"({"speakerLabel":"Me","text":"hi","date":1,"themSpeakerIndex":2.5})", false},
        // Numbers whose conversion to an integer or a date would overflow, and negative positions.
        {R"({"speakerLabel":"Me","text":"hi","date":1,"themSpeakerIndex":1e300})", false},
        {R"({"speakerLabel":"Me","text":"hi","date":1,"meSpeakerIndex":4294967296})", false},
        {R"({"speakerLabel":"Me","text":"hi","date":1,"meSpeakerIndex":-1})", false},
        {R"({"speakerLabel":"Me","text":"hi","date":1,"endSample":1e300})", false},
        {R"({"speakerLabel":"Me","text":"hi","date":1,"endSample":-5})", false},
        {R"({"speakerLabel":"Me","text":"hi","date":1e300})", false},
        {R"({"speakerLabel":"Me","text":"hi","date":-1e300})", false},
        {R"({"speakerLabel":"Me","text":"hi","date":1,"endSample":9007199254740992,"themSpeakerIndex":2147483647})",
         true},
    };
    for (const Row& row : rows) {
        const auto decoded = PersistedTranscriptSegment::fromJson(QJsonDocument::fromJson(row.json).object());
        EXPECT_EQ(decoded.has_value(), row.readable) << row.json;
    }
}

TEST(TranscriptRecords, CheckpointRoundTripKeepsEveryField)
{
    TranscriptCheckpoint checkpoint = checkpointFor(MeetingID::create(), at(100.5), at(160.75));
    checkpoint.durationSeconds = 59.5;
    checkpoint.segments = {{"Me", "one", at(101), {}, 1}, {"Them", "two", at(102), 3, {}}};
    checkpoint.meTranscribedSamples = 16000;
    checkpoint.themSpeakerCustomNames = QMap<QString, QString>{{"3", "Ada"}};
    const QJsonObject json = checkpoint.toJson();
    EXPECT_DOUBLE_EQ(json.value("startedAt").toDouble(), 100.5);
    EXPECT_DOUBLE_EQ(json.value("updatedAt").toDouble(), 160.75);
    EXPECT_FALSE(json.contains("themTranscribedSamples"));
    EXPECT_EQ(json.value("themSpeakerCustomNames").toObject().value("3").toString(), "Ada");
    EXPECT_EQ(TranscriptCheckpoint::fromJson(json), checkpoint);

    QJsonObject broken = json;
    broken.remove("title");
    EXPECT_FALSE(TranscriptCheckpoint::fromJson(broken).has_value());
    broken = json;
    broken.insert("segments", QJsonArray{QJsonObject{{"text", "no label"}}});
    EXPECT_FALSE(TranscriptCheckpoint::fromJson(broken).has_value());
}

TEST(TranscriptRecords, CheckpointKeysRemoteSpeakerNamesByTheirNumber)
{
    EXPECT_EQ(TranscriptCheckpoint::speakerNameMap({{3, "Dana"}, {12, "Lee"}}),
              (QMap<QString, QString>{{"3", "Dana"}, {"12", "Lee"}}));
    EXPECT_TRUE(TranscriptCheckpoint::speakerNameMap({}).isEmpty());
}

// The contacts named remote speakers are linked to travel beside their names, keyed the same way; a file without
// them (every older one) reads as before, and links of another form are dropped without losing the checkpoint.
TEST(TranscriptRecords, CheckpointKeepsTheSpeakersClientLinksBesideTheirNames)
{
    TranscriptCheckpoint checkpoint = checkpointFor(MeetingID::create(), at(100), at(160));
    checkpoint.segments = {{"Ada", "two", at(102), 3, {}}};
    checkpoint.themSpeakerCustomNames = QMap<QString, QString>{{"3", "Ada"}};
    EXPECT_FALSE(checkpoint.toJson().contains("themSpeakerClientLinks"));
    EXPECT_EQ(TranscriptCheckpoint::fromJson(checkpoint.toJson()), checkpoint);

    checkpoint.themSpeakerClientLinks = TranscriptCheckpoint::speakerLinkMap({{3, "client-7"}});
    const QJsonObject json = checkpoint.toJson();
    EXPECT_EQ(json.value("themSpeakerClientLinks").toObject(), (QJsonObject{{"3", "client-7"}}));
    EXPECT_EQ(TranscriptCheckpoint::fromJson(json), checkpoint);
    EXPECT_FALSE(TranscriptCheckpoint::speakerLinkMap({}).has_value());

    const struct {
        const char* what;
        QJsonValue links;
        std::optional<QMap<QString, QString>> read;
    } rows[] = {
        {"not an object", QJsonArray{"client-7"}, std::nullopt},
        {"a link that is not text", QJsonObject{{"3", 7}, {"4", "client-8"}}, QMap<QString, QString>{{"4", "client-8"}}},
        {"an empty link", QJsonObject{{"3", ""}}, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QJsonObject odd = json;
        odd.insert("themSpeakerClientLinks", row.links);
        const std::optional<TranscriptCheckpoint> read = TranscriptCheckpoint::fromJson(odd);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->themSpeakerClientLinks, row.read);
        EXPECT_EQ(read->themSpeakerCustomNames, checkpoint.themSpeakerCustomNames);
    }
}

TEST(TranscriptPersistence, CreatesNoFileAndNamesTheFourFilesAfterTheMeeting)
{
    test::TestHome home;
    EXPECT_FALSE(TranscriptPersistence::create("../../Documents/report").has_value());
    const QString id = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
    const auto persistence = TranscriptPersistence::create(id);
    ASSERT_TRUE(persistence);
    const QString folder = AppPaths::dataRoot() + "/Recordings/";
    EXPECT_EQ(persistence->micPCMPath(), folder + id + "-me.pcm");
    EXPECT_EQ(persistence->themPCMPath(), folder + id + "-them.pcm");
    EXPECT_EQ(persistence->segmentsPath(), folder + id + "-segments.jsonl");
    EXPECT_EQ(persistence->checkpointPath(), folder + id + "-checkpoint.json");
    EXPECT_TRUE(QDir(folder).isEmpty());
}

TEST(TranscriptPersistence, AppendsAudioAndCountsAndReadsSampleRanges)
{
    test::TestHome home;
    const TranscriptPersistence p = newMeeting();
    TranscriptPersistence::appendData({}, p.micPCMPath());
    EXPECT_FALSE(QFile::exists(p.micPCMPath()));
    EXPECT_EQ(TranscriptPersistence::sampleCount(p.micPCMPath()), 0);

    QByteArray samples;
    for (int i = 0; i < 10; ++i)
        samples.append(char(i)).append(char(0));
    TranscriptPersistence::appendData(samples.left(8), p.micPCMPath());
    TranscriptPersistence::appendData(samples.mid(8), p.micPCMPath());
    EXPECT_EQ(readAll(p.micPCMPath()), samples);
    EXPECT_EQ(TranscriptPersistence::sampleCount(p.micPCMPath()), 10);
    TranscriptPersistence::appendData("\x7f", p.micPCMPath());  // a half-written sample rounds down
    EXPECT_EQ(TranscriptPersistence::sampleCount(p.micPCMPath()), 10);

    struct Row { qint64 start; std::optional<qint64> end; QByteArray expected; };
    const Row rows[] = {
        {2, 4, samples.mid(4, 4)},
        {-3, 1, samples.left(2)},
        {8, 20, samples.mid(16) + "\x7f"},
        {8, {}, samples.mid(16) + "\x7f"},
        {5, 5, {}},
        {6, 2, {}},
        {40, {}, {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(TranscriptPersistence::readPCMSamples(p.micPCMPath(), row.start, row.end), row.expected)
            << row.start;
    EXPECT_TRUE(TranscriptPersistence::readPCMSamples(p.themPCMPath(), 0).isEmpty());
}

TEST(TranscriptPersistence, SampleCountOfAnOddFileRoundsDown)
{
    test::TestHome home;
    const TranscriptPersistence p = newMeeting();
    TranscriptPersistence::appendData(QByteArray(32001, '\0'), p.themPCMPath());
    EXPECT_EQ(TranscriptPersistence::sampleCount(p.themPCMPath()), 16000);
}

TEST(TranscriptPersistence, SegmentFileSkipsCutAndCorruptLines)
{
    test::TestHome home;
    const TranscriptPersistence p = newMeeting();
    const PersistedTranscriptSegment first{"Me", "first\nwith a break", at(10), {}, {}};
    const PersistedTranscriptSegment second{"Them", "second", at(11), 1, {}};
    p.appendSegment(first);
    p.appendSegment(second);
    EXPECT_EQ(readAll(p.segmentsPath()).count('\n'), 2);

    TranscriptPersistence::appendData("\n{\"speakerLabel\":\"Me\",\"date\":3}\nnot json\n{\"speakerLabel\":\"Me\",\"te",
                                      p.segmentsPath());
    EXPECT_EQ(p.loadSegments(), (QList<PersistedTranscriptSegment>{first, second}));

    p.rewriteSegments({second});
    EXPECT_EQ(p.loadSegments(), (QList<PersistedTranscriptSegment>{second}));
    p.rewriteSegments({});
    EXPECT_TRUE(QFile::exists(p.segmentsPath()));
    EXPECT_TRUE(readAll(p.segmentsPath()).isEmpty());
    EXPECT_TRUE(p.loadSegments().isEmpty());
}

// A kill during an append can leave a last line without its newline. It reads as nothing, and the next line
// starts on a line of its own instead of gluing onto it.
TEST(TranscriptPersistence, ALineCutByAKillIsIgnoredAndTheNextAppendStartsOnANewLine)
{
    test::TestHome home;
    const TranscriptPersistence p = newMeeting();
    const PersistedTranscriptSegment first{"Me", "first", at(10), {}, {}};
    const PersistedTranscriptSegment cut{"Them", "cut short", at(11), {}, {}};
    const PersistedTranscriptSegment third{"Me", "third", at(12), {}, {}};
    p.appendSegment(first);
    const QByteArray whole = cut.toJsonLine();
    for (const QByteArray& fragment : {whole.left(whole.size() / 2), whole}) {
        SCOPED_TRACE(fragment.toStdString());
        p.rewriteSegments({first});
        TranscriptPersistence::appendData(fragment, p.segmentsPath());
        EXPECT_EQ(p.loadSegments(), (QList<PersistedTranscriptSegment>{first}));
        p.appendSegment(third);
        QList<PersistedTranscriptSegment> expected{first};
        if (fragment == whole)
            expected.append(cut);
        expected.append(third);
        EXPECT_EQ(p.loadSegments(), expected);
    }
}

// Links planted for a meeting's files are neither read nor written through.
TEST(TranscriptPersistence, LinksPlantedForTheMeetingsFilesAreNeitherReadNorWrittenThrough)
{
    test::TestHome home;
    const TranscriptPersistence p = newMeeting();
    const PersistedTranscriptSegment outsideSegment{"Them", "outside", at(5), {}, {}};
    const test::PlantedLink segments(p.segmentsPath(), home.path() + "/outside-segments", outsideSegment.toJsonLine() + '\n');
    TranscriptCheckpoint outsideCheckpoint = checkpointFor(p.meetingID(), at(1), at(2));
    const test::PlantedLink checkpoint(p.checkpointPath(), home.path() + "/outside-checkpoint",
                                       QJsonDocument(outsideCheckpoint.toJson()).toJson());
    const test::PlantedLink audio(p.micPCMPath(), home.path() + "/outside-audio", QByteArray(64, 'a'));
    ASSERT_TRUE(segments.planted() && checkpoint.planted() && audio.planted());

    EXPECT_TRUE(p.loadSegments().isEmpty());
    EXPECT_EQ(p.loadCheckpoint(), std::nullopt);
    EXPECT_TRUE(TranscriptPersistence::readPCMSamples(p.micPCMPath(), 0).isEmpty());
    p.appendSegment(PersistedTranscriptSegment{"Me", "mine", at(6), {}, {}});
    TranscriptPersistence::appendData(QByteArray(64, 'm'), p.micPCMPath());
    EXPECT_TRUE(p.writeCheckpoint(checkpointFor(p.meetingID(), at(3), at(4))));
    EXPECT_TRUE(segments.outsideUntouched());
    EXPECT_TRUE(checkpoint.outsideUntouched());
    EXPECT_TRUE(audio.outsideUntouched());
    EXPECT_EQ(p.loadCheckpoint()->startedAt, at(3));
}

// A meeting's transcript and audio are as private as the token: the folders and every file of the meeting.
TEST(TranscriptPersistence, TheMeetingsFoldersAndFilesArePrivate)
{
    test::TestHome home;
    const TranscriptPersistence p = newMeeting();
    const PersistedTranscriptSegment line{"Me", "private", at(6), {}, {}};
    p.appendSegment(line);
    TranscriptPersistence::appendData(QByteArray(64, 'm'), p.micPCMPath());
    TranscriptPersistence::appendData(QByteArray(64, 't'), p.themPCMPath());
    ASSERT_TRUE(p.writeCheckpoint(checkpointFor(p.meetingID(), at(3), at(4))));
    MeetingHistoryStore::writeSegments({line}, p.meetingID());
    MeetingHistoryStore::saveAll({});
    for (const QString& folder : {*TranscriptPersistence::recordingsDirectory(), *MeetingHistoryStore::folder(), AppPaths::dataRoot()})
        EXPECT_EQ(test::fileMode(folder), test::kPrivateFolderMode) << folder.toStdString();
    for (const QString& file : {p.segmentsPath(), p.micPCMPath(), p.themPCMPath(), p.checkpointPath(),
                                *MeetingHistoryStore::segmentsFilePath(p.meetingID()),
                                *MeetingHistoryStore::folder() + QStringLiteral("/history.json")})
        EXPECT_EQ(test::fileMode(file), test::kPrivateFileMode) << file.toStdString();
}

constexpr auto kSegmentAppenderRole = "segment-appender";
constexpr auto kAppenderMeetingVariable = "VESK_TEST_APPENDER_MEETING";

// Appends long segment lines to the meeting named in its environment until it is killed.
const bool segmentAppenderRegistered = test::registerChildRole(QString::fromLatin1(kSegmentAppenderRole), [] {
    const auto persistence = TranscriptPersistence::create(qEnvironmentVariable(kAppenderMeetingVariable));
    if (!persistence)
        return 1;
    const QString longText(512 * 1024, QLatin1Char('w'));
    for (int n = 0;; ++n)
        persistence->appendSegment(PersistedTranscriptSegment{"Me", longText, at(n), {}, {}});
});

// The appender is killed at random moments, ten times over one file; after each kill one more line is appended.
// Every line of the file is then whole or a cut fragment of its own, never two glued together, and every line
// appended after a kill reads back.
TEST(TranscriptPersistence, AppendsKilledAtRandomMomentsGlueNoLines)
{
    test::TestHome home;
    const TranscriptPersistence p = newMeeting();
    constexpr int kills = 10;
    QList<PersistedTranscriptSegment> afterKills;
    for (int round = 0; round < kills; ++round) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VESK_TEST_ROLE"), QString::fromLatin1(kSegmentAppenderRole));
        environment.insert(QString::fromLatin1(kAppenderMeetingVariable), p.meetingID());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        ASSERT_TRUE(child.waitForStarted(60000)) << child.errorString().toStdString();
        const qint64 before = QFileInfo(p.segmentsPath()).size();
        const QDeadlineTimer patience(120000);
        while (QFileInfo(p.segmentsPath()).size() <= before && !patience.hasExpired()
               && child.state() == QProcess::Running)
            QThread::msleep(5);
        ASSERT_EQ(child.state(), QProcess::Running) << "the appender ended by itself: " << child.exitCode();
        QThread::usleep(QRandomGenerator::global()->bounded(20000));
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(60000));

        afterKills.append(PersistedTranscriptSegment{"Them", QStringLiteral("after kill %1").arg(round), at(round), 1, {}});
        p.appendSegment(afterKills.last());
    }
    const QByteArray bytes = readAll(p.segmentsPath());
    ASSERT_TRUE(bytes.endsWith('\n'));
    for (const QByteArray& line : bytes.split('\n'))
        EXPECT_LE(line.count("\"speakerLabel\""), 1) << "two lines glued together: " << line.left(80).toStdString();
    QList<PersistedTranscriptSegment> readBack;
    for (const PersistedTranscriptSegment& segment : p.loadSegments())
        if (segment.speakerLabel == QLatin1String("Them"))
            readBack.append(segment);
    EXPECT_EQ(readBack, afterKills);
}

TEST(TranscriptPersistence, DeletionsRemoveTheirFilesOnly)
{
    test::TestHome home;
    const TranscriptPersistence p = writeMeetingSet(at(0), at(1));
    ASSERT_TRUE(allFilesExist(p));
    p.deleteAudioFiles();
    EXPECT_FALSE(QFile::exists(p.micPCMPath()));
    EXPECT_FALSE(QFile::exists(p.themPCMPath()));
    EXPECT_TRUE(QFile::exists(p.segmentsPath()));
    p.deleteTranscriptFiles();
    EXPECT_TRUE(noFileExists(p));
}

TEST(TranscriptPersistence, ScanKeepsCheckpointsUpToTheAgeLimitAndDeletesOlderSets)
{
    test::TestHome home;
    const QDateTime now = at(1000000);
    const double limit = TranscriptPersistence::recoveryMaxAgeSeconds;
    // Exactly at the limit (by the later stamp), a second past it, and one dated in the future.
    const TranscriptPersistence atLimit = writeMeetingSet(at(1000000 - limit - 500), at(1000000 - limit));
    const TranscriptPersistence pastLimit = writeMeetingSet(at(1000000 - limit - 1), at(1000000 - limit - 2));
    const TranscriptPersistence future = writeMeetingSet(at(1000000 + 60), at(1000000 - 10));

    const QList<TranscriptCheckpoint> kept = TranscriptPersistence::scanCheckpoints(limit, now);
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].meetingID, future.meetingID());  // latest update first
    EXPECT_EQ(kept[1].meetingID, atLimit.meetingID());
    EXPECT_TRUE(allFilesExist(atLimit));
    EXPECT_TRUE(allFilesExist(future));
    EXPECT_TRUE(noFileExists(pastLimit));
}

TEST(TranscriptPersistence, ScanDeletesTheSetOfAStaleCheckpointNamedAfterItsOwnMeeting)
{
    test::TestHome home;
    const TranscriptPersistence stale = writeMeetingSet(at(0), at(0));
    EXPECT_TRUE(TranscriptPersistence::scanCheckpoints(60, at(1000000)).isEmpty());
    EXPECT_TRUE(noFileExists(stale));
}

// A copied, renamed or planted checkpoint names another meeting than its file does: it is set aside, whatever its
// age, so it can neither delete nor bring back that other meeting's files.
TEST(TranscriptPersistence, ACheckpointWhoseFieldAndFileNameDisagreeIsSetAsideAndDeletesNothing)
{
    test::TestHome home;
    const QDateTime now = at(1000000);
    const TranscriptPersistence victim = writeMeetingSet(at(0), at(0));
    QFile::remove(victim.checkpointPath());
    const TranscriptPersistence fresh = writeMeetingSet(at(1000000 - 10), at(1000000 - 5));
    const TranscriptPersistence planted = newMeeting();
    writeFile(planted.checkpointPath(),
              QJsonDocument(checkpointFor(victim.meetingID(), at(0), at(0)).toJson()).toJson(QJsonDocument::Compact));
    const TranscriptPersistence copied = newMeeting();
    QFile::copy(fresh.checkpointPath(), copied.checkpointPath());

    for (const double age : {60.0, TranscriptPersistence::historyMaxAgeSeconds}) {
        const QList<TranscriptCheckpoint> kept = TranscriptPersistence::scanCheckpoints(age, now);
        ASSERT_EQ(kept.size(), 1) << "age limit " << age;
        EXPECT_EQ(kept[0].meetingID, fresh.meetingID());
    }
    EXPECT_TRUE(QFile::exists(victim.segmentsPath()));
    EXPECT_TRUE(QFile::exists(victim.micPCMPath()));
    EXPECT_TRUE(QFile::exists(victim.themPCMPath()));
    EXPECT_TRUE(allFilesExist(fresh));
    EXPECT_TRUE(QFile::exists(planted.checkpointPath()));
    EXPECT_TRUE(QFile::exists(copied.checkpointPath()));
    EXPECT_FALSE(planted.loadCheckpoint().has_value());
    EXPECT_FALSE(copied.loadCheckpoint().has_value());
    EXPECT_TRUE(fresh.loadCheckpoint().has_value());
}

TEST(TranscriptPersistence, ScanLeavesUnreadableCheckpointsAndForeignIdsAlone)
{
    test::TestHome home;
    const QDateTime now = at(1000000);
    const TranscriptPersistence corrupt = newMeeting();
    writeFile(corrupt.checkpointPath(), "{\"meetingID\":");
    // An old checkpoint whose identifier points outside the folder must not delete anything there.
    const QString victim = AppPaths::dataRoot() + "/report-segments.jsonl";
    writeFile(victim, "keep me");
    const TranscriptPersistence foreign = newMeeting();
    writeFile(foreign.checkpointPath(),
              QJsonDocument(checkpointFor("../report", at(0), at(0)).toJson()).toJson(QJsonDocument::Compact));

    EXPECT_TRUE(TranscriptPersistence::scanCheckpoints(60, now).isEmpty());
    EXPECT_TRUE(QFile::exists(corrupt.checkpointPath()));
    EXPECT_TRUE(QFile::exists(foreign.checkpointPath()));
    EXPECT_EQ(readAll(victim), "keep me");
}
