#include "EventLoop.h"
#include "FakeClock.h"
#include "core/Cancellation.h"
#include "core/Clock.h"
#include "meeting/MeetingDrain.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

QList<TranscriptSegment> transcript(int segments)
{
    QList<TranscriptSegment> list;
    for (int i = 0; i < segments; ++i) {
        TranscriptSegment s;
        s.speakerLabel = QStringLiteral("Me");
        s.text = QStringLiteral("words %1").arg(i);
        list.append(s);
    }
    return list;
}

// The session and processors as the drain sees them, recording what the drain did.
struct FakeFinishing {
    DrainCounters counters;
    QList<TranscriptSegment> live;
    bool sparse = false;
    bool labels = false;
    bool passResult = true;
    bool alive = true;
    std::function<bool()> current = [] { return true; };
    std::function<QCoro::Task<>()> flush = []() -> QCoro::Task<> { co_return; };

    std::optional<QString> line;
    QStringList log;
    QStringList calls;
    QString finalized;
    bool completed = false;

    MeetingDrainHooks hooks()
    {
        MeetingDrainHooks h;
        h.flushProcessors = [this] { return flush(); };
        h.readCounters = [this] { return counters; };
        h.cancelProcessors = [this] { calls.append(QStringLiteral("cancel")); };
        h.drainResultChain = []() -> QCoro::Task<> { co_return; };
        h.sessionAlive = [this] { return alive; };
        h.isCurrent = [this] { return current(); };
        h.resetChunkDiarizationSkip = [] {};
        h.showStatus = [this](const QString& text) {
            calls.append(text);
            line = text;
        };
        h.statusLine = [this] { return line; };
        h.setStatusLine = [this](const std::optional<QString>& value) { line = value; };
        h.segments = [this] { return live; };
        h.transcriptLooksIncomplete = [this] { return sparse; };
        h.speakerLabelsEnabled = [this] { return labels; };
        h.clearForFullPass = [this] { calls.append(QStringLiteral("clear")); };
        h.runFullPass = [this]() -> QCoro::Task<bool> {
            calls.append(QStringLiteral("pass"));
            co_return passResult;
        };
        h.runRelabel = [this]() -> QCoro::Task<> {
            calls.append(QStringLiteral("relabel"));
            co_return;
        };
        h.finalizeTranscript = [this](bool check, QList<TranscriptSegment> snapshot, bool restore, bool skipDensity) {
            finalized = QStringLiteral("check=%1 snapshot=%2 restore=%3 skipDensity=%4")
                            .arg(check).arg(snapshot.size()).arg(restore).arg(skipDensity);
        };
        h.completeProcessing = [this] { completed = true; };
        h.log = [this](const QString& line) { log.append(line); };
        return h;
    }
};

TEST(MeetingDrainTest, BranchesOfTheDrain)
{
    struct Row {
        const char* name;
        int live;
        DrainCounters counters;
        bool sparse, labels, passResult;
        QStringList lines;  // lifecycle lines after the metrics line
        QStringList calls;
        QString finalized;
    };
    DrainCounters dropped;
    dropped.themDropped = 3;
    DrainCounters dense;
    dense.meTranscribed = 480000;
    const QList<Row> rows{
        {"empty live, labels on", 0, {}, true, true, true,
         {"archive_full_pass_start reason=empty_live", "archive_full_pass_done ok=true", "archive_diarize_relabel_start",
          "archive_diarize_relabel_done"},
         {"cancel", "Finishing transcript…", "clear", "Transcribing saved audio…", "pass", "Labelling speakers…", "relabel"},
         "check=1 snapshot=0 restore=0 skipDensity=1"},
        {"drops, labels off, pass cut short", 4, dropped, false, false, false,
         {"archive_full_pass_start reason=live_drops me=0 them=3", "archive_full_pass_done ok=false"},
         {"cancel", "Finishing transcript…", "clear", "Transcribing saved audio…", "pass"},
         "check=0 snapshot=4 restore=0 skipDensity=0"},
        {"dense, labels off: the live transcript is restored", 4, dense, false, false, true,
         {"archive_catchup_skipped live_dense_no_drops meTranscribed=480000 themTranscribed=0"},
         {"cancel", "Finishing transcript…"}, "check=1 snapshot=4 restore=1 skipDensity=0"},
        {"dense, labels on: relabelled, no restore", 4, dense, false, true, true,
         {"archive_catchup_skipped live_dense_no_drops meTranscribed=480000 themTranscribed=0",
          "archive_diarize_relabel_start", "archive_diarize_relabel_done"},
         {"cancel", "Finishing transcript…", "Labelling speakers…", "relabel"}, "check=1 snapshot=4 restore=0 skipDensity=1"},
    };
    for (const Row& row : rows) {
        FakeFinishing fake;
        fake.live = transcript(row.live);
        fake.counters = row.counters;
        fake.sparse = row.sparse;
        fake.labels = row.labels;
        fake.passResult = row.passResult;
        test::runTask(MeetingDrain::run({160, 320}, fake.hooks()));
        ASSERT_FALSE(fake.log.isEmpty()) << row.name;
        EXPECT_TRUE(fake.log.first().startsWith(QStringLiteral("archive_drain_metrics "))) << row.name;
        EXPECT_TRUE(fake.log.first().contains(QStringLiteral(" meOffset=160 themOffset=320 "))) << row.name;
        EXPECT_EQ(fake.log.mid(1), row.lines) << row.name;
        EXPECT_EQ(fake.calls, row.calls) << row.name;
        EXPECT_EQ(fake.finalized, row.finalized) << row.name;
        EXPECT_TRUE(fake.completed) << row.name;
    }
}

