#include "EventLoop.h"
#include "FakeClock.h"
#include "core/Cancellation.h"
#include "core/Clock.h"
#include "meeting/live/MeetingDrain.h"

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

// The stopped recognisers and the finishing steps as the drain sees them, recording what the drain did. A test
// changes the currency, the flush, the pass or the relabel stage through the std::functions below.
struct FakeFinishing final : StoppedRecognizers, DrainSteps {
    DrainCounters drainCounters;
    QList<TranscriptSegment> live;
    bool sparse = false;
    bool labels = false;
    bool passResult = true;
    bool alive = true;
    std::function<bool()> current = [] { return true; };
    std::function<QCoro::Task<>()> flushWork = []() -> QCoro::Task<> { co_return; };
    std::function<QCoro::Task<bool>()> fullPass;
    std::function<QCoro::Task<>()> relabelStage;

    std::optional<QString> line;
    QStringList lines;
    QStringList calls;
    QString finalized;
    bool completed = false;

    // ---- StoppedRecognizers ----
    QCoro::Task<> flush() override { return flushWork(); }
    DrainCounters counters() const override { return drainCounters; }
    SavedAudioPositions positions() const override { return {}; }
    void cancel() override { calls.append(QStringLiteral("cancel")); }
    QCoro::Task<> drainResultChain() override { co_return; }

    // ---- DrainSteps ----
    bool ownerAlive() const override { return alive; }
    bool isCurrent() const override { return current(); }
    void resetChunkDiarizationSkip() override {}
    void showStatus(const QString& text) override
    {
        calls.append(text);
        line = text;
    }
    std::optional<QString> statusLine() const override { return line; }
    void setStatusLine(const std::optional<QString>& value) override { line = value; }
    QList<TranscriptSegment> segments() const override { return live; }
    bool transcriptLooksIncomplete() const override { return sparse; }
    bool speakerLabelsEnabled() const override { return labels; }
    void keepSpeakerNames() override { calls.append(QStringLiteral("keep names")); }
    void clearForFullPass() override { calls.append(QStringLiteral("clear")); }
    QCoro::Task<bool> runFullPass() override
    {
        if (fullPass)
            return fullPass();
        return recordedPass();
    }
    QCoro::Task<> runRelabel() override
    {
        if (relabelStage)
            return relabelStage();
        return recordedRelabel();
    }
    void finalizeTranscript(bool check, const QList<TranscriptSegment>& snapshot, bool restore,
                            bool skipDensity) override
    {
        finalized = QStringLiteral("check=%1 snapshot=%2 restore=%3 skipDensity=%4")
                        .arg(check).arg(snapshot.size()).arg(restore).arg(skipDensity);
    }
    void completeProcessing() override { completed = true; }
    void log(const QString& text) override { lines.append(text); }

    QCoro::Task<bool> recordedPass()
    {
        calls.append(QStringLiteral("pass"));
        co_return passResult;
    }
    QCoro::Task<> recordedRelabel()
    {
        calls.append(QStringLiteral("relabel"));
        co_return;
    }
};

// Runs the drain over a fake that the test keeps.
QCoro::Task<> drain(MeetingDrainRequest request, std::shared_ptr<FakeFinishing> fake)
{
    const std::shared_ptr<StoppedRecognizers> recognizers = fake;
    const std::shared_ptr<DrainSteps> steps = fake;
    co_await MeetingDrain::run(request, recognizers, steps);
}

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
         // The names are kept before the pass clears any text.
         {"cancel", "Finishing transcript…", "keep names", "clear", "Transcribing saved audio…", "pass", "Labelling speakers…",
          "relabel"},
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
         {"cancel", "Finishing transcript…", "keep names", "Labelling speakers…", "relabel"},
         "check=1 snapshot=4 restore=0 skipDensity=1"},
    };
    for (const Row& row : rows) {
        const auto fake = std::make_shared<FakeFinishing>();
        fake->live = transcript(row.live);
        fake->drainCounters = row.counters;
        fake->sparse = row.sparse;
        fake->labels = row.labels;
        fake->passResult = row.passResult;
        test::runTask(drain({160, 320}, fake));
        ASSERT_FALSE(fake->lines.isEmpty()) << row.name;
        EXPECT_TRUE(fake->lines.first().startsWith(QStringLiteral("archive_drain_metrics "))) << row.name;
        EXPECT_TRUE(fake->lines.first().contains(QStringLiteral(" meOffset=160 themOffset=320 "))) << row.name;
        EXPECT_EQ(fake->lines.mid(1), row.lines) << row.name;
        EXPECT_EQ(fake->calls, row.calls) << row.name;
        EXPECT_EQ(fake->finalized, row.finalized) << row.name;
        EXPECT_TRUE(fake->completed) << row.name;
    }
}

