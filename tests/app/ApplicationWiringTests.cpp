// What start-up connects: the dictation's view of the meeting session, and the work the quit guard
// waits for (a meeting being recorded or finished, a dictation being listened to or transcribed), with a real
// meeting session, a dictation service over the dictation fakes and a scripted recogniser on the fake clock.
#include "ApplicationWiringFixture.h"
#include "DictationTestSupport.h"
#include "EventLoop.h"
#include "QtPrinters.h"
#include "FakeAudioSystem.h"
#include "FakeClock.h"
#include "ScriptedRecognizer.h"
#include "SecretServiceSession.h"
#include "TestHome.h"
#include "app/ApplicationWork.h"
#include "app/QuitGuard.h"
#include "app/ports/SessionDictationAdapter.h"
#include "audio/AudioCaptureService.h"
#include "dictation/DictationLimits.h"
#include "meeting/MeetingID.h"
#include "meeting/Transcript.h"
#include "meeting/TranscriptPersistence.h"
#include "meeting/TranscriptionSession.h"
#include "notes/NoteCaptureSession.h"
#include "platform/AudioSystem.h"
#include "service/VeskRecorderAPI.h"
#include "speech/SpeechEngines.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono_literals;
using test::ScriptedAnswer;
using test::ApplicationWiringTest;

TEST_F(ApplicationWiringTest, DictationReadsTheMeetingSessionsStatus)
{
    NoteCaptureSession note(VeskRecorderAPI::shared(), audio);
    const SessionDictationAdapter adapter(*session, note);
    struct Case {
        const char* name;
        SessionStatus status;
        bool recording;
        bool processing;
    };
    const Case cases[] = {
        {"idle", SessionStatus::idle(), false, false},
        {"loading the model", SessionStatus::loadingModel(), true, false},
        {"recording", SessionStatus::recording(), true, false},
        {"paused", SessionStatus::paused(), false, false},
        {"processing", SessionStatus::processing(), false, true},
        {"error", SessionStatus::error("The microphone stopped."), false, false},
    };
    for (const Case& c : cases) {
        setStatus(c.status);
        EXPECT_EQ(adapter.isRecording(), c.recording) << c.name;
        EXPECT_EQ(adapter.isProcessing(), c.processing) << c.name;
        EXPECT_FALSE(adapter.isNoteDictating()) << c.name;
    }
}

TEST_F(ApplicationWiringTest, DictationSeesTheChosenWorkspaceAndAsksForTheModelSetUp)
{
    auto note = std::make_unique<NoteCaptureSession>(VeskRecorderAPI::shared(), audio);
    SessionDictationAdapter adapter(*session, *note);
    session->taskDraft().setWorkspaces(
        {VeskWorkspace{"ws-1", "acme", "Acme", "client"}, VeskWorkspace{"ws-2", "me", "Me", "personal"}});
    session->taskDraft().setSelectedWorkspacePickerID("ws-2");
    EXPECT_EQ(adapter.selectedWorkspaceID(), std::optional<QString>("ws-2"));
    session->taskDraft().setSelectedWorkspacePickerID("ws-gone");
    EXPECT_EQ(adapter.selectedWorkspaceID(), std::nullopt);

    ASSERT_FALSE(session->modelSetup().showWhisperModelSetup());
    adapter.requestWhisperModelSetup();
    EXPECT_TRUE(session->modelSetup().showWhisperModelSetup());

    // Dictation may outlive the session at shutdown: it then reads an idle session.
    setStatus(SessionStatus::recording());
    guard.reset();
    work.reset();
    session.reset();
    note.reset();
    EXPECT_FALSE(adapter.isRecording());
    EXPECT_FALSE(adapter.isNoteDictating());
    EXPECT_FALSE(adapter.isProcessing());
    EXPECT_EQ(adapter.selectedWorkspaceID(), std::nullopt);
    adapter.requestWhisperModelSetup();
}

TEST_F(ApplicationWiringTest, QuitWithNothingInProgressEndsAtOnce)
{
    EXPECT_FALSE(work->hasWorkToFinish());
    guard->requestQuit();
    test::settle();
    EXPECT_EQ(quits, 1);
}

TEST_F(ApplicationWiringTest, QuitWaitsForTheMeetingToFinishProcessing)
{
    setStatus(SessionStatus::processing());
    EXPECT_TRUE(work->hasWorkToFinish());
    guard->requestQuit();
    advance(5s);
    EXPECT_EQ(quits, 0) << "quit while the meeting was still being finished";
    // A paused meeting keeps nothing running.
    setStatus(SessionStatus::paused());
    EXPECT_EQ(quits, 1);
}

