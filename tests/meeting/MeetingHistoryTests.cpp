#include "SessionFixture.h"
#include "MeetingAudioFixtures.h"
#include "SentLineVariants.h"
#include "UnspacedMeetingText.h"
#include "AgedFile.h"
#include "ExtremeValues.h"
#include "FileMode.h"
#include "FileTraffic.h"
#include "LogCapture.h"
#include "QtPrinters.h"
#include "RefusedFileWrites.h"
#include "ScopedEnvironmentVariable.h"
#include "TestHome.h"
#include "core/AppPaths.h"
#include "core/PrivateFile.h"
#include "core/ReferenceDate.h"
#include "meeting/history/MeetingHistoryRecorder.h"
#include "meeting/history/MeetingHistoryStore.h"
#include "meeting/base/MeetingID.h"
#include "meeting/transcript/TranscriptPersistence.h"
#include "meeting/account/UpcomingMeetings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

using namespace vesk;

namespace {

// Near the real time: the link lookup prunes the history by the current time.
const QDateTime now = QDateTime::currentDateTimeUtc();
constexpr qint64 day = 86400;

// The identifier a save went under, when the history took its copy whole.
std::optional<QString> writtenUnder(const std::optional<MeetingHistoryRecorder::SavedHistoryEntry>& saved)
{
    if (!saved || !saved->written)
        return std::nullopt;
    return saved->meetingID;
}

TranscriptSegment segment(const QString& text, qint64 secondsAfterStart = 0)
{
    TranscriptSegment s;
    s.speakerLabel = QStringLiteral("Me");
    s.text = text;
    s.date = now.addSecs(-3600 + secondsAfterStart);
    return s;
}

MeetingHistorySnapshot meeting(const QString& id, QList<TranscriptSegment> segments)
{
    MeetingHistorySnapshot snapshot;
    snapshot.meetingID = id;
    snapshot.transcriptTitle = QStringLiteral("Budget review");
    snapshot.sessionRecordedAt = now.addSecs(-3600);
    snapshot.accumulatedActiveDuration = 61.7;
    snapshot.durationSeconds = 61;
    snapshot.segments = std::move(segments);
    return snapshot;
}

MeetingHistoryEntry storedEntry(const QString& id, QDateTime startedAt, QDateTime updatedAt)
{
    MeetingHistoryEntry entry;
    entry.id = id;
    entry.title = QStringLiteral("t");
    entry.startedAt = startedAt;
    entry.updatedAt = updatedAt;
    entry.previewText = QStringLiteral("p");
    entry.segmentCount = 1;
    return entry;
}

class MeetingHistoryTest : public ::testing::Test {
protected:
    test::TestHome home;
    QString historyFile() const { return *MeetingHistoryStore::folder() + QStringLiteral("/history.json"); }
    void giveSegmentsFile(const QString& id) const
    {
        MeetingHistoryStore::writeSegments({PersistedTranscriptSegment::from(segment(QStringLiteral("x")))}, id);
    }
};

TEST_F(MeetingHistoryTest, PreviewAtTheLimit)
{
    const auto lines = [](QList<qsizetype> lengths) {
        QList<PersistedTranscriptSegment> segments;
        for (qsizetype length : lengths) {
            PersistedTranscriptSegment s;
            s.text = QString(length, QLatin1Char('a'));
            segments.append(s);
        }
        return segments;
    };
    // Six texts of 26 and one blank between each: 6 × 26 + 5 = 161 characters.
    const QString cut = MeetingHistoryEntry::previewFrom(lines({26, 26, 26, 26, 26, 26, 99}));
    EXPECT_EQ(cut.size(), 158);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("…")));
    EXPECT_EQ(cut.left(157), (QString(26, QLatin1Char('a')) + QLatin1Char(' ')).repeated(6).left(157));
    // 160 characters stay whole.
    EXPECT_EQ(MeetingHistoryEntry::previewFrom(lines({25, 26, 26, 26, 26, 26})).size(), 160);
    EXPECT_EQ(MeetingHistoryEntry::previewFrom(lines({1, 2, 3})), QStringLiteral("a aa aaa"));
    // Characters as the user sees them: an accented letter made of two code points counts once.
    const QString accented = QStringLiteral("e\u0301").repeated(161);
    const QString accentedCut = MeetingHistoryEntry::previewFrom({PersistedTranscriptSegment{{{}, accented, {}, {}, {}}}});
    EXPECT_EQ(accentedCut, QStringLiteral("e\u0301").repeated(157) + QStringLiteral("…"));
}

// Lines of Chinese or Japanese follow one another as their writing does, without a blank; a blank still stands
// where either side is Latin script.
TEST_F(MeetingHistoryTest, PreviewOfTextWithoutSpaces)
{
    const auto segments = [](const QStringList& texts) {
        QList<PersistedTranscriptSegment> list;
        for (const QString& text : texts) {
            PersistedTranscriptSegment s;
            s.text = text;
            list.append(s);
        }
        return list;
    };
    EXPECT_EQ(MeetingHistoryEntry::previewFrom(segments(test::chineseLines)),
              test::chineseLines.join(QString()).left(157) + QStringLiteral("…"));
    EXPECT_EQ(MeetingHistoryEntry::previewFrom(segments({QStringLiteral("资料我来准备。"), QStringLiteral("来週送ります。"),
                                                         QStringLiteral("OK, thanks."), QStringLiteral("好的。")})),
              QStringLiteral("资料我来准备。来週送ります。 OK, thanks. 好的。"));
}

TEST_F(MeetingHistoryTest, SavesMergesAndKeepsTheSync)
{
    const QString id = MeetingID::create();
    auto snapshot = meeting(id, {segment(QStringLiteral("hello there")), segment(QStringLiteral("general"), 5)});
    snapshot.selectedClientPickerID = QStringLiteral(" client-7 ");
    ASSERT_EQ(writtenUnder(MeetingHistoryRecorder::save(snapshot, false, std::nullopt, now)), id);

    // After the sync: synced with its record path.
    snapshot.selectedClientPickerID.clear();
    ASSERT_EQ(writtenUnder(MeetingHistoryRecorder::save(snapshot, true, QStringLiteral("/app/meetings/42"), now)), id);
    // A re-transcription that knows nothing of the sync.
    snapshot.segments.append(segment(QStringLiteral("third"), 9));
    ASSERT_EQ(writtenUnder(MeetingHistoryRecorder::save(snapshot, false, std::nullopt, now)), id);

    const auto entries = MeetingHistoryStore::loadEntries(now);
    ASSERT_EQ(entries.size(), 1);
    const MeetingHistoryEntry& entry = entries.first();
    EXPECT_TRUE(entry.synced);
    EXPECT_EQ(entry.detailPath, QStringLiteral("/app/meetings/42"));
    EXPECT_EQ(entry.clientID, QStringLiteral("client-7"));
    EXPECT_EQ(entry.previewText, QStringLiteral("hello there general third"));
    EXPECT_EQ(entry.segmentCount, 3);
    EXPECT_EQ(entry.durationSeconds, 61.7);
    EXPECT_EQ(entry.title, QStringLiteral("Budget review"));
    EXPECT_EQ(MeetingHistoryStore::readSegments(id).size(), 3);
}

// The sync counts for the lines it sent: later saves with those lines keep it; lines changed in any way, even with
// every word kept, make the meeting one to sync again, and the next sync counts for them.
TEST_F(MeetingHistoryTest, ASyncCountsForTheLinesItSent)
{
    const QDateTime start = now.addSecs(-3600);
    const QList<TranscriptSegment> sent = test::sentMeetingLines(start);
    for (const test::SentLineVariant& variant : test::sentLineVariants(start)) {
        SCOPED_TRACE(variant.name);
        const QString id = MeetingID::create();
        const auto storedNow = [&] { return MeetingHistoryStore::entry(id, now).value_or(MeetingHistoryEntry{}); };
        auto snapshot = meeting(id, sent);
        const SentLines sentLines = SentLines::of(PersistedTranscriptSegment::fromSegments(sent));
        ASSERT_EQ(writtenUnder(MeetingHistoryRecorder::saveSynced(snapshot, sentLines, QStringLiteral("/app/meetings/42"), now)), id);
        ASSERT_TRUE(storedNow().synced);

        // Saved by a caller that knows of the sync and by one that does not.
        snapshot.segments = variant.lines;
        for (const bool callerSynced : {true, false}) {
            ASSERT_EQ(writtenUnder(MeetingHistoryRecorder::save(snapshot, callerSynced, std::nullopt, now)), id);
            EXPECT_EQ(storedNow().synced, variant.identical()) << "saved by a caller that says synced " << callerSynced;
            EXPECT_EQ(storedNow().detailPath, QStringLiteral("/app/meetings/42"));
        }
        // The merge alone says the same.
        MeetingHistoryEntry incoming = MeetingHistoryRecorder::buildEntry(snapshot, id, true, std::nullopt, now);
        EXPECT_EQ(MeetingHistoryEntry::merged(storedNow(), incoming).synced, variant.identical());

        // Synced again with them.
        ASSERT_EQ(writtenUnder(MeetingHistoryRecorder::saveSynced(
                      snapshot, SentLines::of(PersistedTranscriptSegment::fromSegments(variant.lines)),
                      QStringLiteral("/app/meetings/43"), now)),
                  id);
        EXPECT_TRUE(storedNow().synced);
        ASSERT_EQ(writtenUnder(MeetingHistoryRecorder::save(snapshot, false, std::nullopt, now)), id);
        EXPECT_TRUE(storedNow().synced);
    }
}

