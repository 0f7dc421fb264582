// What start-up connects: the dictation's view of the meeting session, and the work the quit guard
// waits for (a meeting being recorded or finished, a dictation being listened to or transcribed), with a real
// meeting session, a dictation service over the dictation fakes and a scripted recogniser on the fake clock.
#include "ApplicationWiringFixture.h"
#include "DictationTestSupport.h"
#include "EventLoop.h"
#include "QtPrinters.h"
#include "RefusedFileWrites.h"
#include "FakeAudioSystem.h"
#include "FakeClock.h"
#include "FakeRecorderAccount.h"
#include "FakeWebService.h"
#include "ScriptedRecognizer.h"
#include "SecretServiceSession.h"
#include "SegmentTexts.h"
#include "TestHome.h"
#include "app/ApplicationWork.h"
#include "app/QuitGuard.h"
#include "app/ports/SessionMeetingWindowServices.h"
#include "app/ports/SessionDictationAdapter.h"
#include "audio/AudioCaptureService.h"
#include "config/AppSettings.h"
#include "config/Keychain.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "core/Async.h"
#include "dictation/DictationLimits.h"
#include "meeting/history/MeetingHistoryStore.h"
#include "meeting/base/MeetingID.h"
#include "meeting/transcript/Transcript.h"
#include "meeting/transcript/TranscriptPersistence.h"
#include "meeting/session/TranscriptionSession.h"
#include "meetingwindow/MeetingPaneRules.h"
#include "meetingwindow/MeetingTranscriptPane.h"
#include "meetingwindow/StatusBanners.h"
#include "meetingwindow/SyncBar.h"
#include "meetingwindow/TranscriptWindowPages.h"
#include "meetingwindow/TranscriptWindowView.h"
#include "notes/NoteCaptureSession.h"
#include "platform/AudioSystem.h"
#include "service/VeskRecorderAPI.h"
#include "speech/SpeechEngines.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vesk;
using vesk::test::textsOf;
using namespace std::chrono_literals;
using test::ScriptedAnswer;
using test::ScriptedResponse;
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

namespace {

// The lines a meeting had when its program was killed, as its checkpoint and its segment file keep them.
const QStringList liveLines{QStringLiteral("we ship on monday"), QStringLiteral("the budget holds")};

// A meeting left by a kill as the next start finds it: the live lines in a fresh checkpoint and in the segment
// file, over loud microphone audio that no line says it reached, so recovery transcribes it all again.
std::optional<TranscriptPersistence> interruptedMeeting(const QDateTime& started, int audioSeconds)
{
    const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(MeetingID::create());
    if (!files)
        return std::nullopt;
    QList<PersistedTranscriptSegment> live;
    for (const QString& text : liveLines) {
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
    if (!files->writeCheckpoint(checkpoint))
        return std::nullopt;
    files->rewriteSegments(live);
    QFile pcm(files->micPCMPath());
    if (!pcm.open(QIODevice::WriteOnly) || pcm.write(test::loudPcm(audioSeconds * 16000 * 2)) < 0)
        return std::nullopt;
    return files;
}

bool exists(const QString& path)
{
    return QFile::exists(path);
}

}  // namespace

// A quit that gives up while a pass over the saved audio waits for its recogniser: the window's result arrives
// after the give-up and is dropped, so the segment file and the checkpoint hold the live lines and nothing else.
TEST_F(ApplicationWiringTest, AResultArrivingAfterTheGiveUpLeavesOnlyTheLiveLinesOnDisk)
{
    script->standing = ScriptedAnswer::text(QStringLiteral("words of the pass"), 5s);
    const std::optional<TranscriptPersistence> files =
        interruptedMeeting(QDateTime::currentDateTimeUtc().addSecs(-120), 3);
    ASSERT_TRUE(files.has_value());

    // Restored with two lines over audio nobody transcribed: the catch-up transcribes it all again.
    session->recoverInterruptedMeeting();
    ASSERT_TRUE(test::waitUntil([&] { return !script->calls.isEmpty(); })) << "the pass never reached its recogniser";
    work->giveUp();
    EXPECT_EQ(engines.requests, 1);
    advance(10s);

    EXPECT_EQ(textsOf(files->loadSegments()), liveLines) << "the segment file";
    std::optional<TranscriptCheckpoint> stored;
    for (const TranscriptCheckpoint& found : TranscriptPersistence::scanCheckpoints(3600))
        if (found.meetingID == files->meetingID())
            stored = found;
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(textsOf(stored->segments), liveLines) << "the checkpoint";
    EXPECT_EQ(textsOf(session->transcript().segments()).join(QLatin1Char(' ')), liveLines.join(QLatin1Char(' ')));
}

namespace {

// A meeting restored at start-up whose pass over its minute of saved audio has committed its first window in
// place of the live lines and waits for the recogniser's answer to the next one, held on the fake clock; or, when
// asked, waits for its first window's answer with nothing committed yet.
class RestoredMeetingTest : public ApplicationWiringTest {
protected:
    static constexpr std::chrono::seconds heldAnswer{5};

