#include "UnspacedMeetingText.h"
#include "meeting/transcript/ArchiveAudio.h"
#include "meeting/live/ArchivePassDecision.h"
#include "meeting/transcript/FinalTranscriptChoice.h"
#include "meeting/finishing/ProcessingCompletion.h"
#include "meeting/base/ProgressText.h"

#include <QtEndian>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

QByteArray pcm(const QList<qint16>& samples)
{
    QByteArray bytes(samples.size() * 2, '\0');
    for (qsizetype i = 0; i < samples.size(); ++i)
        qToLittleEndian<qint16>(samples[i], bytes.data() + i * 2);
    return bytes;
}

QByteArray constant(qint16 value, qsizetype count)
{
    return pcm(QList<qint16>(count, value));
}

QList<TranscriptSegment> segmentsOf(const QStringList& texts)
{
    QList<TranscriptSegment> segments;
    for (const QString& text : texts) {
        TranscriptSegment segment;
        segment.speakerLabel = QStringLiteral("Me");
        segment.text = text;
        segments.append(segment);
    }
    return segments;
}

QList<TranscriptSegment> segmentsOfWords(QList<int> wordsPerSegment)
{
    QStringList texts;
    for (int words : wordsPerSegment)
        texts.append(QStringList(words, QStringLiteral("word")).join(QLatin1Char(' ')));
    return segmentsOf(texts);
}

// ---- The archive-pass decision ----

DrainCounters counters(qint64 meDropped, qint64 themDropped, qint64 mePending, qint64 themPending,
                       qint64 meUnattached = 0, qint64 themUnattached = 0)
{
    DrainCounters c;
    c.meDropped = meDropped;
    c.themDropped = themDropped;
    c.mePending = mePending;
    c.themPending = themPending;
    c.meUnattached = meUnattached;
    c.themUnattached = themUnattached;
    return c;
}

struct DecisionRow {
    const char* name;
    DrainCounters counters;
    qsizetype liveSegments;
    bool sparse;
    std::optional<QString> reason;
};

TEST(ArchivePassDecisionTest, EveryRuleInOrder)
{
    const QList<DecisionRow> rows{
        {"empty live wins even over drops", counters(5, 0, 0, 0), 0, false, QStringLiteral("empty_live")},
        {"dense, no drops, 7999 pending", counters(0, 0, 3999, 4000), 4, false, std::nullopt},
        {"8000 pending", counters(0, 0, 4000, 4000), 4, false,
         QStringLiteral("live_unfinished me=4000 them=4000")},
        {"drops win over pending and sparse", counters(0, 1, 9000, 0), 4, true,
         QStringLiteral("live_drops me=0 them=1")},
        {"sparse", counters(0, 0, 100, 0), 3, true, QStringLiteral("sparse_live segments=3")},
        // Audio recorded while the model loaded was never seen by a processor: it counts as unfinished.
        {"untranscribed audio before attachment", counters(0, 0, 0, 0, 8000, 0), 4, false,
         QStringLiteral("live_unfinished me=8000 them=0")},
        {"short audio before attachment", counters(0, 0, 0, 0, 3000, 4999), 4, false, std::nullopt},
    };
    for (const DecisionRow& row : rows)
        EXPECT_EQ(ArchivePassDecision::decide(row.counters, row.liveSegments, row.sparse), row.reason) << row.name;
}