// The lines' digest is stored with every entry and compared with digests taken long after: its form never changes
// (the value below is the digest of these two lines as entries have always stored it), and a meeting's lines hash
// as their inputs in one run do, however long the meeting.
TEST(MeetingHistoryDigest, TheLinesDigestKeepsItsFormWhateverTheMeetingsLength)
{
    const QList<PersistedTranscriptSegment> two{
        {"Speaker 2", QString::fromUtf8("caf\xc3\xa9 \xe2\x98\x95"), ReferenceDate::fromSecondsSinceReference(700000000.25), 2, {}},
        {"Me", "ok", ReferenceDate::fromSecondsSinceReference(1.5), {}, {}}};
    EXPECT_EQ(MeetingHistoryEntry::digestOfLines(two),
              QStringLiteral("f38e1abd234fadf90ea3992624c51e7a08646909797943d4e040ff04c1a32d9f"));

    QList<PersistedTranscriptSegment> longMeeting;
    QCryptographicHash wholeInput(QCryptographicHash::Sha256);
    for (int i = 0; i < 3000; ++i) {
        const PersistedTranscriptSegment line{i % 3 ? QStringLiteral("Them") : QStringLiteral("Speaker %1").arg(i % 7),
                                              QStringLiteral("line %1 ").arg(i).repeated(1 + i % 9) + QChar(0xd83d),
                                              ReferenceDate::fromSecondsSinceReference(1000.0 + i * 1.001),
                                              i % 3 ? std::nullopt : std::optional<qint64>(i % 7), std::nullopt};
        longMeeting.append(line);
        wholeInput.addData(MeetingHistoryEntry::digestInputOfLine(line));
    }
    EXPECT_EQ(MeetingHistoryEntry::digestOfLines(longMeeting), QString::fromLatin1(wholeInput.result().toHex()));
}

// An entry synced before the lines were kept (only the words of its sync stored) stays synced when it is saved again
// with the words it was synced with, as it did before; other words still end its sync.
TEST_F(MeetingHistoryTest, AnEntrySyncedBeforeTheLinesWereKeptIsJudgedByItsWords)
{
    const QDateTime start = now.addSecs(-3600);
    const QList<TranscriptSegment> sent = test::sentMeetingLines(start);
    for (const test::SentLineVariant& variant : test::sentLineVariants(start)) {
        SCOPED_TRACE(variant.name);
        const QString id = MeetingID::create();
        auto snapshot = meeting(id, sent);
        MeetingHistoryEntry older =
            MeetingHistoryRecorder::buildEntry(snapshot, id, true, QStringLiteral("/app/meetings/42"), now);
        older.syncedTextDigest = older.textDigest;
        older.textLinesDigest.reset();
        older.syncedLinesDigest.reset();
        MeetingHistoryStore::writeSegments(PersistedTranscriptSegment::fromSegments(sent), id);
        MeetingHistoryStore::saveAll({older});

        snapshot.segments = variant.lines;
        ASSERT_EQ(writtenUnder(MeetingHistoryRecorder::save(snapshot, false, std::nullopt, now)), id);
        EXPECT_TRUE(MeetingHistoryStore::entry(id, now).value_or(MeetingHistoryEntry{}).synced);
    }
    const QString id = MeetingID::create();
    auto snapshot = meeting(id, sent);
    MeetingHistoryEntry older = MeetingHistoryRecorder::buildEntry(snapshot, id, true, std::nullopt, now);
    older.syncedTextDigest = older.textDigest;
    older.textLinesDigest.reset();
    MeetingHistoryStore::writeSegments(PersistedTranscriptSegment::fromSegments(sent), id);
    MeetingHistoryStore::saveAll({older});
    snapshot.segments = {segment(QStringLiteral("other words entirely"))};
    ASSERT_EQ(writtenUnder(MeetingHistoryRecorder::save(snapshot, false, std::nullopt, now)), id);
    EXPECT_FALSE(MeetingHistoryStore::entry(id, now).value_or(MeetingHistoryEntry{}).synced);
}

TEST_F(MeetingHistoryTest, IdentifierTitleAndOrder)
{
    // Nothing is saved without segments.
    EXPECT_FALSE(MeetingHistoryRecorder::save(meeting(MeetingID::create(), {}), false, std::nullopt, now).has_value());

    const QString older = MeetingID::create();
    ASSERT_TRUE(MeetingHistoryRecorder::save(meeting(older, {segment(QStringLiteral("a"))}), false, {}, now));
    // No meeting id while a history meeting is on display: saved under the displayed one.
    const QString displayed = MeetingID::create();
    auto blank = meeting(displayed, {segment(QStringLiteral("b"))});
    blank.meetingID.reset();
    blank.viewingHistoryMeetingID = displayed;
    blank.transcriptTitle = QStringLiteral("  \n");
    blank.sessionRecordedAt = now.addSecs(-60);
    EXPECT_EQ(writtenUnder(MeetingHistoryRecorder::save(blank, false, {}, now)), displayed);

    const auto entries = MeetingHistoryStore::loadAll();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.first().id, displayed);  // new entries come first
    EXPECT_TRUE(entries.first().title.startsWith(QStringLiteral("Meeting — ")));
}

TEST_F(MeetingHistoryTest, ThirtyDayPrune)
{
    const QString recentlyUpdated = MeetingID::create();
    const QString expired = MeetingID::create();
    const QString withoutFile = MeetingID::create();
    giveSegmentsFile(recentlyUpdated);
    giveSegmentsFile(expired);
    MeetingHistoryStore::saveAll({storedEntry(recentlyUpdated, now.addSecs(-31 * day), now.addSecs(-day)),
                                  storedEntry(expired, now.addSecs(-31 * day), now.addSecs(-31 * day)),
                                  storedEntry(withoutFile, now, now)});
    const auto entries = MeetingHistoryStore::loadEntries(now);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().id, recentlyUpdated);
    EXPECT_FALSE(QFileInfo::exists(*MeetingHistoryStore::segmentsFilePath(expired)));
    EXPECT_EQ(MeetingHistoryStore::loadAll().size(), 1);
}

// Lines set aside because they could not be read stay 30 days from their date, then go at a history load; a
// name whose date does not read, and the meetings' own lines files, are left alone.
TEST_F(MeetingHistoryTest, LinesSetAsideGoThirtyDaysAfterTheirDate)
{
    const QString id = MeetingID::create();
    giveSegmentsFile(id);
    MeetingHistoryStore::saveAll({storedEntry(id, now, now)});
    const QString segments = *MeetingHistoryStore::segmentsFilePath(id);
    const auto setAside = [&](qint64 daysAgo) {
        const QString path = segments + QStringLiteral(".unreadable-")
                             + now.addSecs(-daysAgo * day).toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        test::writeBytes(path, "not json\n");
        return path;
    };
    const QString expired = setAside(31);
    const QString recent = setAside(29);
    const QString undated = segments + QStringLiteral(".unreadable-someday");
    test::writeBytes(undated, "not json\n");

    MeetingHistoryStore::loadEntries(now);
    EXPECT_FALSE(QFileInfo::exists(expired));
    EXPECT_TRUE(QFileInfo::exists(recent));
    EXPECT_TRUE(QFileInfo::exists(undated));
    EXPECT_TRUE(QFileInfo::exists(segments));
    // Days later, the second one's time is over too.
    MeetingHistoryStore::loadEntries(now.addSecs(2 * day));
    EXPECT_FALSE(QFileInfo::exists(recent));
    EXPECT_TRUE(QFileInfo::exists(undated));
}

