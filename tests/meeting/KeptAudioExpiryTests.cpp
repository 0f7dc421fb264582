// The audio a meeting keeps for a pass in its own language goes at the end of its 30 days, while the program runs
// as at a start, never while its meeting is in use, and only once the history holds the lines its files hold.
#include "CheckpointsReadInFull.h"
#include "EventLoop.h"
#include "FakeClock.h"
#include "FileTraffic.h"
#include "MeetingAudioFixtures.h"
#include "HistoryWriteWatch.h"
#include "QtPrinters.h"
#include "RefusedFileWrites.h"
#include "SessionFixture.h"
#include "core/PrivateFile.h"
#include "core/WallClock.h"
#include "meeting/transcript/AudioAwaitingLanguage.h"
#include "meeting/finishing/KeptAudioExpiry.h"
#include "meeting/history/MeetingHistoryStore.h"
#include "meeting/base/MeetingID.h"
#include "meeting/transcript/TranscriptPersistence.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

constexpr qint64 daySeconds = 24 * 3600;
constexpr qint64 keptSeconds = qint64(AudioAwaitingLanguage::keptSeconds);

// The user's clock, which the test moves on while the program runs.
class MovableWallClock final : public WallClock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc().addSecs(m_ahead); }
    void moveOn(qint64 seconds) { m_ahead += seconds; }

private:
    qint64 m_ahead = 0;
};

PersistedTranscriptSegment line(const QString& label, const QString& text, const QDateTime& date,
                                std::optional<qint64> them, std::optional<qint64> me = std::nullopt)
{
    PersistedTranscriptSegment segment;
    segment.speakerLabel = label;
    segment.text = text;
    segment.date = date;
    segment.themSpeakerIndex = them;
    segment.meSpeakerIndex = me;
    return segment;
}

// Lines as the history holds them, readable in a failure.
QStringList described(const QList<PersistedTranscriptSegment>& lines)
{
    QStringList texts;
    for (const PersistedTranscriptSegment& segment : lines)
        texts.append(segment.speakerLabel + QStringLiteral(": ") + segment.text);
    return texts;
}

bool anyFileLeft(const TranscriptPersistence& files)
{
    for (const QString& path : {files.micPCMPath(), files.themPCMPath(), files.segmentsPath(), files.checkpointPath()})
        if (QFileInfo::exists(path))
            return true;
    return false;
}

bool allFilesLeft(const TranscriptPersistence& files)
{
    for (const QString& path : {files.micPCMPath(), files.segmentsPath(), files.checkpointPath()})
        if (!QFileInfo::exists(path))
            return false;
    return true;
}

struct KeptMeeting {
    TranscriptPersistence files;
    MeetingHistoryEntry entry;
};

struct KeptMeetingShape {
    QDateTime startedAt;
    QDateTime checkpointUpdatedAt;
    QDateTime entryUpdatedAt;
    QList<PersistedTranscriptSegment> entryLines;      // what the history was last given
    QList<PersistedTranscriptSegment> segmentFile;     // none: the file holds no line
    QList<PersistedTranscriptSegment> checkpointLines;
    std::optional<QMap<QString, QString>> names;       // the checkpoint's name map
    bool synced = false;                               // with the entry's lines as the ones sent
    std::optional<QList<PersistedTranscriptSegment>> sentLines;  // others than the entry's sent by its sync
};