TEST(ArchivePassDecisionTest, DiagnosticsLines)
{
    DrainCounters live = counters(1, 2, 3, 4);
    live.meTranscribed = 16000;
    live.themTranscribed = 32000;
    EXPECT_EQ(ArchivePassDecision::metricsLine(live, 160, 320, true),
              QStringLiteral("archive_drain_metrics meTranscribed=16000 themTranscribed=32000 meDropped=1 "
                             "themDropped=2 mePending=3 themPending=4 meOffset=160 themOffset=320 sparse=true"));
    DrainCounters unattached = live;
    unattached.themUnattached = 48000;
    EXPECT_TRUE(ArchivePassDecision::metricsLine(unattached, 0, 0, false)
                    .endsWith(QStringLiteral("sparse=false meUnattached=0 themUnattached=48000")));
    EXPECT_EQ(ArchivePassDecision::skippedLine(live),
              QStringLiteral("archive_catchup_skipped live_dense_no_drops meTranscribed=16000 themTranscribed=32000"));
    EXPECT_EQ(ArchivePassDecision::fullPassStartLine(QStringLiteral("empty_live")),
              QStringLiteral("archive_full_pass_start reason=empty_live"));
    EXPECT_EQ(ArchivePassDecision::fullPassDoneLine(false), QStringLiteral("archive_full_pass_done ok=false"));
}

// ---- Levels and silence ----

TEST(ArchiveAudioTest, RmsLevels)
{
    QList<qint16> square;
    for (int i = 0; i < 16000; ++i)
        square.append(i % 2 == 0 ? 32767 : -32767);
    EXPECT_NEAR(ArchiveAudio::pcmRMS(pcm(square)), 1.0f, 1e-4f);
    EXPECT_EQ(ArchiveAudio::pcmRMS(QByteArray(1, '\x7f')), 0.0f);
    EXPECT_NEAR(ArchiveAudio::pcmRMS(constant(3277, 100)), 0.1f, 1e-4f);
    // Strided: 16000 samples visit every second one, so a signal on odd samples only reads as silence.
    QList<qint16> oddOnly(16000, 0);
    for (int i = 1; i < 16000; i += 2)
        oddOnly[i] = 20000;
    EXPECT_EQ(ArchiveAudio::pcmRMS(pcm(oddOnly)), 0.0f);
}