// Whether a lines file holds lines this version cannot read is learnt once: a save after a read or a write of the
// same file does not read it again; a file changed since (in place, by anyone) is read, and set aside when it holds
// such lines, whole, before the new lines are written.
TEST_F(MeetingHistoryTest, ASaveReadsTheLinesFileOnlyWhenItChangedSinceItWasLastReadOrWritten)
{
    const QString id = MeetingID::create();
    const QString path = *MeetingHistoryStore::segmentsFilePath(id);
    const QString name = QFileInfo(path).fileName();
    const auto linesOf = [](const QString& text) { return QList<PersistedTranscriptSegment>{PersistedTranscriptSegment::from(segment(text))}; };
    test::FileTraffic traffic({*MeetingHistoryStore::folder()});

    ASSERT_TRUE(MeetingHistoryStore::writeSegments(linesOf(QStringLiteral("first")), id));
    ASSERT_TRUE(MeetingHistoryStore::writeSegments(linesOf(QStringLiteral("second")), id));
    EXPECT_EQ(traffic.opens(name), 0) << "a file written here was read again";

    const QByteArray later = PrivateFile::read(path).value() + "{\"text\":\"a later version's\",\"date\":\"soon\"}\n";
    test::writeBytes(path, later);
    traffic.clear();
    ASSERT_TRUE(MeetingHistoryStore::writeSegments(linesOf(QStringLiteral("third")), id));
    EXPECT_EQ(traffic.opens(name), 1);
    QStringList setAside = QDir(*MeetingHistoryStore::folder()).entryList({name + QStringLiteral(".unreadable-*")});
    ASSERT_EQ(setAside.size(), 1);
    EXPECT_EQ(PrivateFile::read(QDir(*MeetingHistoryStore::folder()).filePath(setAside.first())), later);

    ASSERT_TRUE(MeetingHistoryStore::readSegmentsIfReadable(id).has_value());
    ASSERT_TRUE(MeetingHistoryStore::writeSegments(linesOf(QStringLiteral("fourth")), id));
    EXPECT_EQ(traffic.opens(name), 2) << "only the read opened it";
    EXPECT_EQ(MeetingHistoryStore::readSegments(id), linesOf(QStringLiteral("fourth")));
    setAside = QDir(*MeetingHistoryStore::folder()).entryList({name + QStringLiteral(".unreadable-*")});
    EXPECT_EQ(setAside.size(), 1) << "a file of readable lines was set aside";
}

TEST_F(MeetingHistoryTest, FilesAsStored)
{
    // No file: an empty list, and a file holding an empty array.
    EXPECT_TRUE(MeetingHistoryStore::loadEntries(now).isEmpty());
    QFile file(historyFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("[]"));
    file.close();

    // A history that does not decode is set aside, not overwritten.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[{\"id\": 3}]");
    file.close();
    EXPECT_TRUE(MeetingHistoryStore::loadEntries(now).isEmpty());
    const QStringList aside = QDir(*MeetingHistoryStore::folder()).entryList({QStringLiteral("history.json.corrupt-*")});
    EXPECT_EQ(aside.size(), 1);

    // Segments: blank lines and a bad line are skipped.
    const QString id = MeetingID::create();
    const QByteArray good = PersistedTranscriptSegment::from(segment(QStringLiteral("kept"))).toJsonLine();
    QFile segments(*MeetingHistoryStore::segmentsFilePath(id));
    ASSERT_TRUE(segments.open(QIODevice::WriteOnly));
    segments.write(good + "\n\nnot json\n" + good);
    segments.close();
    EXPECT_EQ(MeetingHistoryStore::readSegments(id).size(), 2);

    // An identifier that is not a meeting identifier never names a file.
    EXPECT_EQ(MeetingHistoryStore::segmentsFilePath(QStringLiteral("../../escape")), std::nullopt);
}

// Where a meeting's lines may lie when the history folder cannot be made: every file of that name below the
// temporary folder, which holds this test's home and, without a runtime folder, the user's own runtime folder.
QStringList segmentsFilesBelowTheTemporaryFolder(const QString& meetingID)
{
    QStringList found;
    QDirIterator files(QDir::tempPath(), {meetingID + QStringLiteral("-segments.jsonl")},
                       QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext())
        found << files.next();
    return found;
}

// A file where the data folder should be: the history folder cannot be made.
void blockTheDataFolder(bool blocked)
{
    const QString root = AppPaths::dataRoot();
    if (!blocked) {
        ASSERT_TRUE(QFile::remove(root));
        ASSERT_TRUE(MeetingHistoryStore::folder());
        return;
    }
    QDir(root).removeRecursively();
    QFile file(root);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("not a folder") > 0);
    file.close();
    ASSERT_FALSE(MeetingHistoryStore::folder());
}

// Without its folder the history keeps a meeting's lines in a private folder of ours, in the desktop's runtime
// folder or, where none is set, in the user's own one in the temporary folder: never in the temporary folder every
// user shares. They read back there, also once the history folder can be made again, and go with the meeting.
// A lines file is read line by line: a line is taken whole or counted unreadable, by its bytes alone, wherever it
// stands in the file and whatever ends it; blank lines are neither.
TEST_F(MeetingHistoryTest, EachLineOfALinesFileIsTakenOrCountedUnreadableByItsOwnBytes)
{
    const QByteArray good = R"({"date":100000,"speakerLabel":"Me","text":"caf)" "\xc3\xa9" R"( \u00e9 ok"})";
    const QByteArray other = R"({"date":100004,"speakerLabel":"Speaker 2","text":"two","themSpeakerIndex":2})";
    // A line feed and a second line up to its text, which each case ends.
    const QByteArray opening = "\n" R"({"date":1,"speakerLabel":"Me","text":")";
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList texts;  // the lines read, in order
        bool unreadable;    // whether some line counts as unreadable
    };
    const QStringList both{QString::fromUtf8("caf\xc3\xa9 \xc3\xa9 ok"), QStringLiteral("two")};
    // Large files are read 4 MB at a time: lines across and beyond such a piece.
    constexpr qsizetype piece = 4 * 1024 * 1024;
    const QByteArray longText(piece + 100, 'a');
    const std::vector<Case> cases{
        {"a line across pieces", QByteArray(piece - 10, ' ') + '\n' + good + '\n' + other, both, false},
        {"a piece ending with a feed", QByteArray(piece - 1, ' ') + '\n' + good + '\n' + other, both, false},
        {"a line longer than a piece", R"({"date":1,"speakerLabel":"Me","text":")" + longText + "\"}\n" + other,
         {QString::fromLatin1(longText), QStringLiteral("two")}, false},
        {"two lines", good + '\n' + other + '\n', both, false},
        {"no feed after the last line", good + '\n' + other, both, false},
        {"blank and spaced lines between", "\n  \t\n" + good + "\n\n \r\n" + other + "\n\n", both, false},
        {"lines ended by CR LF", good + "\r\n" + other + "\r\n", both, false},
        {"an empty file", QByteArray(), {}, false},
        {"a stray byte", good + opening + "\xff\"}\n" + other + '\n', both, true},
        {"an overlong encoding", good + opening + "\xc0\xaf\"}\n" + other, both, true},
        {"an encoded surrogate", good + opening + "\xed\xa0\x80\"}\n" + other, both, true},
        {"beyond the last code point", good + opening + "\xf4\x90\x80\x80\"}\n", {both.first()}, true},
        {"a character cut at the end", good + opening + "\xe2\x82", {both.first()}, true},
        {"a line cut short", good + "\n{\"date\":1,\"speakerLabel\":\"Me\",\"te\n" + other, both, true},
        {"a field of another kind", good + "\n" R"({"date":"soon","speakerLabel":"Me","text":""})" "\n", {both.first()},
         true},
        {"two records on one line", good + other + '\n', {}, true},
        {"not an object", "[1,2]\n" + good + '\n', {both.first()}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = MeetingID::create();
        test::writeBytes(*MeetingHistoryStore::segmentsFilePath(id), c.bytes);
        const std::optional<QList<PersistedTranscriptSegment>> read = MeetingHistoryStore::readSegmentsIfReadable(id);
        ASSERT_TRUE(read.has_value());
        QStringList texts;
        for (const PersistedTranscriptSegment& line : *read)
            texts.append(line.text);
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(MeetingHistoryStore::holdsUnreadableLines(id), c.unreadable);
        if (c.texts.size() == 2) {
            EXPECT_EQ(read->last().themSpeakerIndex, std::optional<qint64>(2));
        }
    }
}

