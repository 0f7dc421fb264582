#include "EventLoop.h"
#include "FakeClock.h"
#include "MeetingAudioFixtures.h"
#include "TestHome.h"
#include "core/Cancellation.h"
#include "core/Error.h"
#include "core/ReferenceDate.h"
#include "core/Wakeup.h"
#include "meeting/base/MeetingID.h"
#include "meeting/finishing/SavedAudioPass.h"
#include "meeting/finishing/SavedStreamRecognition.h"

#include <QCoroSignal>
#include <QDir>
#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

const QDateTime base = ReferenceDate::fromSecondsSinceReference(790000000);

struct Commit {
    QString text;
    QDateTime date;
    ArchivedPCMStream stream;
    qsizetype samples;
};

// A recogniser that answers from a script and remembers what it was given; the finisher's other steps are
// recorded in order (`events`: the commits and the full pass's own steps).
struct Recorder final : SavedAudioPassWork {
    QStringList answers;
    int calls = 0;
    QList<qsizetype> recognisedSizes;
    QStringList logLines;
    QStringList progress;
    QList<Commit> commits;
    QList<qint64> commitEnds;
    QList<qint64> handledEnds;
    QList<ArchivedPCMStream> lostWindows;
    int consolidations = 0;
    int rangeFinishes = 0;
    QStringList events;
    bool echoSuppressed = false;
    bool modelFails = false;
    MeetingModel model = MeetingModel::multilingual;  // the one the load answers
    bool dictationInstalled = false;
    std::function<bool()> current = [] { return true; };
    // Replaces the scripted answers when set.
    SavedStreamRecognition::Recognize recognizer;

    // The run borrows the recorder, which the test keeps until the run has ended.
    std::shared_ptr<Recorder> work() { return std::shared_ptr<Recorder>(std::shared_ptr<Recorder>(), this); }

    // ---- Each stream ----
    bool isCurrent() const override { return current(); }
    QCoro::Task<QString> recognize(QByteArray pcm, std::stop_token stop) override
    {
        if (recognizer)
            return recognizer(pcm, stop);
        return scripted(pcm);
    }
    QCoro::Task<QString> scripted(QByteArray pcm)
    {
        recognisedSizes.append(pcm.size() / 2);
        const QString answer = calls < answers.size() ? answers[calls] : QStringLiteral("more words");
        ++calls;
        co_return answer;
    }
    QCoro::Task<> commit(QString text, QList<float> samples, QDateTime date, ArchivedPCMStream stream, bool,
                         qint64 endSample) override
    {
        events.append(QStringLiteral("%1@%2").arg(ArchiveAudio::streamName(stream)).arg(base.secsTo(date)));
        commits.append({text, date, stream, samples.size()});
        commitEnds.append(endSample);
        co_return;
    }
    void windowHandled(ArchivedPCMStream, qint64 end) override { handledEnds.append(end); }
    void windowLost(ArchivedPCMStream stream) override { lostWindows.append(stream); }
    void consolidate() override { ++consolidations; }
    void finishRange() override { ++rangeFinishes; }
    void showProgress(const QString& text) override { progress.append(text); }
    void log(const QString& line) override { logLines.append(line); }
    void logTranscript(const QString&, double, double) override {}

    // ---- The full pass ----
    QCoro::Task<MeetingModel> ensureModelLoaded() override
    {
        events.append(QStringLiteral("load"));
        if (modelFails)
            throw Error(QStringLiteral("no model"));
        co_return model;
    }
    bool dictationModelInstalled() const override { return dictationInstalled; }
    void resetChunkDiarizationSkip() override { events.append(QStringLiteral("reset")); }
    void suspendBackgroundModelLoad() override { events.append(QStringLiteral("suspend")); }
    void setPerSegmentEchoSuppressed(bool on) override { echoSuppressed = on; }
    void afterBatch() override { events.append(QStringLiteral("batch")); }
    void setStatusLine(const QString& line) override { events.append(line); }
    void showMicOnlyNotice() override { events.append(QStringLiteral("mic-only")); }
    void wrapUp() override { events.append(QStringLiteral("wrap-up")); }
};

