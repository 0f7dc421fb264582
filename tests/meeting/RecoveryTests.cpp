// Checkpoints of a recording meeting, the restore of an interrupted one, the stale-session reset and the saved
// meetings of the history, on the session with meeting files written by the tests.
#include "EventLoop.h"
#include "SessionFixture.h"
#include "config/AppSettings.h"
#include "core/ReferenceDate.h"
#include "meeting/transcript/FinalTranscriptChoice.h"
#include "meeting/history/MeetingHistoryStore.h"
#include "meeting/base/MeetingID.h"
#include "meeting/base/MeetingTexts.h"
#include "meeting/transcript/TranscriptCoverage.h"
#include "meeting/transcript/SavedSpeakerLabels.h"
#include "meeting/transcript/TranscriptPersistence.h"
#include "speech/speakers/ThemSpeakerRegistry.h"
#include "TranscriptionSessionTestAccess.h"
#include "UnspacedMeetingText.h"
#include "LinuxBackends.h"
#include "LogCapture.h"
#include "QtPrinters.h"
#include "SegmentTexts.h"
#include "RefusedFileWrites.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <cstring>

using namespace vesk;
using vesk::test::textsOf;
using Status = TranscriptionSession::Status;
using TranscriptCoverage::CatchUpKind;
using namespace std::chrono_literals;

namespace {

TranscriptSegment segment(const QString& label, const QString& text, const QDateTime& date,
                          std::optional<qint64> them = std::nullopt)
{
    TranscriptSegment s;
    s.speakerLabel = label;
    s.text = text;
    s.date = date;
    s.themSpeakerIndex = them;
    return s;
}

void writeAudio(const QString& path, qint64 samples)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(samples * 2, '\x20'));
}

// ---- Where a transcript reaches, and what the catch-up does ----

TEST(TranscriptCoverageTest, CatchUpPlans)
{
    const struct Row {
        const char* what;
        qint64 meSamples, themSamples;
        SavedAudioPositions done;
        qsizetype segments;
        CatchUpKind kind;
        qint64 meMissing, themMissing, seconds;
    } rows[] = {
        {"no counts, audio on disk: everything again", 600000, 600000, {0, 0}, 40, CatchUpKind::replace, 600000, 600000, 38},
        {"few segments over much audio: replaced", 4800000, 4800000, {1000000, 1000000}, 12, CatchUpKind::replace,
         3800000, 3800000, 238},
        {"less than a quarter reached: replaced", 4800000, 4800000, {1000000, 1000000}, 40, CatchUpKind::replace,
         3800000, 3800000, 238},
        {"5,000 missing on each stream: nothing to do", 600000, 600000, {595000, 595000}, 40, CatchUpKind::finalizeOnly,
         5000, 5000, 1},
        {"20,000 missing on the microphone only: its tail", 600000, 600000, {580000, 600000}, 40, CatchUpKind::tail,
         20000, 0, 2},
        // A meeting that finished with its audio kept reaches the end of its files: never transcribed again,
        // however few segments it has.
        {"finished, audio kept", 9600000, 0, {9600000, 0}, 3, CatchUpKind::finalizeOnly, 0, 0, 1},
        {"finished, audio deleted", 0, 0, {9600000, 9600000}, 3, CatchUpKind::finalizeOnly, 0, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto plan = TranscriptCoverage::planCatchUp(row.meSamples, row.themSamples, row.done, row.segments);
        EXPECT_EQ(plan.kind, row.kind);
        EXPECT_EQ(plan.meMissing, row.meMissing);
        EXPECT_EQ(plan.themMissing, row.themMissing);
        EXPECT_EQ(plan.progressSeconds(), row.seconds);
    }
}

// A kill leaves the audio recorded after the last checkpoint in the files: the length restored counts it, from the
// file that grew most, and never goes below the checkpoint's. The sizes travel through the checkpoint's file.
TEST(TranscriptCoverageTest, TheRestoredLengthCountsTheAudioAfterTheCheckpoint)
{
    const struct Row {
        const char* what;
        double duration;
        std::optional<qint64> meAt, themAt;
        SavedAudioPositions now;
        double length;
    } rows[] = {
        {"written while paused or by an older version: its duration", 40.8, std::nullopt, std::nullopt, {960000, 960000}, 40.8},
        {"18.6 s recorded after the start's checkpoint", 0.001, 0, 0, {297600, 290000}, 18.601},
        {"30.3 s after a round, the longer file counts", 60.0, 959000, 960000, {1443800, 1400000}, 90.3},
        {"the system audio alone grew", 20.0, 320000, 320000, {320000, 336000}, 21.0},
        {"resumed after the first stretch's audio went: new files", 20.0, 0, 0, {328000, 320000}, 40.5},
        {"files cut shorter than at the checkpoint: never below it", 30.0, 480000, 480000, {16000, 0}, 30.0},
    };
    TranscriptCheckpoint base;
    base.meetingID = QStringLiteral("00000000-0000-4000-8000-000000000001");
    base.startedAt = ReferenceDate::fromSecondsSinceReference(790000000);
    base.updatedAt = base.startedAt.addSecs(60);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TranscriptCheckpoint checkpoint = base;
        checkpoint.durationSeconds = row.duration;
        checkpoint.meSavedSamples = row.meAt;
        checkpoint.themSavedSamples = row.themAt;
        const std::optional<TranscriptCheckpoint> read = TranscriptCheckpoint::fromJson(checkpoint.toJson());
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, checkpoint);
        EXPECT_NEAR(TranscriptCoverage::restoredLength(*read, row.now), row.length, 1e-9);
    }
    // A size of another form makes the checkpoint unreadable, as a sample count of another form does.
    QJsonObject object = base.toJson();
    ASSERT_TRUE(TranscriptCheckpoint::fromJson(object).has_value());
    object.insert(QStringLiteral("meSavedSamples"), -5);
    EXPECT_FALSE(TranscriptCheckpoint::fromJson(object).has_value());
}

TEST(TranscriptCoverageTest, SegmentLinesReachFurtherThanTheCheckpoint)
{
    const QDateTime start = ReferenceDate::fromSecondsSinceReference(790000000);
    PersistedTranscriptSegment me = PersistedTranscriptSegment::from(segment("Me", "mine", start.addSecs(70)));
    me.endSample = 1200000;
    PersistedTranscriptSegment them = PersistedTranscriptSegment::from(segment("Speaker 1", "theirs", start.addSecs(75), 1));
    them.endSample = 1300000;
    PersistedTranscriptSegment early = PersistedTranscriptSegment::from(segment("Me", "before", start.addSecs(5)));
    early.endSample = 9000000;  // a line of audio deleted long ago
    PersistedTranscriptSegment unknown = PersistedTranscriptSegment::from(segment("Me", "rewritten", start.addSecs(80)));

    EXPECT_EQ(TranscriptCoverage::restoredPositions(960000, 960000, {me, them, unknown}),
              (SavedAudioPositions{1200000, 1300000}));
    EXPECT_EQ(TranscriptCoverage::restoredPositions(1250000, std::nullopt, {me}), (SavedAudioPositions{1250000, 0}));
    EXPECT_EQ(TranscriptCoverage::restoredPositions(0, 0, {early, me}, start.addSecs(60)),
              (SavedAudioPositions{1200000, 0}));
    // The position travels with the line through the file.
    EXPECT_EQ(PersistedTranscriptSegment::fromJsonLines(PersistedTranscriptSegment::toJsonLines({me})).value(0), me);
}

class RecoveryTest : public test::SessionTest {
protected:
    TranscriptPersistence newFiles()
    {
        auto files = TranscriptPersistence::create(MeetingID::create());
        EXPECT_TRUE(files.has_value());
        return *files;
    }

    TranscriptCheckpoint checkpointOf(const TranscriptPersistence& files, const QDateTime& started,
                                      const QList<TranscriptSegment>& segments)
    {
        TranscriptCheckpoint checkpoint;
        checkpoint.meetingID = files.meetingID();
        checkpoint.startedAt = started;
        checkpoint.durationSeconds = 300;
        checkpoint.title = QStringLiteral("Budget review");
        checkpoint.segments = PersistedTranscriptSegment::fromSegments(segments);
        checkpoint.updatedAt = QDateTime::currentDateTimeUtc();
        return checkpoint;
    }

    static std::optional<TranscriptCheckpoint> storedCheckpoint(const TranscriptPersistence& files)
    {
        for (const TranscriptCheckpoint& checkpoint : TranscriptPersistence::scanCheckpoints(3 * 24 * 3600))
            if (checkpoint.meetingID == files.meetingID())
                return checkpoint;
        return std::nullopt;
    }

    // A restored meeting with two live lines, transcribed to the ends of its files, and a pass over them that has
    // committed its first line: the choice between the two is next.
    struct PassUnderWay {
        TranscriptPersistence files;
        QList<TranscriptSegment> snapshot;
        QStringList live;
        SavedAudioPositions livePositions;
        QStringList chosen;
    };
    PassUnderWay startPassOverARestoredMeeting()
    {
        const TranscriptPersistence files = newFiles();
        const QDateTime started = now.addSecs(-300);
        const QList<TranscriptSegment> live{segment("Me", "we ship on monday", started.addSecs(10)),
                                            segment("Speaker 1", "the budget holds", started.addSecs(20), 1)};
        const SavedAudioPositions reached{160000, 144000};
        TranscriptCheckpoint before = checkpointOf(files, started, live);
        before.meTranscribedSamples = reached.me;
        before.themTranscribedSamples = reached.them;
        writeAudio(files.micPCMPath(), reached.me);
        writeAudio(files.themPCMPath(), reached.them);
        EXPECT_TRUE(files.writeCheckpoint(before));
        EXPECT_TRUE(files.rewriteSegments(PersistedTranscriptSegment::fromSegments(live)));
        TranscriptionSession& s = create();
        s.recoverInterruptedMeeting();
        EXPECT_TRUE(test::waitUntil([&] { return !s.finisher().isRecoveringArchivedTranscript(); }));
        EXPECT_EQ(textsOf(s.transcript().segments()), textsOf(live));

        const QList<TranscriptSegment> snapshot = s.clearSavedAudioTextForPass();
        s.transcript().commit(QStringLiteral("from the pass"), QStringLiteral("Me"), started.addSecs(5), std::nullopt,
                              std::nullopt, 16000, false);
        EXPECT_EQ(textsOf(files.loadSegments()), textsOf(live));
        return {files, snapshot, textsOf(live), reached, {QStringLiteral("from the pass")}};
    }

    const QDateTime now = QDateTime::currentDateTime();
};

// ---- Checkpoints ----