TEST_F(ApplicationWiringTest, QuitDuringARecordingStopsTheMeetingAndQuitsOnceItIsFinished)
{
    setStatus(SessionStatus::recording());
    QList<SessionStatus> statuses;
    QObject::connect(session.get(), &TranscriptionSession::statusChanged, session.get(),
                     [&] { statuses.append(session->status()); });
    guard->requestQuit();
    test::settle();
    ASSERT_FALSE(statuses.isEmpty()) << "the quit did not stop the recording";
    EXPECT_EQ(statuses.constFirst(), SessionStatus::processing());
    EXPECT_TRUE(session->run().title().startsWith(QStringLiteral("Meeting \u2014 "))) << "not stopped as Stop does";
    ASSERT_TRUE(test::waitUntil([&] {
        advance(1s);
        return quits == 1;
    })) << "the quit never came after the meeting was finished";
    EXPECT_FALSE(session->isRecording());
    EXPECT_NE(session->status(), SessionStatus::processing());
}

TEST_F(ApplicationWiringTest, FinishingThatDoesNotEndHoldsTheQuitOnlyUntilTheLimit)
{
    setStatus(SessionStatus::processing());
    guard->requestQuit();
    advance(QuitGuard::kFinishWorkLimit / 2);
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(engines.requests, 0);
    // A second request while the first waits changes nothing.
    guard->requestQuit();
    advance(std::chrono::duration_cast<std::chrono::milliseconds>(QuitGuard::kFinishWorkLimit) + 1s);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(engines.requests, 1) << "the finishing's recognitions were left computing";
}

TEST_F(ApplicationWiringTest, QuitDuringADictationTranscribesAndDeliversTheTakeFirst)
{
    script->answers = {ScriptedAnswer::text(QStringLiteral("ship the build today"))};
    ASSERT_NO_FATAL_FAILURE(dictate(30));
    EXPECT_TRUE(work->hasWorkToFinish());

    guard->requestQuit();
    test::settle();
    EXPECT_FALSE(rig->service.isListening()) << "the quit did not stop the listening";
    EXPECT_EQ(quits, 0) << "quit before the take was transcribed";
    advance(DictationLimits::microphoneStopPause);
    ASSERT_TRUE(test::waitUntil([&] { return quits == 1; })) << "the quit never came after the dictation";
    ASSERT_EQ(rig->desktop.deliveries.size(), 1);
    // The delivered text is the cleaned-up take.
    EXPECT_EQ(rig->desktop.deliveries.first().text, QStringLiteral("Ship the build today"));
    EXPECT_FALSE(work->hasWorkToFinish());
}

// A quit that gives up while a pass over the saved audio waits for its recogniser: the window's result arrives
// after the give-up and is dropped, so the segment file and the checkpoint hold the live lines and nothing else.
TEST_F(ApplicationWiringTest, AResultArrivingAfterTheGiveUpLeavesOnlyTheLiveLinesOnDisk)
{
    script->standing = ScriptedAnswer::text(QStringLiteral("words of the pass"), 5s);
    const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(MeetingID::create());
    ASSERT_TRUE(files.has_value());
    const QDateTime started = QDateTime::currentDateTimeUtc().addSecs(-120);
    QList<PersistedTranscriptSegment> live;
    for (const QString& text : {QStringLiteral("we ship on monday"), QStringLiteral("the budget holds")}) {
        PersistedTranscriptSegment line;
        line.speakerLabel = live.isEmpty() ? QStringLiteral("Me") : QStringLiteral("Them");
        line.text = text;
        line.date = started.addSecs(10 * (live.size() + 1));
        live.append(line);
    }
    TranscriptCheckpoint checkpoint;
    checkpoint.meetingID = files->meetingID();
    checkpoint.startedAt = started;
    checkpoint.durationSeconds = 60;
    checkpoint.segments = live;
    checkpoint.meTranscribedSamples = 0;
    checkpoint.themTranscribedSamples = 0;
    checkpoint.updatedAt = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(files->writeCheckpoint(checkpoint));
    files->rewriteSegments(live);
    QFile pcm(files->micPCMPath());
    ASSERT_TRUE(pcm.open(QIODevice::WriteOnly));
    pcm.write(test::loudPcm(3 * 16000 * 2));
    pcm.close();

    // Restored with two lines over audio nobody transcribed: the catch-up transcribes it all again.
    session->recoverInterruptedMeeting();
    ASSERT_TRUE(test::waitUntil([&] { return !script->calls.isEmpty(); })) << "the pass never reached its recogniser";
    work->giveUp();
    EXPECT_EQ(engines.requests, 1);
    advance(10s);

    const auto texts = [](const QList<PersistedTranscriptSegment>& segments) {
        QStringList all;
        for (const PersistedTranscriptSegment& segment : segments)
            all.append(segment.text);
        return all;
    };
    const QStringList expected{QStringLiteral("we ship on monday"), QStringLiteral("the budget holds")};
    EXPECT_EQ(texts(files->loadSegments()), expected) << "the segment file";
    std::optional<TranscriptCheckpoint> stored;
    for (const TranscriptCheckpoint& found : TranscriptPersistence::scanCheckpoints(3600))
        if (found.meetingID == files->meetingID())
            stored = found;
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(texts(stored->segments), expected) << "the checkpoint";
    QStringList shown;
    for (const TranscriptSegment& segment : session->transcript().segments())
        shown.append(segment.text);
    EXPECT_EQ(shown.join(QLatin1Char(' ')), expected.join(QLatin1Char(' ')));
}