TEST_F(MeetingHistoryTest, WithoutItsFolderTheLinesGoToAPrivateFolderOfOursAndGoWithTheMeeting)
{
    const QString runtime = home.path() + QStringLiteral("/run");
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_TRUE(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const struct {
        const char* name;
        std::optional<QString> runtimeFolder;
        QString below;
    } cases[] = {
        {"the desktop's runtime folder", runtime, runtime + QStringLiteral("/VeskAssistant/")},
        {"no runtime folder set", std::nullopt, QDir::tempPath() + QLatin1Char('/')},
    };
    const QList<PersistedTranscriptSegment> lines{PersistedTranscriptSegment::from(segment(QStringLiteral("first"))),
                                                  PersistedTranscriptSegment::from(segment(QStringLiteral("second"), 5))};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<test::ScopedEnvironmentVariable> runtimeVariable;
        if (c.runtimeFolder)
            runtimeVariable.emplace("XDG_RUNTIME_DIR", c.runtimeFolder->toUtf8());
        else
            runtimeVariable.emplace("XDG_RUNTIME_DIR", std::nullopt);
        blockTheDataFolder(true);
        const QString id = MeetingID::create();
        MeetingHistoryStore::writeSegments(lines, id);
        const QStringList written = segmentsFilesBelowTheTemporaryFolder(id);
        ASSERT_EQ(written.size(), 1) << written.join(QLatin1Char(' ')).toStdString();
        const QString path = written.first();
        EXPECT_TRUE(path.startsWith(c.below)) << path.toStdString();
        EXPECT_NE(QFileInfo(path).absolutePath(), QDir::tempPath()) << "the shared temporary folder";
        EXPECT_EQ(test::fileMode(path), test::kPrivateFileMode);
        // The folder of ours and the one holding it are the user's alone.
        for (const QString& folder : {QFileInfo(path).absolutePath(), QFileInfo(QFileInfo(path).absolutePath()).absolutePath()}) {
            EXPECT_EQ(test::fileMode(folder), test::kPrivateFolderMode) << folder.toStdString();
            EXPECT_EQ(QFileInfo(folder).ownerId(), ::geteuid()) << folder.toStdString();
        }
        EXPECT_EQ(MeetingHistoryStore::readSegments(id), lines);
        MeetingHistoryStore::deleteEntry(id);
        EXPECT_FALSE(QFileInfo::exists(path)) << "the copy outlived deleting the meeting";

        // Written while the folder could not be made, read and deleted once it can.
        MeetingHistoryStore::writeSegments(lines, id);
        ASSERT_TRUE(QFileInfo::exists(path));
        blockTheDataFolder(false);
        EXPECT_EQ(MeetingHistoryStore::readSegments(id), lines);
        MeetingHistoryStore::deleteEntry(id);
        EXPECT_FALSE(QFileInfo::exists(path)) << "the copy outlived deleting the meeting";
        EXPECT_TRUE(segmentsFilesBelowTheTemporaryFolder(id).isEmpty());
    }
}

// Reading the history while its folder cannot be made creates no fall-back folder, in the desktop's runtime folder
// or in the one Qt makes in the temporary folder where the desktop's is unset or not the user's alone; only
// writing a meeting's lines does. Lines kept only there are read and the meeting listed, also once the history
// folder can be made again.
TEST_F(MeetingHistoryTest, OnlyAWriteMakesTheFallBackFolderAndLinesKeptThereAreListed)
{
    const QString runtime = home.path() + QStringLiteral("/run");
    const QString temporary = home.path() + QStringLiteral("/tmp");
    ASSERT_TRUE(QDir().mkpath(runtime) && QDir().mkpath(temporary));
    ASSERT_TRUE(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const test::ScopedEnvironmentVariable temporaryVariable("TMPDIR", temporary.toUtf8());
    const struct {
        const char* name;
        std::optional<QString> runtimeFolder;
    } cases[] = {
        {"the desktop's runtime folder", runtime},
        {"no runtime folder set", std::nullopt},
    };
    const QList<PersistedTranscriptSegment> lines{PersistedTranscriptSegment::from(segment(QStringLiteral("kept")))};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<test::ScopedEnvironmentVariable> runtimeVariable;
        if (c.runtimeFolder)
            runtimeVariable.emplace("XDG_RUNTIME_DIR", c.runtimeFolder->toUtf8());
        else
            runtimeVariable.emplace("XDG_RUNTIME_DIR", std::nullopt);
        const QString usedRuntime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        ASSERT_TRUE(usedRuntime.startsWith(c.runtimeFolder.value_or(temporary))) << usedRuntime.toStdString();
        const QString ours = usedRuntime + QStringLiteral("/VeskAssistant");
        ASSERT_FALSE(QFileInfo::exists(ours));
        blockTheDataFolder(true);

        const QString id = MeetingID::create();
        EXPECT_TRUE(MeetingHistoryStore::loadEntries(now).isEmpty());
        EXPECT_TRUE(MeetingHistoryStore::readSegments(id).isEmpty());
        EXPECT_EQ(MeetingHistoryStore::entry(id, now), std::nullopt);
        EXPECT_EQ(MeetingHistoryStore::segmentsFilePath(id), std::nullopt) << "no fall-back folder yet";
        EXPECT_FALSE(QFileInfo::exists(ours)) << "a read made the fall-back folder";

        MeetingHistoryStore::writeSegments(lines, id);
        const QString kept = ours + QStringLiteral("/MeetingHistory/") + id + QStringLiteral("-segments.jsonl");
        ASSERT_TRUE(QFileInfo::exists(kept));
        EXPECT_EQ(MeetingHistoryStore::readSegments(id), lines);

        // The folder is back; the meeting's record is saved there, its lines are only in the fall-back.
        blockTheDataFolder(false);
        MeetingHistoryStore::saveAll({storedEntry(id, now, now)});
        const QList<MeetingHistoryEntry> listed = MeetingHistoryStore::loadEntries(now);
        ASSERT_EQ(listed.size(), 1) << "a meeting whose lines are in the fall-back was dropped";
        EXPECT_EQ(listed.first().id, id);
        EXPECT_EQ(MeetingHistoryStore::readSegments(id), lines);
        EXPECT_EQ(MeetingHistoryStore::loadAll().size(), 1) << "the load pruned the stored record";
        MeetingHistoryStore::deleteEntry(id);
        EXPECT_FALSE(QFileInfo::exists(kept));
    }
}

// A link planted where our fall-back folder goes is not followed: nothing is written to where it points.
TEST_F(MeetingHistoryTest, ALinkInPlaceOfTheFallBackFolderIsNotFollowed)
{
    const QString runtime = home.path() + QStringLiteral("/run");
    const QString outside = home.path() + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(runtime + QStringLiteral("/VeskAssistant")) && QDir().mkpath(outside));
    ASSERT_TRUE(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    ASSERT_TRUE(QFile::link(outside, runtime + QStringLiteral("/VeskAssistant/MeetingHistory")));
    const test::ScopedEnvironmentVariable runtimeVariable("XDG_RUNTIME_DIR", runtime.toUtf8());
    blockTheDataFolder(true);
    const QString id = MeetingID::create();
    const test::LogCapture log(QStringLiteral("MeetingHistory"));
    MeetingHistoryStore::writeSegments({PersistedTranscriptSegment::from(segment(QStringLiteral("x")))}, id);
    EXPECT_TRUE(QDir(outside).isEmpty()) << "written through the link";
    // The lines are dropped, and the log says so.
    const QList<test::LogCapture::Line> logged = log.lines();
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged.first().type, QtWarningMsg);
    EXPECT_TRUE(logged.first().text.contains(QStringLiteral("transcript lines were dropped")))
        << logged.first().text.toStdString();
    EXPECT_TRUE(logged.first().text.contains(id)) << "the meeting is not named: " << logged.first().text.toStdString();
    EXPECT_EQ(MeetingHistoryStore::segmentsFilePath(id), std::nullopt);
    EXPECT_TRUE(MeetingHistoryStore::readSegments(id).isEmpty());
    EXPECT_TRUE(segmentsFilesBelowTheTemporaryFolder(id).isEmpty());
}