TEST_F(RecoveryTest, ACheckpointHoldsTheMeetingAsItStands)
{
    TranscriptionSession& s = create();
    const TranscriptPersistence files = newFiles();
    TranscriptCheckpoint restored = checkpointOf(files, now.addSecs(-600), {segment("Me", "hello there", now.addSecs(-590))});
    restored.title.clear();
    restored.meTranscribedSamples = 160000;
    restored.themTranscribedSamples = 0;
    restored.savedAudioStartedAt = now.addSecs(-595);
    writeAudio(files.micPCMPath(), 160000);
    ASSERT_TRUE(files.writeCheckpoint(restored));
    s.recoverInterruptedMeeting();
    ASSERT_EQ(s.run().id(), files.meetingID());

    s.themSpeakerRegistry().setCustomName(3, QStringLiteral("Dana"));
    s.liveCapture().writeCheckpointSoon();
    const auto written = storedCheckpoint(files);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->title, QString());
    EXPECT_EQ(written->meTranscribedSamples, 160000);
    EXPECT_EQ(written->themTranscribedSamples, 0);
    EXPECT_EQ(written->themSpeakerCustomNames, (QMap<QString, QString>{{"3", "Dana"}}));
    EXPECT_EQ(written->savedAudioStartedAt, restored.savedAudioStartedAt);
    EXPECT_EQ(textsOf(written->segments), QStringList{"hello there"});
    EXPECT_GE(written->updatedAt, restored.updatedAt);
}

TEST_F(RecoveryTest, NothingIsWrittenWithoutAStartOrFiles)
{
    TranscriptionSession& s = create();
    s.transcript().setSegments({segment("Me", "words", now)});
    s.liveCapture().writeCheckpointSoon();
    EXPECT_TRUE(TranscriptPersistence::scanCheckpoints(3600).isEmpty());
}

// ---- Recovery ----

TEST_F(RecoveryTest, RecoveryPrefersTheSegmentFileAndKnowsHowFarItReaches)
{
    const TranscriptPersistence files = newFiles();
    const QDateTime started = now.addSecs(-120);
    TranscriptCheckpoint checkpoint = checkpointOf(files, started, {segment("Me", "from the checkpoint", started)});
    checkpoint.meTranscribedSamples = 0;
    checkpoint.themTranscribedSamples = 0;
    ASSERT_TRUE(files.writeCheckpoint(checkpoint));
    // Forty lines committed after the checkpoint, each knowing where its audio ended.
    for (int i = 0; i < 40; ++i) {
        PersistedTranscriptSegment line = PersistedTranscriptSegment::from(
            segment(i % 2 ? "Speaker 1" : "Me", QStringLiteral("line %1").arg(i), started.addSecs(i * 3),
                    i % 2 ? std::optional<qint64>(1) : std::nullopt));
        line.endSample = (i + 1) * 48000;
        files.appendSegment(line);
    }
    writeAudio(files.micPCMPath(), 39 * 48000);
    writeAudio(files.themPCMPath(), 40 * 48000);

    TranscriptionSession& s = create();
    s.recoverInterruptedMeeting();
    EXPECT_EQ(s.status(), Status::idle());
    EXPECT_EQ(s.run().title(), QStringLiteral("Budget review"));
    EXPECT_EQ(s.run().recordedAt(), started);
    EXPECT_EQ(s.run().accumulatedSeconds(), 300);
    EXPECT_EQ(s.run().meetingDate(), UpcomingMeetings::meetingDateString(QDateTime::currentDateTime()));
    // Every line is there, and with the files transcribed to the last line's end nothing is transcribed again.
    QStringList joined = textsOf(s.transcript().segments());
    EXPECT_TRUE(joined.join(' ').contains("line 0") && joined.join(' ').contains("line 39"));
    EXPECT_EQ(s.liveCapture().transcribedPositions(), (SavedAudioPositions{39 * 48000, 40 * 48000}));
    EXPECT_FALSE(s.finisher().isRecoveringArchivedTranscript());
    EXPECT_NE(s.run().processingStatusMessage(), MeetingTexts::catchUpModelUnavailable);
}

TEST_F(RecoveryTest, WithoutSegmentLinesTheCheckpointsSegmentsAreShown)
{
    const TranscriptPersistence files = newFiles();
    TranscriptCheckpoint checkpoint = checkpointOf(files, now.addSecs(-60), {segment("Me", "kept in the checkpoint", now)});
    ASSERT_TRUE(files.writeCheckpoint(checkpoint));
    TranscriptionSession& s = create();
    s.recoverInterruptedMeeting();
    EXPECT_EQ(textsOf(s.transcript().segments()), QStringList{"kept in the checkpoint"});
}