// Audio of `seconds`, with a spoken phrase at the start of each listed second.
QByteArray meetingAudio(test::SpeechSynthesizer& voice, double seconds, QList<int> speechAt)
{
    static QByteArray phrase;
    if (phrase.isEmpty())
        phrase = test::spokenPCM(voice, QStringLiteral("we should ship the report on friday"));
    QByteArray audio = test::silencePCM(seconds);
    for (int second : speechAt)
        audio.replace(qsizetype(second) * 32000, phrase.size(), phrase);
    return audio.left(qsizetype(seconds * 16000) * 2);
}

class SavedAudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        persistence = TranscriptPersistence::create(MeetingID::create());
        ASSERT_TRUE(persistence.has_value());
    }
    test::TestHome home;
    test::SpeechSynthesizer voice;
    std::optional<TranscriptPersistence> persistence;
};

TEST_F(SavedAudioTest, RecognisesWindowByWindow)
{
    // Window 0 speaks, window 1 is silent, window 2 speaks, then one stray sample.
    QByteArray audio = meetingAudio(voice, 60, {0, 40}) + QByteArray(2, '\x10');
    test::writeBytes(persistence->micPCMPath(), audio);
    Recorder recorder;
    recorder.answers = {QStringLiteral("  we should ship\n"), QStringLiteral("on friday")};
    const QString path = persistence->micPCMPath();

    const SavedStreamRange range{ArchivedPCMStream::me, {0, 960001}, base, 61, true, 45, path};
    test::runTask(SavedStreamRecognition::run(range, recorder.work()));

    ASSERT_EQ(recorder.commits.size(), 2);
    EXPECT_EQ(recorder.commits[0].text, QStringLiteral("we should ship"));
    EXPECT_EQ(recorder.commits[0].date, base);
    EXPECT_EQ(recorder.commits[0].samples, 320000);
    EXPECT_EQ(recorder.commits[1].date, base.addSecs(40));
    // Each commit knows where its window ends in the file; the transcript reaches past silent and stray windows too.
    EXPECT_EQ(recorder.commitEnds, (QList<qint64>{320000, 960000}));
    EXPECT_EQ(recorder.handledEnds, (QList<qint64>{320000, 640000, 960000, 960001}));
    // Silent and stray windows are covered, not lost.
    EXPECT_TRUE(recorder.lostWindows.isEmpty());
    EXPECT_EQ(recorder.recognisedSizes, (QList<qsizetype>{320000, 320000}));
    EXPECT_EQ(recorder.progress, (QStringList{QStringLiteral("Transcribing You… 20s of 61s"),
                                              QStringLiteral("Transcribing You… 40s of 61s"),
                                              QStringLiteral("Transcribing You… 60s of 61s")}));
    ASSERT_EQ(recorder.logLines.size(), 3);
    EXPECT_TRUE(recorder.logLines[0].startsWith(QStringLiteral("archive_asr stream=me start=0.0s dur=20.0s rms=0.")));
    EXPECT_TRUE(recorder.logLines[0].endsWith(QStringLiteral(" chars=14")));
    EXPECT_EQ(recorder.logLines[1], QStringLiteral("skip_silent stream=me start=20.0s dur=20.0s rms=0.00000"));
    EXPECT_TRUE(recorder.logLines[2].startsWith(QStringLiteral("archive_asr stream=me start=40.0s")));
    EXPECT_EQ(recorder.rangeFinishes, 1);
    EXPECT_EQ(recorder.consolidations, 0);
}

TEST_F(SavedAudioTest, EmptyTextAndEngineErrorsAreLoggedAndSkipped)
{
    test::writeBytes(persistence->themPCMPath(), meetingAudio(voice, 40, {0, 20}));
    Recorder recorder;
    int call = 0;
    recorder.recognizer = [&call](QByteArray, std::stop_token) -> QCoro::Task<QString> {
        if (call++ == 0)
            co_return QStringLiteral(" \n ");
        throw Error(QStringLiteral("engine broke"));
    };
    const QString path = persistence->themPCMPath();
    const SavedStreamRange range{ArchivedPCMStream::them, {0, 640000}, base, 40, true, 45, path};
    test::runTask(SavedStreamRecognition::run(range, recorder.work()));
    EXPECT_TRUE(recorder.commits.isEmpty());
    EXPECT_EQ(call, 2);  // no retry after an error that is not a time-out
    // A window whose recognition failed is not counted as transcribed, and is lost; one without text is not.
    EXPECT_EQ(recorder.handledEnds, QList<qint64>{320000});
    EXPECT_EQ(recorder.lostWindows, QList<ArchivedPCMStream>{ArchivedPCMStream::them});
    ASSERT_EQ(recorder.logLines.size(), 2);
    EXPECT_TRUE(recorder.logLines[0].startsWith(QStringLiteral("empty_asr stream=them start=0.0s dur=20.0s rms=")));
    EXPECT_EQ(recorder.logLines[1], QStringLiteral("asr_error stream=them start=20.0s engine broke"));
}