// A meeting's lines that the disk refuses, in the history folder or in the fall-back while that folder cannot be
// made, leave the former copy in place and one warning that names the meeting and the reason.
TEST_F(MeetingHistoryTest, ARefusedWriteOfTheLinesKeepsTheFormerCopyAndSaysSo)
{
    const QString runtime = home.path() + QStringLiteral("/run");
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_TRUE(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const test::ScopedEnvironmentVariable runtimeVariable("XDG_RUNTIME_DIR", runtime.toUtf8());
    const struct {
        const char* name;
        bool folderBlocked;
    } cases[] = {
        {"the history folder", false},
        {"the fall-back", true},
    };
    const QList<PersistedTranscriptSegment> former{PersistedTranscriptSegment::from(segment(QStringLiteral("former")))};
    const QList<PersistedTranscriptSegment> longer{PersistedTranscriptSegment::from(segment(QStringLiteral("first"))),
                                                   PersistedTranscriptSegment::from(segment(QStringLiteral("second"), 5))};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.folderBlocked)
            blockTheDataFolder(true);
        const QString id = MeetingID::create();
        MeetingHistoryStore::writeSegments(former, id);
        ASSERT_EQ(MeetingHistoryStore::readSegments(id), former);
        const test::LogCapture log(QStringLiteral("MeetingHistory"));
        {
            const test::RefusedFileWrites full(id + QStringLiteral("-segments.jsonl"));
            EXPECT_FALSE(MeetingHistoryStore::writeSegments(longer, id));
            EXPECT_EQ(full.refused(), 1);
        }
        EXPECT_EQ(MeetingHistoryStore::readSegments(id), former) << "the former copy was not kept";
        const QList<test::LogCapture::Line> logged = log.lines();
        ASSERT_EQ(logged.size(), 1) << log.texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(logged.first().type, QtWarningMsg);
        const QString text = logged.first().text;
        EXPECT_TRUE(text.contains(id)) << "the meeting is not named: " << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("transcript lines were dropped"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << "no reason: " << text.toStdString();
        MeetingHistoryStore::deleteEntry(id);
        if (c.folderBlocked)
            blockTheDataFolder(false);
    }
}

// Lines that cannot be read are set aside in the history folder, also from the fall-back while it could not be
// made, and dated when they are: those of an entry last updated 29 days ago are still there 29 days later, and go
// once 30 have passed.
TEST_F(MeetingHistoryTest, UnreadableLinesAreSetAsideInTheHistoryFolderForThirtyDaysFromThen)
{
    const QString runtime = home.path() + QStringLiteral("/run");
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_TRUE(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const test::ScopedEnvironmentVariable runtimeVariable("XDG_RUNTIME_DIR", runtime.toUtf8());
    const QList<PersistedTranscriptSegment> readable{PersistedTranscriptSegment::from(segment(QStringLiteral("kept")))};
    const QByteArray unreadable = "{\"speakerLabel\":\"Me\",\"text\":\"written by a later version\",\"date\":\"soon\"}\n";
    for (const bool inTheFallBack : {false, true}) {
        SCOPED_TRACE(inTheFallBack ? "from the fall-back" : "in the history folder");
        const QString id = MeetingID::create();
        const QDateTime updated = QDateTime::currentDateTimeUtc().addSecs(-29 * day);
        if (inTheFallBack)
            blockTheDataFolder(true);
        ASSERT_TRUE(MeetingHistoryStore::writeSegments(readable, id));
        const QString written = *MeetingHistoryStore::segmentsFilePath(id);
        test::writeBytes(written, PersistedTranscriptSegment::toJsonLines(readable) + unreadable);
        if (inTheFallBack)
            blockTheDataFolder(false);
        ASSERT_TRUE(MeetingHistoryStore::saveAll({storedEntry(id, updated, updated)}));

        const QDateTime setAside = QDateTime::currentDateTimeUtc();
        ASSERT_TRUE(MeetingHistoryStore::writeSegments(readable, id));
        const QString folder = *MeetingHistoryStore::folder();
        const QStringList kept =
            QDir(folder).entryList({id + QStringLiteral("-segments.jsonl.unreadable-*")}, QDir::Files);
        ASSERT_EQ(kept.size(), 1) << "not set aside in the history folder";
        const QString path = QDir(folder).filePath(kept.first());
        QFile keptFile(path);
        ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
        EXPECT_EQ(keptFile.readAll(), PersistedTranscriptSegment::toJsonLines(readable) + unreadable);
        if (inTheFallBack) {
            EXPECT_FALSE(QFileInfo::exists(written)) << "left in the fall-back";
        }
        EXPECT_EQ(MeetingHistoryStore::readSegments(id), readable);

        MeetingHistoryStore::loadEntries(setAside.addSecs(29 * day));
        EXPECT_TRUE(QFileInfo::exists(path)) << "gone before 30 days from when it was set aside";
        MeetingHistoryStore::loadEntries(setAside.addSecs(30 * day + 60));
        EXPECT_FALSE(QFileInfo::exists(path)) << "still there 30 days after it was set aside";
        MeetingHistoryStore::deleteEntry(id);
    }
}

// A stamp beyond the dates a file of ours can hold is no date: the record is refused and the file kept, rather than
// the record coming back dated 2001-01-01 after the next save.
TEST_F(MeetingHistoryTest, ARecordDatedBeyondTheReadableRangeIsRefusedAndTheFileKept)
{
    const QString id = MeetingID::create();
    giveSegmentsFile(id);
    for (const char* field : {"startedAt", "updatedAt"}) {
        for (const double stamp : {1e14, -1e14, 3e11, -7e10}) {
            SCOPED_TRACE(std::string(field) + " " + std::to_string(stamp));
            QDir folder(*MeetingHistoryStore::folder());
            for (const QString& old : folder.entryList({QStringLiteral("history.json.corrupt-*")}))
                folder.remove(old);
            QJsonObject far = storedEntry(id, now, now).toJson();
            far.insert(QLatin1String(field), stamp);
            const QByteArray bytes = QJsonDocument(QJsonArray{far}).toJson();
            QFile file(historyFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
            file.close();

            EXPECT_TRUE(MeetingHistoryStore::loadAll().isEmpty());
            const QStringList aside = folder.entryList({QStringLiteral("history.json.corrupt-*")});
            ASSERT_EQ(aside.size(), 1);
            QFile kept(folder.filePath(aside.first()));
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), bytes);
        }
    }
}

// Every field of a history record and of a stored segment at the edges of what it can hold comes back as saved.
TEST_F(MeetingHistoryTest, ExtremeValuesOfEveryFieldRoundTrip)
{
    QList<MeetingHistoryEntry> entries;
    const auto next = [&]() -> MeetingHistoryEntry& {
        entries.append(storedEntry(MeetingID::create(), now, now));
        return entries.last();
    };
    for (const QDateTime& date : test::ExtremeValues::dates()) {
        next().startedAt = date;
        next().updatedAt = date;
    }
    for (const QString& text : test::ExtremeValues::texts()) {
        next().title = text;
        next().previewText = text;
        next().detailPath = text;
        next().workspaceID = text;
        next().clientID = text;
        next().id = text;
        next().textDigest = text;
        next().syncedTextDigest = text;
        next().textLinesDigest = text;
        next().syncedLinesDigest = text;
    }
    for (const double number : test::ExtremeValues::numbers())
        next().durationSeconds = number;
    for (const qint64 count : {qint64(0), qint64(std::numeric_limits<int>::max()), qint64(1) << 53})
        next().segmentCount = count;
    next().synced = true;
    next().linesBehind = true;
    MeetingHistoryStore::saveAll(entries);
    const QList<MeetingHistoryEntry> loaded = MeetingHistoryStore::loadAll();
    ASSERT_EQ(loaded.size(), entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i)
        EXPECT_EQ(loaded.at(i), entries.at(i)) << i;

    QList<PersistedTranscriptSegment> segments;
    const auto nextSegment = [&]() -> PersistedTranscriptSegment& {
        segments.append(PersistedTranscriptSegment::from(segment(QStringLiteral("x"))));
        return segments.last();
    };
    for (const QDateTime& date : test::ExtremeValues::dates())
        nextSegment().date = date;
    for (const QString& text : test::ExtremeValues::texts()) {
        nextSegment().text = text;
        nextSegment().speakerLabel = text;
    }
    for (const qint64 index : {qint64(0), qint64(std::numeric_limits<int>::max())}) {
        nextSegment().themSpeakerIndex = index;
        nextSegment().meSpeakerIndex = index;
    }
    for (const qint64 sample : {qint64(0), qint64(1) << 53})
        nextSegment().endSample = sample;
    const QString id = MeetingID::create();
    MeetingHistoryStore::writeSegments(segments, id);
    EXPECT_EQ(MeetingHistoryStore::readSegments(id), segments);
    EXPECT_TRUE(QDir(*MeetingHistoryStore::folder()).entryList({QStringLiteral("*.corrupt-*")}).isEmpty());
}