TEST(ArchiveAudioTest, SilenceTest)
{
    struct Row {
        const char* name;
        QByteArray bytes;
        bool silent;
    };
    QList<qint16> oneLoud(4000, 0);
    oneLoud[1000] = 30;
    const QList<Row> rows{
        {"zeros", constant(0, 8000), true},
        {"one visited sample of 30", pcm(oneLoud), false},
        {"mean 5 is not below 5", constant(5, 8000), false},
        {"mean 4, peak 29", pcm(QList<qint16>{29, 0, 0, 0, 0, 0, 0, 0}), true},
        {"-32768 counts as loud", pcm({-32768, 0}), false},
        {"empty", QByteArray(), true},
        {"two samples decide", pcm({4, 4}), true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ArchiveAudio::pcmIsSilent(row.bytes), row.silent) << row.name;
}

// ---- Batches and windows ----

TEST(ArchiveAudioTest, BatchPlanOfTwoStreams)
{
    using S = ArchivedPCMStream;
    // Microphone 300 s, system audio 10 s: three batches; the system audio only in the first.
    const auto plan = ArchiveAudio::batchPlan(300 * 16000, 10 * 16000, true);
    ASSERT_EQ(plan.size(), 3);
    EXPECT_EQ(plan[0], (QList<ArchiveAudio::BatchShare>{{S::me, {0, 1920000}}, {S::them, {0, 160000}}}));
    EXPECT_EQ(plan[1], (QList<ArchiveAudio::BatchShare>{{S::me, {1920000, 3840000}}}));
    EXPECT_EQ(plan[2], (QList<ArchiveAudio::BatchShare>{{S::me, {3840000, 4800000}}}));
    // Catch-up order puts the system audio first.
    EXPECT_EQ(ArchiveAudio::batchPlan(300 * 16000, 10 * 16000, false)[0].first().stream, S::them);
}

TEST(ArchiveAudioTest, BatchLimits)
{
    struct Row {
        const char* name;
        qint64 mic, them;
        qsizetype batches;
        qsizetype sharesInLast;
    };
    const QList<Row> rows{
        {"both below the minimum", 7999, 0, 0, 0},
        {"exactly one batch", 1920000, 0, 1, 1},
        {"one sample over: a second batch whose share is skipped", 1920001, 0, 2, 0},
        {"a final share of 7999 samples is skipped", 1920000 + 7999, 0, 2, 0},
        {"a final share of 8000 samples is recognised", 1920000 + 8000, 0, 2, 1},
        {"system audio under the minimum never appears", 20000, 4800, 1, 1},
    };
    for (const Row& row : rows) {
        const auto plan = ArchiveAudio::batchPlan(row.mic, row.them, true);
        ASSERT_EQ(plan.size(), row.batches) << row.name;
        if (!plan.isEmpty()) {
            EXPECT_EQ(plan.last().size(), row.sharesInLast) << row.name;
        }
    }
}

TEST(ArchiveAudioTest, WindowsAndTotals)
{
    EXPECT_EQ(ArchiveAudio::windows({0, 640000}, ArchiveAudio::windowSamples).size(), 2);
    const auto three = ArchiveAudio::windows({0, 640001}, ArchiveAudio::windowSamples);
    ASSERT_EQ(three.size(), 3);
    EXPECT_EQ(three.last(), (ArchiveAudio::SampleRange{640000, 640001}));
    EXPECT_EQ(ArchiveAudio::windows({1920000, 2000000}, ArchiveAudio::windowSamples).first(),
              (ArchiveAudio::SampleRange{1920000, 2000000}));
    EXPECT_EQ(ArchiveAudio::totalSeconds(qint64(7.2 * 16000)), 8);
    EXPECT_EQ(ArchiveAudio::totalSeconds(0), 1);
    EXPECT_EQ(ArchiveAudio::progressText(ArchivedPCMStream::me, 60, 300), QStringLiteral("Transcribing You… 60s of 300s"));
    EXPECT_EQ(ArchiveAudio::progressText(ArchivedPCMStream::them, 301, 300),
              QStringLiteral("Transcribing Them… 300s of 300s"));
    EXPECT_EQ(ArchiveAudio::diarizationTimeoutSeconds(20), 45);
    EXPECT_EQ(ArchiveAudio::diarizationTimeoutSeconds(100), 145);
    EXPECT_EQ(ArchiveAudio::diarizationTimeoutSeconds(300), 180);
}

TEST(ArchiveAudioTest, WindowLines)
{
    using S = ArchivedPCMStream;
    EXPECT_EQ(ArchiveAudio::silentWindowLine(S::me, 20, 19.96, 0.00051f),
              QStringLiteral("skip_silent stream=me start=20.0s dur=20.0s rms=0.00051"));
    EXPECT_EQ(ArchiveAudio::recognisedLine(S::them, 0, 2.5, 0.1f, 42),
              QStringLiteral("archive_asr stream=them start=0.0s dur=2.5s rms=0.10000 chars=42"));
    EXPECT_EQ(ArchiveAudio::emptyTextLine(S::them, 40, 1, 0.2f),
              QStringLiteral("empty_asr stream=them start=40.0s dur=1.0s rms=0.20000"));
    EXPECT_EQ(ArchiveAudio::timeoutLine(S::me, 40), QStringLiteral("asr_timeout_or_cancel stream=me start=40.0s"));
    EXPECT_EQ(ArchiveAudio::errorLine(S::me, 0, QStringLiteral("boom")), QStringLiteral("asr_error stream=me start=0.0s boom"));
    EXPECT_EQ(ArchiveAudio::retryLine(120), QStringLiteral("asr_timeout_retry timeout=120"));
}

// ---- The final choice ----

TEST(FinalTranscriptChoiceTest, ChoiceTable)
{
    namespace F = FinalTranscriptChoice;
    struct Row {
        const char* name;
        QList<int> snapshot, current;
        F::Request request;
        F::Choice expected;
    };
    const QList<Row> rows{
        {"restore on request", {5}, {9}, {true, true, false}, {true, std::nullopt, false}},
        {"re-pass empty keeps the live one", {5}, {}, {true, false, false}, {true, F::keptLiveSentence, true}},
        {"snapshot denser by one word", {60, 60}, {119}, {true, false, false}, {true, F::denserLiveSentence, false}},
        {"equal words: the re-pass stands", {60, 60}, {120}, {true, false, false}, {false, std::nullopt, false}},
        {"labels on: the re-pass stands however thin", {60, 60}, {1}, {true, false, true}, {false, std::nullopt, false}},
        {"no snapshot", {}, {3}, {true, true, false}, {false, std::nullopt, false}},
        // English from the small model over text in the meeting's own language: the snapshot stays, whatever
        // the words, and nothing else happens.
        {"small model over the meeting model's text", {5}, {9}, {true, false, true, true},
         {true, F::standingTextKeptSentence, true}},
        {"the same, denser", {5}, {9}, {true, false, false, true}, {true, F::standingTextKeptSentence, true}},
        {"the same, re-pass empty", {5}, {}, {true, false, true, true}, {true, F::keptLiveSentence, true}},
        {"the same, nothing stood", {}, {9}, {true, false, true, true}, {false, std::nullopt, false}},
        // A Retry on the small model again, whose cause and kept audio the meeting's line tells: neither is said.
        {"the line tells why, over the meeting model's text", {5}, {9}, {true, false, true, true, true},
         {true, QStringLiteral("The transcript was kept."), true}},
        {"the line tells why, re-pass empty", {5}, {}, {true, false, true, false, true},
         {true, QStringLiteral("Kept the live transcript — the full re-pass produced no text."), true}},
        {"the line tells why, the re-pass stands", {5}, {9}, {true, false, true, false, true},
         {false, std::nullopt, false}},
    };
    for (const Row& row : rows) {
        const F::Choice choice = F::choose(segmentsOfWords(row.snapshot), segmentsOfWords(row.current), row.request);
        EXPECT_EQ(choice.restoreSnapshot, row.expected.restoreSnapshot) << row.name;
        EXPECT_EQ(choice.sentence, row.expected.sentence) << row.name;
        EXPECT_EQ(choice.stop, row.expected.stop) << row.name;
    }
}

TEST(FinalTranscriptChoiceTest, SettlementTable)
{
    namespace F = FinalTranscriptChoice;
    using E = F::Ending;
    const F::AudioFacts audio{true, true, 64000, false};
    const F::AudioFacts silentMic{true, true, 64000, true};
    const F::AudioFacts shortSilentMic{true, true, 6400, true};
    const F::AudioFacts noAudio{true, false, 0, false};
    const F::AudioFacts keptForLanguage{true, true, 64000, false, true};
    const F::AudioFacts lineTellsWhy{true, true, 64000, false, true, true};
    const QString incompleteAlone = QStringLiteral("Transcript looks incomplete relative to meeting length.");
    struct Row {
        const char* name;
        qsizetype segments;
        bool incomplete, check;
        F::AudioFacts audio;
        std::optional<QString> line;
        F::Settlement expected;
    };
    using Line = std::optional<std::optional<QString>>;
    const QList<Row> rows{
        {"complete: checkpoint and drop", 3, false, true, audio, {}, {E::finalCheckpointAndDrop, Line()}},
        {"incomplete after a denser-live sentence", 3, true, true, audio, F::denserLiveSentence,
         {E::checkpointSoon, Line(F::denserLiveSentence + QLatin1Char(' ') + F::incompleteSentence)}},
        {"incomplete with no line", 3, true, true, audio, std::nullopt, {E::checkpointSoon, Line(F::incompleteSentence)}},
        {"incomplete with an empty line", 3, true, true, audio, QString(),
         {E::checkpointSoon, Line(QLatin1Char(' ') + F::incompleteSentence)}},
        // A progress text is replaced, or the completion would clear the notice with it.
        {"incomplete after Labelling speakers…", 3, true, true, audio, ProgressText::labelling,
         {E::checkpointSoon, Line(F::incompleteSentence)}},
        {"pass did not finish", 3, true, false, audio, {}, {E::none, Line()}},
        {"empty, silent microphone", 0, true, false, silentMic, {}, {E::checkpointSoon, Line(F::silenceSentence)}},
        {"empty, 0.4 s silent microphone", 0, true, true, shortSilentMic, {}, {E::checkpointSoon, Line(F::noTextSentence)}},
        {"empty, speech on the microphone", 0, true, true, audio, {}, {E::checkpointSoon, Line(F::noTextSentence)}},
        {"empty, no audio files", 0, true, true, noAudio, {}, {E::none, Line()}},
        {"empty, no files object", 0, true, true, F::AudioFacts{}, {}, {E::none, Line()}},
        {"incomplete, audio kept for the meeting's language", 3, true, true, keptForLanguage, ProgressText::retranscribingSaved,
         {E::checkpointSoon, Line(F::incompleteKeptSentence)}},
        // The meeting's line says why and until when the audio is kept: the status line says only what it does not.
        {"incomplete, the line tells why", 3, true, true, lineTellsWhy, ProgressText::retranscribingSaved,
         {E::checkpointSoon, Line(incompleteAlone)}},
        {"incomplete after a denser-live sentence, the line tells why", 3, true, true, lineTellsWhy,
         F::denserLiveSentence, {E::checkpointSoon, Line(F::denserLiveSentence + QLatin1Char(' ') + incompleteAlone)}},
        {"empty, the line tells why", 0, true, true, lineTellsWhy, {},
         {E::checkpointSoon, Line(QStringLiteral("Transcription finished with no text."))}},
        {"complete, the line tells why", 3, false, true, lineTellsWhy, {}, {E::finalCheckpointAndDrop, Line()}},
    };
    for (const Row& row : rows) {
        const F::Settlement s = F::settle(row.segments, row.incomplete, row.check, row.audio, row.line);
        EXPECT_EQ(s.ending, row.expected.ending) << row.name;
        EXPECT_EQ(s.statusLine, row.expected.statusLine) << row.name;
    }
}

// Once the audio is deleted, a line keeps what it says about the transcript and drops the promise of kept audio.
TEST(FinalTranscriptChoiceTest, ALineWithoutTheKeptAudio)
{
    namespace F = FinalTranscriptChoice;
    struct Row {
        const char* name;
        std::optional<QString> line;
        std::optional<QString> expected;
    };
    const QList<Row> rows{
        {"kept live", F::keptLiveSentence,
         QStringLiteral("Kept the live transcript — the full re-pass produced no text.")},
        {"no text", F::noTextSentence, QStringLiteral("Transcription finished with no text.")},
        {"incomplete alone", F::incompleteSentence, std::nullopt},
        {"incomplete after the denser live one", F::withIncompleteSentence(F::denserLiveSentence), F::denserLiveSentence},
        {"denser live", F::denserLiveSentence, F::denserLiveSentence},
        {"silence", F::silenceSentence, F::silenceSentence},
        {"none", std::nullopt, std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(F::withoutKeptAudio(row.line), row.expected) << row.name;
}

TEST(FinalTranscriptChoiceTest, WordsAndDensity)
{
    namespace F = FinalTranscriptChoice;
    EXPECT_EQ(F::wordCount(QStringLiteral("  one\ttwo\nthree\u00a0four ")), 4);
    EXPECT_EQ(F::wordCount(QString()), 0);
    EXPECT_TRUE(F::looksIncomplete(29, 60));
    EXPECT_FALSE(F::looksIncomplete(30, 60));
    EXPECT_FALSE(F::looksIncomplete(1, 0.5));  // measured against one second
    EXPECT_TRUE(F::looksIncomplete(0, 0));
}

// A line written without spaces counts its words, so that the density comparison and the sparse test see them.
TEST(FinalTranscriptChoiceTest, WordsOfTextWithoutSpaces)
{
    namespace F = FinalTranscriptChoice;
    struct Row {
        QString text;
        qint64 atLeast;
    };
    const Row rows[] = {
        {test::chineseLines[0], 12},
        {QStringLiteral("好的，谢谢。"), 2},
        {QStringLiteral("今日の会議では第二四半期の予算と新製品の発売時期について話します。"), 12},
        {QStringLiteral("我们下周一把CRM系统的报告发给客户。 OK, see you"), 11},
    };
    for (const Row& row : rows) {
        EXPECT_GE(F::wordCount(row.text), row.atLeast) << row.text.toStdString();
        EXPECT_LT(F::wordCount(row.text), row.text.size()) << row.text.toStdString();
    }

    // A re-pass of one long line against a live transcript of two short ones: the re-pass holds more words.
    const F::Choice choice = F::choose(segmentsOf({QStringLiteral("好的。"), QStringLiteral("谢谢大家。")}),
                                       segmentsOf({test::chineseLines[1]}), {true, false, false});
    EXPECT_FALSE(choice.restoreSnapshot);
    EXPECT_EQ(choice.sentence, std::nullopt);
}

// ---- Completion ----

TEST(ProcessingCompletionTest, PlanTable)
{
    namespace C = ProcessingCompletion;
    const auto processing = SessionStatus::processing();
    struct Row {
        const char* name;
        bool current;
        SessionStatus status;
        std::optional<SessionStatus> after;
        std::optional<QString> line;
        qsizetype segments;
        std::optional<C::Plan> expected;
    };
    const QString kept = FinalTranscriptChoice::denserLiveSentence;
    const QList<Row> rows{
        {"stale", false, processing, {}, {}, 2, std::nullopt},
        {"idle is never overwritten", true, SessionStatus::idle(), {}, {}, 2, std::nullopt},
        {"recording is never overwritten", true, SessionStatus::recording(), {}, {}, 2, std::nullopt},
        {"Finish rests in paused", true, processing, std::nullopt, ProgressText::labelling, 2,
         C::Plan{SessionStatus::paused(), std::nullopt, true}},
        {"an outcome sentence stays", true, processing, SessionStatus::paused(), kept, 2,
         C::Plan{SessionStatus::paused(), kept, true}},
        {"window progress goes", true, processing, SessionStatus::idle(),
         QStringLiteral("Transcribing Them… 20s of 40s"), 0, C::Plan{SessionStatus::idle(), std::nullopt, false}},
        {"speaker-model wait goes", true, processing, {}, QStringLiteral("Loading speaker model… (4s)"), 1,
         C::Plan{SessionStatus::paused(), std::nullopt, true}},
    };
    for (const Row& row : rows) {
        const auto plan = C::plan(row.current, row.status, row.after, row.line, row.segments);
        ASSERT_EQ(plan.has_value(), row.expected.has_value()) << row.name;
        if (!plan)
            continue;
        EXPECT_EQ(plan->status, row.expected->status) << row.name;
        EXPECT_EQ(plan->statusLine, row.expected->statusLine) << row.name;
        EXPECT_EQ(plan->saveHistory, row.expected->saveHistory) << row.name;
    }
    EXPECT_TRUE(C::mayResumeBackgroundLoading(false, false));
    EXPECT_FALSE(C::mayResumeBackgroundLoading(true, false));
    EXPECT_FALSE(C::mayResumeBackgroundLoading(false, true));
}

TEST(FinishingActivityTest, ACompletionReleasesOnlyItsOwnActivity)
{
    QStringList released;
    FinishingActivity activity;
    const quint64 first = activity.begin([&] { released.append(QStringLiteral("first")); });
    // A new Stop replaces the activity: the first one ends there.
    const quint64 second = activity.begin([&] { released.append(QStringLiteral("second")); });
    EXPECT_EQ(released, QStringList{QStringLiteral("first")});
    // The first drain's late completion leaves the second meeting's activity alone.
    EXPECT_FALSE(activity.end(first));
    EXPECT_TRUE(activity.isHeld());
    EXPECT_TRUE(activity.end(second));
    EXPECT_FALSE(activity.end(second));
    EXPECT_EQ(released, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

}  // namespace