    std::optional<TranscriptPersistence> restoreWithPassHeld(const QDateTime& started, bool firstWindowAnswered = true)
    {
        script->calls.clear();
        script->answers.clear();
        if (firstWindowAnswered)
            script->answers = {ScriptedAnswer::text(QStringLiteral("words of the pass"))};
        script->standing = ScriptedAnswer::text(QStringLiteral("more words of the pass"), heldAnswer);
        std::optional<TranscriptPersistence> files = interruptedMeeting(started, 60);
        if (!files) {
            ADD_FAILURE() << "the meeting's files could not be written";
            return std::nullopt;
        }
        session->recoverInterruptedMeeting();
        const bool held = test::waitUntil([&] {
            if (!firstWindowAnswered)
                return !script->calls.isEmpty();
            return script->calls.size() >= 2 && textsOf(session->transcript().segments()).join(' ').contains(
                                                    QStringLiteral("of the pass"), Qt::CaseInsensitive);
        });
        if (!held) {
            ADD_FAILURE() << "the pass never reached the window it is held at; shown: "
                          << textsOf(session->transcript().segments()).join('|').toStdString();
            return std::nullopt;
        }
        // A restored meeting shows no filing of its own: the user files it as the signed-in account's meetings go.
        session->taskDraft().setSelectedWorkspacePickerID(test::FakeRecorderAccount::workWorkspaceID);
        session->taskDraft().setSelectedClientPickerID(test::FakeRecorderAccount::clientID);
        return files;
    }

    // A meeting of two days ago in the history, to be opened in place of the restored one; returns its entry.
    static MeetingHistoryEntry listOlderMeeting(const QString& title)
    {
        PersistedTranscriptSegment line;
        line.speakerLabel = QStringLiteral("Me");
        line.text = QStringLiteral("an older meeting");
        line.date = QDateTime::currentDateTimeUtc().addDays(-2);
        MeetingHistoryEntry entry;
        entry.id = MeetingID::create();
        entry.title = title;
        entry.startedAt = line.date;
        entry.updatedAt = entry.startedAt;
        entry.segmentCount = 1;
        MeetingHistoryStore::writeSegments({line}, entry.id);
        MeetingHistoryStore::mergeEntry(entry);
        return entry;
    }
};

// The local web service signed in to, with the work workspace and its client chosen, so that Sync sends the
// meeting there. The token is the test program's Secret Service's: it goes with this object, so that the tests
// after find the session signed out.
class SignedInService {
public:
    ~SignedInService()
    {
        if (m_signedIn)
            test::runTask(Keychain::remove(Keychain::apiTokenService, Keychain::apiTokenAccount));
    }

    // False when the local web service could not start.
    bool signIn(TranscriptionSession& session)
    {
        namespace Fake = test::FakeRecorderAccount;
        if (!web.start())
            return false;
        Fake::serve(web);
        AppSettings::setApiBaseURL(web.baseUrl().toString());
        test::runTask(Keychain::save(Keychain::apiTokenService, Keychain::apiTokenAccount,
                                     QStringLiteral("vesk_wiring_token")));
        m_signedIn = true;
        session.taskDraft().setWorkspaces({VeskWorkspace{Fake::workWorkspaceID, QStringLiteral("acme-work"),
                                                         QStringLiteral("Work"), QStringLiteral("work")}});
        session.taskDraft().setSelectedWorkspacePickerID(Fake::workWorkspaceID);
        session.taskDraft().setSelectedClientPickerID(Fake::clientID);
        return true;
    }

    QList<test::RecordedRequest> syncRequests() const
    {
        QList<test::RecordedRequest> found;
        for (const test::RecordedRequest& request : web.requests())
            if (request.path == test::FakeRecorderAccount::syncPath)
                found.append(request);
        return found;
    }