// A meeting left with its audio awaiting its language, as "Done" leaves it: finished, listed, its files kept.
KeptMeeting keptMeeting(const KeptMeetingShape& shape)
{
    const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(MeetingID::create());
    if (!files)
        throw std::runtime_error("no Recordings folder");
    TranscriptPersistence::appendData(QByteArray(32000, '\x20'), files->micPCMPath());
    if (!files->rewriteSegments(shape.segmentFile))
        throw std::runtime_error("the segment file could not be written");
    TranscriptCheckpoint checkpoint;
    checkpoint.meetingID = files->meetingID();
    checkpoint.title = QStringLiteral("预算会议");
    checkpoint.startedAt = shape.startedAt;
    checkpoint.updatedAt = shape.checkpointUpdatedAt;
    checkpoint.durationSeconds = 1;
    checkpoint.segments = shape.checkpointLines;
    checkpoint.themSpeakerCustomNames = shape.names;
    checkpoint.meTranscribedSamples = 16000;
    checkpoint.themTranscribedSamples = 0;
    checkpoint.audioAwaitsLanguage = true;
    checkpoint.finished = true;
    if (!files->writeCheckpoint(checkpoint))
        throw std::runtime_error("the checkpoint could not be written");
    if (!MeetingHistoryStore::writeSegments(shape.entryLines, files->meetingID()))
        throw std::runtime_error("the history's lines could not be written");
    MeetingHistoryEntry entry;
    entry.id = files->meetingID();
    entry.title = checkpoint.title;
    entry.startedAt = shape.startedAt;
    entry.updatedAt = shape.entryUpdatedAt;
    entry.durationSeconds = 1;
    entry.previewText = MeetingHistoryEntry::previewFrom(shape.entryLines);
    entry.segmentCount = shape.entryLines.size();
    entry.textDigest = MeetingHistoryEntry::digestOfWords(shape.entryLines);
    entry.textLinesDigest = MeetingHistoryEntry::digestOfLines(shape.entryLines);
    entry.audioAwaitsLanguage = true;
    if (shape.synced) {
        entry.synced = true;
        entry.detailPath = QStringLiteral("/meetings/rec-1");
        const SentLines sent = SentLines::of(shape.sentLines.value_or(shape.entryLines));
        entry.syncedTextDigest = sent.words;
        entry.syncedLinesDigest = sent.lines;
    }
    if (!MeetingHistoryStore::mergeEntry(entry))
        throw std::runtime_error("the history could not be written");
    return {*files, entry};
}

class KeptAudioExpiryTest : public test::SessionTest {
protected:
    // The program started: the history imported and shown, recovery done, the hourly check running.
    TranscriptionSession& started()
    {
        TranscriptionSession& s = create();
        s.startBackgroundServices();
        return s;
    }

    // The hour the check waits on the suspend-aware clock, then the work it set off.
    void anHourLater()
    {
        clock.advance(KeptAudioExpiry::checkInterval);
        test::settle();
    }

    // Created before the session, which sleeps on it, and gone after it.
    test::FakeClock clock;
    MovableWallClock wallClock;
    const QDateTime now = QDateTime::currentDateTimeUtc();
};

// The kept audio of a listed meeting goes within the hour once the user's clock passes its 30 days, while the
// program runs; a meeting on screen keeps its files until it is left, and a meeting whose date has not come keeps
// them.
TEST_F(KeptAudioExpiryTest, KeptAudioGoesWithinTheHourOnceItsDaysEndButNotWhileItsMeetingIsOnScreen)
{
    const QList<PersistedTranscriptSegment> lines{
        line(QStringLiteral("Me"), QStringLiteral("预算已经批准"), now.addSecs(-keptSeconds + 3601), std::nullopt, 1)};
    const auto shape = [&](qint64 endsInSeconds) {
        KeptMeetingShape kept;
        kept.startedAt = now.addSecs(-keptSeconds + endsInSeconds);
        kept.checkpointUpdatedAt = kept.startedAt.addSecs(60);
        kept.entryUpdatedAt = kept.startedAt.addSecs(120);
        kept.entryLines = kept.segmentFile = kept.checkpointLines = lines;
        return kept;
    };
    const KeptMeeting left = keptMeeting(shape(3600));
    const KeptMeeting onScreen = keptMeeting(shape(3600));
    const KeptMeeting later = keptMeeting(shape(3 * daySeconds));

    TranscriptionSession& s = started();
    s.finisher().keptAudio().setWallClock(wallClock);
    ASSERT_TRUE(allFilesLeft(left.files)) << "removed before its date";
    s.openHistoryMeeting(onScreen.entry);
    ASSERT_EQ(s.viewingHistoryMeetingID(), onScreen.entry.id);
    ASSERT_TRUE(s.finisher().hasSavedAudio());
    // A look at the history does not read the checkpoint of the meeting on screen at all: as large as its meeting,
    // it is read at each rename's look.
    {
        test::FileTraffic traffic({*TranscriptPersistence::recordingsDirectory()});
        s.finisher().reloadMeetingHistory();
        EXPECT_EQ(traffic.opens(QFileInfo(onScreen.files.checkpointPath()).fileName()), 0);
        EXPECT_GT(traffic.opens(QFileInfo(later.files.checkpointPath()).fileName()), 0);
    }

    // The user's clock passes the two meetings' date: the check within the hour removes the one not in use.
    wallClock.moveOn(2 * 3600);
    anHourLater();
    EXPECT_FALSE(anyFileLeft(left.files)) << "still there an hour after its date";
    EXPECT_TRUE(allFilesLeft(onScreen.files)) << "removed while on screen";
    EXPECT_TRUE(s.finisher().hasSavedAudio());
    EXPECT_TRUE(allFilesLeft(later.files)) << "removed before its date";
    // Its lines stay listed in the history.
    EXPECT_EQ(described(MeetingHistoryStore::readSegments(left.entry.id)), described(lines));
    EXPECT_TRUE(MeetingHistoryStore::entry(left.entry.id).has_value());

    // An hour more on screen changes nothing; left for another meeting, its files go at once.
    anHourLater();
    EXPECT_TRUE(allFilesLeft(onScreen.files)) << "removed while on screen";
    s.openHistoryMeeting(*MeetingHistoryStore::entry(left.entry.id));
    EXPECT_EQ(s.viewingHistoryMeetingID(), left.entry.id);
    EXPECT_FALSE(anyFileLeft(onScreen.files)) << "kept after it was left";
    EXPECT_TRUE(allFilesLeft(later.files)) << "removed before its date";
    EXPECT_EQ(described(MeetingHistoryStore::readSegments(onScreen.entry.id)), described(lines));
}

