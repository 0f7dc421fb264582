// The live capture over a meeting of its own, without the session: which recognised results still reach the
// transcript, and what a stop hands over and leaves behind.
#include "EventLoop.h"
#include "FakeClock.h"
#include "TestHome.h"
#include "audio/MixedAudioCaptureService.h"
#include "core/DiagnosticsLogger.h"
#include "meeting/live/ChunkCommitter.h"
#include "meeting/live/LiveCapture.h"
#include "meeting/live/MeetingRun.h"
#include "meeting/base/MeetingTexts.h"
#include "meeting/account/SessionAccount.h"
#include "meeting/account/TaskDraft.h"
#include "meeting/transcript/Transcript.h"
#include "platform/AudioSystem.h"
#include "speech/WhisperModelService.h"
#include "speech/speakers/SpeakerNumbering.h"
#include "speech/speakers/ThemSpeakerRegistry.h"
#include "LinuxBackends.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

// A meeting without files, its transcript work in its fourth generation.
void beginMeeting(MeetingRun& run)
{
    run.adopt(QStringLiteral("meeting-a"), std::nullopt);
    while (run.generation() < 4)
        run.advanceGeneration();
}

class LiveCaptureTest : public ::testing::Test {
protected:
    test::TestHome home;
    SessionStatus meetingStatus = SessionStatus::idle();  // the coordinator's, changed when the capture asks
    MeetingRun run;
    std::shared_ptr<SpeakerNumbering> numbering = std::make_shared<SpeakerNumbering>();
    ThemSpeakerRegistry themSpeakers{ThemSpeakerRegistry::themLabel, numbering};
    ThemSpeakerRegistry meSpeakers{ThemSpeakerRegistry::meLabel, numbering};
    Transcript transcript{meSpeakers, themSpeakers, run.files()};
    ChunkCommitter committer{run, transcript, meSpeakers, themSpeakers};
    MixedAudioCaptureService capture{test::linuxAudio()};
    WhisperModelService models{nullptr, nullptr};
    SessionAccount account{meetingStatus};
    TaskDraft filing{account};
    LiveCapture live{meetingStatus, run, transcript, committer, filing, capture, models, meSpeakers, themSpeakers,
                     std::make_shared<DiagnosticsCaptureFrameCounter>(),
                     std::make_shared<DiagnosticsCaptureFrameCounter>()};
    const QDateTime at = QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc());

    LiveCaptureTest()
    {
        beginMeeting(run);
        QObject::connect(&live, &LiveCapture::statusWanted,
                         [this](const SessionStatus& wanted) { meetingStatus = wanted; });
    }
};

TEST_F(LiveCaptureTest, AResultReachesTheTranscriptOnlyWhileItsMeetingRecordsOrFlushesItsLastWords)
{
    const struct {
        const char* name;
        SessionStatus status;
        bool finalFlush;
        qint64 resultGeneration;
        std::optional<QString> resultMeeting;
        bool kept;
    } cases[] = {
        {"recording", SessionStatus::recording(), false, 4, QStringLiteral("meeting-a"), true},
        {"loading the model", SessionStatus::loadingModel(), false, 4, QStringLiteral("meeting-a"), true},
        {"stopped", SessionStatus::processing(), false, 4, QStringLiteral("meeting-a"), false},
        {"the final flush", SessionStatus::processing(), true, 4, QStringLiteral("meeting-a"), true},
        {"abandoned work", SessionStatus::recording(), false, 3, QStringLiteral("meeting-a"), false},
        {"an earlier meeting", SessionStatus::recording(), false, 4, QStringLiteral("meeting-b"), false},
        {"the final flush of abandoned work", SessionStatus::processing(), true, 3, QStringLiteral("meeting-a"), false},
    };
    for (const auto& c : cases) {
        transcript.clear();
        meetingStatus = c.status;
        committer.setFinalFlushUnderWay(c.finalFlush);
        test::runTask(live.handleMeResult(QStringLiteral("we agreed on the budget for next quarter"),
                                          QVector<float>(16000, 0.1f), at, c.resultGeneration, c.resultMeeting));
        EXPECT_EQ(transcript.segments().size(), c.kept ? 1 : 0) << c.name;
    }
}