    test::FakeWebService web;

private:
    bool m_signedIn = false;
};

}  // namespace

// Leaving the restored meeting while its pass runs saves the history copy from the text that stands on disk, not
// the pass's progress; the meeting's files go once that copy holds the text, whichever way it is left.
TEST_F(RestoredMeetingTest, LeavingTheMeetingDuringRecoverysPassKeepsItsLiveLinesInTheHistory)
{
    const QString otherID = listOlderMeeting(QStringLiteral("Older meeting")).id;

    struct Case {
        const char* action;
        qint64 startedSecondsAgo;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"Done", 120, [&] { session->resetAfterMeeting(); }},
        {"opening another meeting", 120,
         [&] {
             const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(otherID);
             ASSERT_TRUE(entry.has_value());
             session->openHistoryMeeting(*entry);
             EXPECT_EQ(session->viewingHistoryMeetingID(), otherID);
         }},
        // The calendar poll's discard of a meeting whose recording began more than 48 hours ago.
        {"the stale discard", 49 * 3600, [&] { session->discardStaleSession(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        const std::optional<TranscriptPersistence> files =
            restoreWithPassHeld(QDateTime::currentDateTimeUtc().addSecs(-c.startedSecondsAgo));
        ASSERT_TRUE(files.has_value());
        c.act();
        // The held answer arrives after the action and finds its pass ended.
        advance(heldAnswer * 3);

        EXPECT_EQ(textsOf(MeetingHistoryStore::readSegments(files->meetingID())), liveLines) << "the history copy";
        for (const QString& path : {files->checkpointPath(), files->segmentsPath(), files->micPCMPath()})
            EXPECT_FALSE(exists(path)) << path.toStdString();

        // The next row starts with no meeting on screen and none of this one's files.
        session->resetAfterMeeting();
        files->deleteTranscriptFiles();
        MeetingHistoryStore::deleteEntry(files->meetingID());
    }
}

// Opening another meeting takes the status line of the one left with it, whether recovery's pass was showing its
// progress or the line tells how a finishing ended: the opened meeting shows none, neither at once nor when the
// pass's held window answers.
TEST_F(RestoredMeetingTest, OpeningAnotherMeetingLeavesNoStatusLineOverIt)
{
    const auto banners = [&] {
        StatusBannerInput input;
        input.isProcessing = session->status().kind() == SessionStatus::Kind::processing;
        input.isRecoveringArchivedTranscript = session->finisher().isRecoveringArchivedTranscript();
        input.isRecording = session->isRecording();
        input.processingStatusMessage = session->run().processingStatusMessage();
        input.systemAudioNotice = session->run().systemAudioNotice();
        return StatusBanners::banners(input);
    };
    const std::optional<TranscriptPersistence> files = restoreWithPassHeld(QDateTime::currentDateTimeUtc().addSecs(-120));
    ASSERT_TRUE(files.has_value());
    ASSERT_TRUE(session->run().processingStatusMessage().value_or(QString()).startsWith(QStringLiteral("Transcribing")))
        << "the pass shows no progress: " << session->run().processingStatusMessage().value_or("none").toStdString();

    const MeetingHistoryEntry lee = listOlderMeeting(QStringLiteral("Invoice export with Lee"));
    session->openHistoryMeeting(lee);
    ASSERT_EQ(session->viewingHistoryMeetingID(), lee.id);
    EXPECT_EQ(session->run().processingStatusMessage(), std::nullopt) << "over the opened meeting";
    EXPECT_TRUE(banners().isEmpty());
    advance(heldAnswer * 3);
    EXPECT_EQ(session->run().processingStatusMessage(), std::nullopt) << "once the held window answered";
    EXPECT_TRUE(banners().isEmpty());

    // An outcome of the meeting shown, then another meeting opened.
    session->run().setProcessingStatusMessage(QStringLiteral("Kept the denser live transcript (archive re-pass had less coverage)."));
    const MeetingHistoryEntry next = listOlderMeeting(QStringLiteral("Design review"));
    session->openHistoryMeeting(next);
    ASSERT_EQ(session->viewingHistoryMeetingID(), next.id);
    EXPECT_EQ(session->run().processingStatusMessage(), std::nullopt) << "an outcome of the meeting left";
    EXPECT_TRUE(banners().isEmpty());

    session->resetAfterMeeting();
    files->deleteTranscriptFiles();
    MeetingHistoryStore::deleteEntry(files->meetingID());
}

// "Done" while recovery's pass waits for its first window: the transcript in memory is the pass's progress, still
// empty, and the live lines stand on disk. The button is enabled for them, and the history copy holds them.
TEST_F(RestoredMeetingTest, DoneIsEnabledBeforeRecoverysPassHasItsFirstWindow)
{
    const std::optional<TranscriptPersistence> files =
        restoreWithPassHeld(QDateTime::currentDateTimeUtc().addSecs(-120), false);
    ASSERT_TRUE(files.has_value());
    ASSERT_TRUE(session->transcript().segments().isEmpty());
    EXPECT_EQ(MeetingPaneRules::meetingBarButtonTitle(session->status()), QStringLiteral("Done"));
    EXPECT_TRUE(SyncBar::barButtonEnabled(*session));

    session->resetAfterMeeting();
    advance(heldAnswer * 3);
    EXPECT_EQ(textsOf(MeetingHistoryStore::readSegments(files->meetingID())), liveLines) << "the history copy";
    for (const QString& path : {files->checkpointPath(), files->segmentsPath(), files->micPCMPath()})
        EXPECT_FALSE(exists(path)) << path.toStdString();
    MeetingHistoryStore::deleteEntry(files->meetingID());
}

// "Done" while the history cannot take the meeting's lines leaves the meeting's files, its only whole copy, and the
// next start's import lists it with its lines once there is room.
TEST_F(RestoredMeetingTest, DoneThatTheHistoryCannotTakeKeepsTheMeetingsFiles)
{
    const std::optional<TranscriptPersistence> files =
        restoreWithPassHeld(QDateTime::currentDateTimeUtc().addSecs(-120));
    ASSERT_TRUE(files.has_value());
    {
        const test::RefusedFileWrites full(QStringLiteral("MeetingHistory/") + files->meetingID()
                                           + QStringLiteral("-segments.jsonl"));
        session->resetAfterMeeting();
        EXPECT_EQ(full.refused(), 1);
    }
    advance(heldAnswer * 3);

    EXPECT_TRUE(MeetingHistoryStore::readSegments(files->meetingID()).isEmpty()) << "the history took the lines";
    for (const QString& path : {files->checkpointPath(), files->segmentsPath(), files->micPCMPath()})
        EXPECT_TRUE(exists(path)) << "deleted: " << path.toStdString();
    EXPECT_EQ(textsOf(files->loadSegments()), liveLines) << "the segment file";

    MeetingHistoryStore::importCheckpoints();
    EXPECT_EQ(textsOf(MeetingHistoryStore::readSegments(files->meetingID())), liveLines) << "the import's copy";

    files->deleteTranscriptFiles();
    MeetingHistoryStore::deleteEntry(files->meetingID());
}

// A sync asked for while recovery's pass is held sends nothing until the pass has chosen its transcript; then the
// request, the history copy and the screen hold the transcript the choice kept, and only then do the files go.
TEST_F(RestoredMeetingTest, ASyncDuringRecoverysPassSendsTheTranscriptTheChoiceKept)
{
    SignedInService service;
    ASSERT_TRUE(service.signIn(*session)) << "the local web service could not start";
    const auto syncRequests = [&] { return service.syncRequests(); };

    const std::optional<TranscriptPersistence> files = restoreWithPassHeld(QDateTime::currentDateTimeUtc().addSecs(-120));
    ASSERT_TRUE(files.has_value());
    ASSERT_TRUE(session->canSync());
    const SharedTask<> sync([&](CancellationToken) { return session->syncTranscript(false); });

    // Real time for a request that would go out at once; the pass stays held on the fake clock.
    test::waitUntil([] { return false; }, 500ms);
    EXPECT_TRUE(syncRequests().isEmpty()) << "sent during the pass: " << syncRequests().value(0).body.toStdString();
    EXPECT_FALSE(sync.isFinished());
    EXPECT_TRUE(exists(files->micPCMPath()));
    EXPECT_TRUE(exists(files->checkpointPath()));

    // Released: each later window answers after its hold, then the pass's transcript is chosen.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            advance(heldAnswer);
            return !session->finisher().isRecoveringArchivedTranscript();
        },
        60s))
        << "the pass never ended";
    ASSERT_TRUE(test::waitUntil([&] { return sync.isFinished(); }, 30s)) << "the sync never ended";

