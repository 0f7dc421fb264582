// The live path's rules without audio: the silent-microphone watchdog, the level meters, the loading ticker, the
// finish budget and diarization time-outs, the commit's order of cleaning, echo test and dating, and a remote
// chunk that is still being labelled when its meeting's work is abandoned.
#include "EventLoop.h"
#include "FakeClock.h"
#include "LiveMeetingRig.h"
#include "SessionFixture.h"
#include "core/AppPaths.h"
#include "core/DiagnosticsLogger.h"
#include "core/Error.h"
#include "meeting/base/MeetingID.h"
#include "meeting/base/MeetingTexts.h"
#include "meeting/transcript/TranscriptPersistence.h"
#include "meeting/live/MicSilenceWatchdog.h"
#include "speech/speakers/SpeakerDiarizationService.h"
#include "TranscriptionSessionTestAccess.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>
#include <atomic>
#include <thread>

using namespace vesk;
using namespace std::chrono_literals;
using Status = TranscriptionSession::Status;
using Action = MicSilenceWatchdog::Action;

namespace {

constexpr float silent = 0.0039f;
constexpr float loudSystem = 0.05f;

// Feeds `count` silent readings and returns the readings (1-based) at which something was asked.
QList<QPair<int, Action>> silentRun(MicSilenceWatchdog& watchdog, int count, bool systemActive, float systemLevel)
{
    QList<QPair<int, Action>> actions;
    for (int i = 1; i <= count; ++i)
        if (const Action action = watchdog.observe(silent, systemActive, systemLevel); action != Action::none)
            actions.append({i, action});
    return actions;
}

TEST(MicSilenceWatchdog, TheSilenceLevelIsExclusive)
{
    MicSilenceWatchdog watchdog;
    watchdog.observe(silent, false, 0);
    EXPECT_EQ(watchdog.consecutiveSilentReadings(), 1);
    watchdog.observe(MicSilenceWatchdog::silenceLevel, false, 0);
    EXPECT_EQ(watchdog.consecutiveSilentReadings(), 0);
}

TEST(MicSilenceWatchdog, RemountsOnceWithLoudSystemAudioThenWarns)
{
    MicSilenceWatchdog watchdog;
    EXPECT_EQ(silentRun(watchdog, 20, true, loudSystem), (QList<QPair<int, Action>>{{20, Action::remount}}));
    EXPECT_TRUE(watchdog.didAttemptRemount());
    EXPECT_EQ(watchdog.consecutiveSilentReadings(), 0);
    // The remount is spent: the next run warns at 25 and then counts on without another word.
    EXPECT_EQ(silentRun(watchdog, 60, true, loudSystem), (QList<QPair<int, Action>>{{25, Action::warn}}));
    EXPECT_EQ(watchdog.consecutiveSilentReadings(), 60);
    // A loud reading starts a new run, which may warn again.
    watchdog.observe(0.5f, true, loudSystem);
    EXPECT_EQ(silentRun(watchdog, 25, true, loudSystem), (QList<QPair<int, Action>>{{25, Action::warn}}));
    watchdog.reset();
    EXPECT_FALSE(watchdog.didAttemptRemount());
}

TEST(MicSilenceWatchdog, QuietOrAbsentSystemAudioOnlyWarnsAtForty)
{
    const struct {
        bool active;
        float level;
    } cases[] = {{true, 0.0f}, {true, MicSilenceWatchdog::loudSystemLevel}, {false, loudSystem}};
    for (const auto& c : cases) {
        MicSilenceWatchdog watchdog;
        const int limit = c.level > MicSilenceWatchdog::loudSystemLevel ? 25 : 40;
        EXPECT_EQ(silentRun(watchdog, 45, c.active, c.level), (QList<QPair<int, Action>>{{limit, Action::warn}}))
            << c.active << " " << c.level;
        EXPECT_FALSE(watchdog.didAttemptRemount());
    }
}

TEST(MicSilenceWatchdog, TheWarningJoinsTheNoticeOnce)
{
    EXPECT_EQ(MicSilenceWatchdog::noticeWithWarning(std::nullopt), MicSilenceWatchdog::warning);
    EXPECT_EQ(MicSilenceWatchdog::noticeWithWarning(QStringLiteral("X")), QStringLiteral("X ") + MicSilenceWatchdog::warning);
    EXPECT_EQ(MicSilenceWatchdog::noticeWithWarning(QStringLiteral("Microphone muted")), std::nullopt);
}

TEST(LiveBudgets, FinishBudgetIsThreeTimesTheAudioPlusTwentyWithinBounds)
{
    const struct {
        qint64 samples;
        double seconds;
    } cases[] = {{-1, 45}, {0, 45}, {5 * 16000, 45}, {20 * 16000, 80}, {293 * 16000, 899}, {600 * 16000, 900}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(MeetingFinisher::finishBudgetSeconds(c.samples), c.seconds) << c.samples;
}

TEST(LiveBudgets, DiarizationTimeOutsFollowTheChunkLength)
{
    const struct {
        double seconds;
        bool live;
        double timeout;
    } cases[] = {{1, true, 4}, {3, true, 6}, {10, true, 12}, {2, false, 8}, {6, false, 15}, {20, false, 25}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ChunkCommitter::diarizationTimeoutSeconds(c.seconds, c.live), c.timeout)
            << c.seconds << (c.live ? " live" : " batch");
}

// A pipeline that holds every call until the test lets it go (it then finds one speaker), or that finds no
// speaker at once while `empty` is set.
class HeldPipeline final : public SpeakerDiarizationPipeline {
public:
    HeldPipeline(std::shared_ptr<std::atomic<bool>> release, std::shared_ptr<std::atomic<bool>> empty)
        : m_release(std::move(release)), m_empty(std::move(empty))
    {
    }
    QString modelFolder() const override { return {}; }
    DiarizationResult diarize(const QVector<float>& samples, const DiarizationOptions&, const DiarizationProgress&,
                              const DiarizationCancelFlag&) const override
    {
        while (!*m_release && !*m_empty)
            std::this_thread::sleep_for(5ms);
        if (*m_empty)
            return {};
        return {{DiarizedSegment{{0}, 0.0f, float(samples.size()) / 16000.0f}}, 1};
    }

private:
    std::shared_ptr<std::atomic<bool>> m_release;
    std::shared_ptr<std::atomic<bool>> m_empty;
};

class HeldDiarizerFactory final : public SpeakerDiarizerFactory {
public:
    std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> empty = std::make_shared<std::atomic<bool>>(false);
    QCoro::Task<std::shared_ptr<SpeakerDiarizationPipeline>> create(SpeakerDiarizerConfiguration,
                                                                    SpeakerModelDownloadProgress) override
    {
        co_return std::make_shared<HeldPipeline>(release, empty);
    }
};

class LivePathTest : public test::SessionTest {
protected:
    void SetUp() override
    {
        test::SessionTest::SetUp();
        diarization = std::make_unique<SpeakerDiarizationService>(
            test::diarizationEnvironment(diarizer, home.path()));
        create().wire({.diarization = diarization.get()});
    }
    void TearDown() override
    {
        *diarizer->release = true;
        test::SessionTest::TearDown();
        test::settle();
    }

    QStringList labelsAndTexts() const
    {
        QStringList result;
        for (const TranscriptSegment& segment : session->transcript().segments())
            result.append(segment.speakerLabel + QStringLiteral(": ") + segment.text);
        return result;
    }

    // Commits a chunk of two seconds and tells when it has been committed.
    void commitChunk(const QString& text, bool live, bool& done, float level = 0.1f)
    {
        done = false;
        [](TranscriptionSession* s, QString words, QVector<float> chunk, QDateTime date, bool isLive,
           bool& finished) -> QCoro::Task<> {
            co_await s->committer().commitDiarizedChunk(words, chunk, date, true, isLive, false);
            finished = true;
        }(session.get(), text, QVector<float>(16000 * 2, level), at, live, done);
    }

    // A second past the diarization time limit of a chunk of two seconds.
    static Clock::Duration pastTimeLimit(bool live)
    {
        const std::chrono::duration<double> limit(ChunkCommitter::diarizationTimeoutSeconds(2.0, live));
        return std::chrono::duration_cast<Clock::Duration>(limit) + 1s;
    }

    // Starts the diagnostics log of a meeting of its own; diarizationNotes() reads what it got.
    void startDiagnostics()
    {
        m_diagnosticsID = MeetingID::create();
        DiagnosticsLogger::shared().startSession(m_diagnosticsID);
    }
    QStringList diarizationNotes()
    {
        DiagnosticsLogger::shared().endSession();
        DiagnosticsLogger::shared().waitForIdle();
        QFile file(AppPaths::dataRoot() + QStringLiteral("/Diagnostics/")
                   + DiagnosticsLogger::fileNameFor(m_diagnosticsID));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        QStringList notes;
        for (const QJsonValue& event : QJsonDocument::fromJson(file.readAll()).array()) {
            const QString note = event.toObject().value(QStringLiteral("note")).toString();
            if (note.startsWith(QStringLiteral("diarization_")))
                notes.append(note);
        }
        return notes;
    }

    std::shared_ptr<HeldDiarizerFactory> diarizer = std::make_shared<HeldDiarizerFactory>();
    std::unique_ptr<SpeakerDiarizationService> diarization;
    const QDateTime at = QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc());
    QString m_diagnosticsID;
};

TEST_F(LivePathTest, LevelMetersDecayByFourteenPercentPerReadingWhileRecording)
{
    session->liveCapture().handleMicLevel(1.0f);
    EXPECT_EQ(session->liveCapture().micAudioLevel(), 0.0f);  // not recording: no meter
    TranscriptionSessionTestAccess::setStatus(*session, Status::recording());
    const float expected[] = {1.0f, 0.86f, 0.7396f};
    session->liveCapture().handleMicLevel(1.0f);
    EXPECT_FLOAT_EQ(session->liveCapture().micAudioLevel(), expected[0]);
    session->liveCapture().handleMicLevel(0.0f);
    EXPECT_FLOAT_EQ(session->liveCapture().micAudioLevel(), expected[1]);
    session->liveCapture().handleMicLevel(0.0f);
    EXPECT_FLOAT_EQ(session->liveCapture().micAudioLevel(), expected[2]);
    session->liveCapture().handleSystemLevel(0.5f);
    EXPECT_EQ(session->liveCapture().systemAudioLevel(), 0.0f);  // no system audio in this stretch
    session->liveCapture().detachCapture();
    EXPECT_EQ(session->liveCapture().micAudioLevel(), 0.0f);
}

TEST_F(LivePathTest, TheWatchdogRemountsOnceAndThenAddsItsWarningToTheNotice)
{
    TranscriptionSessionTestAccess::setStatus(*session, Status::recording());
    session->liveCapture().setSystemAudioActive(true);
    session->run().setSystemAudioNotice(QStringLiteral("X"));
    session->liveCapture().handleSystemLevel(loudSystem);
    for (int i = 0; i < 20; ++i)
        session->liveCapture().handleMicLevel(0.0f);
    EXPECT_TRUE(session->liveCapture().didAttemptMicRemountThisSession());
    EXPECT_EQ(session->liveCapture().consecutiveSilentMicLevelUpdates(), 0);
    for (int i = 0; i < 24; ++i)
        session->liveCapture().handleMicLevel(0.0f);
    EXPECT_EQ(session->run().systemAudioNotice(), QStringLiteral("X"));
    session->liveCapture().handleMicLevel(0.0f);
    EXPECT_EQ(session->run().systemAudioNotice(), QStringLiteral("X ") + MicSilenceWatchdog::warning);
}

TEST_F(LivePathTest, TheLoadingTickerCountsInStepsOfTwoSeconds)
{
    test::FakeClock clock;
    TranscriptionSessionTestAccess::setStatus(*session, Status::loadingModel());
    session->run().setInterimText(MeetingTexts::loadingInterim);
    session->run().setProcessingStatusMessage(MeetingTexts::loadingStatus);
    CancellationToken token;
    LiveCapture::runModelLoadingTicker(&session->liveCapture(), session->liveCapture().captureGeneration(), token);
    for (int seconds : {2, 4, 6}) {
        clock.advance(2s);
        test::settle();
        EXPECT_EQ(session->run().interimText(), MeetingTexts::loadingInterimTick(seconds));
        EXPECT_EQ(session->run().processingStatusMessage(), MeetingTexts::loadingStatusTick(seconds));
    }
    EXPECT_EQ(MeetingTexts::loadingInterimTick(2), QStringLiteral("Recording now — loading speech model… (2s)"));
    token.cancel();
    test::settle();
    EXPECT_EQ(clock.sleeperCount(), 0);
}

TEST_F(LivePathTest, MicrophoneTextRepeatingRecentRemoteSpeechIsDroppedOnlyWhileSystemAudioRuns)
{
    const QString remote = QStringLiteral("can you send the quarterly budget report to finance by friday");
    const struct {
        bool systemActive;
        qint64 remoteSecondsBefore;
        bool kept;
    } cases[] = {{true, 50, false}, {true, 51, true}, {false, 0, true}};
    for (const auto& c : cases) {
        session->transcript().setSegments({});
        session->liveCapture().setSystemAudioActive(c.systemActive);
        session->committer().commit(remote, QStringLiteral("Them"), at.addSecs(-c.remoteSecondsBefore), 9001,
                                           std::nullopt);
        session->committer().commit(remote, QStringLiteral("Me"), at, std::nullopt, 1);
        EXPECT_EQ(session->transcript().segments().size(), c.kept ? 2 : 1) << c.systemActive << " " << c.remoteSecondsBefore;
    }
}

TEST_F(LivePathTest, AChunkStillBeingLabelledWhenItsWorkIsAbandonedCommitsNothing)
{
    QVector<float> samples(16000 * 2, 0.1f);
    bool done = false;
    [](TranscriptionSession* s, QVector<float> chunk, QDateTime date, bool& finished) -> QCoro::Task<> {
        co_await s->committer().commitDiarizedChunk(QStringLiteral("late words"), chunk, date, true, true, false);
        finished = true;
    }(session.get(), samples, at, done);
    ASSERT_TRUE(test::waitUntil([&] { return diarization->inferGeneration() > 0; }, 10s));
    session->cancelTranscriptWork();  // what a new meeting's reset does
    *diarizer->release = true;
    ASSERT_TRUE(test::waitUntil([&] { return done; }, 20s));
    EXPECT_TRUE(session->transcript().segments().isEmpty());

    // The same chunk with its work still current is committed under the one remote speaker.
    done = false;
    [](TranscriptionSession* s, QVector<float> chunk, QDateTime date, bool& finished) -> QCoro::Task<> {
        co_await s->committer().commitDiarizedChunk(QStringLiteral("late words"), chunk, date, true, true, false);
        finished = true;
    }(session.get(), QVector<float>(16000 * 2, 0.2f), at, done);
    ASSERT_TRUE(test::waitUntil([&] { return done; }, 20s));
    EXPECT_EQ(labelsAndTexts(), QStringList{"Them: late words"});
}

// A speaker engine that never answers costs one batch of saved audio its whole time limit; the rest of that pass is
// committed under the fallback speaker at once, each batch with the skipped line, until the next pass begins.
TEST_F(LivePathTest, ABatchWhoseSpeakersTimeOutEndsSpeakerLabellingForTheRestOfThePass)
{
    test::FakeClock clock;
    startDiagnostics();
    session->committer().resetPassDiarizationSkip();  // what a pass does as it begins
    bool done = false;
    commitChunk(QStringLiteral("we reviewed the budget"), false, done);
    ASSERT_TRUE(test::waitUntil([&] { return clock.sleeperCount() > 0; }, 10s));
    clock.advance(pastTimeLimit(false));
    ASSERT_TRUE(test::waitUntil([&] { return done; }, 10s));
    const qint64 inferences = diarization->inferGeneration();
    EXPECT_EQ(inferences, 1);

    for (const QString& text : {QStringLiteral("the launch moves to Friday"), QStringLiteral("send the notes to finance")}) {
        commitChunk(text, false, done);
        ASSERT_TRUE(test::waitUntil([&] { return done; }, 10s)) << text.toStdString();
    }
    EXPECT_EQ(diarization->inferGeneration(), inferences);  // the engine was not asked again

    // A new pass asks the engine again (which, still busy with the abandoned batch, answers nothing at once).
    session->committer().resetPassDiarizationSkip();
    commitChunk(QStringLiteral("and the next pass"), false, done);
    ASSERT_TRUE(test::waitUntil([&] { return done; }, 10s));

    // Every batch is committed under the one remote speaker (whose consecutive pieces the transcript joins).
    EXPECT_EQ(labelsAndTexts(), QStringList{"Them: we reviewed the budget the launch moves to Friday send the notes to "
                                            "finance and the next pass"});
    EXPECT_EQ(diarizationNotes(),
              (QStringList{"diarization_failed stream=them reason=timeout_or_nil chunkDurationSeconds=2.0",
                           "diarization_skipped stream=them reason=abandoned_after_timeout backlogSeconds=0.0",
                           "diarization_skipped stream=them reason=abandoned_after_timeout backlogSeconds=0.0",
                           "diarization_failed stream=them reason=timeout_or_nil chunkDurationSeconds=2.0"}));
}

// Only a batch of saved audio that ran out of time gives up: a live chunk that times out, and a batch whose result
// came in time without any speaker, leave the batches after them labelled.
TEST_F(LivePathTest, ALiveTimeOutOrAResultWithoutSpeakersDoesNotGiveUp)
{
    test::FakeClock clock;
    startDiagnostics();
    session->committer().resetPassDiarizationSkip();
    bool done = false;
    commitChunk(QStringLiteral("live words"), true, done);
    ASSERT_TRUE(test::waitUntil([&] { return clock.sleeperCount() > 0; }, 10s));
    clock.advance(pastTimeLimit(true));
    ASSERT_TRUE(test::waitUntil([&] { return done; }, 10s));
    commitChunk(QStringLiteral("a batch after it"), false, done, 0.2f);
    ASSERT_TRUE(test::waitUntil([&] { return done; }, 10s));

    // The engine finishes what it held and from now on finds no speaker.
    *diarizer->empty = true;
    ASSERT_TRUE(test::waitUntil([&] { return !diarization->hasOrphanedInference(); }, 20s));
    for (const float level : {0.3f, 0.4f}) {
        commitChunk(QStringLiteral("a batch without speakers"), false, done, level);
        ASSERT_TRUE(test::waitUntil([&] { return done; }, 10s));
    }
    EXPECT_EQ(diarizationNotes(),
              (QStringList{"diarization_failed stream=them reason=timeout_or_nil chunkDurationSeconds=2.0",
                           "diarization_failed stream=them reason=timeout_or_nil chunkDurationSeconds=2.0",
                           "diarization_failed stream=them reason=empty_or_zero_speakers chunkDurationSeconds=2.0",
                           "diarization_failed stream=them reason=empty_or_zero_speakers chunkDurationSeconds=2.0"}));
}

// A checkpoint written while a remote result waits for its speaker labels neither holds the result nor counts its
// audio as transcribed; once committed, its segment line says where that audio ends.
TEST_F(LivePathTest, ARemoteResultBeingLabelledIsNotCountedBeforeItLands)
{
    const auto files = TranscriptPersistence::create(MeetingID::create());
    ASSERT_TRUE(files.has_value());
    QFile audio(files->themPCMPath());
    ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
    audio.write(QByteArray(55000 * 2, '\x10'));
    audio.close();
    TranscriptCheckpoint checkpoint;
    checkpoint.meetingID = files->meetingID();
    checkpoint.startedAt = at;
    checkpoint.updatedAt = QDateTime::currentDateTimeUtc();
    checkpoint.segments.append(PersistedTranscriptSegment::from(TranscriptSegment{{QStringLiteral("Them"), QStringLiteral("earlier words"), at, 1, {}}}));
    checkpoint.themTranscribedSamples = 50000;
    ASSERT_TRUE(files->writeCheckpoint(checkpoint));
    TranscriptionSession& s = *session;
    s.recoverInterruptedMeeting();
    ASSERT_EQ(s.liveCapture().transcribedPositions().them, 50000);
    ASSERT_TRUE(test::waitUntil([&] { return !s.finisher().isRecoveringArchivedTranscript(); }, 10s));

    TranscriptionSessionTestAccess::setStatus(s, TranscriptionSession::Status::recording());
    test::runTask(s.liveCapture().handleThemResult(QStringLiteral("labelled later"), QVector<float>(16000 * 2, 0.1f), at.addSecs(3),
                                     s.run().generation(), s.run().id(), 55000));
    ASSERT_TRUE(test::waitUntil([&] { return diarization->inferGeneration() > 0; }, 10s));
    s.liveCapture().writeCheckpointSoon();
    const auto stored = [&] {
        QFile file(files->checkpointPath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return TranscriptCheckpoint::fromJson(QJsonDocument::fromJson(file.readAll()).object());
    };
    EXPECT_EQ(stored()->themTranscribedSamples, 50000);
    EXPECT_EQ(files->loadSegments().size(), 1);  // the restored line only

    *diarizer->release = true;
    ASSERT_TRUE(test::waitUntil([&] { return files->loadSegments().size() == 2; }, 20s));
    EXPECT_EQ(files->loadSegments().constLast().endSample, 55000);
    TranscriptionSessionTestAccess::setStatus(s, TranscriptionSession::Status::idle());
}

}  // namespace