TEST_F(MeetingHistoryTest, SyncedRecordLinkIsAPathBelowTheService)
{
    const QString base = QStringLiteral("https://app.example.test");
    struct Row {
        const char* name;
        QString path;
        std::optional<QUrl> url;
    };
    const QList<Row> rows{
        {"relative path", QStringLiteral("/app/meetings/42"), QUrl(QStringLiteral("https://app.example.test/app/meetings/42"))},
        {"path without its slash", QStringLiteral("app/meetings/9"), QUrl(QStringLiteral("https://app.example.test/app/meetings/9"))},
        {"absolute address from the server", QStringLiteral("https://evil.example/phish"), std::nullopt},
        {"same host, full address", QStringLiteral("https://app.example.test/app/x"), std::nullopt},
        {"scheme-relative", QStringLiteral("//evil.example/x"), std::nullopt},
        {"another scheme", QStringLiteral("javascript:alert(1)"), std::nullopt},
        {"file address", QStringLiteral("file:///etc/passwd"), std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(MeetingHistoryRecorder::syncedRecordURL(std::optional<QString>(row.path), {}, {}, base), row.url)
            << row.name;

    // Without a sync: the stored entry of the meeting on display.
    const QString id = MeetingID::create();
    ASSERT_TRUE(MeetingHistoryRecorder::save(meeting(id, {segment(QStringLiteral("a"))}), true,
                                             QStringLiteral("/app/meetings/7"), now));
    EXPECT_EQ(MeetingHistoryRecorder::syncedRecordURL(std::nullopt, id, MeetingID::create(), base),
              QUrl(QStringLiteral("https://app.example.test/app/meetings/7")));
    // Sync success without a path and nothing stored: no link.
    EXPECT_EQ(MeetingHistoryRecorder::syncedRecordURL(std::optional<QString>(), std::nullopt, MeetingID::create(), base),
              std::nullopt);
}

}  // namespace

// A meeting that ended without Stop is listed from its checkpoint; a meeting already listed, and a checkpoint
// without text, are not.
TEST_F(MeetingHistoryTest, CheckpointsOfUnlistedMeetingsAreImported)
{
    const auto checkpointFor = [](const QString& id, const QString& title, QList<TranscriptSegment> lines) {
        TranscriptCheckpoint checkpoint;
        checkpoint.meetingID = id;
        checkpoint.title = title;
        checkpoint.startedAt = now.addSecs(-7200);
        checkpoint.durationSeconds = 95;
        checkpoint.updatedAt = now.addSecs(-7000);
        for (const TranscriptSegment& line : lines)
            checkpoint.segments.append(PersistedTranscriptSegment::from(line));
        const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(id);
        return files && files->writeCheckpoint(checkpoint);
    };
    const QString untitled = MeetingID::create();
    const QString titled = MeetingID::create();
    const QString listed = MeetingID::create();
    const QString silent = MeetingID::create();
    const QString withoutLines = MeetingID::create();
    ASSERT_TRUE(checkpointFor(untitled, QStringLiteral(" \n"), {segment(QStringLiteral("hello")), segment(QStringLiteral("there"), 5)}));
    ASSERT_TRUE(checkpointFor(titled, QStringLiteral("Design sync"), {segment(QStringLiteral("one"))}));
    ASSERT_TRUE(checkpointFor(listed, QStringLiteral("From the checkpoint"), {segment(QStringLiteral("new"))}));
    ASSERT_TRUE(checkpointFor(silent, QStringLiteral("Nothing said"), {}));
    ASSERT_TRUE(checkpointFor(withoutLines, QStringLiteral("Lines lost"), {segment(QStringLiteral("kept"))}));
    giveSegmentsFile(listed);
    // An entry whose lines are missing does not hold the meeting: its checkpoint is imported all the same.
    MeetingHistoryStore::saveAll({storedEntry(listed, now.addSecs(-60), now.addSecs(-60)),
                                  storedEntry(withoutLines, now.addSecs(-60), now.addSecs(-60))});

    MeetingHistoryStore::importCheckpoints(now);

    const auto entries = MeetingHistoryStore::loadAll();
    ASSERT_EQ(entries.size(), 4);
    const auto find = [&](const QString& id) {
        return *std::find_if(entries.begin(), entries.end(), [&](const MeetingHistoryEntry& e) { return e.id == id; });
    };
    const MeetingHistoryEntry first = find(untitled);
    EXPECT_EQ(first.title, UpcomingMeetings::startText(now.addSecs(-7200)));
    EXPECT_EQ(first.previewText, QStringLiteral("hello there"));
    EXPECT_EQ(first.segmentCount, 2);
    EXPECT_EQ(first.durationSeconds, 95);
    EXPECT_FALSE(first.synced);
    EXPECT_EQ(MeetingHistoryStore::readSegments(untitled).size(), 2);
    EXPECT_EQ(find(titled).title, QStringLiteral("Design sync"));
    // The listed meeting keeps its entry and its own lines.
    EXPECT_EQ(find(listed).title, QStringLiteral("t"));
    EXPECT_EQ(MeetingHistoryStore::readSegments(listed).first().text, QStringLiteral("x"));
    EXPECT_FALSE(MeetingHistoryStore::segmentsFilePath(silent) && QFileInfo::exists(*MeetingHistoryStore::segmentsFilePath(silent)));
    EXPECT_EQ(MeetingHistoryStore::readSegments(withoutLines).value(0).text, QStringLiteral("kept"));

    // A second launch imports nothing again.
    MeetingHistoryStore::importCheckpoints(now);
    EXPECT_EQ(MeetingHistoryStore::loadAll().size(), 4);
}

// A meeting listed from its checkpoint is filed as it was while it was recorded, as a restore files it: its
// workspace and client reach the entry. Where the checkpoint names no filing, an entry's own stays.
TEST_F(MeetingHistoryTest, AnImportedMeetingKeepsTheFilingChosenWhileItWasRecorded)
{
    using Filing = std::optional<QString>;
    struct Row {
        const char* name;
        Filing workspace;
        Filing client;
        bool listedBefore;  // an entry, filed "w9"/"c9", whose lines are behind the meeting's files
        Filing expectedWorkspace;
        Filing expectedClient;
    };
    const Filing w1 = QStringLiteral("w1");
    const Filing c1 = QStringLiteral("c1");
    const Filing w9 = QStringLiteral("w9");
    const Filing c9 = QStringLiteral("c9");
    const QList<Row> rows{
        {"workspace and client", w1, c1, false, w1, c1},
        {"workspace alone", w1, std::nullopt, false, w1, std::nullopt},
        {"no filing", std::nullopt, std::nullopt, false, std::nullopt, std::nullopt},
        {"over a listed entry", w1, c1, true, w1, c1},
        {"no filing over a listed entry", std::nullopt, std::nullopt, true, w9, c9},
    };
    QList<MeetingHistoryEntry> listed;
    QList<QString> ids;
    for (const Row& row : rows) {
        const QString id = MeetingID::create();
        ids.append(id);
        TranscriptCheckpoint checkpoint;
        checkpoint.meetingID = id;
        checkpoint.title = QString::fromUtf8(row.name);
        checkpoint.startedAt = now.addSecs(-7200);
        checkpoint.updatedAt = now.addSecs(-7000);
        checkpoint.segments.append(PersistedTranscriptSegment::from(segment(QStringLiteral("hello"))));
        checkpoint.workspaceID = row.workspace;
        checkpoint.clientID = row.client;
        const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(id);
        ASSERT_TRUE(files && files->writeCheckpoint(checkpoint)) << row.name;
        if (row.listedBefore) {
            MeetingHistoryEntry entry = storedEntry(id, now.addSecs(-7200), now.addSecs(-7100));
            entry.workspaceID = w9;
            entry.clientID = c9;
            entry.linesBehind = true;
            listed.append(entry);
            giveSegmentsFile(id);
        }
    }
    MeetingHistoryStore::saveAll(listed);

    MeetingHistoryStore::importCheckpoints(now);

    for (qsizetype i = 0; i < rows.size(); ++i) {
        const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(ids.at(i), now);
        ASSERT_TRUE(entry) << rows.at(i).name;
        EXPECT_EQ(entry->workspaceID, rows.at(i).expectedWorkspace) << rows.at(i).name;
        EXPECT_EQ(entry->clientID, rows.at(i).expectedClient) << rows.at(i).name;
        EXPECT_EQ(MeetingHistoryStore::readSegments(ids.at(i)).value(0).text, QStringLiteral("hello")) << rows.at(i).name;
    }
}

// A save whose lines the disk refuses marks its entry's lines as behind the meeting's own files: the meeting's
// checkpoint then waits for an import, which replaces the lines and clears the mark, as a written save clears it.
// The mark is left out of the list while false, so a list written before it reads unchanged.
TEST_F(MeetingHistoryTest, LinesTheDiskRefusedAreMarkedBehindUntilTheyAreReplaced)
{
    const QString id = MeetingID::create();
    ASSERT_EQ(writtenUnder(MeetingHistoryRecorder::save(meeting(id, {segment(QStringLiteral("before"))}), false,
                                                        std::nullopt, now)),
              id);
    TranscriptCheckpoint checkpoint;
    checkpoint.meetingID = id;
    checkpoint.title = QStringLiteral("Budget review");
    checkpoint.startedAt = now.addSecs(-3600);
    checkpoint.updatedAt = now.addSecs(-60);
    checkpoint.segments = {PersistedTranscriptSegment::from(segment(QStringLiteral("after")))};
    const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(id);
    ASSERT_TRUE(files && files->writeCheckpoint(checkpoint));
    EXPECT_FALSE(MeetingHistoryStore::awaitsImport(checkpoint));
    QFile list(historyFile());
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_FALSE(list.readAll().contains("linesBehind"));
    list.close();

    const auto refusedSave = [&](const QString& text) {
        const test::RefusedFileWrites full(*MeetingHistoryStore::segmentsFilePath(id));
        return writtenUnder(MeetingHistoryRecorder::save(meeting(id, {segment(text)}), false, std::nullopt, now));
    };
    const auto behind = [&] { return MeetingHistoryStore::entry(id, now).value_or(MeetingHistoryEntry{}).linesBehind; };
    EXPECT_EQ(refusedSave(QStringLiteral("after")), std::nullopt);
    EXPECT_TRUE(behind());
    EXPECT_EQ(MeetingHistoryStore::readSegments(id).value(0).text, QStringLiteral("before"));
    EXPECT_TRUE(MeetingHistoryStore::awaitsImport(checkpoint));
    MeetingHistoryStore::importCheckpoints(now);
    EXPECT_EQ(MeetingHistoryStore::readSegments(id).value(0).text, QStringLiteral("after"));
    EXPECT_FALSE(behind());
    EXPECT_FALSE(MeetingHistoryStore::awaitsImport(checkpoint));

    EXPECT_EQ(refusedSave(QStringLiteral("later")), std::nullopt);
    EXPECT_TRUE(behind());
    EXPECT_EQ(writtenUnder(MeetingHistoryRecorder::save(meeting(id, {segment(QStringLiteral("later"))}), false,
                                                        std::nullopt, now)),
              id);
    EXPECT_FALSE(behind());
}

namespace {

class MeetingHistoryRelaunchTest : public test::SessionTest {
protected:
    // One launch: the background start imports the checkpoints and loads the history.
    TranscriptionSession& launch()
    {
        session.reset();
        TranscriptionSession& s = create();
        s.startBackgroundServices();
        return s;
    }
    static QStringList listedIDs(const TranscriptionSession& s)
    {
        QStringList ids;
        for (const MeetingHistoryEntry& entry : s.finisher().meetingHistory())
            ids << entry.id;
        return ids;
    }
    static bool writeFinishedCheckpoint(const QString& id, qint64 secondsAgo, bool withLine = true)
    {
        TranscriptCheckpoint checkpoint;
        checkpoint.meetingID = id;
        checkpoint.title = QStringLiteral("Budget review");
        checkpoint.startedAt = now.addSecs(-7200);
        checkpoint.durationSeconds = 95;
        checkpoint.updatedAt = now.addSecs(-secondsAgo);
        if (withLine)
            checkpoint.segments.append(PersistedTranscriptSegment::from(segment(QStringLiteral("hello"))));
        const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(id);
        return files && files->writeCheckpoint(checkpoint);
    }
    // The checkpoint as the start-up scan sees it that many hours on.
    static bool ageCheckpoint(const TranscriptPersistence& files, qint64 hours)
    {
        std::optional<TranscriptCheckpoint> checkpoint = files.loadCheckpoint();
        if (!checkpoint)
            return false;
        checkpoint->startedAt = checkpoint->startedAt.addSecs(-hours * 3600);
        checkpoint->updatedAt = checkpoint->updatedAt.addSecs(-hours * 3600);
        return files.writeCheckpoint(*checkpoint);
    }
};

}  // namespace

// A finished meeting keeps its checkpoint until it is synced; deleting it from the list takes the checkpoint with
// it, so the next launch does not list it again. The latest meeting, restored as the current one, keeps its files.
TEST_F(MeetingHistoryRelaunchTest, DeletedUnsyncedMeetingStaysDeletedAfterARestart)
{
    const QString deleted = MeetingID::create();
    const QString current = MeetingID::create();
    ASSERT_TRUE(writeFinishedCheckpoint(deleted, 7000));
    ASSERT_TRUE(writeFinishedCheckpoint(current, 600));

    TranscriptionSession& first = launch();
    ASSERT_EQ(listedIDs(first).size(), 2);
    ASSERT_EQ(first.run().id(), current);
    first.deleteHistoryMeeting(deleted);
    EXPECT_EQ(listedIDs(first), QStringList{current});
    EXPECT_FALSE(TranscriptPersistence::create(deleted)->loadCheckpoint());
    first.deleteHistoryMeeting(current);
    EXPECT_TRUE(TranscriptPersistence::create(current)->loadCheckpoint());

    TranscriptionSession& second = launch();
    EXPECT_EQ(listedIDs(second), QStringList{current});
}

// A deletion of a meeting's files that a kill cut short ("Done", a sync or the start-up scan, after the history took
// the meeting's lines; or a discard) leaves files without their checkpoint, which no start restores or lists: the
// next start removes them, restores nothing and lists the meeting once, as before. The meeting this run has begun
// recording, whose files may not have a checkpoint yet, keeps them.
TEST_F(MeetingHistoryRelaunchTest, AStartFinishesADeletionAKillCutShort)
{
    const struct {
        const char* what;
        bool segmentFile, mic;  // what the kill left beside the system audio
        bool listed;            // the history holds the meeting
    } cases[] = {
        {"killed once the checkpoint was gone", true, true, true},
        {"killed once the segment file was gone", false, true, true},
        {"killed between the audio files", false, false, true},
        {"a discard killed once the checkpoint was gone", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString id = MeetingID::create();
        const TranscriptPersistence files = *TranscriptPersistence::create(id);
        if (c.listed) {
            ASSERT_TRUE(writeFinishedCheckpoint(id, 600));
            MeetingHistoryStore::importCheckpoints();
            ASSERT_TRUE(MeetingHistoryStore::entry(id).has_value());
            ASSERT_TRUE(QFile::remove(files.checkpointPath()));
        }
        if (c.segmentFile) {
            ASSERT_TRUE(files.rewriteSegments({PersistedTranscriptSegment::from(segment(QStringLiteral("hello")))}));
        }
        if (c.mic)
            TranscriptPersistence::appendData(QByteArray(32000, '\x20'), files.micPCMPath());
        TranscriptPersistence::appendData(QByteArray(32000, '\x20'), files.themPCMPath());

        TranscriptionSession& s = launch();
        EXPECT_NE(s.run().id(), std::optional<QString>(id)) << "the meeting was restored";
        EXPECT_TRUE(s.transcript().segments().isEmpty());
        EXPECT_EQ(listedIDs(s).count(id), c.listed ? 1 : 0);
        for (const QString& path : {files.segmentsPath(), files.micPCMPath(), files.themPCMPath()})
            EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
        session.reset();
        MeetingHistoryStore::deleteEntry(id);
    }

    const QString recording = MeetingID::create();
    const TranscriptPersistence recordingFiles = *TranscriptPersistence::create(recording);
    TranscriptPersistence::appendData(QByteArray(32000, '\x20'), recordingFiles.micPCMPath());
    TranscriptionSession& s = create();
    s.run().adopt(recording, recordingFiles);
    s.startBackgroundServices();
    EXPECT_TRUE(QFileInfo::exists(recordingFiles.micPCMPath())) << "the meeting being recorded lost its audio";
}

// A write killed before its rename leaves a temporary copy of the file beside it, for a segment file a whole
// transcript. Deleting a meeting takes those of its own files with it, however new; another meeting's, a link and
// names the writer never makes stay.
TEST_F(MeetingHistoryRelaunchTest, DeletingAMeetingRemovesTheTemporaryCopiesKilledWritesLeftOfItsFiles)
{
    const QString deleted = MeetingID::create();
    const QString other = MeetingID::create();
    ASSERT_TRUE(writeFinishedCheckpoint(deleted, 7000));
    ASSERT_TRUE(writeFinishedCheckpoint(other, 600));
    TranscriptionSession& s = launch();
    ASSERT_EQ(listedIDs(s).size(), 2);

    const TranscriptPersistence deletedFiles = *TranscriptPersistence::create(deleted);
    const TranscriptPersistence otherFiles = *TranscriptPersistence::create(other);
    const QString deletedHistory = *MeetingHistoryStore::segmentsFilePath(deleted);
    const QString otherHistory = *MeetingHistoryStore::segmentsFilePath(other);
    ASSERT_TRUE(QFileInfo::exists(deletedHistory));
    const QStringList removed{deletedFiles.checkpointPath() + ".tmp-k2v9q1x0", deletedFiles.checkpointPath() + ".tmp-0",
                              deletedFiles.segmentsPath() + ".tmp-aB3xZ9", deletedHistory + ".tmp-3w5e11264sgsf"};
    const QStringList kept{otherFiles.checkpointPath() + ".tmp-k2v9q1x0", otherFiles.segmentsPath() + ".tmp-aB3xZ9",
                           otherHistory + ".tmp-3w5e11264sgsf", deletedFiles.checkpointPath() + ".tmp-k2v9q1x0.txt",
                           deletedHistory + ".tmp-", *MeetingHistoryStore::folder() + "/history.json.tmp-k2v9q1x0"};
    for (const QString& path : removed + kept)
        ASSERT_TRUE(test::writeAgedFile(path, 0, "{\"meetingID\":\"copy\"}")) << path.toStdString();
    const QString outside = home.path() + "/outside.jsonl";
    ASSERT_TRUE(test::writeAgedFile(outside, 0, "mine"));
    const QString link = deletedHistory + ".tmp-l1nk";
    ASSERT_TRUE(QFile::link(outside, link));

    s.deleteHistoryMeeting(deleted);
    ASSERT_EQ(listedIDs(s), QStringList{other});
    for (const QString& path : removed)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString& path : kept)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    QFile outsideFile(outside);
    ASSERT_TRUE(outsideFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(outsideFile.readAll(), "mine");
}

// A meeting whose lines the history cannot take keeps its checkpoint set past the start-up scan's 48 h, for as long
// as the history folder stays full, and is listed with its lines at the first start with room; a list the disk
// refuses is logged once, with its reason. A set without a line goes after 48 h as before.
TEST_F(MeetingHistoryRelaunchTest, AMeetingTheHistoryCannotTakeWaitsForRoomPastTheStartUpScan)
{
    const QString list = QStringLiteral("/history.json");
    const QString lines = QStringLiteral("lines");
    const struct {
        const char* what;
        QString refused;  // the history file the disk refuses, `lines` for the meeting's own
        bool withLine;
    } cases[] = {
        {"its lines refused", lines, true},
        {"the list refused", list, true},
        {"audio only", lines, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString id = MeetingID::create();
        ASSERT_TRUE(writeFinishedCheckpoint(id, 600, c.withLine));
        const TranscriptPersistence files = *TranscriptPersistence::create(id);
        TranscriptPersistence::appendData(QByteArray(32000, '\x20'), files.micPCMPath());
        const std::optional<QString> historyLines = MeetingHistoryStore::segmentsFilePath(id);
        ASSERT_TRUE(historyLines.has_value());
        {
            const test::LogCapture log(QStringLiteral("MeetingHistory"));
            const test::RefusedFileWrites full(c.refused == lines ? *historyLines : c.refused);
            // The start while the folder is full, then one 49 h on with the folder still full.
            EXPECT_FALSE(listedIDs(launch()).contains(id));
            session.reset();
            ASSERT_TRUE(ageCheckpoint(files, 49));
            EXPECT_FALSE(listedIDs(launch()).contains(id));
            session.reset();
            EXPECT_EQ(files.loadCheckpoint().has_value(), c.withLine) << "the scan's choice of the set";
            EXPECT_EQ(QFileInfo::exists(files.micPCMPath()), c.withLine);
            if (c.refused == list) {
                ASSERT_GE(full.refused(), 1);
                const QStringList said = log.texts().filter(QStringLiteral("list of meetings could not be saved"));
                EXPECT_EQ(said.size(), 1) << log.texts().join(QLatin1Char('\n')).toStdString();
                for (const QString& text : said)
                    EXPECT_TRUE(text.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << text.toStdString();
            }
        }
        // A start with room lists the meeting with its lines; its set then goes as any set older than 48 h.
        const QStringList listed = listedIDs(launch());
        session.reset();
        EXPECT_EQ(listed.contains(id), c.withLine);
        if (c.withLine) {
            EXPECT_EQ(MeetingHistoryStore::readSegments(id).value(0).text, QStringLiteral("hello"));
        }
        EXPECT_FALSE(files.loadCheckpoint().has_value());
        EXPECT_FALSE(QFileInfo::exists(files.micPCMPath()));
        MeetingHistoryStore::deleteEntry(id);
    }
}

// The language the recogniser reported for a meeting travels with it: through its checkpoint, the history's import
// of that checkpoint, the entry a save writes and the history file. Files written before they kept it read as
// they did (no language: the review reads English), and a value of another form loses only the language.
TEST_F(MeetingHistoryTest, TheRecognisedLanguageIsKeptWithTheMeetingAndOlderFilesReadWithoutIt)
{
    const QString id = MeetingID::create();
    TranscriptCheckpoint checkpoint;
    checkpoint.meetingID = id;
    checkpoint.title = QStringLiteral("Planowanie");
    checkpoint.startedAt = now.addSecs(-7200);
    checkpoint.updatedAt = now.addSecs(-7000);
    checkpoint.segments = {PersistedTranscriptSegment::from(segment(QStringLiteral("Ustaliliśmy termin")))};
    const QJsonObject checkpointJson = [&] {
        TranscriptCheckpoint withLanguage = checkpoint;
        withLanguage.recognisedLanguage = QStringLiteral("pl");
        return withLanguage.toJson();
    }();
    const QJsonObject entryJson = [&] {
        MeetingHistoryEntry entry = storedEntry(id, now.addSecs(-60), now.addSecs(-60));
        entry.recognisedLanguage = QStringLiteral("pl");
        return entry.toJson();
    }();
    const auto without = [](QJsonObject json) {
        json.remove(QStringLiteral("recognisedLanguage"));
        return json;
    };
    const auto withValue = [](QJsonObject json, const QJsonValue& value) {
        json.insert(QStringLiteral("recognisedLanguage"), value);
        return json;
    };
    const struct {
        const char* name;
        QJsonObject checkpoint;
        QJsonObject entry;
        std::optional<QString> read;
    } rows[] = {
        {"kept", checkpointJson, entryJson, QStringLiteral("pl")},
        {"a file written before the language was kept", without(checkpointJson), without(entryJson), std::nullopt},
        {"a value of another form", withValue(checkpointJson, 7), withValue(entryJson, QJsonArray{}), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<TranscriptCheckpoint> readCheckpoint = TranscriptCheckpoint::fromJson(row.checkpoint);
        ASSERT_TRUE(readCheckpoint) << "the checkpoint was not read";
        EXPECT_EQ(readCheckpoint->recognisedLanguage, row.read);
        EXPECT_EQ(readCheckpoint->segments, checkpoint.segments);
        const std::optional<MeetingHistoryEntry> readEntry = MeetingHistoryEntry::fromJson(row.entry);
        ASSERT_TRUE(readEntry) << "the entry was not read";
        EXPECT_EQ(readEntry->recognisedLanguage, row.read);
        // Written again as read: an older file's record stays without the key.
        EXPECT_EQ(readCheckpoint->toJson().contains(QStringLiteral("recognisedLanguage")), row.read.has_value());
        EXPECT_EQ(readEntry->toJson().contains(QStringLiteral("recognisedLanguage")), row.read.has_value());
        EXPECT_EQ(TranscriptCheckpoint::fromJson(readCheckpoint->toJson()), readCheckpoint);
        EXPECT_EQ(MeetingHistoryEntry::fromJson(readEntry->toJson()), readEntry);
    }

    // The history's import of a checkpoint takes its language, and a later save that knows none keeps it.
    checkpoint.recognisedLanguage = QStringLiteral("pl");
    const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(id);
    ASSERT_TRUE(files && files->writeCheckpoint(checkpoint));
    MeetingHistoryStore::importCheckpoints(now);
    ASSERT_TRUE(MeetingHistoryStore::entry(id, now));
    EXPECT_EQ(MeetingHistoryStore::entry(id, now)->recognisedLanguage, QStringLiteral("pl"));
    MeetingHistorySnapshot snapshot;
    snapshot.meetingID = id;
    snapshot.segments = {segment(QStringLiteral("Ustaliliśmy termin"))};
    ASSERT_TRUE(MeetingHistoryRecorder::save(snapshot, false, std::nullopt, now));
    EXPECT_EQ(MeetingHistoryStore::entry(id, now)->recognisedLanguage, QStringLiteral("pl"));
    // A save that knows the language writes it.
    snapshot.recognisedLanguage = QStringLiteral("zh");
    ASSERT_TRUE(MeetingHistoryRecorder::save(snapshot, false, std::nullopt, now));
    EXPECT_EQ(MeetingHistoryStore::entry(id, now)->recognisedLanguage, QStringLiteral("zh"));
}