TEST_F(SavedAudioTest, EveryEighthCommitConsolidates)
{
    QList<int> speech;
    for (int w = 0; w < 9; ++w)
        speech.append(w * 20);
    test::writeBytes(persistence->micPCMPath(), meetingAudio(voice, 180, speech));
    Recorder recorder;
    const QString path = persistence->micPCMPath();
    const SavedStreamRange range{ArchivedPCMStream::me, {0, 180 * 16000}, base, 180, true, 45, path};
    test::runTask(SavedStreamRecognition::run(range, recorder.work()));
    EXPECT_EQ(recorder.commits.size(), 9);
    EXPECT_EQ(recorder.consolidations, 1);
    EXPECT_EQ(recorder.rangeFinishes, 1);
}

TEST_F(SavedAudioTest, AStaleRangeStops)
{
    test::writeBytes(persistence->micPCMPath(), meetingAudio(voice, 60, {0, 20, 40}));
    Recorder recorder;
    recorder.current = [&recorder] { return recorder.commits.isEmpty(); };  // a new meeting starts after the first
    const QString path = persistence->micPCMPath();
    const SavedStreamRange range{ArchivedPCMStream::me, {0, 960000}, base, 60, true, 45, path};
    test::runTask(SavedStreamRecognition::run(range, recorder.work()));
    EXPECT_EQ(recorder.commits.size(), 1);
    EXPECT_EQ(recorder.logLines.last(), QStringLiteral("archive_batch_aborted stale_or_cancelled"));
    EXPECT_EQ(recorder.rangeFinishes, 0);
}

// A recogniser that hangs is abandoned at the limit and tried once more; a second hang skips the window.
TEST_F(SavedAudioTest, AHungRecogniserTimesOutAndIsRetriedOnce)
{
    struct Row {
        const char* name;
        bool secondAttemptAnswers;
        int limit;
        QStringList expectedLines;
    };
    const QList<Row> rows{
        {"retry succeeds", true, 45, {QStringLiteral("asr_timeout_retry timeout=45"), QStringLiteral("archive_asr")}},
        {"both attempts hang", false, 120,
         {QStringLiteral("asr_timeout_retry timeout=120"), QStringLiteral("asr_timeout_or_cancel stream=me start=0.0s")}},
    };
    for (const Row& row : rows) {
        test::FakeClock clock;
        int attempts = 0;
        bool done = false;
        QStringList lines;
        // A hung attempt stays hung until the row ends; then it ends too, so that no abandoned attempt outlives it.
        const CancellationToken rowEnds;
        auto recognize = [&](QByteArray, std::stop_token) -> QCoro::Task<QString> {
            if (attempts++ == 0 || !row.secondAttemptAnswers)
                co_await Clock::shared().sleepFor(std::chrono::hours(10), rowEnds);
            co_return QStringLiteral("hello");
        };
        QString result;
        const QByteArray window(64000, '\x20');
        const SavedStreamRecognition::Recognize recognizer = recognize;
        const std::function<void(const QString&)> logLine = [&](const QString& l) { lines.append(l); };
        [&]() -> QCoro::Task<> {
            try {
                result = co_await SavedStreamRecognition::recognizeWindow(window, row.limit, recognizer, logLine);
                lines.append(QStringLiteral("archive_asr"));
            } catch (const TimeoutError&) {
                lines.append(QStringLiteral("asr_timeout_or_cancel stream=me start=0.0s"));
            }
            done = true;
        }();
        for (int round = 0; round < 2 && !done; ++round) {
            test::settle();
            clock.advance(std::chrono::seconds(row.limit));
            test::settle();
        }
        EXPECT_TRUE(done) << row.name;
        EXPECT_EQ(lines, row.expectedLines) << row.name;
        EXPECT_EQ(attempts, 2) << row.name;
        // An abandoned attempt that answers late changes nothing.
        rowEnds.cancel();
        test::settle();
        EXPECT_EQ(lines, row.expectedLines) << row.name;
        EXPECT_EQ(result, row.secondAttemptAnswers ? QStringLiteral("hello") : QString()) << row.name;
    }
}