    const QStringList kept = textsOf(session->transcript().segments());
    EXPECT_GE(kept.size(), liveLines.size()) << kept.join('|').toStdString();
    ASSERT_EQ(syncRequests().size(), 1);
    QStringList sent;
    for (const QJsonValue& segment : QJsonDocument::fromJson(syncRequests().constFirst().body)["segments"].toArray())
        sent.append(segment["text"].toString());
    EXPECT_EQ(sent, kept) << "the request";
    EXPECT_EQ(textsOf(MeetingHistoryStore::readSegments(files->meetingID())), kept) << "the history copy";
    const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(files->meetingID());
    ASSERT_TRUE(entry.has_value());
    EXPECT_TRUE(entry->synced);
    EXPECT_EQ(session->syncState().kind(), SessionSyncState::Kind::success);
    for (const QString& path : {files->checkpointPath(), files->segmentsPath(), files->micPCMPath()})
        EXPECT_FALSE(exists(path)) << path.toStdString();
}

// While recovery's pass rebuilds the transcript, before or after its first window, Copy and Sync work with the text
// that stands on disk: both copy buttons and "Sync to Vesk" are enabled with no reason beside them, Copy gives the
// live lines, and Sync waits for the pass and sends, once, the transcript its choice kept.
TEST_F(RestoredMeetingTest, CopyAndSyncDuringRecoverysPassWorkWithTheStandingText)
{
    for (const bool firstWindowAnswered : {true, false}) {
        SCOPED_TRACE(firstWindowAnswered ? "the first window answered" : "no window answered yet");
        SignedInService service;
        ASSERT_TRUE(service.signIn(*session)) << "the local web service could not start";
        session->account().setIsSignedIn(true);
        SessionMeetingWindowServices windowServices(*session, &rig->service);
        TranscriptWindowView view(*session, windowServices, false);
        MeetingTranscriptPane& pane = view.pages().meetingPane();
        SyncBar& bar = pane.syncBar();

        const std::optional<TranscriptPersistence> files =
            restoreWithPassHeld(QDateTime::currentDateTimeUtc().addSecs(-120), firstWindowAnswered);
        ASSERT_TRUE(files.has_value());
        ASSERT_TRUE(session->finisher().isRecoveringArchivedTranscript());
        test::settle();
        EXPECT_TRUE(session->canSync());
        EXPECT_TRUE(bar.copyButton()->isEnabled()) << "Copy Transcript";
        EXPECT_TRUE(pane.copyButton()->isEnabled()) << "the list's Copy";
        EXPECT_TRUE(bar.syncButton()->isEnabled()) << "Sync to Vesk";
        EXPECT_TRUE(bar.syncReason()->isHidden()) << "the reason shown: " << bar.syncReason()->text().toStdString();

        QGuiApplication::clipboard()->clear();
        pane.copyButton()->click();
        const QString copied = QGuiApplication::clipboard()->text();
        QStringList copiedLines;
        for (const QString& line : copied.split(QLatin1Char('\n')))
            copiedLines.append(line.section(QStringLiteral(": "), 1));
        EXPECT_EQ(copiedLines, liveLines) << "copied: " << copied.toStdString();

        bar.syncButton()->click();
        // Real time for a request that would go out at once; the pass stays held on the fake clock.
        test::waitUntil([] { return false; }, 500ms);
        EXPECT_TRUE(service.syncRequests().isEmpty()) << "sent during the pass";
        ASSERT_TRUE(test::waitUntil(
            [&] {
                advance(heldAnswer);
                return !session->finisher().isRecoveringArchivedTranscript();
            },
            60s))
            << "the pass never ended";
        ASSERT_TRUE(test::waitUntil(
            [&] { return session->syncState().kind() != SessionSyncState::Kind::syncing; }, 30s))
            << "the sync never ended";

        const QStringList kept = textsOf(session->transcript().segments());
        ASSERT_EQ(service.syncRequests().size(), 1);
        QStringList sent;
        for (const QJsonValue& segment : QJsonDocument::fromJson(service.syncRequests().constFirst().body)["segments"].toArray())
            sent.append(segment["text"].toString());
        EXPECT_EQ(sent, kept) << "the request";
        EXPECT_EQ(session->syncState().kind(), SessionSyncState::Kind::success);

        session->resetAfterMeeting();
        files->deleteTranscriptFiles();
        MeetingHistoryStore::deleteEntry(files->meetingID());
    }
}