// The meeting's language is the one the recogniser reported for most of the results the meeting kept, from either
// side; a result the meeting no longer takes does not count.
TEST_F(LiveCaptureTest, TheMeetingsLanguageIsTheOneReportedForMostOfItsKeptResults)
{
    meetingStatus = SessionStatus::recording();
    const QVector<float> second(16000, 0.1f);
    const QString meeting = QStringLiteral("meeting-a");
    EXPECT_EQ(run.recognisedLanguage().code(), std::nullopt);
    test::runTask(live.handleMeResult(QStringLiteral("Ustaliliśmy termin wersji testowej"), second, at, 4, meeting,
                                      std::nullopt, QStringLiteral("pl")));
    test::runTask(live.handleMeResult(QStringLiteral("OK, sounds good to me"), second, at.addSecs(5), 4, meeting,
                                      std::nullopt, QStringLiteral("en")));
    // The first reported of equals.
    EXPECT_EQ(run.recognisedLanguage().code(), QStringLiteral("pl"));
    test::runTask(live.handleThemResult(QStringLiteral("Dobrze, zapiszę to w notatce"), second, at.addSecs(9), 4,
                                        meeting, std::nullopt, QStringLiteral("pl")));
    // Abandoned work, another meeting's result: not this meeting's speech.
    for (int i = 0; i < 3; ++i) {
        test::runTask(live.handleMeResult(QStringLiteral("stale words"), second, at.addSecs(12), 3, meeting,
                                          std::nullopt, QStringLiteral("en")));
        test::runTask(live.handleThemResult(QStringLiteral("other words"), second, at.addSecs(12), 4,
                                            QStringLiteral("meeting-b"), std::nullopt, QStringLiteral("en")));
    }
    test::runTask(live.handleMeResult(QStringLiteral("And one more in English"), second, at.addSecs(15), 4, meeting,
                                      std::nullopt, QStringLiteral("en")));
    EXPECT_EQ(run.recognisedLanguage().code(), QStringLiteral("pl"));
    test::runTask(live.handleMeResult(QStringLiteral("And another in English"), second, at.addSecs(20), 4, meeting,
                                      std::nullopt, QStringLiteral("en")));
    EXPECT_EQ(run.recognisedLanguage().code(), QStringLiteral("en"));

    // A meeting read from disk starts from the language it kept, counted once for each of its lines.
    run.recognisedLanguage().restore(QStringLiteral("pl"), 30);
    for (int i = 0; i < 5; ++i)
        run.recognisedLanguage().note(QStringLiteral("en"));
    EXPECT_EQ(run.recognisedLanguage().code(), QStringLiteral("pl"));
    run.recognisedLanguage().restore(std::nullopt, 30);
    EXPECT_EQ(run.recognisedLanguage().code(), std::nullopt);
    run.forget();
    EXPECT_EQ(run.recognisedLanguage().code(), std::nullopt);
}

TEST_F(LiveCaptureTest, AStopHandsOverWhereTheTranscriptReachesAndSilencesTheStretch)
{
    test::FakeClock clock;
    meetingStatus = SessionStatus::loadingModel();
    run.setInterimText(MeetingTexts::loadingInterim);
    run.setRestingPositions(SavedAudioPositions{16000, 48000});
    live.setSystemAudioActive(true);
    live.handleMicLevel(0.8f);
    ASSERT_GT(live.micAudioLevel(), 0.0f);
    CancellationToken ticker;
    LiveCapture::runModelLoadingTicker(&live, live.captureGeneration(), ticker);

    const LiveCapture::Stopped stopped = live.stopCapture();
    // No recogniser ran: the transcript reaches what was settled, and no stream began inside the files.
    EXPECT_EQ(stopped.reached, run.restingPositions());
    EXPECT_EQ(stopped.baseOffsets, SavedAudioPositions{});
    ASSERT_NE(stopped.recognizers, nullptr);
    EXPECT_FALSE(live.systemAudioActive());
    EXPECT_EQ(live.micAudioLevel(), 0.0f);
    // The stretch's loading ticker is stale: it no longer counts on the meeting's texts.
    clock.advance(2s);
    test::settle();
    EXPECT_EQ(run.interimText(), MeetingTexts::loadingInterim);

    ticker.cancel();
    test::settle();
    test::runTask(live.captureIdle());
}

}  // namespace