TEST(MeetingDrainTest, StaleOrGoneDrainsChangeNothing)
{
    const auto stale = std::make_shared<FakeFinishing>();
    stale->current = [] { return false; };
    test::runTask(drain({}, stale));
    EXPECT_EQ(stale->lines, QStringList{QStringLiteral("archive_drain_aborted stale_generation")});
    EXPECT_FALSE(stale->completed);
    EXPECT_EQ(stale->calls, QStringList{QStringLiteral("cancel")});

    const auto gone = std::make_shared<FakeFinishing>();
    gone->alive = false;
    test::runTask(drain({}, gone));
    EXPECT_TRUE(gone->lines.isEmpty());
    EXPECT_FALSE(gone->completed);

    // A new meeting starts while the pass runs: no final choice; the completion is still called (and makes its
    // own test).
    const auto overtaken = std::make_shared<FakeFinishing>();
    bool passing = false;
    overtaken->current = [&passing] { return !passing; };
    overtaken->fullPass = [&passing]() -> QCoro::Task<bool> {
        passing = true;
        co_return false;
    };
    test::runTask(drain({}, overtaken));
    EXPECT_TRUE(overtaken->finalized.isEmpty());
    EXPECT_TRUE(overtaken->completed);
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
        const auto fake = std::make_shared<FakeFinishing>();
        fake->labels = true;
        FakeFinishing* shown = fake.get();
        fake->fullPass = [shown, noModel]() -> QCoro::Task<bool> {
            shown->line = noModel;
            co_return false;
        };
        fake->relabelStage = [shown, row]() -> QCoro::Task<> {
            shown->line = row.stageLeaves;
            co_return;
        };
        test::runTask(drain({}, fake));
        EXPECT_EQ(fake->line, row.expected) << row.name;
    }
}

// A processor whose worker never finishes cannot hold the meeting in processing: the wait is abandoned at its
// bound and the drain goes on with the counters as they stand.
TEST(MeetingDrainTest, AHungFlushIsAbandonedAtItsBound)
{
    test::FakeClock clock;
    const auto fake = std::make_shared<FakeFinishing>();
    fake->live = transcript(2);
    fake->drainCounters.mePending = 16000;
    // The hung flush ends only with the test, so that the abandoned wait does not outlive it.
    const CancellationToken testEnds;
    fake->flushWork = [testEnds]() -> QCoro::Task<> {
        co_await Clock::shared().sleepFor(std::chrono::hours(24), testEnds);
    };
    bool done = false;
    [&]() -> QCoro::Task<> {
        co_await drain(MeetingDrainRequest(), fake);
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
    EXPECT_EQ(fake->lines.first(), MeetingDrain::flushAbandonedLine);
    EXPECT_TRUE(fake->lines.contains(QStringLiteral("archive_full_pass_start reason=live_unfinished me=16000 them=0")));
    EXPECT_TRUE(fake->completed);
    // The flush that ends after the drain gave up on it changes nothing.
    const QStringList logAtEnd = fake->lines;
    testEnds.cancel();
    test::settle();
    EXPECT_EQ(fake->lines, logAtEnd);
}

}  // namespace