// A checkpoint with the keys `extra` adds to what `checkpoint` writes, as a recording meeting's would hold them.
void writeCheckpointWith(const TranscriptPersistence& files, const TranscriptCheckpoint& checkpoint,
                         const QJsonObject& extra)
{
    QJsonObject object = checkpoint.toJson();
    for (auto it = extra.begin(); it != extra.end(); ++it)
        object.insert(it.key(), it.value());
    QFile file(files.checkpointPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The labels of lines on screen or as stored.
template <typename Line>
QStringList labelsOf(const QList<Line>& lines)
{
    QStringList labels;
    for (const Line& line : lines)
        labels.append(line.speakerLabel);
    return labels;
}

// A restored meeting shows each line with the label its stored lines hold: the numbers come from the lines, the
// names from the checkpoint's map where it has one (a rename after the lines were committed is only there).
TEST_F(RecoveryTest, ARestoredMeetingShowsTheLabelsItsLinesHold)
{
    const QDateTime started = now.addSecs(-600);
    TranscriptSegment mine = segment("Me", "mine", started.addSecs(10));
    mine.meSpeakerIndex = 1;
    const QList<TranscriptSegment> three{mine, segment("Ana", "hers", started.addSecs(70), 2),
                                         segment("Speaker 2", "theirs", started.addSecs(130), 3)};
    const QList<TranscriptSegment> lone{segment("Speaker 3", "alone", started.addSecs(10), 4)};
    const struct Case {
        const char* what;
        QList<TranscriptSegment> lines;
        std::optional<QMap<QString, QString>> names;
        QStringList shown;
    } cases[] = {
        {"the renamed speaker's neighbour keeps its number", three, QMap<QString, QString>{{"2", "Ana"}},
         {"Me", "Ana", "Speaker 2"}},
        {"renamed again after its lines were committed", three, QMap<QString, QString>{{"2", "Anna"}},
         {"Me", "Anna", "Speaker 2"}},
        {"a checkpoint without a map: the lines' own names", three, std::nullopt, {"Me", "Ana", "Speaker 2"}},
        {"the name cleared after its lines were committed: a number none holds", three, QMap<QString, QString>{},
         {"Me", "Speaker 1", "Speaker 2"}},
        {"a lone remote speaker shown numbered stays numbered", lone, QMap<QString, QString>{}, {"Speaker 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TranscriptPersistence files = newFiles();
        TranscriptCheckpoint checkpoint = checkpointOf(files, started, c.lines);
        checkpoint.themSpeakerCustomNames = c.names;
        ASSERT_TRUE(files.writeCheckpoint(checkpoint));
        ASSERT_TRUE(files.rewriteSegments(PersistedTranscriptSegment::fromSegments(c.lines)));
        TranscriptionSession& s = create();
        s.recoverInterruptedMeeting();
        ASSERT_EQ(s.run().id(), files.meetingID());
        EXPECT_EQ(labelsOf(s.transcript().segments()), c.shown);
        ASSERT_TRUE(test::waitUntil([&] { return !s.finisher().isRecoveringArchivedTranscript(); }, 60s));
        EXPECT_EQ(labelsOf(s.transcript().segments()), c.shown) << "after the catch-up";
        EXPECT_EQ(textsOf(s.transcript().segments()), textsOf(c.lines));
        s.discardMeeting();
        test::runTask(s.liveCapture().captureIdle());
        session.reset();
    }
}

// A checkpoint whose name map is of another form (edited by hand) is read without it, and a name in it that is not a
// string is left out: the meeting is listed and restored with its lines, the other names standing.
TEST_F(RecoveryTest, ACheckpointWithANameMapOfAnotherFormIsRestoredWithoutThoseNames)
{
    const QDateTime started = now.addSecs(-600);
    TranscriptSegment mine = segment("Me", "mine", started.addSecs(10));
    mine.meSpeakerIndex = 1;
    const QList<TranscriptSegment> three{mine, segment("Ana", "hers", started.addSecs(70), 2),
                                         segment("Speaker 2", "theirs", started.addSecs(130), 3)};
    const struct Case {
        const char* what;
        QJsonValue names;
        QStringList shown;
    } cases[] = {
        {"an array", QJsonArray{QStringLiteral("Bo")}, {"Me", "Ana", "Speaker 2"}},
        {"a string", QStringLiteral("Bo"), {"Me", "Ana", "Speaker 2"}},
        {"a number", 3, {"Me", "Ana", "Speaker 2"}},
        {"a name that is a number", QJsonObject{{"2", 7}, {"3", "Dana"}}, {"Me", "Speaker 1", "Dana"}},
        {"a name that is null", QJsonObject{{"2", QJsonValue::Null}, {"3", "Dana"}}, {"Me", "Speaker 1", "Dana"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TranscriptPersistence files = newFiles();
        const TranscriptCheckpoint checkpoint = checkpointOf(files, started, three);
        ASSERT_NO_FATAL_FAILURE(writeCheckpointWith(files, checkpoint, {{"themSpeakerCustomNames", c.names}}));
        ASSERT_TRUE(files.rewriteSegments(PersistedTranscriptSegment::fromSegments(three)));
        const std::optional<TranscriptCheckpoint> read = files.loadCheckpoint();
        ASSERT_TRUE(read.has_value()) << "read as no checkpoint";
        EXPECT_EQ(read->segments, checkpoint.segments);

        MeetingHistoryStore::importCheckpoints();
        ASSERT_TRUE(MeetingHistoryStore::entry(files.meetingID()).has_value()) << "not listed";
        QStringList listedLabels;
        for (const PersistedTranscriptSegment& line : MeetingHistoryStore::readSegments(files.meetingID()))
            listedLabels.append(line.speakerLabel);
        EXPECT_EQ(listedLabels, c.shown);
        MeetingHistoryStore::deleteEntry(files.meetingID());

        TranscriptionSession& s = create();
        s.recoverInterruptedMeeting();
        ASSERT_EQ(s.run().id(), files.meetingID()) << "not restored";
        EXPECT_EQ(labelsOf(s.transcript().segments()), c.shown);
        EXPECT_EQ(textsOf(s.transcript().segments()), textsOf(three));
        ASSERT_TRUE(test::waitUntil([&] { return !s.finisher().isRecoveringArchivedTranscript(); }, 60s));
        s.discardMeeting();
        test::runTask(s.liveCapture().captureIdle());
        session.reset();
    }
}

// The date and the filing shown while the meeting was recorded come back with it, before its history entry's.
TEST_F(RecoveryTest, TheDateAndFilingChosenWhileRecordingAreRestored)
{
    const TranscriptPersistence files = newFiles();
    const QDateTime started = now.addSecs(-600);
    const TranscriptCheckpoint checkpoint = checkpointOf(files, started, {segment("Me", "words", started)});
    ASSERT_NO_FATAL_FAILURE(writeCheckpointWith(files, checkpoint,
                                                {{"meetingDate", "2026-03-04"},
                                                 {"workspaceID", "w-chosen"},
                                                 {"clientID", "c-chosen"}}));
    MeetingHistoryEntry entry;
    entry.id = files.meetingID();
    entry.title = QStringLiteral("Budget review");
    entry.startedAt = started;
    entry.updatedAt = now.addSecs(-300);
    entry.workspaceID = QStringLiteral("w-before");
    entry.clientID = QStringLiteral("c-before");
    ASSERT_TRUE(MeetingHistoryStore::mergeEntry(entry));
    TranscriptionSession& s = create();
    s.recoverInterruptedMeeting();
    ASSERT_EQ(s.run().id(), files.meetingID());
    EXPECT_EQ(s.run().meetingDate(), QStringLiteral("2026-03-04"));
    EXPECT_EQ(s.taskDraft().selectedWorkspacePickerID(), QStringLiteral("w-chosen"));
    EXPECT_EQ(s.taskDraft().selectedClientPickerID(), QStringLiteral("c-chosen"));
}

// A title, date, client or speaker's name chosen for a meeting being recorded or paused is in its checkpoint a
// moment later, long before the next periodic one.
TEST_F(RecoveryTest, AChoiceWhileRecordingOrPausedIsCheckpointedAtOnce)
{
    const TranscriptPersistence files = newFiles();
    const QDateTime started = now.addSecs(-600);
    const QList<TranscriptSegment> lines{segment("Speaker 1", "first", started.addSecs(10), 1),
                                         segment("Speaker 2", "second", started.addSecs(70), 2)};
    ASSERT_TRUE(files.writeCheckpoint(checkpointOf(files, started, lines)));
    TranscriptionSession& s = create();
    s.recoverInterruptedMeeting();
    ASSERT_TRUE(test::waitUntil([&] { return !s.finisher().isRecoveringArchivedTranscript(); }, 60s));
    const auto stored = [&files]() -> QJsonObject {
        QFile file(files.checkpointPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    };
    const struct Step {
        const char* what;
        Status status;
        std::function<void(TranscriptionSession&)> choose;
        const char* key;
        QJsonValue value;
    } steps[] = {
        {"a title typed while recording", Status::recording(),
         [](TranscriptionSession& s) { s.run().setTitle(QStringLiteral("Chosen title")); }, "title", "Chosen title"},
        {"a date typed while recording", Status::recording(),
         [](TranscriptionSession& s) { s.run().setMeetingDate(QStringLiteral("2026-05-06")); }, "meetingDate",
         "2026-05-06"},
        {"a client chosen while paused", Status::paused(),
         [](TranscriptionSession& s) { s.taskDraft().setSelectedClientPickerID(QStringLiteral("c-7")); }, "clientID",
         "c-7"},
        {"a speaker named while paused", Status::paused(),
         [](TranscriptionSession& s) {
             s.beginEditingSpeaker(2);
             s.namingEdit().setEditingThemSpeakerName(QStringLiteral("Bo"));
             s.commitSpeakerRename();
         },
         "themSpeakerCustomNames", QJsonObject{{"2", "Bo"}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        TranscriptionSessionTestAccess::setStatus(s, step.status);
        step.choose(s);
        EXPECT_TRUE(test::waitUntil([&] { return stored().value(QLatin1String(step.key)) == step.value; }, 30s))
            << QJsonDocument(stored()).toJson().toStdString();
    }
    EXPECT_EQ(labelsOf(s.transcript().segments()), (QStringList{"Speaker 1", "Bo"}));
}

// A finished meeting that was not synced keeps its checkpoint and its audio when the transcript looked thin; at
// every launch it is restored, but its audio is not transcribed again.
TEST_F(RecoveryTest, AFinishedMeetingWithKeptAudioIsNotTranscribedAgain)
{
    const TranscriptPersistence files = newFiles();
    TranscriptCheckpoint checkpoint = checkpointOf(files, now.addSecs(-900), {segment("Me", "short", now.addSecs(-800))});
    writeAudio(files.micPCMPath(), 9600000);
    checkpoint.meTranscribedSamples = 9600000;
    checkpoint.themTranscribedSamples = 0;
    ASSERT_TRUE(files.writeCheckpoint(checkpoint));
    for (int launch = 0; launch < 2; ++launch) {
        TranscriptionSession& s = create();
        s.recoverInterruptedMeeting();
        EXPECT_EQ(textsOf(s.transcript().segments()), QStringList{"short"});
        // No speech model is installed here: a transcription would have said so.
        EXPECT_EQ(s.run().processingStatusMessage(), FinalTranscriptChoice::incompleteSentence);
        EXPECT_TRUE(QFileInfo::exists(files.micPCMPath()));
        session.reset();
    }
}

// Ten minutes of Chinese, thirty lines of thirty characters written without spaces: not a thin transcript, so the
// meeting is finished and its audio goes.
TEST_F(RecoveryTest, ATenMinuteChineseMeetingIsNotThin)
{
    const TranscriptPersistence files = newFiles();
    QList<TranscriptSegment> lines;
    for (int i = 0; i < 30; ++i)
        lines.append(segment("Me", test::chineseLines[i % test::chineseLines.size()], now.addSecs(-650 + 20 * i)));
    TranscriptCheckpoint checkpoint = checkpointOf(files, now.addSecs(-660), lines);
    checkpoint.durationSeconds = 600;
    writeAudio(files.micPCMPath(), 9600000);
    checkpoint.meTranscribedSamples = 9600000;
    checkpoint.themTranscribedSamples = 0;
    ASSERT_TRUE(files.writeCheckpoint(checkpoint));
    TranscriptionSession& s = create();
    s.recoverInterruptedMeeting();
    ASSERT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(files.micPCMPath()); }));
    EXPECT_FALSE(s.finisher().transcriptLooksIncomplete());
    EXPECT_FALSE(s.run().processingStatusMessage().value_or(QString()).contains(FinalTranscriptChoice::incompleteSentence));
}

// The catch-up finds no model: the audio stays. Left with "Done", an English meeting's files go as any finished
// meeting's; one in another language keeps them for a recognition in its language, and the next start lists it and
// leaves it be.
TEST_F(RecoveryTest, AnInterruptedMeetingWithoutAModelKeepsItsAudio)
{
    const struct {
        TranscriptionSpeechLanguage language;
        bool keptAfterDone;
    } rows[] = {{TranscriptionSpeechLanguage::english, false}, {TranscriptionSpeechLanguage::chinese, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.language.rawValue().toStdString());
        const TranscriptPersistence files = newFiles();
        TranscriptCheckpoint checkpoint = checkpointOf(files, now.addSecs(-90), {});
        for (int i = 0; i < 35; ++i)
            checkpoint.segments.append(PersistedTranscriptSegment::from(
                segment(i % 2 ? "Them" : "Me", QStringLiteral("w%1 a b c d").arg(i), now.addSecs(-90 + i), i % 2 ? std::optional<qint64>(1) : std::nullopt)));
        checkpoint.meTranscribedSamples = 1000000;
        checkpoint.themTranscribedSamples = 1200000;
        checkpoint.meetingLanguage =
            KeptMeetingLanguage::of(MeetingLanguage(row.language, EnglishSpellingPreference::american), false);
        writeAudio(files.micPCMPath(), 1200000);
        writeAudio(files.themPCMPath(), 1200000);
        ASSERT_TRUE(files.writeCheckpoint(checkpoint));
        TranscriptionSession& s = create();
        s.recoverInterruptedMeeting();
        ASSERT_TRUE(test::waitUntil([&] { return !s.finisher().isRecoveringArchivedTranscript(); }));
        EXPECT_EQ(s.run().processingStatusMessage(), MeetingTexts::catchUpModelUnavailable);
        EXPECT_EQ(s.transcript().segments().size(), 35);
        EXPECT_TRUE(QFileInfo::exists(files.micPCMPath()));

        s.resetAfterMeeting();
        EXPECT_EQ(QFileInfo::exists(files.micPCMPath()), row.keptAfterDone);
        EXPECT_EQ(QFileInfo::exists(files.checkpointPath()), row.keptAfterDone);
        session.reset();
        MeetingHistoryStore::importCheckpoints();
        TranscriptionSession& next = create();
        next.recoverInterruptedMeeting();
        EXPECT_TRUE(MeetingHistoryStore::entry(files.meetingID()).has_value());
        EXPECT_FALSE(next.run().id().has_value()) << "restored again";
        EXPECT_EQ(QFileInfo::exists(files.micPCMPath()), row.keptAfterDone);
        session.reset();
        files.deleteTranscriptFiles();
    }
}

// A thin transcript keeps the meeting's audio for a retry: for as long as the meeting is open, or, for one whose
// audio awaits its language, until the date its line names.
TEST_F(RecoveryTest, TheIncompleteSentenceSaysHowLongTheAudioStays)
{
    const struct {
        TranscriptionSpeechLanguage language;
        bool awaitsLanguage;
        QString sentence;
    } rows[] = {
        {TranscriptionSpeechLanguage::english, false,
         QStringLiteral("Transcript looks incomplete relative to meeting length — audio was kept for retry until you "
                        "leave this meeting.")},
        {TranscriptionSpeechLanguage::chinese, true,
         QStringLiteral("Transcript looks incomplete relative to meeting length — audio was kept for retry.")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.language.rawValue().toStdString());
        const TranscriptPersistence files = newFiles();
        TranscriptCheckpoint checkpoint = checkpointOf(files, now.addSecs(-900), {segment("Me", "short", now.addSecs(-800))});
        writeAudio(files.micPCMPath(), 9600000);
        checkpoint.meTranscribedSamples = 9600000;
        checkpoint.themTranscribedSamples = 0;
        checkpoint.meetingLanguage =
            KeptMeetingLanguage::of(MeetingLanguage(row.language, EnglishSpellingPreference::american), row.awaitsLanguage);
        checkpoint.audioAwaitsLanguage = row.awaitsLanguage;
        ASSERT_TRUE(files.writeCheckpoint(checkpoint));
        TranscriptionSession& s = create();
        s.recoverInterruptedMeeting();
        ASSERT_TRUE(test::waitUntil([&] { return !s.finisher().isRecoveringArchivedTranscript(); }));
        EXPECT_EQ(s.run().processingStatusMessage(), row.sentence);
        EXPECT_EQ(s.run().audioAwaitsLanguage(), row.awaitsLanguage);
        EXPECT_TRUE(QFileInfo::exists(files.micPCMPath()));
        session.reset();
        files.deleteTranscriptFiles();
    }
}

TEST_F(RecoveryTest, OldCheckpointsAreNotRestoredAndTheirFilesGo)
{
    const TranscriptPersistence files = newFiles();
    TranscriptCheckpoint checkpoint = checkpointOf(files, now.addDays(-3), {segment("Me", "old", now.addDays(-3))});
    checkpoint.updatedAt = now.addDays(-3);
    writeAudio(files.micPCMPath(), 16000);
    ASSERT_TRUE(files.writeCheckpoint(checkpoint));
    // In the start-up's order: the history's import lists the meeting first, so its set is no longer wanted.
    MeetingHistoryStore::importCheckpoints();
    TranscriptionSession& s = create();
    s.recoverInterruptedMeeting();
    EXPECT_TRUE(MeetingHistoryStore::entry(files.meetingID()).has_value());
    EXPECT_TRUE(s.transcript().segments().isEmpty());
    EXPECT_FALSE(s.run().id().has_value());
    EXPECT_FALSE(QFileInfo::exists(files.micPCMPath()));
    EXPECT_FALSE(QFileInfo::exists(files.checkpointPath()));
}

// A quit that gives up while a pass over the saved files has the live text cleared (the pass's first line already
// committed) leaves the meeting as a quit during recording does: the checkpoint and the segment file hold the live
// text and its positions throughout. The next start lists the meeting in the history with that text and restores
// it; a start 49 h later still lists it after the start-up scan has deleted its files.
TEST_F(RecoveryTest, AQuitThatGivesUpDuringAPassLeavesTheLiveTextForTheNextStart)
{
    const QStringList live{"we ship on monday", "the budget holds"};
    const struct {
        const char* what;
        qint64 hoursUntilTheNextStart;
        bool restored;
    } cases[] = {{"the next start", 0, true}, {"a start 49 h later", 49, false}};
    for (const auto& c : cases) {
        const TranscriptPersistence files = newFiles();
        const QDateTime started = now.addSecs(-300);
        TranscriptCheckpoint before = checkpointOf(
            files, started, {segment("Me", live[0], started.addSecs(10)), segment("Speaker 1", live[1], started.addSecs(20), 1)});
        before.meTranscribedSamples = 160000;
        before.themTranscribedSamples = 144000;
        // Both streams transcribed to their ends: the restart has nothing to catch up.
        writeAudio(files.micPCMPath(), 160000);
        writeAudio(files.themPCMPath(), 144000);
        ASSERT_TRUE(files.writeCheckpoint(before));
        {
            TranscriptionSession& s = create();
            s.recoverInterruptedMeeting();
            ASSERT_TRUE(test::waitUntil([&] { return !s.finisher().isRecoveringArchivedTranscript(); })) << c.what;
            ASSERT_EQ(textsOf(s.transcript().segments()), live) << c.what;
            // The finishing's pass begins, clears the text of the saved files and commits its first line, which
            // stays in memory.
            s.clearSavedAudioTextForPass();
            EXPECT_EQ(textsOf(storedCheckpoint(files)->segments), live) << c.what;
            s.transcript().commit(QStringLiteral("from the pass"), QStringLiteral("Me"), started.addSecs(5), std::nullopt,
                                  std::nullopt, 16000, false);
            ASSERT_EQ(textsOf(s.transcript().segments()), QStringList{"from the pass"}) << c.what;
            EXPECT_EQ(textsOf(files.loadSegments()), live) << c.what;
            s.liveCapture().writeCheckpointSoon();
            EXPECT_EQ(textsOf(storedCheckpoint(files)->segments), live) << c.what;
            EXPECT_EQ(storedCheckpoint(files)->meTranscribedSamples, 160000) << c.what;

            // The quit's wait runs out: the program leaves without the pass.
            EXPECT_TRUE(s.restoreTextClearedForPass()) << c.what;
            EXPECT_EQ(textsOf(s.transcript().segments()), live) << c.what;
            const std::optional<TranscriptCheckpoint> left = storedCheckpoint(files);
            ASSERT_TRUE(left.has_value()) << c.what;
            EXPECT_EQ(textsOf(left->segments), live) << c.what;
            EXPECT_EQ(left->meTranscribedSamples, 160000) << c.what;
            EXPECT_EQ(left->themTranscribedSamples, 144000) << c.what;
            EXPECT_EQ(textsOf(files.loadSegments()), live) << c.what << ": the segment file";
            session.reset();
        }
        if (c.hoursUntilTheNextStart > 0) {
            // The checkpoint as the scan sees it that many hours on.
            TranscriptCheckpoint aged = *storedCheckpoint(files);
            aged.startedAt = aged.startedAt.addSecs(-c.hoursUntilTheNextStart * 3600);
            aged.updatedAt = aged.updatedAt.addSecs(-c.hoursUntilTheNextStart * 3600);
            ASSERT_TRUE(files.writeCheckpoint(aged));
        }

        // The next start, in the start-up's order.
        MeetingHistoryStore::importCheckpoints();
        TranscriptionSession& next = create();
        next.recoverInterruptedMeeting();
        const std::optional<MeetingHistoryEntry> listed = MeetingHistoryStore::entry(files.meetingID());
        ASSERT_TRUE(listed.has_value()) << c.what << ": the meeting is not in the history";
        EXPECT_EQ(textsOf(MeetingHistoryStore::readSegments(files.meetingID())), live) << c.what;
        if (c.restored) {
            EXPECT_EQ(next.run().id(), files.meetingID()) << c.what;
            EXPECT_EQ(textsOf(next.transcript().segments()), live) << c.what;
            EXPECT_TRUE(QFileInfo::exists(files.micPCMPath())) << c.what;
        } else {
            EXPECT_NE(next.run().id(), std::optional<QString>(files.meetingID())) << c.what;
            EXPECT_FALSE(QFileInfo::exists(files.micPCMPath())) << c.what << ": the scan kept the audio";
            EXPECT_FALSE(QFileInfo::exists(files.checkpointPath())) << c.what;
        }
        session.reset();
        // The next case's start finds only its own meeting.
        files.deleteTranscriptFiles();
        files.deleteAudioFiles();
    }
}

// The choice of a pass's transcript replaces the text on disk in an order that leaves one whole transcript at every
// instant: the segment file is emptied while the checkpoint still holds the text that stood (a kill then restores
// and lists that text from the checkpoint), the checkpoint is replaced, and the segment file follows.
TEST_F(RecoveryTest, TheChoiceReplacesTheTextOnDiskInOrder)
{
    const PassUnderWay pass = startPassOverARestoredMeeting();
    const TranscriptPersistence& files = pass.files;
    std::optional<QStringList> segmentFileAtTheSwap;
    QStringList checkpointAtTheSwap;
    TranscriptPersistence::setCheckpointCommitHook([&](const QString&) {
        if (segmentFileAtTheSwap)
            return true;
        segmentFileAtTheSwap = textsOf(files.loadSegments());
        checkpointAtTheSwap = textsOf(files.loadCheckpoint().value_or(TranscriptCheckpoint{}).segments);
        return true;
    });
    // The pass's transcript stands; its audio stays.
    session->finisher().finalizeTranscript(false, pass.snapshot, false, true);
    TranscriptPersistence::setCheckpointCommitHook({});
    ASSERT_TRUE(segmentFileAtTheSwap.has_value()) << "the choice wrote no checkpoint";
    EXPECT_EQ(*segmentFileAtTheSwap, QStringList()) << "the segment file still held lines as the checkpoint changed";
    EXPECT_EQ(checkpointAtTheSwap, pass.live);
    EXPECT_EQ(textsOf(files.loadSegments()), pass.chosen);
    EXPECT_EQ(textsOf(files.loadCheckpoint().value_or(TranscriptCheckpoint{}).segments), pass.chosen);
}

// A write of the choice that the disk refuses ends the order there, so the files keep the transcript that stood:
// recovery restores it with its own positions, and the history's import lists the same lines. The log names the
// meeting and the reason once, and the next checkpoint tries the whole order again.
TEST_F(RecoveryTest, AChoiceTheDiskRefusesLeavesTheTextThatStoodWhole)
{
    const struct {
        const char* what;
        bool checkpointRefused;  // else the segment file's emptying
        int reason;
    } cases[] = {{"the checkpoint's commit refused", true, ECANCELED}, {"the emptying refused", false, ENOSPC}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PassUnderWay pass = startPassOverARestoredMeeting();
        const TranscriptPersistence& files = pass.files;
        std::optional<test::RefusedFileWrites> emptying;
        if (c.checkpointRefused)
            TranscriptPersistence::setCheckpointCommitHook([](const QString&) { return false; });
        else
            emptying.emplace(files.segmentsPath());
        {
            const test::LogCapture log(QStringLiteral("TranscriptionSession"));
            session->finisher().finalizeTranscript(false, pass.snapshot, false, true);
            const QStringList said = log.texts();
            EXPECT_EQ(said.size(), 1) << said.join(QLatin1Char('\n')).toStdString();
            const QString line = said.value(0);
            EXPECT_TRUE(line.contains(files.meetingID())) << "the meeting is not named: " << line.toStdString();
            EXPECT_TRUE(line.contains(QString::fromLocal8Bit(std::strerror(c.reason)))) << "no reason: " << line.toStdString();
        }
        // A line said while the files are behind stays out of the segment file, where recovery would take it for the
        // whole transcript; it reaches the file with the rest.
        const QString saidAfter = QStringLiteral("said after the choice");
        session->transcript().commit(saidAfter, QStringLiteral("Them"), now.addSecs(-60), std::nullopt, std::nullopt,
                                     16000, false);
        MeetingHistoryStore::importCheckpoints();
        EXPECT_EQ(textsOf(MeetingHistoryStore::readSegments(files.meetingID())), pass.live) << "the import";
        {
            // What a start after a kill now restores.
            TranscriptionSession restarted(nullptr, nullptr, test::linuxAudio(), test::linuxSleepInhibitor());
            restarted.recoverInterruptedMeeting();
            EXPECT_EQ(restarted.run().id(), files.meetingID());
            EXPECT_EQ(textsOf(restarted.transcript().segments()), pass.live) << "recovery";
            EXPECT_EQ(restarted.run().restingPositions(), pass.livePositions);
        }

        // With room again, the next checkpoint puts the chosen transcript in both files.
        TranscriptPersistence::setCheckpointCommitHook({});
        emptying.reset();
        session->liveCapture().writeCheckpointSoon();
        const QStringList whole = pass.chosen + QStringList{saidAfter};
        EXPECT_EQ(textsOf(files.loadSegments()), whole);
        EXPECT_EQ(textsOf(files.loadCheckpoint().value_or(TranscriptCheckpoint{}).segments), whole);
        session.reset();
        MeetingHistoryStore::deleteEntry(files.meetingID());
        files.deleteTranscriptFiles();
    }
}

// Corrections applied while the files still hold the transcript that stood (the choice's checkpoint refused) reach
// the disk in the choice's order: the corrected lines never sit beside the checkpoint of the other text, whose
// positions fall short of them. A start after a kill restores one whole transcript with its own positions, so the
// catch-up transcribes nothing the text already holds; with room again both files hold the corrected transcript
// and the positions the pass reached.
TEST_F(RecoveryTest, CorrectionsWhileTheFilesAreBehindKeepOneWholeTranscriptOnDisk)
{
    const PassUnderWay pass = startPassOverARestoredMeeting();
    const TranscriptPersistence& files = pass.files;
    // The pass reached the end of the files, further than the live text did.
    const SavedAudioPositions passReached{pass.livePositions.me + 64000, pass.livePositions.them};
    writeAudio(files.micPCMPath(), passReached.me);
    session->run().setRestingPositions(passReached);
    TranscriptPersistence::setCheckpointCommitHook([](const QString&) { return false; });
    session->finisher().finalizeTranscript(false, pass.snapshot, false, true);

    AppSettings::seedVocabularyCorrectionsIfNeeded();
    AppSettings::migrateVocabularyCorrectionsBoostV2();
    AppSettings::saveVocabularyCorrections(
        {VocabularyCorrection::create({QStringLiteral("pass")}, QStringLiteral("passage"))});
    session->finisher().reapplyVocabularyCorrections();
    const QStringList corrected{QStringLiteral("from the passage")};
    ASSERT_EQ(textsOf(session->transcript().segments()), corrected);

    // What a start after a kill restores: the files' text, and where recovery reads from them that it reaches.
    const auto restart = [&](const char* what, const QStringList& texts, SavedAudioPositions positions) {
        SCOPED_TRACE(what);
        const std::optional<TranscriptCheckpoint> checkpoint = files.loadCheckpoint();
        ASSERT_TRUE(checkpoint.has_value());
        EXPECT_EQ(TranscriptCoverage::restoredPositions(checkpoint->meTranscribedSamples,
                                                        checkpoint->themTranscribedSamples, files.loadSegments(),
                                                        checkpoint->savedAudioStartedAt),
                  positions);
        TranscriptionSession restarted(nullptr, nullptr, test::linuxAudio(), test::linuxSleepInhibitor());
        restarted.recoverInterruptedMeeting();
        EXPECT_EQ(restarted.run().id(), files.meetingID());
        // The text that stands, whether or not the catch-up's pass over the files has begun.
        EXPECT_EQ(textsOf(restarted.transcript().textForDisk()), texts);
    };
    // What a start after a kill now restores: the text that stood, caught up from where it reached.
    restart("the checkpoint refused", pass.live, pass.livePositions);

    TranscriptPersistence::setCheckpointCommitHook({});
    session->liveCapture().writeCheckpointSoon();
    EXPECT_EQ(textsOf(files.loadSegments()), corrected);
    EXPECT_EQ(textsOf(files.loadCheckpoint().value_or(TranscriptCheckpoint{}).segments), corrected);
    // Nothing is left to catch up: the corrected text holds all of the audio.
    restart("with room again", corrected, passReached);
}

// A pass over the saved files replaces only the text they hold: the text of a stretch whose audio was deleted
// before the meeting resumed stays, once.
TEST_F(RecoveryTest, APassReplacesOnlyWhatTheSavedFilesHold)
{
    const TranscriptPersistence files = newFiles();
    const QDateTime resumed = now.addSecs(-60);
    TranscriptCheckpoint checkpoint = checkpointOf(
        files, now.addSecs(-600),
        {segment("Me", "first stretch", now.addSecs(-590)), segment("Me", "second stretch", resumed.addSecs(5))});
    checkpoint.savedAudioStartedAt = resumed;
    checkpoint.meTranscribedSamples = 0;
    ASSERT_TRUE(files.writeCheckpoint(checkpoint));
    TranscriptionSession& s = create();
    s.recoverInterruptedMeeting();
    ASSERT_EQ(textsOf(s.transcript().segments()), (QStringList{"first stretch", "second stretch"}));
    const QList<TranscriptSegment> snapshot = s.clearSavedAudioTextForPass();
    EXPECT_EQ(textsOf(snapshot), (QStringList{"first stretch", "second stretch"}));
    EXPECT_EQ(textsOf(s.transcript().segments()), QStringList{"first stretch"});
    // On disk the whole transcript stands until the pass's transcript is chosen.
    EXPECT_EQ(textsOf(files.loadSegments()), (QStringList{"first stretch", "second stretch"}));
    const auto written = storedCheckpoint(files);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(textsOf(written->segments), (QStringList{"first stretch", "second stretch"}));

    // Without an earlier stretch the whole transcript belongs to the files.
    s.discardMeeting();
    const TranscriptPersistence other = newFiles();
    ASSERT_TRUE(other.writeCheckpoint(checkpointOf(other, now.addSecs(-100), {segment("Me", "all of it", now.addSecs(-90))})));
    s.recoverInterruptedMeeting();
    ASSERT_EQ(textsOf(s.transcript().segments()), QStringList{"all of it"});
    s.clearSavedAudioTextForPass();
    EXPECT_TRUE(s.transcript().segments().isEmpty());
}

// The catch-up's texts go when it is done, its archive progress line too; any other line stays.
TEST_F(RecoveryTest, TheCatchUpResultClearsItsOwnTexts)
{
    TranscriptionSession& s = create();
    s.transcript().setSegments({segment("Speaker 1", "remote words", now, 1), segment("Me", "local words", now.addSecs(20))});
    s.run().setProcessingStatusMessage(QStringLiteral("Transcribing Them… 2s of 2s"));
    s.run().setInterimText(MeetingTexts::catchingUp);
    s.finisher().applyCatchUpResult(MeetingTexts::catchingUp);
    EXPECT_EQ(s.run().processingStatusMessage(), std::nullopt);
    EXPECT_EQ(s.run().interimText(), QString());
    // The one remote speaker registered again and labelled as the registry names it.
    EXPECT_EQ(s.transcript().segments().constFirst().speakerLabel, QStringLiteral("Them"));

    s.run().setProcessingStatusMessage(FinalTranscriptChoice::incompleteSentence);
    s.finisher().applyCatchUpResult(MeetingTexts::catchingUp);
    EXPECT_EQ(s.run().processingStatusMessage(), FinalTranscriptChoice::incompleteSentence);
}

// ---- Stale sessions ----

TEST_F(RecoveryTest, StaleSessions)
{
    const struct Row {
        const char* what;
        Status status;
        std::optional<qint64> ageHours;
        bool viewing;
        bool reset;
    } rows[] = {
        {"idle with a transcript, 49 h", Status::idle(), 49, false, true},
        {"idle with a transcript, 47 h", Status::idle(), 47, false, false},
        {"error with a transcript, 49 h", Status::error("x"), 49, false, true},
        {"no start at all", Status::idle(), std::nullopt, false, true},
        {"recording, 49 h", Status::recording(), 49, false, false},
        {"processing, 49 h", Status::processing(), 49, false, false},
        {"paused, 49 h", Status::paused(), 49, false, true},
        // A saved meeting the user opened is kept on screen with its files, however old.
        {"a saved meeting on screen, 49 h", Status::idle(), 49, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TranscriptionSession& s = create();
        const TranscriptPersistence files = newFiles();
        writeAudio(files.micPCMPath(), 16000);
        const QDateTime started = row.ageHours ? now.addSecs(-*row.ageHours * 3600) : now;
        TranscriptCheckpoint checkpoint = checkpointOf(files, started, {segment("Me", "left over", started)});
        checkpoint.updatedAt = now;
        ASSERT_TRUE(files.writeCheckpoint(checkpoint));
        s.recoverInterruptedMeeting();
        ASSERT_EQ(s.run().id(), files.meetingID());
        if (!row.ageHours)
            s.run().setRecordedAt(std::nullopt);
        if (row.viewing)
            TranscriptionSessionTestAccess::setViewingHistoryMeetingID(s, files.meetingID());
        TranscriptionSessionTestAccess::setStatus(s, row.status);
        s.discardStaleSession();
        EXPECT_EQ(s.transcript().segments().isEmpty(), row.reset);
        EXPECT_EQ(QFileInfo::exists(files.micPCMPath()), !row.reset);
        if (row.reset) {
            EXPECT_EQ(s.status(), Status::idle());
            EXPECT_FALSE(s.run().id().has_value());
            // The left-over meeting is kept in the history.
            EXPECT_EQ(textsOf(MeetingHistoryStore::readSegments(files.meetingID())), QStringList{"left over"});
        }
        TranscriptionSessionTestAccess::setStatus(s, Status::idle());
        TranscriptionSessionTestAccess::setViewingHistoryMeetingID(s, std::nullopt);
        s.discardMeeting();
        test::runTask(s.liveCapture().captureIdle());
        session.reset();
    }
}

// ---- Saved meetings ----

class SavedMeetingTest : public RecoveryTest {
protected:
    MeetingHistoryEntry saved(const QStringList& texts, bool synced = false, std::optional<QString> detail = std::nullopt)
    {
        const QString id = MeetingID::create();
        QList<PersistedTranscriptSegment> lines;
        for (const QString& text : texts)
            lines.append(PersistedTranscriptSegment::from(segment("Speaker 2", text, now, 2)));
        MeetingHistoryStore::writeSegments(lines, id);
        MeetingHistoryEntry entry;
        entry.id = id;
        entry.title = QStringLiteral("Saved ") + id.left(4);
        entry.startedAt = now.addDays(-3);
        entry.updatedAt = now;
        entry.durationSeconds = 600;
        entry.synced = synced;
        entry.detailPath = detail;
        entry.workspaceID = QStringLiteral("w1");
        MeetingHistoryStore::mergeEntry(entry);
        return entry;
    }

    // Two of the other side's speakers, heard from the start of the audio a checkpoint covers.
    TranscriptCheckpoint theirAudioCheckpoint(const TranscriptPersistence& files, const QDateTime& started)
    {
        TranscriptCheckpoint checkpoint =
            checkpointOf(files, started,
                         {segment("Speaker 1", "we ship on monday", started.addSecs(10), 2),
                          segment("Speaker 2", "the budget holds", started.addSecs(20), 3)});
        checkpoint.meTranscribedSamples = 0;
        checkpoint.themTranscribedSamples = 320000;
        return checkpoint;
    }
    // A meeting listed in the history whose files still hold the other side's audio its checkpoint covers, the
    // history's lines and entry written five minutes after its start, as a finished meeting's are.
    static void listWithKeptAudio(const TranscriptPersistence& files, const TranscriptCheckpoint& checkpoint,
                                  MeetingHistoryEntry& entry)
    {
        writeAudio(files.themPCMPath(), checkpoint.themTranscribedSamples.value_or(0));
        ASSERT_TRUE(files.writeCheckpoint(checkpoint));
        ASSERT_TRUE(files.rewriteSegments(checkpoint.segments));
        ASSERT_TRUE(MeetingHistoryStore::writeSegments(checkpoint.segments, files.meetingID()));
        entry.id = files.meetingID();
        entry.title = checkpoint.title;
        entry.startedAt = checkpoint.startedAt;
        entry.updatedAt = checkpoint.startedAt.addSecs(300);
        entry.durationSeconds = 300;
        ASSERT_TRUE(MeetingHistoryStore::mergeEntry(entry));
    }

    // The entry as a Sync left it: the record holds the checkpoint's lines.
    static void markSynced(MeetingHistoryEntry& entry, const TranscriptCheckpoint& checkpoint)
    {
        entry.synced = true;
        entry.textDigest = entry.syncedTextDigest = MeetingHistoryEntry::digestOfWords(checkpoint.segments);
        entry.textLinesDigest = entry.syncedLinesDigest = MeetingHistoryEntry::digestOfLines(checkpoint.segments);
        ASSERT_TRUE(MeetingHistoryStore::mergeEntry(entry));
        ASSERT_TRUE(MeetingHistoryStore::entry(entry.id).value_or(MeetingHistoryEntry{}).synced);
    }

    // The ways the user leaves the meeting on screen, each as "Done" leaves it.
    enum class Leaving { done, newMeeting, anotherMeeting };
    struct Way {
        const char* name;
        Leaving leaving;
    };
    static constexpr Way waysOfLeaving[] = {
        {"Done", Leaving::done}, {"a new meeting", Leaving::newMeeting}, {"opening another", Leaving::anotherMeeting}};
    // A row's meeting, the one opened in its place and the session go, for the next row.
    void endRow(TranscriptionSession& s, const TranscriptPersistence& files, const QString& otherID)
    {
        test::runTask(s.liveCapture().captureIdle());
        session.reset();
        files.deleteTranscriptFiles();
        MeetingHistoryStore::deleteEntry(files.meetingID());
        MeetingHistoryStore::deleteEntry(otherID);
    }
    static void leave(TranscriptionSession& s, Leaving leaving, const MeetingHistoryEntry& other)
    {
        switch (leaving) {
        case Leaving::done:
            s.resetAfterMeeting();
            break;
        case Leaving::newMeeting:
            s.resetForNewMeeting();
            break;
        case Leaving::anotherMeeting:
            s.openHistoryMeeting(other);
            ASSERT_EQ(s.viewingHistoryMeetingID(), other.id);
            break;
        }
    }
};

TEST_F(SavedMeetingTest, OpeningASavedMeeting)
{
    TranscriptionSession& s = create();
    const MeetingHistoryEntry synced = saved({"hello"}, true, QStringLiteral("/records/7"));
    TranscriptionSessionTestAccess::setStatus(s, Status::recording());
    s.openHistoryMeeting(synced);
    EXPECT_FALSE(s.viewingHistoryMeetingID().has_value());

    TranscriptionSessionTestAccess::setStatus(s, Status::error("failed"));
    s.openHistoryMeeting(synced);
    EXPECT_EQ(s.viewingHistoryMeetingID(), synced.id);
    EXPECT_EQ(s.run().id(), synced.id);
    EXPECT_EQ(s.status(), Status::idle());
    EXPECT_EQ(textsOf(s.transcript().segments()), QStringList{"hello"});
    // Opened with the label its line holds, also as the only remote speaker.
    EXPECT_EQ(s.transcript().segments().constFirst().speakerLabel, QStringLiteral("Speaker 2"));
    EXPECT_EQ(s.syncState(), SessionSyncState::success(synced.id, QStringLiteral("/records/7")));
    EXPECT_TRUE(s.hasSyncedThisTranscript());
    EXPECT_EQ(s.taskDraft().selectedWorkspacePickerID(), QStringLiteral("w1"));
    EXPECT_EQ(s.run().recordedAt(), synced.startedAt);
    EXPECT_FALSE(s.run().files().has_value());
    EXPECT_FALSE(s.finisher().hasSavedAudio());

    // A saved meeting older than 48 hours stays on screen through the calendar poll's stale check.
    s.discardStaleSession();
    EXPECT_EQ(s.viewingHistoryMeetingID(), synced.id);

    // Its audio still on disk: offered for re-transcription. The audio began with the meeting's last stretch, as
    // its checkpoint says, so a pass over it would keep the earlier text.
    const MeetingHistoryEntry withAudio = saved({"again"}, true);
    const TranscriptPersistence withAudioFiles = *TranscriptPersistence::create(withAudio.id);
    writeAudio(withAudioFiles.micPCMPath(), 32000);
    TranscriptCheckpoint lastStretch = checkpointOf(withAudioFiles, withAudio.startedAt, {});
    lastStretch.savedAudioStartedAt = withAudio.startedAt.addSecs(300);
    ASSERT_TRUE(withAudioFiles.writeCheckpoint(lastStretch));
    s.openHistoryMeeting(withAudio);
    EXPECT_EQ(s.transcript().savedAudioStartedAt(), lastStretch.savedAudioStartedAt);
    EXPECT_EQ(s.syncState(), SessionSyncState::idle());
    EXPECT_TRUE(s.hasSyncedThisTranscript());
    ASSERT_TRUE(s.run().files().has_value());
    EXPECT_TRUE(s.finisher().hasSavedAudio());
    TranscriptionSessionTestAccess::setStatus(s, Status::processing());
    EXPECT_FALSE(s.finisher().hasSavedAudio());
    TranscriptionSessionTestAccess::setStatus(s, Status::idle());
    s.discardStaleSession();
    EXPECT_TRUE(QFileInfo::exists(s.run().files()->micPCMPath()));
}

// Opening changes no label: only "Speaker " and a number from 1 to 8999 as the program writes it is a numbered
// speaker, any other label is kept as the name it is, and a lone remote speaker keeps its number. A synced meeting
// opens "Synced" and its entry stays synced.
TEST_F(SavedMeetingTest, OpeningChangesNoLabel)
{
    const QList<QList<TranscriptSegment>> meetings{
        {segment("Speaker 07", "a leading zero", now, 1), segment("Speaker 2", "a number", now.addSecs(60), 2)},
        {segment("Speaker 99999999999999999999", "too large", now, 1),
         segment("Speaker 1", "a number", now.addSecs(60), 2)},
        {segment("Speaker 9000", "out of range", now, 1), segment("Speaker 3", "a number", now.addSecs(60), 2)},
        {segment("Speaker 3", "the only remote speaker", now, 4)},
    };
    TranscriptionSession& s = create();
    for (const QList<TranscriptSegment>& lines : meetings) {
        const QList<PersistedTranscriptSegment> stored = PersistedTranscriptSegment::fromSegments(lines);
        SCOPED_TRACE(lines.constFirst().speakerLabel.toStdString());
        const QString id = MeetingID::create();
        ASSERT_TRUE(MeetingHistoryStore::writeSegments(stored, id));
        MeetingHistoryEntry entry;
        entry.id = id;
        entry.title = QStringLiteral("Synced meeting");
        entry.startedAt = now.addDays(-1);
        entry.updatedAt = now;
        entry.synced = true;
        entry.detailPath = QStringLiteral("/records/9");
        entry.syncedLinesDigest = MeetingHistoryEntry::digestOfLines(stored);
        ASSERT_TRUE(MeetingHistoryStore::mergeEntry(entry));
        s.openHistoryMeeting(*MeetingHistoryStore::entry(id));
        test::settle();
        QStringList shown, held;
        for (const TranscriptSegment& segment : s.transcript().segments())
            shown.append(segment.speakerLabel);
        for (const TranscriptSegment& segment : lines)
            held.append(segment.speakerLabel);
        EXPECT_EQ(shown, held);
        EXPECT_EQ(s.syncState(), SessionSyncState::success(id, QStringLiteral("/records/9")));
        EXPECT_TRUE(MeetingHistoryStore::entry(id)->synced);
        s.transcript().plainText();  // what a sync would send relabels nothing either
        EXPECT_EQ(s.transcript().segments().constFirst().speakerLabel, lines.constFirst().speakerLabel);
    }
}

// A meeting opened from the history with its audio still kept (its transcript looked thin), a speaker renamed and
// the meeting left by each way: the next start lists it with the rename and does not bring it back as interrupted;
// its files stay as that way of leaving leaves them. Where the history never took the rename (a kill before its
// write), the start restores the meeting from its files, with the name.
TEST_F(SavedMeetingTest, ARenamedMeetingWithKeptAudioIsNotRestoredOnceTheHistoryHoldsTheRename)
{
    enum class Leaving { done, anotherMeeting, newMeeting, quit, killBeforeTheHistory };
    const struct Way {
        const char* name;
        Leaving leaving;
        bool restored;
        bool filesKept;
    } ways[] = {
        {"Done, which lets the audio go as ever", Leaving::done, false, false},
        {"another meeting, which lets the audio go as Done does", Leaving::anotherMeeting, false, false},
        {"a new meeting, which lets the audio go as Done does", Leaving::newMeeting, false, false},
        {"Quit", Leaving::quit, false, true},
        {"a kill before the history's write", Leaving::killBeforeTheHistory, true, true},
    };
    const QStringList renamed{"Speaker 1", "Bo"};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        TranscriptionSession& s = create();
        const MeetingHistoryEntry other = saved({"another meeting"});
        const TranscriptPersistence files = newFiles();
        TranscriptCheckpoint checkpoint = theirAudioCheckpoint(files, now.addSecs(-3600));
        MeetingHistoryEntry entry;
        ASSERT_NO_FATAL_FAILURE(listWithKeptAudio(files, checkpoint, entry));

        s.openHistoryMeeting(*MeetingHistoryStore::entry(entry.id));
        ASSERT_TRUE(s.finisher().hasSavedAudio());
        s.beginEditingSpeaker(3);
        s.namingEdit().setEditingThemSpeakerName(QStringLiteral("Bo"));
        s.commitSpeakerRename();
        ASSERT_EQ(labelsOf(s.transcript().segments()), renamed);
        switch (way.leaving) {
        case Leaving::done:
            s.resetAfterMeeting();
            break;
        case Leaving::anotherMeeting:
            s.openHistoryMeeting(other);
            break;
        case Leaving::newMeeting:
            s.resetForNewMeeting();
            break;
        case Leaving::quit:
            break;
        case Leaving::killBeforeTheHistory:
            ASSERT_TRUE(MeetingHistoryStore::writeSegments(checkpoint.segments, entry.id));
            break;
        }
        test::runTask(s.liveCapture().captureIdle());
        session.reset();

        // The next start, as the program makes it.
        MeetingHistoryStore::importCheckpoints();
        MeetingHistoryStore::loadEntries();
        TranscriptionSession& next = create();
        next.recoverInterruptedMeeting();
        EXPECT_EQ(next.run().id() == entry.id, way.restored);
        EXPECT_EQ(labelsOf(next.transcript().segments()), way.restored ? renamed : QStringList());
        EXPECT_EQ(QFileInfo::exists(files.themPCMPath()), way.filesKept);
        QStringList listed;
        for (const PersistedTranscriptSegment& line : MeetingHistoryStore::readSegments(entry.id))
            listed.append(line.speakerLabel);
        if (!way.restored) {
            EXPECT_EQ(listed, renamed);
        }
        ASSERT_TRUE(test::waitUntil([&] { return !next.finisher().isRecoveringArchivedTranscript(); }, 60s));
        next.discardMeeting();
        test::runTask(next.liveCapture().captureIdle());
        session.reset();
        files.deleteTranscriptFiles();
        MeetingHistoryStore::deleteEntry(entry.id);
        MeetingHistoryStore::deleteEntry(other.id);
    }
}

// A meeting whose thin transcript kept its audio for a retry "until you leave this meeting" is left by a new
// meeting's start and by opening another meeting as "Done" leaves it: the history takes its text, then its files go.
// Where the history refuses the text, the files stay for the next start's import; audio that awaits the meeting's
// language stays, its checkpoint marked finished, until the date its line names.
TEST_F(SavedMeetingTest, AMeetingWithKeptAudioIsLeftByEveryWayAsDoneLeavesIt)
{
    const QString keptForRefusal = QStringLiteral(
        "Recent meetings could not save “Budget review”: the disk refused it. The meeting's files on this computer "
        "keep it.");
    const struct Row {
        const char* name;
        TranscriptionSpeechLanguage language;
        bool historyRefuses;
        bool filesKept;
    } rows[] = {
        {"English", TranscriptionSpeechLanguage::english, false, false},
        {"English, the history refusing its lines", TranscriptionSpeechLanguage::english, true, true},
        {"Chinese, its audio awaiting its language", TranscriptionSpeechLanguage::chinese, false, true},
    };
    for (const Way& way : waysOfLeaving) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(way.name) + ", " + row.name);
            const bool awaits = row.language != TranscriptionSpeechLanguage::english;
            const TranscriptPersistence files = newFiles();
            TranscriptCheckpoint checkpoint =
                checkpointOf(files, now.addSecs(-900), {segment("Me", "short", now.addSecs(-800))});
            writeAudio(files.micPCMPath(), 9600000);
            checkpoint.meTranscribedSamples = 9600000;
            checkpoint.themTranscribedSamples = 0;
            checkpoint.meetingLanguage =
                KeptMeetingLanguage::of(MeetingLanguage(row.language, EnglishSpellingPreference::american), awaits);
            checkpoint.audioAwaitsLanguage = awaits;
            ASSERT_TRUE(files.writeCheckpoint(checkpoint));
            std::optional<test::RefusedFileWrites> full;
            if (row.historyRefuses)
                full.emplace(QStringLiteral("MeetingHistory/") + files.meetingID() + QStringLiteral("-segments.jsonl"));
            TranscriptionSession& s = create();
            s.recoverInterruptedMeeting();
            ASSERT_TRUE(test::waitUntil([&] { return !s.finisher().isRecoveringArchivedTranscript(); }));
            ASSERT_EQ(s.run().id(), files.meetingID());
            ASSERT_EQ(s.run().processingStatusMessage(), awaits ? FinalTranscriptChoice::incompleteKeptSentence
                                                                : FinalTranscriptChoice::incompleteSentence);
            ASSERT_TRUE(QFileInfo::exists(files.micPCMPath()));
            const MeetingHistoryEntry other = saved({"another meeting"});

            ASSERT_NO_FATAL_FAILURE(leave(s, way.leaving, other));
            EXPECT_EQ(QFileInfo::exists(files.micPCMPath()), row.filesKept);
            EXPECT_EQ(QFileInfo::exists(files.checkpointPath()), row.filesKept);
            EXPECT_EQ(s.run().processingStatusMessage(), row.historyRefuses ? std::optional<QString>(keptForRefusal)
                                                                            : std::nullopt);
            if (row.historyRefuses) {
                EXPECT_GE(full->refused(), 1);
                EXPECT_TRUE(MeetingHistoryStore::readSegments(files.meetingID()).isEmpty());
            } else {
                EXPECT_EQ(textsOf(MeetingHistoryStore::readSegments(files.meetingID())), QStringList{"short"});
            }
            if (awaits) {
                const std::optional<TranscriptCheckpoint> left = files.loadCheckpoint();
                ASSERT_TRUE(left);
                EXPECT_TRUE(left->finished) << "not marked finished: the next start would restore it";
                EXPECT_TRUE(left->audioAwaitsLanguage);
            }
            full.reset();
            endRow(s, files, other.id);
        }
    }
}

// The meeting on screen opened again from its own entry is not left: its kept audio stays for a Retry, and it stays
// the meeting shown.
TEST_F(SavedMeetingTest, OpeningTheMeetingOnScreenFromItsEntryDoesNotLeaveIt)
{
    TranscriptionSession& s = create();
    const TranscriptPersistence files = newFiles();
    const TranscriptCheckpoint checkpoint = theirAudioCheckpoint(files, now.addSecs(-3600));
    MeetingHistoryEntry entry;
    ASSERT_NO_FATAL_FAILURE(listWithKeptAudio(files, checkpoint, entry));
    s.openHistoryMeeting(*MeetingHistoryStore::entry(entry.id));
    ASSERT_TRUE(s.finisher().hasSavedAudio());

    s.openHistoryMeeting(*MeetingHistoryStore::entry(entry.id));
    EXPECT_EQ(s.viewingHistoryMeetingID(), entry.id);
    EXPECT_EQ(s.run().id(), entry.id);
    EXPECT_TRUE(QFileInfo::exists(files.themPCMPath()));
    EXPECT_TRUE(s.finisher().hasSavedAudio());
    endRow(s, files, entry.id);
}

// A meeting opened from the history whose kept files are newer than its entry: its checkpoint alone holds the name
// "Bo" (the history's lines still read "Speaker 2"). Opened, the name shows; left by each way, the history takes it
// (lines, then entry, a synced one no longer synced, so a Sync sends it) before any file goes, and a checkpoint kept
// for the meeting's language keeps it too. Where the history refuses the lines, the files stay with the name.
TEST_F(SavedMeetingTest, ANameOnlyTheCheckpointHoldsReachesTheHistoryBeforeTheFilesGo)
{
    const QString keptForRefusal = QStringLiteral(
        "Recent meetings could not save “Budget review”: the disk refused it. The meeting's files on this computer "
        "keep it.");
    const struct Row {
        const char* name;
        bool awaitsLanguage;
        bool historyRefuses;
        bool synced;
    } rows[] = {
        {"English", false, false, false},
        {"Chinese, its audio awaiting its language", true, false, false},
        {"English, the history refusing its lines", false, true, false},
        {"English, synced", false, false, true},
        {"Chinese, synced, its audio awaiting its language", true, false, true},
    };
    const QStringList asHeld{"Speaker 1", "Speaker 2"};
    const QStringList named{"Speaker 1", "Bo"};
    for (const Way& way : waysOfLeaving) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(way.name) + ", " + row.name);
            TranscriptionSession& s = create();
            const MeetingHistoryEntry other = saved({"another meeting"});
            const TranscriptPersistence files = newFiles();
            TranscriptCheckpoint checkpoint = theirAudioCheckpoint(files, now.addSecs(-3600));
            checkpoint.themSpeakerCustomNames = QMap<QString, QString>{{"3", "Bo"}};
            checkpoint.finished = true;
            if (row.awaitsLanguage) {
                checkpoint.meetingLanguage = KeptMeetingLanguage::of(
                    MeetingLanguage(TranscriptionSpeechLanguage::chinese, EnglishSpellingPreference::american), true);
                checkpoint.audioAwaitsLanguage = true;
            }
            MeetingHistoryEntry entry;
            ASSERT_NO_FATAL_FAILURE(listWithKeptAudio(files, checkpoint, entry));
            if (row.synced) {
                ASSERT_NO_FATAL_FAILURE(markSynced(entry, checkpoint));
            }

            s.openHistoryMeeting(*MeetingHistoryStore::entry(entry.id));
            ASSERT_EQ(s.viewingHistoryMeetingID(), entry.id);
            ASSERT_TRUE(s.finisher().hasSavedAudio());
            EXPECT_EQ(labelsOf(s.transcript().segments()), named) << "opened";
            std::optional<test::RefusedFileWrites> full;
            if (row.historyRefuses)
                full.emplace(QStringLiteral("MeetingHistory/") + entry.id + QStringLiteral("-segments.jsonl"));
            ASSERT_NO_FATAL_FAILURE(leave(s, way.leaving, other));
            const bool filesKept = row.awaitsLanguage || row.historyRefuses;
            EXPECT_EQ(QFileInfo::exists(files.themPCMPath()), filesKept);
            EXPECT_EQ(s.run().processingStatusMessage(), row.historyRefuses ? std::optional<QString>(keptForRefusal)
                                                                            : std::nullopt);
            EXPECT_EQ(labelsOf(MeetingHistoryStore::readSegments(entry.id)), row.historyRefuses ? asHeld : named)
                << "the history's lines once left";
            if (row.synced) {
                const std::optional<MeetingHistoryEntry> listed = MeetingHistoryStore::entry(entry.id);
                ASSERT_TRUE(listed);
                EXPECT_FALSE(listed->synced) << "a Sync would not send the name";
            }
            if (filesKept) {
                const std::optional<TranscriptCheckpoint> left = files.loadCheckpoint();
                ASSERT_TRUE(left);
                EXPECT_EQ(left->themSpeakerCustomNames.value_or(QMap<QString, QString>()).value("3"),
                          QStringLiteral("Bo"))
                    << "the checkpoint lost the name";
                EXPECT_EQ(labelsOf(SavedSpeakerLabels::restoredLines(*left, files.loadSegments())), named);
            }
            if (row.historyRefuses) {
                EXPECT_GE(full->refused(), 1);
                full.reset();
            }
            endRow(s, files, other.id);
        }
    }
}