// ---- The full pass ----

TEST_F(SavedAudioTest, FullPassWalksBothFilesInBatches)
{
    test::writeBytes(persistence->micPCMPath(), meetingAudio(voice, 125, {0, 120}));
    test::writeBytes(persistence->themPCMPath(), meetingAudio(voice, 10, {0}));
    struct Row {
        bool micFirst;
        QStringList events;
    };
    const QList<Row> rows{
        {true, {"reset", "load", "suspend", "me@0", "them@0", "batch", "me@120", "batch", "wrap-up"}},
        {false, {"reset", "load", "suspend", "them@0", "me@0", "batch", "me@120", "batch", "wrap-up"}},
    };
    for (const Row& row : rows) {
        Recorder recorder;
        const SavedAudioPassRequest request{persistence, false, true, row.micFirst, base};
        const bool ok = test::runTask(SavedAudioPass::run(request, recorder.work()));
        EXPECT_TRUE(ok);
        EXPECT_EQ(recorder.events, row.events);
        EXPECT_FALSE(recorder.echoSuppressed);
        // The total is the longer file, 125 s.
        EXPECT_EQ(recorder.progress.first(), row.micFirst ? QStringLiteral("Transcribing You… 20s of 125s")
                                                          : QStringLiteral("Transcribing Them… 10s of 125s"));
    }
}

// Every window of the full pass has the attempt limit of the installation: the small model's 120 s wherever it is
// installed, also for a pass on the multilingual model. A recogniser that never answers (nor heeds its stop) holds
// each loud window for two limits, and the pass still ends.
TEST_F(SavedAudioTest, FullPassWindowsHaveTheInstallationsLimitAndEndWithARecogniserThatNeverAnswers)
{
    test::writeBytes(persistence->micPCMPath(), meetingAudio(voice, 25, {0, 21}));
    const struct {
        MeetingModel model;
        bool dictationInstalled;
        int limit;
    } rows[] = {
        {MeetingModel::multilingual, true, SavedStreamRecognition::limitSecondsWithDictationModel},
        {MeetingModel::multilingual, false, SavedStreamRecognition::limitSeconds},
        {MeetingModel::smallEnglish, true, SavedStreamRecognition::limitSecondsWithDictationModel},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.limit);
        test::FakeClock clock;
        Recorder recorder;
        recorder.model = row.model;
        recorder.dictationInstalled = row.dictationInstalled;
        // Hung until the row ends, so that no abandoned attempt outlives it.
        const CancellationToken rowEnds;
        recorder.recognizer = [rowEnds](QByteArray, std::stop_token) -> QCoro::Task<QString> {
            co_await Clock::shared().sleepFor(std::chrono::hours(10), rowEnds);
            co_return QString();
        };
        QCoro::Task<bool> pass = SavedAudioPass::run({persistence, true, true, true, base}, recorder.work());
        const int bound = 2 * 2 * row.limit + 2;
        int second = 0;
        for (; second <= bound && !pass.isReady(); ++second) {
            test::settle();
            clock.advance(1s);
        }
        test::settle();
        EXPECT_TRUE(pass.isReady());
        EXPECT_GE(second, 2 * 2 * row.limit);
        const QStringList retries = recorder.logLines.filter(QStringLiteral("asr_timeout_retry"));
        EXPECT_EQ(retries, QStringList(2, ArchiveAudio::retryLine(row.limit)));
        EXPECT_EQ(recorder.logLines.filter(QStringLiteral("asr_timeout_or_cancel")).size(), 2);
        EXPECT_TRUE(recorder.commits.isEmpty());
        rowEnds.cancel();
        test::settle();
    }
}