// A sync left waiting for recovery's pass while the user opened another meeting, came back and pressed Sync again is
// no longer the newest: when the pass's window returns it ends without sending, and the meeting goes to the service
// once, by the newer sync.
TEST_F(RestoredMeetingTest, ASyncLeftWaitingForRecoverysPassGivesWayToTheNewerOne)
{
    namespace Fake = test::FakeRecorderAccount;
    SignedInService service;
    ASSERT_TRUE(service.signIn(*session)) << "the local web service could not start";
    // The newer sync's answer waits for the test, so that the meeting is still syncing under it when the older one
    // wakes.
    ScriptedResponse held = ScriptedResponse::json(201, Fake::syncAnswer(Fake::recordID, Fake::detailPath));
    held.held = true;
    service.web.respondOnce("POST", Fake::syncPath, held);
    const QString otherID = listOlderMeeting(QStringLiteral("Older meeting")).id;
    const std::optional<TranscriptPersistence> files = restoreWithPassHeld(QDateTime::currentDateTimeUtc().addSecs(-120));
    ASSERT_TRUE(files.has_value());

    ASSERT_TRUE(session->canSync());
    const SharedTask<> older([&](CancellationToken) { return session->syncTranscript(false); });
    // The token store answers in turn: once a later read of the token is answered, the sync has read its own and
    // waits for the pass.
    const std::optional<VeskAPICredentials> credentials = test::runTask(VeskRecorderAPI::shared().apiCredentials());
    ASSERT_TRUE(credentials.has_value());
    ASSERT_FALSE(older.isFinished());
    ASSERT_TRUE(service.syncRequests().isEmpty());

    const std::optional<MeetingHistoryEntry> other = MeetingHistoryStore::entry(otherID);
    ASSERT_TRUE(other.has_value());
    session->openHistoryMeeting(*other);
    ASSERT_EQ(session->viewingHistoryMeetingID(), otherID);
    const std::optional<MeetingHistoryEntry> restored = MeetingHistoryStore::entry(files->meetingID());
    ASSERT_TRUE(restored.has_value()) << "leaving the restored meeting did not save it to the history";
    session->openHistoryMeeting(*restored);
    ASSERT_EQ(session->run().id(), files->meetingID());
    ASSERT_TRUE(session->canSync());
    const SharedTask<> newer([&](CancellationToken) { return session->syncTranscript(false); });

    // The pass's held window returns and finds its pass ended; the older sync wakes.
    advance(heldAnswer * 3);
    ASSERT_TRUE(test::waitUntil([&] { return older.isFinished() || service.syncRequests().size() > 1; }, 30s))
        << "the older sync never ended";
    ASSERT_TRUE(test::waitUntil([&] { return !service.syncRequests().isEmpty(); }, 30s)) << "the newer sync sent nothing";
    service.web.releaseHeld();
    ASSERT_TRUE(test::waitUntil([&] { return older.isFinished() && newer.isFinished(); }, 30s))
        << "the syncs never ended";

    ASSERT_EQ(service.syncRequests().size(), 1) << "the meeting was sent more than once";
    QStringList sent;
    for (const QJsonValue& segment : QJsonDocument::fromJson(service.syncRequests().constFirst().body)["segments"].toArray())
        sent.append(segment["text"].toString());
    EXPECT_EQ(sent, liveLines) << "the request";
    EXPECT_EQ(session->syncState().kind(), SessionSyncState::Kind::success);
    const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(files->meetingID());
    ASSERT_TRUE(entry.has_value());
    EXPECT_TRUE(entry->synced);
}