// A meeting whose checkpoint alone holds the name "Bo" (written after the history's entry, whose lines read
// "Speaker 2") meets the next start's removals: a checkpoint left more than two days ago, and a synced meeting killed
// with nothing left to transcribe. The history takes the name (lines, then entry, no longer synced, so a Sync sends
// it) before the files go; where the history refuses the lines, the files stay with the name and the status line
// says so.
TEST_F(SavedMeetingTest, ANameOnlyTheCheckpointHoldsReachesTheHistoryBeforeTheStartRemovesItsFiles)
{
    const QString keptForRefusal = QStringLiteral(
        "Recent meetings could not save “Budget review”: the disk refused it. The meeting's files on this computer "
        "keep it.");
    const struct Row {
        const char* name;
        qint64 startedSecondsAgo;
        bool synced;
        bool historyRefuses;
    } rows[] = {
        {"left three days ago", 3 * 24 * 3600, false, false},
        {"synced, killed an hour in with nothing left to transcribe", 3600, true, false},
        {"left three days ago, the history refusing its lines", 3 * 24 * 3600, false, true},
        {"synced, killed an hour in, the history refusing its lines", 3600, true, true},
    };
    const QStringList asHeld{"Speaker 1", "Speaker 2"};
    const QStringList named{"Speaker 1", "Bo"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TranscriptPersistence files = newFiles();
        TranscriptCheckpoint checkpoint = theirAudioCheckpoint(files, now.addSecs(-row.startedSecondsAgo));
        checkpoint.finished = !row.synced;
        MeetingHistoryEntry entry;
        ASSERT_NO_FATAL_FAILURE(listWithKeptAudio(files, checkpoint, entry));
        if (row.synced) {
            ASSERT_NO_FATAL_FAILURE(markSynced(entry, checkpoint));
        }
        checkpoint.themSpeakerCustomNames = QMap<QString, QString>{{"3", "Bo"}};
        checkpoint.updatedAt = entry.updatedAt.addSecs(60);
        ASSERT_TRUE(files.writeCheckpoint(checkpoint));
        std::optional<test::RefusedFileWrites> full;
        if (row.historyRefuses)
            full.emplace(QStringLiteral("MeetingHistory/") + entry.id + QStringLiteral("-segments.jsonl"));

        // The next start, as the program makes it.
        MeetingHistoryStore::importCheckpoints();
        MeetingHistoryStore::loadEntries();
        TranscriptionSession& s = create();
        s.recoverInterruptedMeeting();
        EXPECT_FALSE(s.run().id().has_value()) << "restored, not removed";
        EXPECT_EQ(s.run().processingStatusMessage(), row.historyRefuses ? std::optional<QString>(keptForRefusal)
                                                                        : std::nullopt)
            << "the status line";
        EXPECT_EQ(QFileInfo::exists(files.themPCMPath()), row.historyRefuses);
        EXPECT_EQ(QFileInfo::exists(files.checkpointPath()), row.historyRefuses);
        EXPECT_EQ(labelsOf(MeetingHistoryStore::readSegments(entry.id)), row.historyRefuses ? asHeld : named)
            << "the history's lines after the start";
        const std::optional<MeetingHistoryEntry> listed = MeetingHistoryStore::entry(entry.id);
        ASSERT_TRUE(listed);
        if (!row.historyRefuses) {
            EXPECT_FALSE(listed->synced) << "a Sync would not send the name";
        } else {
            EXPECT_GE(full->refused(), 1);
            const std::optional<TranscriptCheckpoint> left = files.loadCheckpoint();
            ASSERT_TRUE(left);
            EXPECT_EQ(labelsOf(SavedSpeakerLabels::restoredLines(*left, files.loadSegments())), named);
            full.reset();
        }
        test::runTask(s.liveCapture().captureIdle());
        session.reset();
        files.deleteTranscriptFiles();
        MeetingHistoryStore::deleteEntry(entry.id);
    }
}