namespace {

// The recogniser's one worker, as the engine has it: calls run one at a time in the order they came, each taking
// its window's time on the fake clock in one-second steps. The stop is asked when a call's turn comes and between
// its steps, as the recogniser asks it between its layers; a stopped call throws.
class SerialRecogniser {
public:
    // Seconds a call takes, by the order in which the windows were first heard (a retry takes as long).
    QList<int> secondsPerWindow;
    int stoppedCalls = 0;

    QCoro::Task<QString> recognize(QByteArray pcm, std::stop_token stop)
    {
        if (!m_heard.contains(pcm))
            m_heard.append(pcm);
        const int window = int(m_heard.indexOf(pcm));
        ++m_calls;
        if (m_busy) {
            const auto turn = std::make_shared<Wakeup>();
            m_waiting.append(turn);
            co_await qCoro(turn.get(), &Wakeup::fired);
        }
        m_busy = true;
        bool stopped = stop.stop_requested();
        for (int step = 0; step < secondsPerWindow.value(window, 1) && !stopped; ++step) {
            const Clock::Duration oneStep = 1s;
            co_await Clock::shared().sleepFor(oneStep);
            stopped = stop.stop_requested();
        }
        --m_calls;
        m_busy = false;
        if (!m_waiting.isEmpty())
            m_waiting.takeFirst()->fire();
        if (stopped) {
            ++stoppedCalls;
            throw Error(QStringLiteral("recognition stopped"));
        }
        co_return QStringLiteral("window %1").arg(window);
    }
    bool idle() const { return m_calls == 0; }

private:
    QList<QByteArray> m_heard;
    int m_calls = 0;
    bool m_busy = false;
    QList<std::shared_ptr<Wakeup>> m_waiting;
};

// Runs the pass while the fake clock moves on a second at a time, and then until every abandoned call has ended.
bool runPassWithSerialRecogniser(QCoro::Task<bool> pass, SerialRecogniser& recogniser, test::FakeClock& clock,
                                 int boundSeconds)
{
    for (int second = 0; second <= boundSeconds && !(pass.isReady() && recogniser.idle()); ++second) {
        test::settle();
        clock.advance(1s);
    }
    test::settle();
    return pass.isReady() && recogniser.idle();
}

QStringList committedTexts(const Recorder& recorder)
{
    QStringList texts;
    for (const Commit& commit : recorder.commits)
        texts.append(commit.text);
    return texts;
}

}  // namespace

// A multilingual pass on a loaded two-core machine, with the small model installed: windows that take 50 s each
// are all recognised, none abandoned.
TEST_F(SavedAudioTest, AMultilingualPassKeepsWindowsThatTakeFiftySeconds)
{
    // Each window speaks at a different second, so that the recogniser tells them apart.
    test::writeBytes(persistence->micPCMPath(), meetingAudio(voice, 60, {0, 21, 42}));
    test::FakeClock clock;
    SerialRecogniser recogniser;
    recogniser.secondsPerWindow = {50, 50, 50};
    Recorder recorder;
    recorder.model = MeetingModel::multilingual;
    recorder.dictationInstalled = true;
    recorder.recognizer = [&recogniser](QByteArray pcm, std::stop_token stop) {
        return recogniser.recognize(std::move(pcm), std::move(stop));
    };
    QCoro::Task<bool> pass = SavedAudioPass::run({persistence, true, true, true, base}, recorder.work());
    ASSERT_TRUE(runPassWithSerialRecogniser(std::move(pass), recogniser, clock, 3 * 2 * 120 + 10));
    EXPECT_EQ(committedTexts(recorder), (QStringList{"window 0", "window 1", "window 2"}));
    EXPECT_TRUE(recorder.logLines.filter(QStringLiteral("asr_timeout")).isEmpty()) << recorder.logLines.join('\n').toStdString();
}