// Asked to transcribe the meeting again while recovery's pass runs, the re-transcription starts from the text that
// stands on disk: a re-transcription that recognises nothing gives back the live lines, not the recovery's progress.
TEST_F(RestoredMeetingTest, ARetranscriptionDuringRecoverysPassStartsFromTheStandingText)
{
    // The relabel stage needs the diarization models; this is about the text the request starts from.
    SettingsStore::setValue(SettingsKeys::speakerLabelsEnabled, false);
    const std::optional<TranscriptPersistence> files = restoreWithPassHeld(QDateTime::currentDateTimeUtc().addSecs(-120));
    ASSERT_TRUE(files.has_value());
    script->standing = ScriptedAnswer::failure(QStringLiteral("the recogniser failed"));
    const SharedTask<> again([&](CancellationToken) { return session->finisher().retranscribeSavedAudio(); });
    ASSERT_TRUE(test::waitUntil(
        [&] {
            advance(heldAnswer);
            return again.isFinished();
        },
        60s))
        << "the re-transcription never ended";

    EXPECT_EQ(textsOf(session->transcript().segments()), liveLines) << "shown";
    EXPECT_EQ(textsOf(files->loadSegments()), liveLines) << "the segment file";
    EXPECT_EQ(textsOf(MeetingHistoryStore::readSegments(files->meetingID())), liveLines) << "the history copy";
}