// A meeting reopened from the history with no files of its own, a speaker renamed while the disk refuses the
// history's lines: the session knows the name is not saved (the window says so), shows it while the meeting is open
// and makes no file a start would restore or list. Left by each way with the writes back, the rename is saved; still
// refused, the screen shown next says it was lost, and reopened the meeting shows the name it had.
TEST_F(SavedMeetingTest, ARenameNoFileTookIsSavedOnLeavingOrSaidLost)
{
    for (const Way& way : waysOfLeaving) {
        for (const bool writesBack : {true, false}) {
            SCOPED_TRACE(std::string(way.name) + (writesBack ? ", the writes back" : ", still refused"));
            TranscriptionSession& s = create();
            const MeetingHistoryEntry entry = saved({"we ship on monday"});
            const MeetingHistoryEntry other = saved({"another meeting"});
            s.openHistoryMeeting(entry);
            ASSERT_EQ(s.viewingHistoryMeetingID(), entry.id);
            ASSERT_FALSE(s.run().files().has_value());
            std::optional<test::RefusedFileWrites> full;
            full.emplace(QStringLiteral("MeetingHistory/") + entry.id + QStringLiteral("-segments.jsonl"));
            s.beginEditingSpeaker(2);
            s.namingEdit().setEditingThemSpeakerName(QStringLiteral("Bo"));
            s.commitSpeakerRename();
            EXPECT_GE(full->refused(), 1);
            EXPECT_EQ(labelsOf(s.transcript().segments()), QStringList{"Bo"}) << "the name left the screen";
            EXPECT_TRUE(s.run().hasUnsavedChange());
            const TranscriptPersistence files = *TranscriptPersistence::create(entry.id);
            for (const QString& path : {files.checkpointPath(), files.segmentsPath(), files.micPCMPath(),
                                        files.themPCMPath()})
                EXPECT_FALSE(QFileInfo::exists(path)) << "a file a start would restore or list: " << path.toStdString();
            if (writesBack)
                full.reset();

            ASSERT_NO_FATAL_FAILURE(leave(s, way.leaving, other));
            EXPECT_FALSE(s.run().hasUnsavedChange()) << "the meeting left still counts as on screen";
            EXPECT_EQ(s.run().processingStatusMessage(),
                      writesBack ? std::nullopt
                                 : std::optional<QString>(QStringLiteral(
                                       "A new speaker name in “%1” was not saved: the disk refused it.")
                                                              .arg(entry.title)));
            full.reset();
            for (const QString& path : {files.checkpointPath(), files.segmentsPath()})
                EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
            s.openHistoryMeeting(*MeetingHistoryStore::entry(entry.id));
            EXPECT_EQ(labelsOf(s.transcript().segments()), QStringList{writesBack ? "Bo" : "Speaker 2"})
                << "opened again";
            test::runTask(s.liveCapture().captureIdle());
            session.reset();
            MeetingHistoryStore::deleteEntry(entry.id);
            MeetingHistoryStore::deleteEntry(other.id);
        }
    }
}