TEST(MeetingDrainTest, StaleOrGoneDrainsChangeNothing)
{
    FakeFinishing stale;
    stale.current = [] { return false; };
    test::runTask(MeetingDrain::run({}, stale.hooks()));
    EXPECT_EQ(stale.log, QStringList{QStringLiteral("archive_drain_aborted stale_generation")});
    EXPECT_FALSE(stale.completed);
    EXPECT_EQ(stale.calls, QStringList{QStringLiteral("cancel")});

    FakeFinishing gone;
    gone.alive = false;
    test::runTask(MeetingDrain::run({}, gone.hooks()));
    EXPECT_TRUE(gone.log.isEmpty());
    EXPECT_FALSE(gone.completed);

    // A new meeting starts while the pass runs: no final choice; the completion is still called (and makes its
    // own test).
    FakeFinishing overtaken;
    bool passing = false;
    overtaken.current = [&passing] { return !passing; };
    auto hooks = overtaken.hooks();
    hooks.runFullPass = [&passing]() -> QCoro::Task<bool> {
        passing = true;
        co_return false;
    };
    test::runTask(MeetingDrain::run({}, hooks));
    EXPECT_TRUE(overtaken.finalized.isEmpty());
    EXPECT_TRUE(overtaken.completed);
}

// An outcome sentence of the pass survives the relabel stage's progress text, unless the stage left its own.
TEST(MeetingDrainTest, ThePassSentenceOutlivesTheRelabelStage)
{
    const QString noModel = QStringLiteral("Speech model unavailable for transcription.");
    const QString skipped = QStringLiteral("Speaker labels skipped — model still loading. Retry in a moment.");
    struct Row {
        const char* name;
        std::optional<QString> stageLeaves;
        std::optional<QString> expected;
    };
    const QList<Row> rows{
        {"stage leaves its progress text", QStringLiteral("Labelling speakers… 0s of 9s"), noModel},
        {"stage clears its text", std::nullopt, noModel},
        {"stage leaves a sentence of its own", skipped, skipped},
    };
    for (const Row& row : rows) {
        FakeFinishing fake;
        fake.labels = true;
        auto hooks = fake.hooks();
        hooks.runFullPass = [&fake, noModel]() -> QCoro::Task<bool> {
            fake.line = noModel;
            co_return false;
        };
        hooks.runRelabel = [&fake, row]() -> QCoro::Task<> {
            fake.line = row.stageLeaves;
            co_return;
        };
        test::runTask(MeetingDrain::run({}, hooks));
        EXPECT_EQ(fake.line, row.expected) << row.name;
    }
}

// A processor whose worker never finishes cannot hold the meeting in processing: the wait is abandoned at its
// bound and the drain goes on with the counters as they stand.
TEST(MeetingDrainTest, AHungFlushIsAbandonedAtItsBound)
{
    test::FakeClock clock;
    FakeFinishing fake;
    fake.live = transcript(2);
    fake.counters.mePending = 16000;
    // The hung flush ends only with the test, so that the abandoned wait does not outlive it.
    const CancellationToken testEnds;
    fake.flush = [testEnds]() -> QCoro::Task<> { co_await Clock::shared().sleepFor(std::chrono::hours(24), testEnds); };
    bool done = false;
    const MeetingDrainHooks hooks = fake.hooks();
    [&]() -> QCoro::Task<> {
        co_await MeetingDrain::run(MeetingDrainRequest(), hooks);
        done = true;
    }();
    test::settle();
    EXPECT_FALSE(done);
    clock.advance(MeetingDrain::abandonWorkAfter - std::chrono::seconds(1));
    test::settle();
    EXPECT_FALSE(done);
    clock.advance(std::chrono::seconds(1));
    test::settle();
    ASSERT_TRUE(done);
    EXPECT_EQ(fake.log.first(), MeetingDrain::flushAbandonedLine);
    EXPECT_TRUE(fake.log.contains(QStringLiteral("archive_full_pass_start reason=live_unfinished me=16000 them=0")));
    EXPECT_TRUE(fake.completed);
    // The flush that ends after the drain gave up on it changes nothing.
    const QStringList logAtEnd = fake.log;
    testEnds.cancel();
    test::settle();
    EXPECT_EQ(fake.log, logAtEnd);
}

}  // namespace