// One window beyond the limit among 15 s ones: it is lost, and its stopped attempts free the recogniser, so the
// windows behind it are recognised within their own limits.
TEST_F(SavedAudioTest, OnlyTheWindowBeyondTheLimitIsLost)
{
    test::writeBytes(persistence->micPCMPath(), meetingAudio(voice, 100, {0, 21, 42, 63, 84}));
    const struct {
        bool dictationInstalled;
        int slowSeconds;
    } rows[] = {
        {false, 120},  // the meeting model alone: 45 s
        {true, 300},   // the small model installed: 120 s
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.slowSeconds);
        test::FakeClock clock;
        SerialRecogniser recogniser;
        recogniser.secondsPerWindow = {15, 15, row.slowSeconds, 15, 15};
        Recorder recorder;
        recorder.model = MeetingModel::multilingual;
        recorder.dictationInstalled = row.dictationInstalled;
        recorder.recognizer = [&recogniser](QByteArray pcm, std::stop_token stop) {
            return recogniser.recognize(std::move(pcm), std::move(stop));
        };
        QCoro::Task<bool> pass = SavedAudioPass::run({persistence, true, true, true, base}, recorder.work());
        ASSERT_TRUE(runPassWithSerialRecogniser(std::move(pass), recogniser, clock, 5 * row.slowSeconds * 2));
        EXPECT_EQ(committedTexts(recorder), (QStringList{"window 0", "window 1", "window 3", "window 4"}));
        EXPECT_EQ(recorder.logLines.filter(QStringLiteral("asr_timeout")),
                  (QStringList{ArchiveAudio::retryLine(SavedStreamRecognition::attemptLimitSeconds(row.dictationInstalled)),
                               ArchiveAudio::timeoutLine(ArchivedPCMStream::me, 40.0)}));
        // Both attempts at the slow window were stopped at their time-outs.
        EXPECT_EQ(recogniser.stoppedCalls, 2);
        EXPECT_EQ(recorder.lostWindows, QList<ArchivedPCMStream>{ArchivedPCMStream::me});
    }
}

TEST_F(SavedAudioTest, FullPassEndings)
{
    // Too little audio: true at once, without loading the engine.
    test::writeBytes(persistence->micPCMPath(), test::silencePCM(7999.0 / 16000));
    Recorder tooShort;
    EXPECT_TRUE(test::runTask(SavedAudioPass::run({persistence, false, true, true, base}, tooShort.work())));
    EXPECT_EQ(tooShort.events, QStringList{QStringLiteral("reset")});

    // The model cannot load.
    test::writeBytes(persistence->micPCMPath(), meetingAudio(voice, 5, {0}));
    Recorder noModel;
    noModel.modelFails = true;
    EXPECT_FALSE(test::runTask(SavedAudioPass::run({persistence, false, true, true, base}, noModel.work())));
    EXPECT_EQ(noModel.events.last(), SavedAudioPass::modelUnavailableSentence);
    EXPECT_EQ(noModel.calls, 0);

    // System audio of 0.3 s: microphone only, with the notice unless suppressed.
    test::writeBytes(persistence->themPCMPath(), test::silencePCM(0.3));
    Recorder micOnly;
    EXPECT_TRUE(test::runTask(SavedAudioPass::run({persistence, false, true, true, base}, micOnly.work())));
    EXPECT_TRUE(micOnly.events.contains(QStringLiteral("mic-only")));
    Recorder suppressed;
    EXPECT_TRUE(test::runTask(SavedAudioPass::run({persistence, true, true, true, base}, suppressed.work())));
    EXPECT_FALSE(suppressed.events.contains(QStringLiteral("mic-only")));

    // A new meeting starts during the first batch: false, no wrap-up, echo suppression off again.
    test::writeBytes(persistence->micPCMPath(), meetingAudio(voice, 125, {0, 120}));
    Recorder stale;
    stale.current = [&stale] { return stale.commits.isEmpty(); };
    EXPECT_FALSE(test::runTask(SavedAudioPass::run({persistence, false, true, true, base}, stale.work())));
    EXPECT_FALSE(stale.events.contains(QStringLiteral("wrap-up")));
    EXPECT_FALSE(stale.echoSuppressed);

    // No files object: nothing to transcribe.
    Recorder none;
    EXPECT_TRUE(test::runTask(SavedAudioPass::run({std::nullopt, false, true, true, base}, none.work())));
    EXPECT_TRUE(none.events.isEmpty());
}

}  // namespace