TEST_F(SavedMeetingTest, TheCurrentMeetingIsSavedBeforeASavedOneOpens)
{
    TranscriptionSession& s = create();
    s.transcript().setSegments({segment("Me", "current words", now)});
    s.run().setRecordedAt(now);
    const MeetingHistoryEntry first = saved({"first"});
    s.openHistoryMeeting(first);
    ASSERT_EQ(s.finisher().meetingHistory().size(), 2);
    const MeetingHistoryEntry second = saved({"second"});
    s.openHistoryMeeting(second);
    EXPECT_EQ(s.finisher().meetingHistory().size(), 3);  // opening from a saved meeting saves nothing
    EXPECT_EQ(textsOf(s.transcript().segments()), QStringList{"second"});
}

TEST_F(SavedMeetingTest, AnUnreadableFileKeepsItsEntryAnEmptyOneLosesIt)
{
    TranscriptionSession& s = create();
    const MeetingHistoryEntry unreadable = saved({"still here"});
    const QString path = *MeetingHistoryStore::segmentsFilePath(unreadable.id);
    // Something is there that cannot be read as a file (for every user, root too): the entry must survive.
    const QString aside = path + QStringLiteral(".aside");
    ASSERT_TRUE(QFile::rename(path, aside));
    ASSERT_TRUE(QDir().mkdir(path));
    ASSERT_FALSE(MeetingHistoryStore::readSegmentsIfReadable(unreadable.id).has_value());
    s.openHistoryMeeting(unreadable);
    EXPECT_FALSE(s.viewingHistoryMeetingID().has_value());
    ASSERT_TRUE(QDir().rmdir(path));
    ASSERT_TRUE(QFile::rename(aside, path));
    EXPECT_TRUE(MeetingHistoryStore::entry(unreadable.id).has_value());
    s.openHistoryMeeting(unreadable);
    EXPECT_EQ(textsOf(s.transcript().segments()), QStringList{"still here"});

    const MeetingHistoryEntry empty = saved({});
    s.openHistoryMeeting(empty);
    EXPECT_FALSE(MeetingHistoryStore::entry(empty.id).has_value());
    EXPECT_EQ(s.viewingHistoryMeetingID(), unreadable.id);
}