// A kept meeting worked on in its last days (a line added, a speaker renamed) and ended by a kill: before its files
// go at its 30 days, at a start or while the program runs, the history takes the lines a restore would show, with
// the names given since, and an entry synced with other lines is no longer synced. A history that refuses the lines
// keeps the files, and the status line says so.
TEST_F(KeptAudioExpiryTest, AKeptMeetingsNewerLinesReachTheHistoryBeforeItsFilesGo)
{
    const QDateTime at = now.addSecs(-keptSeconds + 2 * daySeconds);
    const PersistedTranscriptSegment approved = line(QStringLiteral("Me"), QStringLiteral("预算已经批准"), at, std::nullopt, 1);
    const PersistedTranscriptSegment finance =
        line(QStringLiteral("Speaker 1"), QStringLiteral("发给财务"), at.addSecs(2), 1);
    const PersistedTranscriptSegment agreed =
        line(QStringLiteral("Speaker 2"), QStringLiteral("我们同意"), at.addSecs(4), 2);
    const PersistedTranscriptSegment office =
        line(QStringLiteral("Speaker 2"), QStringLiteral("新办公室六月开门"), at.addSecs(6), 2);
    const QList<PersistedTranscriptSegment> sent{approved, finance, agreed};
    const QList<PersistedTranscriptSegment> worked{approved, finance, agreed, office};
    const QStringList shownAfterRename{QStringLiteral("Me: 预算已经批准"), QStringLiteral("Speaker 1: 发给财务"),
                                       QStringLiteral("Ana: 我们同意"), QStringLiteral("Ana: 新办公室六月开门")};
    const QMap<QString, QString> renamed{{QStringLiteral("2"), QStringLiteral("Ana")}};
    const QString keptForRefusal = QStringLiteral(
        "Recent meetings could not save “预算会议”: the disk refused it. The meeting's files on this computer keep it.");

    enum class When { atTheStart, whileRunning };
    const struct {
        const char* name;
        When when;
        QList<PersistedTranscriptSegment> segmentFile;
        QList<PersistedTranscriptSegment> checkpointLines;
        std::optional<QMap<QString, QString>> names;
        bool refused;
        QStringList history;  // the history's lines afterwards
        bool synced;
    } rows[] = {
        {"the segment file's newer lines, at the start", When::atTheStart, worked, sent, renamed, false,
         shownAfterRename, false},
        {"the segment file's newer lines, while running", When::whileRunning, worked, sent, renamed, false,
         shownAfterRename, false},
        {"only the checkpoint holds lines, while running", When::whileRunning, {}, worked, renamed, false,
         shownAfterRename, false},
        {"nothing since the sync, while running", When::whileRunning, sent, sent, std::nullopt, false, described(sent),
         true},
        {"the history refuses the lines, at the start", When::atTheStart, worked, sent, renamed, true,
         described(sent), true},
        {"the history refuses the lines, while running", When::whileRunning, worked, sent, renamed, true,
         described(sent), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        KeptMeetingShape shape;
        // At the start its date passed a day ago; while running it passes an hour after the start.
        shape.startedAt = row.when == When::atTheStart ? now.addSecs(-keptSeconds - daySeconds)
                                                        : now.addSecs(-keptSeconds + 1800);
        shape.entryUpdatedAt = now.addSecs(-5 * daySeconds);
        shape.checkpointUpdatedAt = now.addSecs(-3 * daySeconds);
        shape.entryLines = sent;
        shape.segmentFile = row.segmentFile;
        shape.checkpointLines = row.checkpointLines;
        shape.names = row.names;
        shape.synced = true;
        const KeptMeeting kept = keptMeeting(shape);

        {
            std::optional<test::RefusedFileWrites> fullDisk;
            if (row.refused)
                fullDisk.emplace(QStringLiteral("MeetingHistory/") + kept.entry.id + QStringLiteral("-segments.jsonl"));
            TranscriptionSession& s = started();
            if (row.when == When::whileRunning) {
                ASSERT_TRUE(allFilesLeft(kept.files)) << "removed before its date";
                s.finisher().keptAudio().setWallClock(wallClock);
                wallClock.moveOn(3600);
                anHourLater();
            }
            if (fullDisk) {
                EXPECT_GT(fullDisk->refused(), 0);
            }
            EXPECT_FALSE(s.run().id().has_value()) << "restored";
            EXPECT_EQ(s.run().processingStatusMessage(),
                      row.refused ? std::optional<QString>(keptForRefusal) : std::nullopt)
                << "the status line";
        }
        const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(kept.entry.id);
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(described(MeetingHistoryStore::readSegments(kept.entry.id)), row.history);
        EXPECT_EQ(entry->synced, row.synced);
        EXPECT_EQ(entry->segmentCount, row.history.size());
        if (row.refused) {
            EXPECT_TRUE(allFilesLeft(kept.files)) << "the files went though the history refused their lines";
            EXPECT_EQ(kept.files.loadSegments(), row.segmentFile);
        } else {
            EXPECT_FALSE(anyFileLeft(kept.files)) << "kept past its date";
        }
        // The next row's start finds nothing of this one.
        session.reset();
        kept.files.deleteTranscriptFiles();
        MeetingHistoryStore::deleteEntry(kept.entry.id);
        wallClock.moveOn(-3600 * (row.when == When::whileRunning ? 1 : 0));
    }
}

// Every look at the history checks the kept audio: it reads in full (lines and all) only the checkpoints whose kept
// audio is due, and removes a meeting's files only where that read accepts its checkpoint. A checkpoint whose start
// does not read is refused by the short read as by the full one and kept; one whose lines do not read is read in
// full, refused and kept.
TEST_F(KeptAudioExpiryTest, ALookAtTheHistoryReadsInFullOnlyTheCheckpointsThatAreDue)
{
    const auto shape = [&](qint64 endsInSeconds, int lineCount) {
        KeptMeetingShape kept;
        kept.startedAt = now.addSecs(-keptSeconds + endsInSeconds);
        kept.checkpointUpdatedAt = kept.startedAt.addSecs(60);
        kept.entryUpdatedAt = kept.startedAt.addSecs(120);
        for (int i = 0; i < lineCount; ++i)
            kept.checkpointLines.append(line(QStringLiteral("Speaker 1"), QStringLiteral("第%1行").arg(i),
                                             kept.startedAt.addSecs(i), 1));
        kept.entryLines = kept.segmentFile = kept.checkpointLines;
        return kept;
    };
    const auto damaged = [](const KeptMeeting& kept, const QByteArray& from, const QByteArray& to) {
        QByteArray bytes = PrivateFile::read(kept.files.checkpointPath()).value_or(QByteArray());
        if (!bytes.contains(from))
            throw std::runtime_error("nothing to damage");
        test::writeBytes(kept.files.checkpointPath(), bytes.replace(bytes.indexOf(from), from.size(), to));
    };
    QList<KeptMeeting> notDue;
    for (int i = 0; i < 6; ++i)
        notDue.append(keptMeeting(shape((i + 2) * daySeconds, 400)));
    const KeptMeeting due = keptMeeting(shape(1800, 400));
    const KeptMeeting dueWithADamagedLine = keptMeeting(shape(1800, 3));
    damaged(dueWithADamagedLine, "\"text\":\"", "\"text\":12,\"was\":\"");
    const KeptMeeting dueWithoutAStart = keptMeeting(shape(1800, 3));
    damaged(dueWithoutAStart, "\"startedAt\":", "\"startedAt\":\"a day\",\"was\":");
    for (const KeptMeeting* kept : {&dueWithADamagedLine, &dueWithoutAStart})
        ASSERT_FALSE(kept->files.loadCheckpoint().has_value()) << "the full read takes the damaged checkpoint";

    TranscriptionSession& s = started();
    s.finisher().keptAudio().setWallClock(wallClock);
    ASSERT_TRUE(allFilesLeft(due.files)) << "removed before its date";
    QStringList readInFull;
    {
        const test::CheckpointsReadInFull checkpoints;
        s.finisher().reloadMeetingHistory();
        EXPECT_EQ(checkpoints.read(), QStringList()) << "read in full before any was due";
        wallClock.moveOn(3600);
        s.finisher().reloadMeetingHistory();
        readInFull = checkpoints.read();
    }
    readInFull.sort();
    QStringList expected{QFileInfo(due.files.checkpointPath()).fileName(),
                         QFileInfo(dueWithADamagedLine.files.checkpointPath()).fileName()};
    expected.sort();
    EXPECT_EQ(readInFull, expected);
    EXPECT_FALSE(anyFileLeft(due.files)) << "kept past its date";
    EXPECT_TRUE(allFilesLeft(dueWithADamagedLine.files)) << "removed on a checkpoint the full read refuses";
    EXPECT_TRUE(allFilesLeft(dueWithoutAStart.files)) << "removed on a checkpoint the full read refuses";
    for (const KeptMeeting& kept : std::as_const(notDue))
        EXPECT_TRUE(allFilesLeft(kept.files)) << "removed before its date";
}

// Before a kept meeting's files go, its history entry is marked behind its lines, then the lines are written, then
// the entry: an entry the disk refuses after the lines stays marked behind them (synced as it was), so the meeting
// opens with its files' lines and not synced, and the next start lists those lines; a mark the disk refuses writes
// nothing. An entry synced with the very lines written stays synced at every write.
TEST_F(KeptAudioExpiryTest, AKeptMeetingsEntryNeverClaimsMoreThanItsLinesFile)
{
    const QDateTime at = now.addSecs(-keptSeconds + 2 * daySeconds);
    const PersistedTranscriptSegment approved = line(QStringLiteral("Me"), QStringLiteral("预算已经批准"), at, std::nullopt, 1);
    const PersistedTranscriptSegment agreed = line(QStringLiteral("Speaker 1"), QStringLiteral("我们同意"), at.addSecs(4), 2);
    const PersistedTranscriptSegment office =
        line(QStringLiteral("Speaker 1"), QStringLiteral("新办公室六月开门"), at.addSecs(6), 2);
    const QList<PersistedTranscriptSegment> sent{approved, agreed};
    const QList<PersistedTranscriptSegment> worked{approved, agreed, office};
    const QMap<QString, QString> renamed{{QStringLiteral("2"), QStringLiteral("Ana")}};
    QList<PersistedTranscriptSegment> workedAndRenamed = worked;
    for (PersistedTranscriptSegment& line : workedAndRenamed)
        if (line.themSpeakerIndex)
            line.speakerLabel = QStringLiteral("Ana");
    const QString list = QStringLiteral("MeetingHistory/history.json");

    enum class When { atTheStart, whileRunning };
    enum class Refused { nothing, theEntryAfterTheLines, theMark };
    const struct {
        const char* name;
        When when;
        Refused refused;
        QList<PersistedTranscriptSegment> sentBySync;
    } rows[] = {
        {"the entry refused after the lines, at the start", When::atTheStart, Refused::theEntryAfterTheLines, sent},
        {"the entry refused after the lines, while running", When::whileRunning, Refused::theEntryAfterTheLines, sent},
        {"the mark refused, at the start", When::atTheStart, Refused::theMark, sent},
        {"the mark refused, while running", When::whileRunning, Refused::theMark, sent},
        {"renamed, synced, killed: at the start", When::atTheStart, Refused::nothing, workedAndRenamed},
        {"renamed, synced, killed: while running", When::whileRunning, Refused::nothing, workedAndRenamed},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        KeptMeetingShape shape;
        shape.startedAt = row.when == When::atTheStart ? now.addSecs(-keptSeconds - daySeconds)
                                                        : now.addSecs(-keptSeconds + 1800);
        shape.entryUpdatedAt = now.addSecs(-5 * daySeconds);
        shape.checkpointUpdatedAt = now.addSecs(-3 * daySeconds);
        shape.entryLines = sent;
        shape.segmentFile = worked;
        shape.checkpointLines = worked;
        shape.names = renamed;
        shape.synced = true;
        shape.sentLines = row.sentBySync;
        const KeptMeeting kept = keptMeeting(shape);
        const QString lines = QStringLiteral("MeetingHistory/") + kept.entry.id + QStringLiteral("-segments.jsonl");
        const MeetingHistoryEntry before = *MeetingHistoryStore::entry(kept.entry.id);

        QList<std::optional<MeetingHistoryEntry>> steps;
        {
            std::optional<test::RefusedFileWrites> fullDisk;
            std::optional<test::HistoryWriteWatch> watch;
            if (row.refused == Refused::theEntryAfterTheLines)
                fullDisk.emplace(list, ENOSPC, lines);
            else if (row.refused == Refused::theMark)
                fullDisk.emplace(list);
            else
                watch.emplace(kept.entry.id);
            TranscriptionSession& s = started();
            if (row.when == When::whileRunning) {
                ASSERT_TRUE(allFilesLeft(kept.files)) << "removed before its date";
                s.finisher().keptAudio().setWallClock(wallClock);
                wallClock.moveOn(3600);
                anHourLater();
                wallClock.moveOn(-3600);
            }
            if (fullDisk) {
                EXPECT_GT(fullDisk->refused(), 0);
            }
            if (watch)
                steps = watch->everyStep();
            session.reset();
        }
        const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(kept.entry.id);
        ASSERT_TRUE(entry.has_value());
        switch (row.refused) {
        case Refused::nothing:
            EXPECT_EQ(described(MeetingHistoryStore::readSegments(kept.entry.id)), described(workedAndRenamed));
            ASSERT_GT(steps.size(), 1) << "nothing written";
            for (const std::optional<MeetingHistoryEntry>& step : steps) {
                EXPECT_TRUE(step && step->synced) << "not synced between two writes";
            }
            EXPECT_FALSE(entry->linesBehind);
            EXPECT_FALSE(anyFileLeft(kept.files)) << "kept past its date";
            break;
        case Refused::theMark:
            EXPECT_EQ(*entry, before);
            EXPECT_EQ(described(MeetingHistoryStore::readSegments(kept.entry.id)), described(sent));
            EXPECT_TRUE(allFilesLeft(kept.files)) << "the files went though the history refused their lines";
            break;
        case Refused::theEntryAfterTheLines: {
            EXPECT_TRUE(entry->linesBehind);
            EXPECT_TRUE(entry->synced) << "the mark changed the synced flag";
            EXPECT_EQ(described(MeetingHistoryStore::readSegments(kept.entry.id)), described(workedAndRenamed));
            EXPECT_TRUE(allFilesLeft(kept.files)) << "the files went though the history refused their entry";
            // Opened, it shows the lines its files hold, which its sync did not send.
            TranscriptionSession& s = create();
            s.openHistoryMeeting(*entry);
            ASSERT_EQ(s.viewingHistoryMeetingID(), kept.entry.id);
            EXPECT_EQ(s.transcript().segments().size(), worked.size());
            EXPECT_FALSE(s.hasSyncedThisTranscript());
            EXPECT_NE(s.syncState().kind(), SessionSyncState::Kind::success);
            session.reset();
            // The next start lists those lines, not synced, and the files go.
            TranscriptionSession& next = started();
            if (row.when == When::whileRunning) {
                next.finisher().keptAudio().setWallClock(wallClock);
                wallClock.moveOn(3600);
                anHourLater();
                wallClock.moveOn(-3600);
            }
            session.reset();
            const std::optional<MeetingHistoryEntry> listed = MeetingHistoryStore::entry(kept.entry.id);
            ASSERT_TRUE(listed.has_value());
            EXPECT_EQ(described(MeetingHistoryStore::readSegments(kept.entry.id)), described(workedAndRenamed));
            EXPECT_FALSE(listed->linesBehind);
            EXPECT_FALSE(listed->synced);
            EXPECT_FALSE(anyFileLeft(kept.files)) << "kept past its date";
            break;
        }
        }
        kept.files.deleteTranscriptFiles();
        MeetingHistoryStore::deleteEntry(kept.entry.id);
    }
}

}  // namespace