TEST_F(SavedMeetingTest, DeletingAndDiscarding)
{
    TranscriptionSession& s = create();
    const MeetingHistoryEntry shown = saved({"on screen"});
    const MeetingHistoryEntry other = saved({"elsewhere"});
    const auto files = TranscriptPersistence::create(shown.id);
    writeAudio(files->micPCMPath(), 16000);
    s.openHistoryMeeting(shown);

    s.deleteHistoryMeeting(other.id);
    EXPECT_EQ(textsOf(s.transcript().segments()), QStringList{"on screen"});
    EXPECT_FALSE(MeetingHistoryStore::entry(other.id).has_value());

    s.deleteHistoryMeeting(shown.id);
    EXPECT_TRUE(s.transcript().segments().isEmpty());
    EXPECT_FALSE(s.viewingHistoryMeetingID().has_value());
    EXPECT_FALSE(s.run().id().has_value());
    EXPECT_FALSE(QFileInfo::exists(files->micPCMPath()));  // its Recordings files go too: no launch lists it again

    const MeetingHistoryEntry discarded = saved({"discard me"});
    const auto discardedFiles = TranscriptPersistence::create(discarded.id);
    writeAudio(discardedFiles->themPCMPath(), 16000);
    s.openHistoryMeeting(discarded);
    s.discardMeeting();
    EXPECT_TRUE(s.transcript().segments().isEmpty());
    EXPECT_EQ(s.status(), Status::idle());
    EXPECT_FALSE(QFileInfo::exists(discardedFiles->themPCMPath()));
    EXPECT_FALSE(MeetingHistoryStore::entry(discarded.id).has_value());
    EXPECT_EQ(s.taskDraft().selectedWorkspacePickerID(), QStringLiteral("w1"));  // the workspace picker stays
}

TEST_F(SavedMeetingTest, ReapplyingCorrectionsWithNoneChangesNothing)
{
    TranscriptionSession& s = create();
    AppSettings::seedVocabularyCorrectionsIfNeeded();
    AppSettings::migrateVocabularyCorrectionsBoostV2();
    AppSettings::saveVocabularyCorrections({});
    const MeetingHistoryEntry shown = saved({"as spoken"});
    s.openHistoryMeeting(shown);
    const QByteArray before = [&] {
        QFile file(*MeetingHistoryStore::segmentsFilePath(shown.id));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const QList<TranscriptSegment> segments = s.transcript().segments();
    s.finisher().reapplyVocabularyCorrections();
    EXPECT_EQ(s.transcript().segments(), segments);
    QFile file(*MeetingHistoryStore::segmentsFilePath(shown.id));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

}  // namespace
