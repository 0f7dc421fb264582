// A meeting run end to end against the real sound server: voices spoken by espeak-ng are played into the private
// PulseAudio's microphone and speakers, captured by the session, recognised by a recogniser that knows each
// clip by its sound, labelled, committed and saved; finishing's sleep inhibition is checked against a fake logind.
#include "EventLoop.h"
#include "FakeRecorderAccount.h"
#include "FakeWebService.h"
#include "FakeLogind.h"
#include "PrivateSessionBus.h"
#include "audio/MixedAudioCaptureService.h"
#include "FakeSpeakerModels.h"
#include "LineProtocolProcess.h"
#include "LiveMeetingRig.h"
#include "MeetingAudioFixtures.h"
#include "MeetingVoices.h"
#include "PulseAudioServer.h"
#include "RecordingCompanions.h"
#include "SessionServiceFixture.h"
#include "SessionFixture.h"
#include "config/AppSettings.h"
#include "config/Keychain.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "core/DiagnosticsLogger.h"
#include "core/AppNotificationCenter.h"
#include "core/AppPaths.h"
#include "meeting/transcript/FinalTranscriptChoice.h"
#include "meeting/history/MeetingHistoryStore.h"
#include "meeting/base/MeetingID.h"
#include "meeting/base/MeetingTexts.h"
#include "meeting/live/SavedAudioSync.h"
#include "meeting/transcript/TranscriptPersistence.h"
#include "meeting/transcript/TranscriptSyncPayload.h"
#include "speech/SpeechEngines.h"
#include "speech/WhisperModelService.h"
#include "speech/WhisperStreamProcessor.h"
#include "speech/diarization/EngineDiarizerFactory.h"
#include "speech/models/ModelPaths.h"
#include "speech/speakers/SpeakerDiarizationService.h"
#include "speech/speakers/ThemSpeakerRegistry.h"
#include "LinuxBackends.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <csignal>
#include <functional>
#include <map>
#include <mutex>

using namespace vesk;
using namespace std::chrono_literals;
using Status = TranscriptionSession::Status;

namespace {

// The real components of every test here, started once for the program. The fake logind must own the system
// bus before anything in the process opens it.
class LiveComponents : public ::testing::Environment {
public:
    static inline test::PulseAudioServer* pulse = nullptr;
    static inline test::PrivateSessionBus* systemBus = nullptr;
    static inline test::FakeLogind* logind = nullptr;
    static inline QString failure;

    void SetUp() override
    {
        // A bus of the program's own stands in for the system bus, with logind's manager on it.
        systemBus = new test::PrivateSessionBus;
        if (systemBus->start()) {
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", systemBus->address().toLocal8Bit());
            logind = new test::FakeLogind(systemBus->address(), QStringLiteral("vesk-live-fake-logind"));
            if (!logind->start())
                failure = QStringLiteral("fake logind: ") + logind->failure();
        } else {
            failure = QStringLiteral("system bus: ") + systemBus->failure();
        }
        pulse = new test::PulseAudioServer;
        if (!pulse->start())
            failure += QStringLiteral(" PulseAudio: ") + pulse->error();
    }
    void TearDown() override
    {
        delete pulse;
        delete logind;
        delete systemBus;
    }
};
[[maybe_unused]] const auto* const components = ::testing::AddGlobalTestEnvironment(new LiveComponents);

using test::Line;
using Voice = test::ClipVoice;

using test::firstRemote;
using test::laterMe;
using test::meVoice;
using test::secondRemote;

class LiveMeetingTest : public test::SessionTest {
protected:
    void SetUp() override
    {
        test::SessionTest::SetUp();
        ASSERT_TRUE(LiveComponents::failure.isEmpty()) << LiveComponents::failure.toStdString();
        pulse = LiveComponents::pulse;
        logind = LiveComponents::logind;
        test::installSpeechModel(QString::fromLatin1(ModelPaths::dictationVariant));
        test::installSpeechModel(QString::fromLatin1(ModelPaths::meetingVariant));
        speakers->installed = true;
        SpeechEngines::install({recognizers, speakers, {}});
        test::runTask(Keychain::save(QString::fromLatin1(Keychain::apiTokenService),
                                     QString::fromLatin1(Keychain::apiTokenAccount),
                                     QStringLiteral("vesk-live-test-token")));
        // The service is out of reach unless a test serves it: a start's calendar request and the like are refused
        // on this computer at once, never sent to the product's own address through the machine's resolver.
        const QString unreachable = test::refusingBaseUrl();
        ASSERT_FALSE(unreachable.isEmpty()) << "no loopback port could be taken";
        AppSettings::setApiBaseURL(unreachable);

        // The real diarization engine on the speaker models that come with the program: finishing labels the
        // saved audio with it after Stop.
        SpeakerDiarizationService::Environment environment = test::diarizationEnvironment(
            diarizers, home.path() + QStringLiteral("/OnDeviceModels"));
        environment.storedModelFolder = [] {
            return std::optional<QString>(QStringLiteral(VESK_TEST_SPEAKER_MODEL_SOURCE "/vesk/speaker-diarization/main"));
        };
        diarization = std::make_unique<SpeakerDiarizationService>(environment);

        session = std::make_unique<TranscriptionSession>(recognizers, speakers, audio, test::linuxSleepInhibitor());
        session->wire({.diarization = diarization.get()});
        requestsBefore = logind->inhibitCalls().size();
        // What the meeting window's meters were given: the loudest reading of each.
        QObject::connect(&session->liveCapture(), &LiveCapture::micAudioLevelChanged, session.get(),
                         [this] { loudestMic = std::max(loudestMic, session->liveCapture().micAudioLevel()); });
        QObject::connect(&session->liveCapture(), &LiveCapture::systemAudioLevelChanged, session.get(),
                         [this] { loudestSystem = std::max(loudestSystem, session->liveCapture().systemAudioLevel()); });
    }

    void TearDown() override
    {
        if (session && session->isRecording())
            session->stopMeeting();
        test::waitUntil([this] { return session->status().kind() != Status::Kind::processing; }, 10s);
        if (startTask)
            test::waitUntil([this] { return startTask->isReady(); }, 30s);
        test::runTask(session->liveCapture().captureIdle());
        test::SessionTest::TearDown();
        test::settle();
        diarization.reset();
        SpeechEngines::install({});
    }

    // Speaks the voice into a WAV file and teaches the recogniser its text.
    QString clip(const QString& name, const Voice& voice)
    {
        QString error;
        const std::optional<test::SpokenClip> spoken = test::speakClip(pulse->folder(), name, voice, error);
        if (!spoken) {
            ADD_FAILURE() << error.toStdString();
            return {};
        }
        clips->add(voice.text, spoken->samples);
        return spoken->path;
    }

    // Plays a clip into a sink and waits until it has been played and `pause` has passed, keeping the event loop
    // running.
    void play(const QString& file, const char* sink, std::chrono::milliseconds pause = test::pauseAfterClip)
    {
        std::unique_ptr<QProcess> player = pulse->startPlaying(file, QString::fromLatin1(sink));
        ASSERT_TRUE(player) << pulse->error().toStdString();
        ASSERT_TRUE(test::waitUntil([&] { return player->state() == QProcess::NotRunning; }, 60s));
        ASSERT_EQ(player->exitCode(), 0);
        // By default a pause that ends the chunk before the next voice begins.
        test::waitUntil([] { return false; }, pause);
    }

    void startMeeting()
    {
        startTask.emplace(session->startMeeting());
    }

    bool waitForStatus(Status::Kind kind, std::chrono::milliseconds timeout = 60s)
    {
        return test::waitUntil([&] { return session->status().kind() == kind; }, timeout);
    }

    QStringList texts() const
    {
        QStringList result;
        for (const TranscriptSegment& segment : session->transcript().segments())
            result.append(segment.text);
        return result;
    }

    static QStringList persistedTexts(const QList<PersistedTranscriptSegment>& segments)
    {
        QStringList result;
        for (const PersistedTranscriptSegment& segment : segments)
            result.append(segment.text);
        return result;
    }

    static std::optional<TranscriptCheckpoint> checkpointOf(const QString& meetingID)
    {
        for (const TranscriptCheckpoint& checkpoint : TranscriptPersistence::scanCheckpoints(24 * 3600))
            if (checkpoint.meetingID == meetingID)
                return checkpoint;
        return std::nullopt;
    }

    // The account's service on this computer, in place of the refusing address.
    static void serveAccount(test::FakeWebService& web)
    {
        ASSERT_TRUE(web.start()) << "the local web service could not start";
        test::FakeRecorderAccount::serve(web);
        AppSettings::setApiBaseURL(web.baseUrl().toString());
    }

    // Files the meeting under the work workspace's client and syncs it to `web`: the one request's body.
    QJsonObject syncedBody(test::FakeWebService& web)
    {
        test::runTask(session->taskDraft().loadWorkspaces());
        EXPECT_EQ(session->taskDraft().selectedWorkspacePickerID(), test::FakeRecorderAccount::workWorkspaceID);
        test::runTask(session->taskDraft().loadClients(session->taskDraft().selectedWorkspace(), false));
        session->taskDraft().setSelectedClientPickerID(test::FakeRecorderAccount::clientID);
        EXPECT_TRUE(session->canSync());
        test::runTask(session->syncTranscript(false));
        const QList<test::RecordedRequest> syncs = web.requestsTo(test::FakeRecorderAccount::syncPath);
        EXPECT_EQ(syncs.size(), 1);
        return syncs.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(syncs.constFirst().body).object();
    }

    QStringList lifecycleNotes(const QString& meetingID) const
    {
        DiagnosticsLogger::shared().waitForIdle();
        QFile file(AppPaths::dataRoot() + QStringLiteral("/Diagnostics/") + DiagnosticsLogger::fileNameFor(meetingID));
        QStringList notes;
        if (!file.open(QIODevice::ReadOnly))
            return notes;
        for (const QJsonValue& event : QJsonDocument::fromJson(file.readAll()).array())
            notes.append(event.toObject().value(QStringLiteral("kind")).toString() + QLatin1Char(':')
                         + event.toObject().value(QStringLiteral("note")).toString());
        return notes;
    }

    test::PulseAudioServer* pulse = nullptr;
    test::FakeLogind* logind = nullptr;
    test::SwitchableAudioSystem audio{test::linuxAudio()};
    std::shared_ptr<test::ClipLibrary> clips = std::make_shared<test::ClipLibrary>();
    std::shared_ptr<test::ClipRecognizerFactory> recognizers = std::make_shared<test::ClipRecognizerFactory>(clips);
    std::shared_ptr<test::FakeSpeakerModels> speakers = std::make_shared<test::FakeSpeakerModels>();
    std::shared_ptr<test::SwitchableDiarizerFactory> diarizers =
        std::make_shared<test::SwitchableDiarizerFactory>(std::make_shared<EngineDiarizerFactory>());
    std::unique_ptr<SpeakerDiarizationService> diarization;
    std::optional<QCoro::Task<>> startTask;
    qsizetype requestsBefore = 0;
    float loudestMic = 0.0f;
    float loudestSystem = 0.0f;
};

TEST_F(LiveMeetingTest, AMeetingIsCapturedRecognisedLabelledAndSaved)
{
    const QString me = clip(QStringLiteral("me"), meVoice);
    const QString first = clip(QStringLiteral("first"), firstRemote);
    const QString second = clip(QStringLiteral("second"), secondRemote);

    // The meeting coach hears of the finished transcript.
    QStringList calls;
    test::RecordingCompanions companions(calls);
    companions.writesReviews = true;
    const QList<QList<MeetingCoachEntry>>& reviewed = companions.reviewedEntries;
    session->wire({.companions = companions.links()});

    startMeeting();
    ASSERT_TRUE(waitForStatus(Status::Kind::recording));
    EXPECT_TRUE(session->liveCapture().systemAudioActive());
    EXPECT_FALSE(session->run().systemAudioNotice().has_value());
    ASSERT_TRUE(session->liveCapture().meProcessor() && session->liveCapture().themProcessor());
    const QString meetingID = session->run().id().value();
    const TranscriptPersistence files = session->run().files().value();

    play(me, test::PulseAudioServer::microphoneSink);
    EXPECT_GT(loudestMic, 0.0f) << "the microphone's meter stayed empty while it carried speech";
    EXPECT_EQ(loudestSystem, 0.0f) << "the system audio's meter moved while only the microphone spoke";
    play(first, test::PulseAudioServer::speakersSink);
    play(second, test::PulseAudioServer::speakersSink);
    EXPECT_GT(loudestSystem, 0.0f) << "the system audio's meter stayed empty while it carried speech";
    ASSERT_TRUE(test::waitUntil([&] { return session->transcript().segments().size() == 3; }, 60s)) << texts().join(" | ").toStdString();

    // Both streams were saved for the whole stretch, in real time.
    const double elapsed = session->activeDuration();
    for (const QString& path : {files.micPCMPath(), files.themPCMPath()}) {
        const double saved = double(TranscriptPersistence::sampleCount(path)) / 16000.0;
        EXPECT_NEAR(saved, elapsed, elapsed * 0.05) << path.toStdString();
    }

    session->stopMeeting();
    EXPECT_EQ(session->status(), Status::processing());
    ASSERT_TRUE(waitForStatus(Status::Kind::paused));

    QStringList labels;
    for (const TranscriptSegment& segment : session->transcript().segments())
        labels.append(segment.speakerLabel);
    EXPECT_EQ(labels, (QStringList{"Me", "Speaker 1", "Speaker 2"})) << texts().join(" | ").toStdString();
    EXPECT_EQ(texts(), (QStringList{meVoice.text, firstRemote.text, secondRemote.text})) << texts().join(" | ").toStdString();

    // The segment file matches the final transcript, and with the transcript complete the audio gave way to the
    // checkpoint that holds it.
    EXPECT_EQ(persistedTexts(files.loadSegments()), texts());
    const std::optional<TranscriptCheckpoint> checkpoint = checkpointOf(meetingID);
    ASSERT_TRUE(checkpoint.has_value());
    EXPECT_EQ(persistedTexts(checkpoint->segments), texts());
    EXPECT_FALSE(QFileInfo::exists(files.micPCMPath()));
    EXPECT_FALSE(QFileInfo::exists(files.themPCMPath()));

    // Finishing held off idle sleep and let go again.
    ASSERT_EQ(logind->inhibitCalls().size(), requestsBefore + 1);
    EXPECT_EQ(logind->inhibitCalls().constLast(), "idle|Vesk Assistant|Finishing meeting transcription|block");
    EXPECT_FALSE(session->finisher().holdsProcessingActivity());
    EXPECT_TRUE(test::waitUntil([&] { return !logind->isInhibited(); }, 10s));

    // Stop ran through finishing, and a history entry holds the result (the drain's own measurement is read from
    // the diagnostics file below, once the meeting's end has written out its last events).
    const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(meetingID);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(persistedTexts(MeetingHistoryStore::readSegments(meetingID)), texts());
    ASSERT_FALSE(session->finisher().meetingHistory().isEmpty());
    EXPECT_EQ(session->finisher().meetingHistory().constFirst().id, meetingID);
    ASSERT_TRUE(test::waitUntil([&] { return !reviewed.isEmpty(); }, 30s));
    QStringList reviewedTexts;
    for (const MeetingCoachEntry& entry : reviewed.constFirst())
        reviewedTexts.append(entry.text);
    EXPECT_EQ(reviewedTexts, texts());
    ASSERT_TRUE(test::waitUntil([&] { return session->coachReview().meetingCoachRecap().has_value(); }, 10s));
    EXPECT_EQ(session->coachReview().meetingCoachRecap()->summary,
              QStringLiteral("review of %1 lines #1").arg(reviewed.constFirst().size()));

    test::runTask(session->finishMeeting());
    EXPECT_EQ(session->status(), Status::idle());
    // Finish writes the checkpoint once more: the ended meeting is found at the next launch until it is synced.
    ASSERT_TRUE(test::waitUntil([&] { return checkpointOf(meetingID)->updatedAt > checkpoint->updatedAt; }, 10s));
    EXPECT_EQ(persistedTexts(checkpointOf(meetingID)->segments), texts());
    // It still knows how far the transcript reached into the audio although the recognisers are gone: to the
    // file's end (the final checkpoint's count) but for the last part of a frame, which no recogniser takes.
    const qint64 reached = checkpointOf(meetingID)->meTranscribedSamples.value_or(0);
    EXPECT_LE(reached, checkpoint->meTranscribedSamples.value_or(0));
    EXPECT_GT(reached, checkpoint->meTranscribedSamples.value_or(0) - WhisperStreamProcessor::frameSamples);
    const QStringList notes = lifecycleNotes(meetingID);
    for (const QString& expected : {QStringLiteral("lifecycle:session_start"), QStringLiteral("lifecycle:whisper_load_start"),
                                    QStringLiteral("lifecycle:session_end")})
        EXPECT_TRUE(notes.contains(expected)) << expected.toStdString();
    // The drain after Stop measured the live result and kept it.
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [](const QString& note) {
        return note.startsWith(QStringLiteral("lifecycle:archive_drain_metrics meTranscribed="))
            && !note.contains(QStringLiteral("meTranscribed=0 "));
    })) << notes.join(QLatin1Char('\n')).toStdString();
    const auto count = [&](const QString& prefix) {
        return std::count_if(notes.begin(), notes.end(), [&](const QString& n) { return n.startsWith(prefix); });
    };
    EXPECT_EQ(count(QStringLiteral("lifecycle:live_attach engineMe=small.en")), 1);
    // Each live stream says once which encoder context its chunks use: the one fitted to them.
    EXPECT_EQ(count(QStringLiteral("lifecycle:live_encoder_context label=Me variant=small.en context=fitted")), 1);
    EXPECT_EQ(count(QStringLiteral("lifecycle:live_encoder_context label=Them variant=small.en context=fitted")), 1);
    EXPECT_EQ(count(QStringLiteral("lifecycle:live_encoder_context")), 2);
    EXPECT_EQ(count(QStringLiteral("transcript:")), 3);
    EXPECT_EQ(count(QStringLiteral("diarisation:")), 2);
    EXPECT_GT(count(QStringLiteral("audioFrame:")), 0);
}

}  // namespace

namespace {

// A meeting of two remote voices whose second voice is given a name; the pass over the saved audio labels the
// speakers again, and each person keeps id, number and name.
class SpeakerNameLiveTest : public LiveMeetingTest {
protected:
    // Records the two remote voices, `gap` apart, until both lines are in and told apart: the second's number.
    void recordTwoVoices(std::chrono::milliseconds gap, qint64& second)
    {
        const QString firstClip = clip(QStringLiteral("first"), firstRemote);
        const QString secondClip = clip(QStringLiteral("second"), secondRemote);
        startMeeting();
        ASSERT_TRUE(waitForStatus(Status::Kind::recording));
        meetingID = session->run().id().value();
        files = session->run().files();
        play(firstClip, test::PulseAudioServer::speakersSink);
        if (gap > 0ms)
            test::waitUntil([] { return false; }, gap);
        play(secondClip, test::PulseAudioServer::speakersSink);
        ASSERT_TRUE(test::waitUntil([&] { return session->transcript().segments().size() == 2; }, 60s))
            << texts().join(" | ").toStdString();
        ASSERT_EQ(texts(), (QStringList{firstRemote.text, secondRemote.text}));
        const std::optional<qint64> live = session->transcript().segments()[1].themSpeakerIndex;
        ASSERT_TRUE(live.has_value());
        ASSERT_NE(session->transcript().segments()[0].themSpeakerIndex, live) << "the live labels took both voices for one";
        second = *live;
    }

    // Names the speaker as the naming row does: typed, or a contact picked (`choice`), then saved.
    void nameSpeaker(qint64 speaker, const QString& name, const QString& choice = {})
    {
        session->beginEditingSpeaker(speaker);
        if (choice.isEmpty()) {
            session->namingEdit().setEditingThemSpeakerName(name);
        } else {
            session->namingEdit().setEditingSpeakerContactChoice(choice);
            session->applySpeakerContactChoice(choice);
        }
        session->commitSpeakerRename();
        ASSERT_EQ(session->transcript().segments()[1].speakerLabel, name);
    }

    // After the pass: the name stands on the second voice's lines, on screen, in the registry and in the
    // history's lines, and the status line says nothing of it. The second voice's new number.
    void expectNameKept(const QString& name, qint64& second)
    {
        ASSERT_EQ(texts(), (QStringList{firstRemote.text, secondRemote.text}));
        const QList<TranscriptSegment> lines = session->transcript().segments();
        EXPECT_EQ(lines[1].speakerLabel, name);
        EXPECT_TRUE(lines[0].speakerLabel.startsWith(QStringLiteral("Speaker "))) << lines[0].speakerLabel.toStdString();
        ASSERT_TRUE(lines[1].themSpeakerIndex.has_value());
        second = *lines[1].themSpeakerIndex;
        EXPECT_EQ(session->themSpeakerRegistry().customNames().value(second), name);
        EXPECT_FALSE(session->run().processingStatusMessage().value_or(QString()).contains(name))
            << session->run().processingStatusMessage().value_or(QString()).toStdString();
        const QList<PersistedTranscriptSegment> saved = MeetingHistoryStore::readSegments(meetingID);
        ASSERT_EQ(saved.size(), 2);
        EXPECT_EQ(saved[1].speakerLabel, name);
        EXPECT_EQ(saved[0].speakerLabel, lines[0].speakerLabel);
    }

    // The name in the meeting's final checkpoint's name map, under the number the voice took.
    void expectNameInCheckpoint(const QString& name, qint64 speaker)
    {
        const std::optional<TranscriptCheckpoint> checkpoint = checkpointOf(meetingID);
        ASSERT_TRUE(checkpoint.has_value());
        ASSERT_TRUE(checkpoint->themSpeakerCustomNames.has_value());
        EXPECT_EQ(checkpoint->themSpeakerCustomNames->value(QString::number(speaker)), name);
    }

    QString meetingID;
    std::optional<TranscriptPersistence> files;
};

// The second voice is named "Ana" while the meeting records; the pass after Stop labels the speakers again.
TEST_F(SpeakerNameLiveTest, ANameGivenWhileRecordingFollowsItsVoiceThroughThePassAfterStop)
{
    qint64 live = 0;
    ASSERT_NO_FATAL_FAILURE(recordTwoVoices(0ms, live));
    const std::optional<qint64> first = session->transcript().segments()[0].themSpeakerIndex;
    ASSERT_NO_FATAL_FAILURE(nameSpeaker(live, QStringLiteral("Ana")));

    session->stopMeeting();
    ASSERT_TRUE(waitForStatus(Status::Kind::paused));
    qint64 named = 0;
    ASSERT_NO_FATAL_FAILURE(expectNameKept(QStringLiteral("Ana"), named));
    // Each voice kept its id through the new labels: hers and the other's.
    EXPECT_EQ(named, live);
    EXPECT_EQ(session->transcript().segments()[0].themSpeakerIndex, first);
    expectNameInCheckpoint(QStringLiteral("Ana"), named);
}

// The same voice named by picking a client of the workspace: after the pass the link stays with the name (the
// naming row offers the client again), and a Sync to the service sends the name on her lines.
TEST_F(SpeakerNameLiveTest, AContactChosenWhileRecordingFollowsItsVoiceThroughThePassAndIsSynced)
{
    test::FakeWebService web;
    ASSERT_NO_FATAL_FAILURE(serveAccount(web));
    qint64 live = 0;
    ASSERT_NO_FATAL_FAILURE(recordTwoVoices(0ms, live));
    test::runTask(session->taskDraft().loadWorkspaces());
    ASSERT_EQ(session->taskDraft().selectedWorkspacePickerID(), test::FakeRecorderAccount::workWorkspaceID);
    test::runTask(session->taskDraft().loadClients(session->taskDraft().selectedWorkspace(), false));
    session->taskDraft().setSelectedClientPickerID(test::FakeRecorderAccount::clientID);
    const QString contact = QStringLiteral("client:") + test::FakeRecorderAccount::clientID;
    ASSERT_NO_FATAL_FAILURE(nameSpeaker(live, test::FakeRecorderAccount::clientName, contact));

    session->stopMeeting();
    ASSERT_TRUE(waitForStatus(Status::Kind::paused));
    qint64 named = 0;
    ASSERT_NO_FATAL_FAILURE(expectNameKept(test::FakeRecorderAccount::clientName, named));
    expectNameInCheckpoint(test::FakeRecorderAccount::clientName, named);
    EXPECT_EQ(session->themSpeakerRegistry().linkedClientIDs().value(named), test::FakeRecorderAccount::clientID);
    session->beginEditingSpeaker(named);
    EXPECT_EQ(session->namingEdit().editingSpeakerContactChoice(), contact);
    session->cancelSpeakerEdit();

    ASSERT_TRUE(session->canSync());
    test::runTask(session->syncTranscript(false));
    const QList<test::RecordedRequest> syncs = web.requestsTo(test::FakeRecorderAccount::syncPath);
    ASSERT_EQ(syncs.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(syncs.constFirst().body).object();
    const QJsonArray segments = body.value("segments").toArray();
    ASSERT_EQ(segments.size(), 2);
    EXPECT_EQ(segments[1].toObject().value("speaker").toString(), test::FakeRecorderAccount::clientName);
    EXPECT_TRUE(segments[0].toObject().value("speaker").toString().startsWith(QStringLiteral("Speaker ")))
        << segments[0].toObject().value("speaker").toString().toStdString();
    EXPECT_TRUE(body.value("content").toString().endsWith(test::FakeRecorderAccount::clientName + QStringLiteral(": ")
                                                          + secondRemote.text))
        << body.value("content").toString().toStdString();
    EXPECT_EQ(session->syncState(), SessionSyncState::success(test::FakeRecorderAccount::recordID,
                                                               test::FakeRecorderAccount::detailPath));
}

// Two remote voices 20 s apart in a meeting too thin for its audio to go: after Stop the second voice is named "Ana",
// and "Retry transcription" transcribes and labels the saved audio again; the name goes with her voice.
TEST_F(SpeakerNameLiveTest, ANameGivenAfterStopFollowsItsVoiceThroughRetryTranscription)
{
    qint64 live = 0;
    // Each voice in a window of its own in the saved audio, and fewer words a second than a whole transcript has.
    ASSERT_NO_FATAL_FAILURE(recordTwoVoices(20s, live));
    test::waitUntil([&] { return session->activeDuration() > 55; }, 60s);
    session->stopMeeting();
    ASSERT_TRUE(waitForStatus(Status::Kind::paused));
    ASSERT_TRUE(session->finisher().hasSavedAudio()) << "\"Retry transcription\" is not offered";
    ASSERT_EQ(texts(), (QStringList{firstRemote.text, secondRemote.text}));
    const std::optional<qint64> named = session->transcript().segments()[1].themSpeakerIndex;
    ASSERT_TRUE(named.has_value());
    ASSERT_NE(session->transcript().segments()[0].themSpeakerIndex, named);
    ASSERT_NO_FATAL_FAILURE(nameSpeaker(*named, QStringLiteral("Ana")));

    clips->forgetAnswers();
    test::runTask(session->finisher().retranscribeSavedAudio());
    qint64 renumbered = 0;
    ASSERT_NO_FATAL_FAILURE(expectNameKept(QStringLiteral("Ana"), renumbered));
    EXPECT_EQ(files.value().loadSegments().value(1).speakerLabel, QStringLiteral("Ana"));
}

// The two remote voices of the meeting tests saying more: their later turns, each about four seconds of speech.
const Voice firstLater{QStringLiteral("Manchester engineering finished the prototype measurements ahead of the deadline"),
                       firstRemote.voice, firstRemote.pitch, firstRemote.line};
const Voice secondLater{QStringLiteral("Our international partners confirmed the schedule for the autumn conference"),
                        secondRemote.voice, secondRemote.pitch, secondRemote.line};
const Voice firstLast{QStringLiteral("The engineering department recommends postponing the migration until January"),
                      firstRemote.voice, firstRemote.pitch, firstRemote.line};
const Voice secondLast{QStringLiteral("International expansion requires additional translators and regional coordinators"),
                       secondRemote.voice, secondRemote.pitch, secondRemote.line};

// A word of `syllables` made-up syllables (two or more), different for every `n` below 4900.
QString madeUpWord(int n, int syllables)
{
    static const QString consonants = QStringLiteral("bdfgklmnprstvz");
    static const QString vowels = QStringLiteral("aeiou");
    const int kinds = int(consonants.size() * vowels.size());
    const auto syllable = [&](int i) {
        i %= kinds;
        return QString(consonants[i / vowels.size()]) + vowels[i % vowels.size()];
    };
    // The first two syllables tell the word apart; the rest, like the second, change with both digits of `n` in
    // base 70, so that no two words sound nearly alike.
    QString word = syllable(n % kinds) + syllable(17 * (n / kinds) + 3 * (n % kinds));
    for (int i = 2; i < syllables; ++i)
        word += syllable(97 * n + 31 * i + 41 * (n / kinds));
    return word;
}

// The stand-in recogniser on the clips of a conversation, each chunk built as the live path cuts one: a short answer
// is heard where it was said, and in no line of the other voice; a line still needs a second of itself in the chunk.
TEST(ClipRecognitionTest, AShortAnswerIsHeardInItsChunkAndNowhereElse)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::array<Voice, 4> lines{firstRemote, secondLater, firstLast, secondRemote};
    std::array<Voice, 4> answers;
    for (int i = 0; i < 4; ++i) {
        // Each answer in the other voice of the line it follows, each voice answering in one word and in three.
        const Voice& other = lines[std::size_t(i)].voice == firstRemote.voice ? secondRemote : firstRemote;
        const QString said = i < 2 ? madeUpWord(i, 3)
                                   : QStringList{madeUpWord(10 + i, 2), madeUpWord(20 + i, 2), madeUpWord(30 + i, 2)}
                                         .join(QLatin1Char(' '));
        answers[std::size_t(i)] = {said, other.voice, other.pitch, other.line};
    }
    std::map<QString, QVector<float>> samples;
    for (const std::array<Voice, 4>* voices : std::initializer_list<const std::array<Voice, 4>*>{&lines, &answers})
        for (const Voice& voice : *voices) {
            QString error;
            const std::optional<test::SpokenClip> spoken =
                test::speakClip(folder.path(), QString::number(samples.size()), voice, error);
            ASSERT_TRUE(spoken) << error.toStdString();
            samples[voice.text] = spoken->samples;
        }
    const auto silence = [](double seconds) { return QVector<float>(qsizetype(seconds * 16000), 0.0f); };

    struct Case {
        const char* what;
        QVector<float> chunk;
        QString heard;
    };
    QList<Case> cases;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QVector<float>& line = samples[lines[i].text];
        const QVector<float>& answer = samples[answers[i].text];
        cases.append({"the answer alone", silence(0.25) + answer + silence(0.5), answers[i].text});
        cases.append({"the line alone", line + silence(0.5), lines[i].text});
        cases.append({"the line and the answer", line + silence(0.5) + answer + silence(0.5),
                      lines[i].text + QLatin1Char(' ') + answers[i].text});
        cases.append({"less than a second of the line", line.first(12000), QString()});
    }
    for (const Case& each : cases) {
        test::ClipLibrary library;
        for (const auto& [text, clip] : samples)
            library.add(text, clip);
        EXPECT_EQ(library.answer(each.chunk).toStdString(), each.heard.toStdString()) << each.what;
    }
}

// The samples of a clip's file as the audio server hands them to a capture at 16 kHz: resampled by sox, whose rate
// change, like the server's, leaves out what lies above the new rate's half.
std::optional<QVector<float>> heardThroughServer(const QString& wavPath)
{
    QProcess sox;
    const QStringList arguments =
        QStringList{wavPath} + QStringLiteral("-r 16000 -c 1 -b 16 -e signed-integer -t raw -").split(QLatin1Char(' '));
    sox.start(QStringLiteral("sox"), arguments);
    if (!sox.waitForFinished(30000) || sox.exitStatus() != QProcess::NormalExit || sox.exitCode() != 0)
        return std::nullopt;
    return WhisperStreamProcessor::pcm16ToFloatSamples(sox.readAllStandardOutput());
}

// A one-word answer shorter than a second, in its own chunk as the capture hands it over: the stand-in hears it
// whatever the voice's line and wherever the chunk's frames fall in it.
TEST(ClipRecognitionTest, AShortAnswerIsHeardAsCaptured)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    test::ClipLibrary library;
    QList<std::pair<QString, QVector<float>>> captured;
    constexpr int answersPerVoice = 6;
    for (const Voice& speaker : {firstRemote, secondRemote})
        for (int n = 0, kept = 0; kept < answersPerVoice && n < 4 * answersPerVoice; ++n) {
            const Voice answer{madeUpWord(5 + 6 * n + (speaker.voice == firstRemote.voice ? 3 : 0), 4), speaker.voice,
                               speaker.pitch, speaker.line};
            QString error;
            const std::optional<test::SpokenClip> spoken =
                test::speakClip(folder.path(), QString::number(n) + speaker.voice, answer, error);
            ASSERT_TRUE(spoken) << error.toStdString();
            // Only a clip under a second is held to the stand-in's closer match for short answers.
            if (spoken->samples.size() >= WhisperStreamProcessor::sampleRate)
                continue;
            ++kept;
            library.add(answer.text, spoken->samples);
            const std::optional<QVector<float>> heard = heardThroughServer(spoken->path);
            ASSERT_TRUE(heard) << "sox could not resample " << spoken->path.toStdString();
            captured.append({answer.text, *heard});
        }
    ASSERT_EQ(captured.size(), 2 * answersPerVoice) << "too few one-word answers under a second";
    const auto silence = [](qsizetype samples) { return QVector<float>(samples, 0.0f); };
    // Where the answer begins within the stand-in's 20 ms loudness frames.
    for (const qsizetype phase : {0, 80, 160, 240})
        for (const auto& [text, samples] : captured) {
            library.forgetAnswers();
            EXPECT_EQ(library.answer(silence(4000 + phase) + samples + silence(8000)).toStdString(), text.toStdString())
                << "phase " << phase;
        }
}

// A meeting of the two remote voices through every labelling: each person is one id, one number and one name on all
// its lines, whenever the name was given and wherever the lines are read.
class PersonThroughLabellingsTest : public SpeakerNameLiveTest {
protected:
    // Who said a line, by its words: the voice of the clips that hold most of them (0: the first remote voice,
    // 1: the second); none for a line of neither, or a piece too short to tell (a word the labelling split off at
    // a change of voice).
    static std::optional<int> personOf(const QString& text)
    {
        const auto wordsOf = [](const QString& said) {
            QStringList words;
            for (QString word : said.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts))
                words.append(word.remove(QRegularExpression(QStringLiteral("[^a-z]"))));
            return words;
        };
        const QStringList heard = wordsOf(text);
        if (heard.size() < shortestTold)
            return std::nullopt;
        std::array<qsizetype, 2> counts{};
        for (int person = 0; person < 2; ++person) {
            QSet<QString> spoken;
            for (const Voice* voice : voicesOf[person])
                for (const QString& word : wordsOf(voice->text))
                    spoken.insert(word);
            counts[person] = std::count_if(heard.begin(), heard.end(), [&](const QString& w) { return spoken.contains(w); });
        }
        if (counts[0] == counts[1])
            return std::nullopt;
        return counts[0] > counts[1] ? 0 : 1;
    }

    struct Said {
        QString label;
        QString text;
        std::optional<qint64> id;  // none where the form holds no ids (what a Sync sends)
    };
    template <typename Lines>
    static QList<Said> saidIn(const Lines& lines)
    {
        QList<Said> said;
        for (const auto& line : lines)
            said.append({line.speakerLabel, line.text, line.themSpeakerIndex});
        return said;
    }

    // Each person has lines, and every line long enough to tell whose it is carries that person's label and, where
    // the form has ids, its id.
    void expectPeople(const QList<Said>& lines, const std::array<QString, 2>& labels, const std::array<qint64, 2>& ids,
                      const std::string& where) const
    {
        std::array<int, 2> found{};
        QStringList described;
        for (const Said& line : lines)
            described.append(QStringLiteral("%1 [%2]: %3").arg(line.label).arg(line.id.value_or(-1)).arg(line.text));
        const std::string all = described.join(QStringLiteral(" | ")).toStdString();
        for (const Said& line : lines) {
            const std::optional<int> person = whose ? whose(line.text) : personByLabel(line.label, labels);
            EXPECT_TRUE(whose || person) << where << ": a line of nobody's: " << all;
            if (!person)
                continue;
            ++found[*person];
            EXPECT_EQ(line.label, labels[*person]) << where << ": " << all;
            if (line.id) {
                EXPECT_EQ(*line.id, ids[*person]) << where << ": " << all;
            }
        }
        EXPECT_GT(found[0], 0) << where << ": " << all;
        EXPECT_GT(found[1], 0) << where << ": " << all;
    }

    // The lines on screen, in the checkpoint, the segment file (while there is one) and the history; the second
    // person named.
    void expectPeopleEverywhere(const std::array<QString, 2>& labels, const std::array<qint64, 2>& ids,
                                const std::string& when)
    {
        expectPeopleEverywhere(labels, ids, {{ids[1], labels[1]}}, when);
    }

    // The same with the names the people have now, under their ids.
    void expectPeopleEverywhere(const std::array<QString, 2>& labels, const std::array<qint64, 2>& ids,
                                const QMap<qint64, QString>& names, const std::string& when)
    {
        expectPeople(saidIn(session->transcript().segments()), labels, ids, when + ", on screen");
        const std::optional<TranscriptCheckpoint> checkpoint = checkpointOf(meetingID);
        ASSERT_TRUE(checkpoint.has_value()) << when;
        expectPeople(saidIn(checkpoint->segments), labels, ids, when + ", checkpoint");
        if (QFileInfo::exists(files->segmentsPath()))
            expectPeople(saidIn(files->loadSegments()), labels, ids, when + ", segment file");
        expectPeople(saidIn(MeetingHistoryStore::readSegments(meetingID)), labels, ids, when + ", history");
        // The names in the name map and the registry, each under its person's id, and no word of any lost.
        QMap<QString, QString> named;
        for (auto name = names.begin(); name != names.end(); ++name)
            named.insert(QString::number(name.key()), name.value());
        EXPECT_EQ(checkpoint->themSpeakerCustomNames.value_or(QMap<QString, QString>{}), named) << when;
        EXPECT_EQ(session->themSpeakerRegistry().customNames(), names) << when;
        const QString statusLine = session->run().processingStatusMessage().value_or(QString());
        for (const QString& name : names)
            EXPECT_FALSE(statusLine.contains(name)) << when << ": " << statusLine.toStdString();
        EXPECT_FALSE(statusLine.contains(QStringLiteral("could not be matched")))
            << when << ": " << statusLine.toStdString();
    }

    // The lines a Sync of the meeting to `web` sent.
    QList<Said> syncedLines(test::FakeWebService& web)
    {
        QList<Said> sent;
        for (const QJsonValue& line : syncedBody(web).value("segments").toArray()) {
            const QJsonObject said = line.toObject();
            sent.append({said.value("speaker").toString(), said.value("text").toString(), std::nullopt});
        }
        return sent;
    }

    void rename(qint64 speaker, const QString& name)
    {
        session->beginEditingSpeaker(speaker);
        session->namingEdit().setEditingThemSpeakerName(name);
        session->commitSpeakerRename();
    }

    // While alive, the labelling of the remote stream's saved audio as it stands now waits before it is
    // diarized; live chunks are shorter and go on.
    struct HeldLabelling {
        test::SwitchableDiarizerFactory::Switches& switches;
        HeldLabelling(test::SwitchableDiarizerFactory::Switches& s, const QString& themPath) : switches(s)
        {
            switches.held = 0;
            switches.holdFromSamples = std::max<qint64>(1, TranscriptPersistence::sampleCount(themPath));
        }
        ~HeldLabelling() { switches.holdFromSamples = 0; }
        bool waiting() { return test::waitUntil([this] { return switches.held > 0; }, 120s); }
    };

    void speak(const QString& file) { play(file, test::PulseAudioServer::speakersSink); }

    // Waits until the transcript holds the words of each voice (lines of one speaker may be joined into one).
    bool heard(std::initializer_list<const Voice*> voices)
    {
        return test::waitUntil(
            [&] {
                const QString all = texts().join(QLatin1Char(' ')).toLower();
                return std::all_of(voices.begin(), voices.end(),
                                   [&](const Voice* voice) { return all.contains(voice->text.toLower()); });
            },
            60s);
    }

    // Whose a line is; the meetings of other words tell it their own way. None where the words cannot tell: every line
    // then bears one person's label and that person's id.
    std::function<std::optional<int>(const QString&)> whose = personOf;

    static std::optional<int> personByLabel(const QString& label, const std::array<QString, 2>& labels)
    {
        for (int person = 0; person < 2; ++person)
            if (labels[std::size_t(person)] == label)
                return person;
        return std::nullopt;
    }

    static constexpr qsizetype shortestTold = 3;
    static inline const std::array<QList<const Voice*>, 2> voicesOf{
        QList<const Voice*>{&firstRemote, &firstLater, &firstLast},
        QList<const Voice*>{&secondRemote, &secondLater, &secondLast}};
};

// Named while recording, renamed while Stop's labelling runs, while paused and while "Retry transcription" runs
// over the kept audio; the meeting resumed after each carry, the named voice first after the first Resume. The
// earlier stretches' audio is gone by the later labellings, the last stretch's is kept for the Retry.
TEST_F(PersonThroughLabellingsTest, EachPersonKeepsOneIdNumberAndNameThroughStopsResumesAndRetry)
{
    test::FakeWebService web;
    ASSERT_NO_FATAL_FAILURE(serveAccount(web));
    const std::array<QList<QString>, 2> said{
        QList<QString>{clip(QStringLiteral("a1"), firstRemote), clip(QStringLiteral("a2"), firstLater),
                       clip(QStringLiteral("a3"), firstLast)},
        QList<QString>{clip(QStringLiteral("b1"), secondRemote), clip(QStringLiteral("b2"), secondLater),
                       clip(QStringLiteral("b3"), secondLast)}};

    startMeeting();
    ASSERT_TRUE(waitForStatus(Status::Kind::recording));
    meetingID = session->run().id().value();
    files = session->run().files();
    speak(said[0][0]);
    speak(said[1][0]);
    ASSERT_TRUE(heard({&firstRemote, &secondRemote})) << texts().join(" | ").toStdString();
    const std::array<qint64, 2> ids{session->transcript().segments()[0].themSpeakerIndex.value_or(-1),
                                    session->transcript().segments()[1].themSpeakerIndex.value_or(-1)};
    ASSERT_NE(ids[0], ids[1]) << "the live labels took both voices for one";
    const QString liveLabel = session->transcript().segments()[0].speakerLabel;
    rename(ids[1], QStringLiteral("Ana"));

    {
        HeldLabelling held(diarizers->switches(), files->themPCMPath());
        session->stopMeeting();
        ASSERT_TRUE(held.waiting()) << "Stop's labelling never began";
        rename(ids[1], QStringLiteral("Anna"));
        // A kill now keeps the name.
        EXPECT_TRUE(test::waitUntil(
            [&] {
                const std::optional<TranscriptCheckpoint> checkpoint = checkpointOf(meetingID);
                return checkpoint && checkpoint->themSpeakerCustomNames.value_or(QMap<QString, QString>{})
                                             .value(QString::number(ids[1])) == QStringLiteral("Anna");
            },
            10s))
            << "the name given during the labelling is not in the checkpoint";
    }
    ASSERT_TRUE(waitForStatus(Status::Kind::paused));
    ASSERT_FALSE(session->finisher().hasSavedAudio()) << "the first stretch's audio was kept";
    const QString firstLabel = session->transcript().segments()[0].speakerLabel;
    ASSERT_EQ(firstLabel, liveLabel);
    ASSERT_NO_FATAL_FAILURE(expectPeopleEverywhere({firstLabel, QStringLiteral("Anna")}, ids, "after the first Stop"));

    test::runTask(session->resumeMeeting());
    ASSERT_TRUE(waitForStatus(Status::Kind::recording));
    speak(said[1][1]);
    speak(said[0][1]);
    ASSERT_TRUE(heard({&secondLater, &firstLater})) << texts().join(" | ").toStdString();
    session->stopMeeting();
    ASSERT_TRUE(waitForStatus(Status::Kind::paused));
    ASSERT_FALSE(session->finisher().hasSavedAudio()) << "the second stretch's audio was kept";
    ASSERT_NO_FATAL_FAILURE(expectPeopleEverywhere({firstLabel, QStringLiteral("Anna")}, ids, "after the second Stop"));
    rename(ids[1], QStringLiteral("Anna Kim"));

    // The last stretch stays long after its two turns, so that its transcript is too thin for its audio to go.
    test::runTask(session->resumeMeeting());
    ASSERT_TRUE(waitForStatus(Status::Kind::recording));
    speak(said[0][2]);
    speak(said[1][2]);
    ASSERT_TRUE(heard({&firstLast, &secondLast})) << texts().join(" | ").toStdString();
    qint64 words = 0;
    for (const QString& text : texts())
        words += FinalTranscriptChoice::wordCount(text);
    test::waitUntil([&] { return session->activeDuration() > double(words) / FinalTranscriptChoice::minimumWordsPerSecond + 5; },
                    180s);
    clips->forgetAnswers();
    session->stopMeeting();
    ASSERT_TRUE(waitForStatus(Status::Kind::paused, 180s));
    ASSERT_TRUE(session->finisher().hasSavedAudio()) << "\"Retry transcription\" is not offered";
    ASSERT_NO_FATAL_FAILURE(expectPeopleEverywhere({firstLabel, QStringLiteral("Anna Kim")}, ids, "after the third Stop"));

    clips->forgetAnswers();
    const std::shared_ptr<test::PendingTask> retry = test::startTask(session->finisher().retranscribeSavedAudio());
    ASSERT_FALSE(retry->done);
    // While its pass runs, on a line of the first stretch, whose audio is gone: no pass reaches it.
    rename(ids[1], QStringLiteral("Ana Kim"));
    ASSERT_TRUE(test::waitUntil([&] { return retry->done; }, 180s));
    test::settle();
    ASSERT_NO_FATAL_FAILURE(expectPeopleEverywhere({firstLabel, QStringLiteral("Ana Kim")}, ids, "after the Retry"));

    const QList<Said> sent = syncedLines(web);
    expectPeople(sent, {firstLabel, QStringLiteral("Ana Kim")}, ids, "what the Sync sent");
}

// Whether the voice with less to say speaks before the other or after it.
enum class ShorterVoice { first, last };

class TwoVoicesOnOneLiveIdTest : public PersonThroughLabellingsTest,
                                 public ::testing::WithParamInterface<ShorterVoice> {};

// No names, and the live labels put both voices on one id, the shorter voice first or last: the labelling leaves that
// id to the voice that holds most of its lines and gives the other a new one, each with a number of its own on all
// its lines.
TEST_P(TwoVoicesOnOneLiveIdTest, AreTwoPeopleAfterTheLabelling)
{
    const QString shorter = clip(QStringLiteral("shorter"), secondRemote);
    const QList<QString> longer{clip(QStringLiteral("longer"), firstRemote), clip(QStringLiteral("longer-still"), firstLater)};
    diarizers->switches().findNoSpeaker = true;
    startMeeting();
    ASSERT_TRUE(waitForStatus(Status::Kind::recording));
    meetingID = session->run().id().value();
    if (GetParam() == ShorterVoice::first)
        speak(shorter);
    for (const QString& file : longer)
        speak(file);
    if (GetParam() == ShorterVoice::last)
        speak(shorter);
    ASSERT_TRUE(heard({&secondRemote, &firstRemote, &firstLater})) << texts().join(" | ").toStdString();
    diarizers->switches().findNoSpeaker = false;
    QSet<qint64> live;
    for (const TranscriptSegment& line : session->transcript().segments())
        live.insert(line.themSpeakerIndex.value_or(-1));
    ASSERT_EQ(live.size(), 1) << "the live labels told the voices apart";
    const qint64 shared = *live.begin();

    session->stopMeeting();
    ASSERT_TRUE(waitForStatus(Status::Kind::paused));
    const QList<TranscriptSegment> lines = session->transcript().segments();
    const auto other = std::find_if(lines.begin(), lines.end(), [](const TranscriptSegment& line) { return personOf(line.text) == 1; });
    const auto kept = std::find_if(lines.begin(), lines.end(), [](const TranscriptSegment& line) { return personOf(line.text) == 0; });
    ASSERT_TRUE(other != lines.end() && kept != lines.end()) << texts().join(" | ").toStdString();
    ASSERT_TRUE(other->themSpeakerIndex.has_value());
    EXPECT_GT(*other->themSpeakerIndex, shared);
    EXPECT_NE(kept->speakerLabel, other->speakerLabel);
    for (const QString& label : {kept->speakerLabel, other->speakerLabel})
        EXPECT_TRUE(label.startsWith(QStringLiteral("Speaker "))) << label.toStdString();
    const std::array<QString, 2> labels{kept->speakerLabel, other->speakerLabel};
    const std::array<qint64, 2> ids{shared, *other->themSpeakerIndex};
    expectPeople(saidIn(lines), labels, ids, "on screen");
    expectPeople(saidIn(MeetingHistoryStore::readSegments(meetingID)), labels, ids, "history");
}

INSTANTIATE_TEST_SUITE_P(Orders, TwoVoicesOnOneLiveIdTest, ::testing::Values(ShorterVoice::first, ShorterVoice::last),
                         [](const ::testing::TestParamInfo<ShorterVoice>& order) {
                             return order.param == ShorterVoice::first ? "ShorterFirst" : "ShorterLast";
                         });

// A lively conversation of the two remote voices: each turn a line of one, answered by the other in one word or in
// three, half a second to four seconds later. Every word is made up and said once in the meeting, so whose a line is
// shows in its words, whatever the labelling split or joined.
class LivelyConversationTest : public PersonThroughLabellingsTest {
protected:
    struct Turn {
        QString line;    // said by `speaker`
        QString answer;  // said by the other
        int speaker;
        std::chrono::milliseconds gap;  // from the end of the line to the answer
        QString lineClip;
        QString answerClip;
    };

    void SetUp() override
    {
        PersonThroughLabellingsTest::SetUp();
        whose = [this](const QString& text) { return ownerOf(text); };
    }

    QString words(int person, int count, int syllables)
    {
        QStringList spoken;
        for (int i = 0; i < count; ++i) {
            spoken.append(madeUpWord(nextWord++, syllables));
            owners.insert(spoken.last(), person);
        }
        const QString text = spoken.join(QLatin1Char(' '));
        if (count == 1)
            answers.insert(text);
        return text;
    }

    // `count` more turns, the line's speaker changing every turn, each person answering in one word (four
    // syllables, mostly under a second) and in three; the lines from `shortestLine` to `longestLine` words.
    QList<Turn> turns(int count)
    {
        static constexpr std::array<std::chrono::milliseconds, 5> gaps{1500ms, 500ms, 4000ms, 1000ms, 2500ms};
        QList<Turn> result;
        for (int i = 0; i < count; ++i) {
            const qsizetype k = played.size() + result.size();
            const bool oneWord = (k / 2) % 2 == 0;
            Turn turn;
            turn.speaker = int(k % 2);
            turn.line = words(turn.speaker, shortestLine + int(k % (longestLine - shortestLine + 1)), 3);
            turn.answer = words(1 - turn.speaker, oneWord ? 1 : 3, oneWord ? 4 : 3);
            turn.gap = gaps[std::size_t(k) % gaps.size()];
            const QString name = QStringLiteral("turn%1").arg(k);
            turn.lineClip = clip(name + QStringLiteral("-line"), voiceOf(turn.speaker, turn.line));
            turn.answerClip = clip(name + QStringLiteral("-answer"), voiceOf(1 - turn.speaker, turn.answer));
            result.append(turn);
        }
        played += result;
        return result;
    }

    static Voice voiceOf(int person, const QString& text)
    {
        const Voice& voice = person == 0 ? firstRemote : secondRemote;
        return {text, voice.voice, voice.pitch, voice.line};
    }

    // Plays the turns and waits until every line and answer is in the transcript.
    void converse(const QList<Turn>& conversation)
    {
        for (const Turn& turn : conversation) {
            play(turn.lineClip, test::PulseAudioServer::speakersSink, turn.gap);
            speak(turn.answerClip);
        }
        ASSERT_TRUE(test::waitUntil(
            [&] {
                // A line begins with a capital letter.
                const QString all = texts().join(QLatin1Char(' ')).toLower();
                return std::all_of(conversation.begin(), conversation.end(), [&](const Turn& turn) {
                    return all.contains(turn.line) && all.contains(turn.answer);
                });
            },
            60s))
            << texts().join(" | ").toStdString();
    }

    // The person whose words most of the line holds; none for a piece of a line too short to tell, unless it is a
    // whole one-word answer.
    std::optional<int> ownerOf(const QString& text) const
    {
        const QStringList heard = text.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (heard.size() < shortestTold && !answers.contains(heard.join(QLatin1Char(' '))))
            return std::nullopt;
        std::array<qsizetype, 2> counts{};
        for (const QString& word : heard)
            if (owners.contains(word))
                ++counts[std::size_t(owners.value(word))];
        if (counts[0] == counts[1])
            return std::nullopt;
        return counts[0] > counts[1] ? 0 : 1;
    }

    // The id most of each person's lines carry on screen.
    std::array<qint64, 2> idsOnScreen() const
    {
        std::array<QMap<qint64, int>, 2> votes;
        for (const TranscriptSegment& line : session->transcript().segments())
            if (const std::optional<int> person = ownerOf(line.text); person && line.themSpeakerIndex)
                ++votes[std::size_t(*person)][*line.themSpeakerIndex];
        std::array<qint64, 2> ids{-1, -1};
        for (std::size_t person = 0; person < 2; ++person)
            for (auto vote = votes[person].begin(); vote != votes[person].end(); ++vote)
                if (ids[person] < 0 || vote.value() > votes[person].value(ids[person]))
                    ids[person] = vote.key();
        return ids;
    }

    std::array<QString, 2> labelsOnScreen(const std::array<qint64, 2>& ids) const
    {
        std::array<QString, 2> labels;
        for (const TranscriptSegment& line : session->transcript().segments())
            for (std::size_t person = 0; person < 2; ++person)
                if (line.themSpeakerIndex == ids[person] && labels[person].isEmpty())
                    labels[person] = line.speakerLabel;
        return labels;
    }

    // What each person is shown as now: the label of the first line with their id, and their number.
    struct Shown {
        std::array<QString, 2> labels;
        std::array<std::optional<int>, 2> numbers;
    };
    Shown shown(const std::array<qint64, 2>& ids) const
    {
        const ThemSpeakerRegistry& registry = session->themSpeakerRegistry();
        return {labelsOnScreen(ids), {registry.shownNumber(ids[0]), registry.shownNumber(ids[1])}};
    }

    // Starts the meeting and waits until it records.
    void begin()
    {
        startMeeting();
        ASSERT_TRUE(waitForStatus(Status::Kind::recording));
        meetingID = session->run().id().value();
        files = session->run().files();
    }

    int shortestLine = 5;
    int longestLine = 5;
    int nextWord = 0;
    QHash<QString, int> owners;
    QSet<QString> answers;
    QList<Turn> played;  // every turn made so far
};

// Thirty turns in a meeting on the small model in Chinese, whose audio stays for its language's text: nobody named
// through Stop's labelling, one person named before a Resume of three more turns and its Stop, the other before
// "Retry transcription" over the whole kept audio, and a Sync at the end. Each person keeps one id, one number and
// one name on all its lines everywhere, and the status line carries no notice about them.
TEST_F(LivelyConversationTest, EachPersonKeepsOneIdNumberAndNameThroughStopResumeAndRetry)
{
    test::FakeWebService web;
    ASSERT_NO_FATAL_FAILURE(serveAccount(web));
    SettingsStore::setValue(SettingsKeys::transcriptionSpeechLanguage, QStringLiteral("zh"));
    const QString large = QString::fromLatin1(ModelPaths::meetingVariant);
    recognizers->failingVariants = {large};
    const QList<Turn> opening = turns(30);

    ASSERT_NO_FATAL_FAILURE(begin());
    ASSERT_NO_FATAL_FAILURE(converse(opening));
    const std::array<qint64, 2> ids = idsOnScreen();
    ASSERT_NE(ids[0], ids[1]) << "the live labels took both voices for one";
    const Shown live = shown(ids);
    ASSERT_TRUE(live.numbers[0] && live.numbers[1]) << "a person shown without a number";

    session->stopMeeting();
    ASSERT_TRUE(waitForStatus(Status::Kind::paused, 180s));
    ASSERT_TRUE(session->finisher().hasSavedAudio()) << "the audio awaiting its language's text went";
    const std::array<QString, 2> numbered = labelsOnScreen(ids);
    for (const QString& label : numbered)
        EXPECT_TRUE(label.startsWith(QStringLiteral("Speaker "))) << label.toStdString();
    // Each person is shown as before the Stop: a number changed under a kept id is a different person to the reader.
    EXPECT_EQ(numbered, live.labels);
    EXPECT_EQ(shown(ids).numbers, live.numbers);
    ASSERT_NO_FATAL_FAILURE(expectPeopleEverywhere(numbered, ids, {}, "after the first Stop, nobody named"));

    const QString ana = QStringLiteral("Ana");
    rename(ids[1], ana);
    const QList<Turn> more = turns(3);
    test::runTask(session->resumeMeeting());
    ASSERT_TRUE(waitForStatus(Status::Kind::recording));
    ASSERT_NO_FATAL_FAILURE(converse(more));
    session->stopMeeting();
    ASSERT_TRUE(waitForStatus(Status::Kind::paused, 180s));
    ASSERT_NO_FATAL_FAILURE(
        expectPeopleEverywhere({numbered[0], ana}, ids, {{ids[1], ana}}, "after the second Stop, one named"));

    const QString ben = QStringLiteral("Ben");
    rename(ids[0], ben);
    recognizers->failingVariants.clear();
    SpeechEngines::install({recognizers, speakers, {}});
    ASSERT_TRUE(session->finisher().hasSavedAudio()) << "\"Retry transcription\" is not offered";
    clips->forgetAnswers();
    test::runTask(session->finisher().retranscribeSavedAudio());
    test::settle();
    // The stand-in answers a window of the saved audio with its clips' words and no times, so the pass places the
    // words in it by estimate and a line's words no longer tell whose it is.
    whose = nullptr;
    const QMap<qint64, QString> both{{ids[0], ben}, {ids[1], ana}};
    ASSERT_NO_FATAL_FAILURE(expectPeopleEverywhere({ben, ana}, ids, both, "after the Retry, both named"));

    const QList<Said> sent = syncedLines(web);
    expectPeople(sent, {ben, ana}, ids, "what the Sync sent");
    SettingsStore::setValue(SettingsKeys::transcriptionSpeechLanguage, QStringLiteral("en"));
}

// Thirty turns of long lines, whose splits move words between lines, both people named while recording, in a meeting
// dense enough that Stop lets its audio go; three more turns after a Resume, with nothing left of the earlier audio to
// label again. Each person keeps id, number and name on the old lines and the resumed ones everywhere, to the Sync.
TEST_F(LivelyConversationTest, LongLinesOfTwoNamedPeopleKeepTheirPeopleThroughAStopThatLetsTheAudioGo)
{
    test::FakeWebService web;
    ASSERT_NO_FATAL_FAILURE(serveAccount(web));
    shortestLine = 15;
    longestLine = 20;
    const QList<Turn> opening = turns(30);
    constexpr qsizetype namedAfter = 20;

    ASSERT_NO_FATAL_FAILURE(begin());
    ASSERT_NO_FATAL_FAILURE(converse(opening.first(namedAfter)));
    const std::array<qint64, 2> ids = idsOnScreen();
    ASSERT_NE(ids[0], ids[1]) << "the live labels took both voices for one";
    const Shown live = shown(ids);
    ASSERT_TRUE(live.numbers[0] && live.numbers[1]) << "a person shown without a number";
    const std::array<QString, 2> names{QStringLiteral("Ben"), QStringLiteral("Ana")};
    rename(ids[0], names[0]);
    rename(ids[1], names[1]);
    const QMap<qint64, QString> named{{ids[0], names[0]}, {ids[1], names[1]}};
    ASSERT_NO_FATAL_FAILURE(converse(opening.mid(namedAfter)));

    session->stopMeeting();
    ASSERT_TRUE(waitForStatus(Status::Kind::paused, 180s));
    ASSERT_FALSE(session->finisher().hasSavedAudio()) << "the audio of a dense meeting was kept";
    ASSERT_NO_FATAL_FAILURE(expectPeopleEverywhere(names, ids, named, "after the Stop, both named"));
    EXPECT_EQ(shown(ids).numbers, live.numbers) << "after the Stop";

    const QList<Turn> more = turns(3);
    test::runTask(session->resumeMeeting());
    ASSERT_TRUE(waitForStatus(Status::Kind::recording));
    ASSERT_NO_FATAL_FAILURE(converse(more));
    session->stopMeeting();
    ASSERT_TRUE(waitForStatus(Status::Kind::paused, 180s));
    ASSERT_NO_FATAL_FAILURE(expectPeopleEverywhere(names, ids, named, "after the Stop of the resumed turns"));
    EXPECT_EQ(shown(ids).numbers, live.numbers) << "after the Stop of the resumed turns";

    expectPeople(syncedLines(web), names, ids, "what the Sync sent");
}

TEST_F(LiveMeetingTest, SpeechCapturedWhileTheModelLoadsIsTranscribed)
{
    const QString me = clip(QStringLiteral("early"), meVoice);
    recognizers->holdLoads = true;
    startMeeting();
    ASSERT_TRUE(test::waitUntil([&] { return recognizers->loadsWaiting > 0; }, 30s));
    EXPECT_EQ(session->status(), Status::loadingModel());
    EXPECT_EQ(session->run().interimText(), MeetingTexts::loadingInterim);
    EXPECT_FALSE(session->liveCapture().meProcessor());

    play(me, test::PulseAudioServer::microphoneSink);
    const qint64 savedBeforeAttach = TranscriptPersistence::sampleCount(session->run().files()->micPCMPath());
    EXPECT_GT(savedBeforeAttach, 16000);  // the clip reached the file although nothing recognises yet
    recognizers->holdLoads = false;
    ASSERT_TRUE(waitForStatus(Status::Kind::recording));
    // The recogniser starts from the beginning of the stretch, so nothing lies before its counts.
    EXPECT_EQ(session->liveCapture().mePCMBaseSampleOffset(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return session->transcript().segments().size() == 1; }, 60s));
    EXPECT_EQ(texts(), QStringList{meVoice.text});
    EXPECT_EQ(session->run().interimText(), QString());
}

TEST_F(LiveMeetingTest, AStopWhileTheModelLoadsAttachesNothing)
{
    recognizers->holdLoads = true;
    startMeeting();
    ASSERT_TRUE(test::waitUntil([&] { return recognizers->loadsWaiting > 0; }, 30s));
    const QString meetingID = session->run().id().value();
    session->stopMeeting();
    EXPECT_EQ(session->status(), Status::processing());
    recognizers->holdLoads = false;
    ASSERT_TRUE(test::waitUntil([&] { return startTask->isReady(); }, 30s));
    EXPECT_TRUE(waitForStatus(Status::Kind::paused));
    EXPECT_FALSE(session->liveCapture().meProcessor());
    EXPECT_FALSE(session->liveCapture().themProcessor());
    EXPECT_FALSE(session->liveCapture().isStartingCapture());
    // The stopped meeting keeps its identity and files.
    EXPECT_EQ(session->run().id(), meetingID);
    test::runTask(session->finishMeeting());
    EXPECT_TRUE(lifecycleNotes(meetingID).contains(QStringLiteral("lifecycle:live_attach_skipped_stale_generation")));
}

struct MicrophoneFailure {
    const char* name;
    std::atomic<bool> test::SwitchableAudioSystem::*fault;
    QString status;
};

class MicrophoneFailureTest : public LiveMeetingTest, public ::testing::WithParamInterface<int> {};

TEST_P(MicrophoneFailureTest, NoMeetingIsLeftBehind)
{
    const MicrophoneFailure failures[] = {
        {"unreachable", &test::SwitchableAudioSystem::microphoneUnreachable, MeetingTexts::microphoneDenied},
        {"fails to start", &test::SwitchableAudioSystem::microphoneFailsToStart,
         test::SwitchableAudioSystem::microphoneStartError},
    };
    const MicrophoneFailure& failure = failures[GetParam()];
    SCOPED_TRACE(failure.name);
    (audio.*failure.fault) = true;
    startMeeting();
    ASSERT_TRUE(test::waitUntil([&] { return startTask->isReady(); }, 30s));
    EXPECT_EQ(session->status().kind(), Status::Kind::error);
    EXPECT_TRUE(session->status().message().startsWith(failure.status)) << session->status().message().toStdString();
    EXPECT_FALSE(session->run().id().has_value());
    EXPECT_FALSE(session->run().files().has_value());
    EXPECT_FALSE(session->liveCapture().isStartingCapture());
    const QDir recordings(AppPaths::dataRoot() + QStringLiteral("/Recordings"));
    EXPECT_TRUE(recordings.entryList(QDir::Files).isEmpty()) << recordings.entryList(QDir::Files).join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Microphone, MicrophoneFailureTest, ::testing::Values(0, 1));

TEST_F(LiveMeetingTest, WithoutSystemAudioTheMeetingRecordsTheMicrophone)
{
    const QString me = clip(QStringLiteral("alone"), meVoice);
    audio.systemAudioRefused = true;
    startMeeting();
    ASSERT_TRUE(waitForStatus(Status::Kind::recording));
    EXPECT_FALSE(session->liveCapture().systemAudioActive());
    const std::optional<QString> reason = session->mixedCapture().lastSystemStartError();
    ASSERT_TRUE(reason.has_value());
    EXPECT_EQ(session->run().systemAudioNotice(), MeetingTexts::microphoneOnly + *reason);
    play(me, test::PulseAudioServer::microphoneSink);
    EXPECT_GT(loudestMic, 0.0f) << "the microphone's meter stayed empty while it carried speech";
    ASSERT_TRUE(test::waitUntil([&] { return session->transcript().segments().size() == 1; }, 60s));
    EXPECT_EQ(session->transcript().segments().constFirst().speakerLabel, "Me");
    session->stopMeeting();
    EXPECT_TRUE(waitForStatus(Status::Kind::paused));
}

// A meeting restored at the start whose audio was kept (its transcript looked thin for its length) says so on its
// status line; a new recording started then, as Home starts one, shows nothing of that line.
TEST_F(LiveMeetingTest, ANewMeetingStartsWithoutTheStatusLineOfTheMeetingBefore)
{
    const std::optional<TranscriptPersistence> kept = TranscriptPersistence::create(MeetingID::create());
    ASSERT_TRUE(kept.has_value());
    const QDateTime now = QDateTime::currentDateTime();
    TranscriptCheckpoint checkpoint;
    checkpoint.meetingID = kept->meetingID();
    checkpoint.startedAt = now.addSecs(-900);
    checkpoint.durationSeconds = 600;
    checkpoint.title = QStringLiteral("Budget review");
    TranscriptSegment line;
    line.speakerLabel = QStringLiteral("Me");
    line.text = QStringLiteral("short");
    line.date = now.addSecs(-800);
    checkpoint.segments = PersistedTranscriptSegment::fromSegments({line});
    checkpoint.meTranscribedSamples = 9600000;
    checkpoint.themTranscribedSamples = 0;
    checkpoint.updatedAt = QDateTime::currentDateTimeUtc();
    {
        QFile audio(kept->micPCMPath());
        ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
        audio.write(QByteArray(9600000 * 2, '\x20'));
    }
    ASSERT_TRUE(kept->writeCheckpoint(checkpoint));
    session->recoverInterruptedMeeting();
    ASSERT_TRUE(test::waitUntil([&] { return !session->finisher().isRecoveringArchivedTranscript(); }, 60s));
    ASSERT_EQ(session->run().processingStatusMessage(), FinalTranscriptChoice::incompleteSentence);

    // The status line as each step of the start shows it (while this test runs: `watching` ends with it).
    QStringList shown;
    QObject watching;
    QObject::connect(session.get(), &TranscriptionSession::statusChanged, &watching, [&] {
        shown.append(session->run().processingStatusMessage().value_or(QStringLiteral("(none)")));
    });
    startMeeting();
    ASSERT_TRUE(waitForStatus(Status::Kind::recording));
    EXPECT_NE(session->run().id(), kept->meetingID());
    ASSERT_FALSE(shown.isEmpty());
    for (const QString& text : std::as_const(shown))
        EXPECT_FALSE(text.contains(FinalTranscriptChoice::incompleteSentence)) << shown.join(" | ").toStdString();
    EXPECT_FALSE(session->run().processingStatusMessage().value_or(QString()).contains(
        FinalTranscriptChoice::incompleteSentence));
}

// Both streams of a meeting run on the model its language needs and hand that language to every chunk, from
// Settings as the meeting started; a meeting in another language whose multilingual model will not load records
// and recognises on the small model instead of failing, and says so. An English meeting is as it always was.
class MeetingLanguageLiveTest : public LiveMeetingTest, public ::testing::WithParamInterface<int> {};

TEST_P(MeetingLanguageLiveTest, BothStreamsRunOnTheModelOfTheMeetingsLanguage)
{
    const QString large = QString::fromLatin1(ModelPaths::meetingVariant);
    const QString small = QString::fromLatin1(ModelPaths::dictationVariant);
    const struct {
        const char* name;
        const char* settings;
        bool multilingualLoads;
        QString attach;  // the engines the attach line names
        test::ClipLibrary::Heard heard;
        bool recognisedAsEnglish;
    } rows[] = {
        {"English", "en", true, "engineMe=small.en engineThem=small.en-dedicated", {small, "en", false}, false},
        {"Chinese", "zh", true, "engineMe=large engineThem=large", {large, "zh", false}, false},
        {"detected automatically", "auto", true, "engineMe=large engineThem=large", {large, "en", true}, false},
        {"Chinese, the meeting model failing to load", "zh", false,
         "engineMe=small.en engineThem=small.en-dedicated", {small, "zh", false}, true},
    };
    const auto& row = rows[GetParam()];
    SCOPED_TRACE(row.name);
    SettingsStore::setValue(SettingsKeys::transcriptionSpeechLanguage, QString::fromLatin1(row.settings));
    if (!row.multilingualLoads)
        recognizers->failingVariants = {large};
    const QString me = clip(QStringLiteral("me"), meVoice);
    const QString first = clip(QStringLiteral("first"), firstRemote);

    startMeeting();
    ASSERT_TRUE(waitForStatus(Status::Kind::recording));
    const QString meetingID = session->run().id().value();
    const TranscriptPersistence files = session->run().files().value();
    // Settings changed during the meeting reach the next one only.
    SettingsStore::setValue(SettingsKeys::transcriptionSpeechLanguage, QStringLiteral("de"));
    play(me, test::PulseAudioServer::microphoneSink);
    play(first, test::PulseAudioServer::speakersSink);
    ASSERT_TRUE(test::waitUntil([&] { return session->transcript().segments().size() == 2; }, 60s))
        << texts().join(" | ").toStdString();
    const QList<test::ClipLibrary::Heard> heard = clips->heard();
    ASSERT_FALSE(heard.isEmpty());
    for (const test::ClipLibrary::Heard& call : heard)
        EXPECT_EQ(call, row.heard) << call.modelVariant.toStdString() << '/' << call.language.toStdString();
    EXPECT_EQ(session->run().recognisedAsEnglish(), row.recognisedAsEnglish);
    EXPECT_EQ(session->run().languageNotice().has_value(), row.recognisedAsEnglish);
    const QStringList attach = lifecycleNotes(meetingID).filter(QStringLiteral("live_attach engine"));
    ASSERT_EQ(attach.size(), 1);
    EXPECT_TRUE(attach.constFirst().startsWith(QStringLiteral("lifecycle:live_attach ") + row.attach))
        << attach.constFirst().toStdString();
    EXPECT_EQ(SpeechEngines::systemAudioEngine().isLoaded(), QString(row.attach).endsWith("dedicated"));
    // Nothing of the audio was lost: both streams were saved for the whole stretch.
    const double elapsed = session->activeDuration();
    for (const QString& path : {files.micPCMPath(), files.themPCMPath()})
        EXPECT_NEAR(double(TranscriptPersistence::sampleCount(path)) / 16000.0, elapsed, elapsed * 0.05);

    session->stopMeeting();
    EXPECT_TRUE(waitForStatus(Status::Kind::paused));
    // The meeting keeps its language in its checkpoint.
    const std::optional<TranscriptCheckpoint> checkpoint = checkpointOf(meetingID);
    ASSERT_TRUE(checkpoint);
    EXPECT_EQ(checkpoint->meetingLanguage.speechLanguage, QString::fromLatin1(row.settings));
    EXPECT_EQ(checkpoint->meetingLanguage.recognisedAsEnglish, row.recognisedAsEnglish);
    // And which model its text came from: the multilingual model's text is never replaced by the small one's.
    EXPECT_EQ(checkpoint->meetingLanguage.meetingModelText, QString(row.attach).contains(QStringLiteral("large")));
    SettingsStore::setValue(SettingsKeys::transcriptionSpeechLanguage, QStringLiteral("en"));
}

INSTANTIATE_TEST_SUITE_P(Languages, MeetingLanguageLiveTest, ::testing::Values(0, 1, 2, 3));

// The meeting model's files damaged (a truncated file): a Chinese meeting records on the small model, its line says
// why and names the button that mends it, and the meeting loads the model once, not at each of its steps (the
// capture, the passes after each Stop, the resume). The service stays ready, so meetings in English
// and in Chinese still start, also while a new copy downloads and after that fetch failed; the next meeting tries
// the model again, once.
TEST_F(LiveMeetingTest, ADamagedMeetingModelIsLoadedOncePerMeetingAndMeetingsStillStart)
{
    const QString large = QString::fromLatin1(ModelPaths::meetingVariant);
    const auto largeLoads = [&] { return recognizers->loads.count(large); };
    const auto setLanguage = [](const char* raw) {
        SettingsStore::setValue(SettingsKeys::transcriptionSpeechLanguage, QString::fromLatin1(raw));
    };
    const QString damagedLine = QStringLiteral(
        "This meeting is in Chinese, but the meeting model's files are damaged, so this meeting is recognised as "
        "English. Fetch a new copy with “Download the meeting model again” in Settings → Transcription language.");
    setLanguage("zh");
    recognizers->damagedVariants = {large};
    const QString me = clip(QStringLiteral("me"), meVoice);
    const QString later = clip(QStringLiteral("later"), laterMe);

    startMeeting();
    ASSERT_TRUE(waitForStatus(Status::Kind::recording));
    EXPECT_TRUE(session->run().languageNotice().value_or(QString()).startsWith(damagedLine))
        << session->run().languageNotice().value_or(QString()).toStdString();
    const qsizetype oneLoad = largeLoads();
    EXPECT_EQ(oneLoad, 3) << "the engine's own attempts";
    play(me, test::PulseAudioServer::microphoneSink);
    ASSERT_TRUE(test::waitUntil([&] { return session->transcript().segments().size() == 1; }, 60s));
    session->stopMeeting();
    ASSERT_TRUE(waitForStatus(Status::Kind::paused));
    test::runTask(session->resumeMeeting());
    ASSERT_TRUE(waitForStatus(Status::Kind::recording));
    play(later, test::PulseAudioServer::microphoneSink);
    // The kept audio goes on where the first stretch ended, so the resumed words may join its line.
    ASSERT_TRUE(test::waitUntil([&] { return texts().join(' ').endsWith(laterMe.text, Qt::CaseInsensitive); }, 60s))
        << texts().join(" | ").toStdString();
    session->stopMeeting();
    ASSERT_TRUE(waitForStatus(Status::Kind::paused));
    EXPECT_EQ(largeLoads(), oneLoad) << "a later step of the meeting tried the damaged model again";
    EXPECT_TRUE(session->run().languageNotice().value_or(QString()).startsWith(damagedLine))
        << session->run().languageNotice().value_or(QString()).toStdString();
    session->resetAfterMeeting();
    EXPECT_EQ(largeLoads(), oneLoad) << "the prewarm after the meeting tried the damaged model again";

    // A meeting in each language starts and records, while a new copy downloads and once its fetch has failed.
    WhisperModelService& models = session->whisperModelService();
    recognizers->holdDownloads = true;
    auto fetch = models.refetchMeetingModel();
    ASSERT_TRUE(test::waitUntil([&] { return recognizers->downloadsWaiting.load() == 1; }));
    const auto startsAndRecords = [&](const char* language) {
        SCOPED_TRACE(language);
        setLanguage(language);
        startMeeting();
        EXPECT_TRUE(waitForStatus(Status::Kind::recording));
        session->stopMeeting();
        EXPECT_TRUE(waitForStatus(Status::Kind::paused));
        session->resetAfterMeeting();
        EXPECT_EQ(models.state(), WhisperModelService::State::makeReady());
    };
    startsAndRecords("en");
    EXPECT_EQ(largeLoads(), oneLoad) << "an English meeting runs on the small model";
    startsAndRecords("zh");
    EXPECT_EQ(largeLoads(), 2 * oneLoad) << "the next meeting tries the model again, once";
    ASSERT_TRUE(models.meetingModelRefetch());
    EXPECT_EQ(models.meetingModelRefetch()->kind(), WhisperModelService::State::downloading);
    recognizers->holdDownloads = false;
    test::runTask(std::move(fetch));
    ASSERT_TRUE(models.meetingModelRefetch());
    EXPECT_EQ(*models.meetingModelRefetch(),
              WhisperModelService::State::makeFailed(QStringLiteral("The model host could not be reached."),
                                                     WhisperModelService::State::Failure::hostUnreachable));
    startsAndRecords("zh");
    startsAndRecords("en");
    EXPECT_EQ(largeLoads(), 3 * oneLoad);
    setLanguage("en");
}

// A meeting in Chinese recognised on the small model because the meeting model would not load (its file truncated)
// or went missing after the start's check: its audio is all that can still give it Chinese text. It keeps both audio
// files and its checkpoint through Stop, a Sync and "Done"; the next start lists it and leaves it be, also 49 h on,
// until its 30 days are over. Killed while it recorded, it is restored and caught up as any meeting is. Reopened
// with the model back, "Retry transcription" recognises it on the meeting model in Chinese, and its audio then goes
// as any finished meeting's does.
class KeptAudioLiveTest : public LiveMeetingTest, public ::testing::WithParamInterface<int> {
protected:
    // A start of the program, in the start-up's order: the history's import, then the restore.
    void startAgain()
    {
        test::runTask(session->liveCapture().captureIdle());
        session.reset();
        session = std::make_unique<TranscriptionSession>(recognizers, speakers, audio, test::linuxSleepInhibitor());
        session->wire({.diarization = diarization.get()});
        MeetingHistoryStore::importCheckpoints();
        session->recoverInterruptedMeeting();
        ASSERT_TRUE(test::waitUntil([&] { return !session->finisher().isRecoveringArchivedTranscript(); }, 90s));
    }

    static void copyInto(const QStringList& paths, const QString& folder)
    {
        QDir().mkpath(folder);
        for (const QString& path : paths) {
            const QString copy = folder + QLatin1Char('/') + QFileInfo(path).fileName();
            QFile::remove(copy);
            ASSERT_TRUE(QFile::copy(path, copy)) << path.toStdString();
        }
    }

    static void putBack(const QString& folder, const TranscriptPersistence& files)
    {
        for (const QString& path : {files.micPCMPath(), files.themPCMPath(), files.segmentsPath(), files.checkpointPath()})
            QFile::remove(path);
        for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files))
            ASSERT_TRUE(QFile::copy(entry.filePath(), TranscriptPersistence::recordingsDirectory().value()
                                                          + QLatin1Char('/') + entry.fileName()));
    }

    // Its checkpoint as a start that many hours later sees it.
    static void age(const TranscriptPersistence& files, qint64 hours)
    {
        std::optional<TranscriptCheckpoint> checkpoint = files.loadCheckpoint();
        ASSERT_TRUE(checkpoint);
        checkpoint->startedAt = checkpoint->startedAt.addSecs(-hours * 3600);
        checkpoint->updatedAt = checkpoint->updatedAt.addSecs(-hours * 3600);
        ASSERT_TRUE(files.writeCheckpoint(*checkpoint));
    }

    static bool audioKept(const TranscriptPersistence& files)
    {
        return QFileInfo::exists(files.micPCMPath()) && QFileInfo::exists(files.themPCMPath());
    }
};

TEST_P(KeptAudioLiveTest, AMeetingOnTheSmallModelKeepsItsAudioUntilItsLanguagesTextComes)
{
    const QString large = QString::fromLatin1(ModelPaths::meetingVariant);
    const QString small = QString::fromLatin1(ModelPaths::dictationVariant);
    const bool truncated = GetParam() == 0;
    SCOPED_TRACE(truncated ? "the meeting model truncated" : "the meeting model missing after the start");
    test::FakeWebService web;
    ASSERT_NO_FATAL_FAILURE(serveAccount(web));
    SettingsStore::setValue(SettingsKeys::transcriptionSpeechLanguage, QStringLiteral("zh"));
    if (truncated) {
        recognizers->failingVariants = {large};
    } else {
        test::runTask(session->whisperModelService().refresh());
        ASSERT_EQ(session->whisperModelService().state().kind(), WhisperModelService::State::ready);
        QDir(ModelPaths::defaultSpeechModelFolder(large)).removeRecursively();
    }
    const QString me = clip(QStringLiteral("kept-me"), meVoice);
    const QString remote = clip(QStringLiteral("kept-remote"), firstRemote);

    startMeeting();
    ASSERT_TRUE(waitForStatus(Status::Kind::recording));
    const QString meetingID = session->run().id().value();
    const TranscriptPersistence files = session->run().files().value();
    const QString kill = pulse->folder() + QStringLiteral("/killed-while-recording-") + meetingID;
    play(me, test::PulseAudioServer::microphoneSink);
    ASSERT_TRUE(test::waitUntil([&] { return session->transcript().segments().size() == 1; }, 60s));
    // What a kill leaves: the checkpoint and the lines of the last checkpoint, the audio of every moment up to it.
    session->liveCapture().writeCheckpointSoon();
    ASSERT_NO_FATAL_FAILURE(copyInto({files.checkpointPath(), files.segmentsPath()}, kill));
    play(remote, test::PulseAudioServer::speakersSink);
    ASSERT_TRUE(test::waitUntil([&] { return session->transcript().segments().size() == 2; }, 60s))
        << texts().join(" | ").toStdString();
    for (const test::ClipLibrary::Heard& call : clips->heard())
        ASSERT_EQ(call.modelVariant, small);
    ASSERT_NO_FATAL_FAILURE(copyInto({files.micPCMPath(), files.themPCMPath()}, kill));

    session->stopMeeting();
    ASSERT_TRUE(waitForStatus(Status::Kind::paused));
    EXPECT_TRUE(audioKept(files)) << "after Stop";
    EXPECT_TRUE(QFileInfo::exists(files.checkpointPath())) << "after Stop";
    test::runTask(session->taskDraft().loadWorkspaces());
    test::runTask(session->taskDraft().loadClients(session->taskDraft().selectedWorkspace(), false));
    session->taskDraft().setSelectedClientPickerID(test::FakeRecorderAccount::clientID);
    ASSERT_TRUE(session->canSync());
    test::runTask(session->syncTranscript(false));
    ASSERT_EQ(session->syncState().kind(), SessionSyncState::Kind::success);
    EXPECT_TRUE(MeetingHistoryStore::entry(meetingID).value().synced);
    EXPECT_TRUE(audioKept(files)) << "after the Sync";
    session->resetAfterMeeting();
    EXPECT_TRUE(audioKept(files)) << "after Done";
    EXPECT_TRUE(QFileInfo::exists(files.checkpointPath())) << "after Done";

    // The next start: listed, neither restored nor caught up, its files kept.
    const qsizetype heardBefore = clips->heard().size();
    ASSERT_NO_FATAL_FAILURE(startAgain());
    EXPECT_TRUE(MeetingHistoryStore::entry(meetingID).has_value());
    EXPECT_NE(session->run().id(), std::optional<QString>(meetingID)) << "restored";
    EXPECT_TRUE(session->transcript().segments().isEmpty());
    EXPECT_EQ(clips->heard().size(), heardBefore) << "caught up again";
    EXPECT_TRUE(audioKept(files)) << "after the next start";

    // 49 h on its files are still there; 31 days on they are gone.
    const QString asLeft = pulse->folder() + QStringLiteral("/as-left-") + meetingID;
    ASSERT_NO_FATAL_FAILURE(copyInto({files.micPCMPath(), files.themPCMPath(), files.segmentsPath(), files.checkpointPath()}, asLeft));
    ASSERT_NO_FATAL_FAILURE(age(files, 49));
    ASSERT_NO_FATAL_FAILURE(startAgain());
    EXPECT_TRUE(audioKept(files)) << "49 h later";
    EXPECT_TRUE(QFileInfo::exists(files.checkpointPath())) << "49 h later";
    EXPECT_NE(session->run().id(), std::optional<QString>(meetingID)) << "restored 49 h later";
    ASSERT_NO_FATAL_FAILURE(age(files, 31 * 24 - 49));
    ASSERT_NO_FATAL_FAILURE(startAgain());
    EXPECT_FALSE(QFileInfo::exists(files.micPCMPath())) << "31 days later";
    EXPECT_FALSE(QFileInfo::exists(files.checkpointPath())) << "31 days later";

    // Killed while it recorded: restored, caught up, its audio still kept for its language.
    ASSERT_NO_FATAL_FAILURE(putBack(kill, files));
    clips->forgetAnswers();
    ASSERT_NO_FATAL_FAILURE(startAgain());
    ASSERT_EQ(session->run().id(), std::optional<QString>(meetingID)) << "not restored";
    EXPECT_EQ(texts().join(' ').count(meVoice.text), 1) << texts().join(" | ").toStdString();
    EXPECT_EQ(texts().join(' ').count(firstRemote.text), 1) << texts().join(" | ").toStdString();
    EXPECT_TRUE(audioKept(files)) << "after the catch-up";
    session->resetAfterMeeting();
    EXPECT_TRUE(audioKept(files)) << "after the catch-up and Done";

    // The model back, reopened from the history: "Retry transcription" recognises it on the meeting model in
    // Chinese; the text chosen, its audio goes as any finished meeting's does.
    ASSERT_NO_FATAL_FAILURE(putBack(asLeft, files));
    if (truncated)
        recognizers->failingVariants.clear();
    else
        test::installSpeechModel(large);
    SpeechEngines::install({recognizers, speakers, {}});
    clips->forgetAnswers();
    const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(meetingID);
    ASSERT_TRUE(entry);
    session->openHistoryMeeting(*entry);
    ASSERT_TRUE(session->finisher().hasSavedAudio()) << "\"Retry transcription\" is not offered";
    EXPECT_TRUE(session->run().recognisedAsEnglish());
    const qsizetype retryFrom = clips->heard().size();
    test::runTask(session->finisher().retranscribeSavedAudio());
    const QList<test::ClipLibrary::Heard> retried = clips->heard().mid(retryFrom);
    ASSERT_FALSE(retried.isEmpty());
    for (const test::ClipLibrary::Heard& call : retried)
        EXPECT_EQ(call, (test::ClipLibrary::Heard{large, QStringLiteral("zh"), false}));
    EXPECT_EQ(texts().join(' ').count(meVoice.text), 1) << texts().join(" | ").toStdString();
    EXPECT_FALSE(session->run().recognisedAsEnglish());
    session->resetAfterMeeting();
    for (const QString& path : {files.micPCMPath(), files.themPCMPath(), files.segmentsPath(), files.checkpointPath()})
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    SettingsStore::setValue(SettingsKeys::transcriptionSpeechLanguage, QStringLiteral("en"));
}

INSTANTIATE_TEST_SUITE_P(Fallbacks, KeptAudioLiveTest, ::testing::Values(0, 1));

// A reminder's "start recording" names the meeting it starts and makes its sheet the active one once the start
// goes ahead, and the name survives the new meeting's reset.
TEST_F(LiveMeetingTest, AMeetingStartedFromAReminderKeepsTheReminderTitle)
{
    QStringList calls;
    test::RecordingCompanions companions(calls);
    session->wire({.companions = companions.links()});
    session->account().setIsSignedIn(true);
    const QString start = QDateTime::currentDateTimeUtc().addSecs(60).toString(Qt::ISODate);
    const QString key = start + "|Budget review";
    companions.preps.insert(key, MeetingPrep::create(key, "Budget review", start, MeetingPrepTemplateID::blank,
                                                     QDateTime::currentDateTimeUtc()));
    QVariantMap reminder;
    reminder.insert(QString::fromLatin1(AppNotificationCenter::meetingTitleKey), QStringLiteral("  Budget review "));
    reminder.insert(QString::fromLatin1(AppNotificationCenter::meetingStartKey), start);
    EXPECT_FALSE(session->hasActiveMeeting());
    EXPECT_EQ(session->run().eventKey(), std::nullopt);
    startTask.emplace(session->startRecordingFromReminder(reminder));
    ASSERT_TRUE(waitForStatus(Status::Kind::recording));
    EXPECT_TRUE(session->run().id().has_value());
    EXPECT_EQ(session->run().title(), "Budget review");
    ASSERT_TRUE(session->meetingPrep().activeMeetingPrep().has_value());
    EXPECT_EQ(session->meetingPrep().activeMeetingPrep()->id, key);
    // The reminders know the meeting recorded by the reminder's key, while it is in hand.
    EXPECT_EQ(session->run().eventKey(), key);
    session->stopMeeting();
    ASSERT_TRUE(waitForStatus(Status::Kind::paused));
    EXPECT_EQ(session->run().title(), "Budget review");
    EXPECT_EQ(session->run().eventKey(), key);
}

// A meeting started from the meeting button is known by the calendar meeting it is taken to be, the one in
// progress here, whose reminders then no longer offer to record it.
TEST_F(LiveMeetingTest, AMeetingStartedFromTheButtonIsKnownByItsCalendarMeeting)
{
    session->account().setIsSignedIn(true);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString began = now.addSecs(-300).toString(Qt::ISODate);
    VeskCalendarEventResponse calendar;
    calendar.event = VeskCalendarEvent{" Weekly ", began, now.addSecs(1500).toString(Qt::ISODate), {}, {}};
    calendar.upcoming_events = QList<VeskCalendarEvent>{*calendar.event};
    session->calendar().updateUpcomingMeetings(calendar);
    startMeeting();
    ASSERT_TRUE(waitForStatus(Status::Kind::recording));
    EXPECT_EQ(session->run().eventKey(), began + "|Weekly");
}

// The saved audio reaches the disk while the meeting records, every few seconds of audio, and the rest of the
// stretch at its Stop, so that a power cut loses at most the last interval; the Recordings folder is synced once
// for each new file, so that the files are found. Each sync is seen with the size its file had then.
TEST_F(LiveMeetingTest, TheSavedAudioReachesTheDiskWhileRecordingAndAtTheStop)
{
    std::mutex lock;
    QMap<QString, QList<qint64>> synced;
    const auto tell = [&](const QString& path) {
        const qint64 samples = TranscriptPersistence::sampleCount(path);
        std::lock_guard guard(lock);
        synced[path].append(samples);
    };
    struct : SavedAudioSync::Watcher {
        std::function<void(const QString&)> tell;
        void synced(const QString& path) override { tell(path); }
    } watcher;
    watcher.tell = tell;
    SavedAudioSync::setWatcher(&watcher);
    const auto syncsOf = [&](const QString& path) {
        std::lock_guard guard(lock);
        return synced.value(path);
    };
    startMeeting();
    ASSERT_TRUE(waitForStatus(Status::Kind::recording));
    const TranscriptPersistence files = session->run().files().value();
    const QStringList audioFiles{files.micPCMPath(), files.themPCMPath()};
    ASSERT_TRUE(test::waitUntil([&] { return !syncsOf(files.micPCMPath()).isEmpty(); }, 60s))
        << "the microphone's file was not synced while recording";
    EXPECT_GE(syncsOf(files.micPCMPath()).constFirst(), SavedAudioSync::intervalSamples);
    QMap<QString, qint64> beforeStop;
    for (const QString& path : audioFiles)
        beforeStop[path] = TranscriptPersistence::sampleCount(path);
    session->stopMeeting();
    ASSERT_TRUE(waitForStatus(Status::Kind::paused));
    test::runTask(session->liveCapture().captureIdle());
    SavedAudioSync::setWatcher(nullptr);
    for (const QString& path : audioFiles) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_GT(beforeStop[path], 0);
        const QList<qint64> syncs = syncsOf(path);
        ASSERT_FALSE(syncs.isEmpty());
        // The Stop's sync saw the whole stretch: at least what the file held as the Stop came.
        EXPECT_GE(syncs.constLast(), beforeStop[path]);
        for (qsizetype i = 1; i < syncs.size(); ++i)
            EXPECT_LE(syncs[i] - syncs[i - 1], SavedAudioSync::intervalSamples + 16000) << "a sync came late";
    }
    const QString folder = QFileInfo(files.micPCMPath()).absolutePath();
    EXPECT_EQ(syncsOf(folder).size(), 2) << "once for each new file";
}

TEST_F(LiveMeetingTest, AResumedMeetingKeepsItsIdentityAndTranscript)
{
    const QString before = clip(QStringLiteral("before"), meVoice);
    const QString after = clip(QStringLiteral("after"), laterMe);
    startMeeting();
    ASSERT_TRUE(waitForStatus(Status::Kind::recording));
    const QString meetingID = session->run().id().value();
    const TranscriptPersistence files = session->run().files().value();
    play(before, test::PulseAudioServer::microphoneSink);
    ASSERT_TRUE(test::waitUntil([&] { return session->transcript().segments().size() == 1; }, 60s));
    session->stopMeeting();
    ASSERT_TRUE(waitForStatus(Status::Kind::paused));
    const double firstStretch = session->run().accumulatedSeconds();
    // The first stretch's audio gave way to the checkpoint; the recording goes on in the meeting's files.
    ASSERT_TRUE(checkpointOf(meetingID).has_value());
    EXPECT_EQ(persistedTexts(checkpointOf(meetingID)->segments), QStringList{meVoice.text});
    const qint64 firstSamples = TranscriptPersistence::sampleCount(files.micPCMPath());

    test::runTask(session->resumeMeeting());
    ASSERT_TRUE(waitForStatus(Status::Kind::recording));
    EXPECT_EQ(session->run().id(), meetingID);
    EXPECT_EQ(session->run().files()->micPCMPath(), files.micPCMPath());
    EXPECT_EQ(session->liveCapture().mePCMBaseSampleOffset(), firstSamples);
    play(after, test::PulseAudioServer::microphoneSink);
    const auto lines = [&] { return persistedTexts(files.loadSegments()); };
    // One line per commit while recording.
    ASSERT_TRUE(test::waitUntil([&] { return lines().size() == 2; }, 60s)) << lines().join(" | ").toStdString();
    EXPECT_EQ(lines(), (QStringList{meVoice.text, laterMe.text}));
    // The new audio files begin after the first stretch's text: a pass over them keeps that text, whose audio
    // is gone, and replaces only what they hold.
    ASSERT_TRUE(session->transcript().savedAudioStartedAt().has_value());
    ASSERT_EQ(session->transcript().segments().size(), 2);
    EXPECT_LT(session->transcript().segments()[0].date, *session->transcript().savedAudioStartedAt());
    EXPECT_GE(session->transcript().segments()[1].date, *session->transcript().savedAudioStartedAt());
    const double secondStretchSaved = double(TranscriptPersistence::sampleCount(files.micPCMPath()) - firstSamples) / 16000.0;
    const double secondStretch = session->activeDuration() - firstStretch;
    EXPECT_NEAR(secondStretchSaved, secondStretch, secondStretch * 0.05);
    session->stopMeeting();
    ASSERT_TRUE(waitForStatus(Status::Kind::paused));

    // The first stretch's text is all that is left of its audio, so it is never merged into the text of the
    // files a later pass may transcribe again; the segment file, the checkpoint and the history entry hold the
    // transcript as shown.
    EXPECT_EQ(texts(), (QStringList{meVoice.text, laterMe.text}));
    EXPECT_EQ(lines(), texts());
    EXPECT_EQ(persistedTexts(checkpointOf(meetingID)->segments), texts());
    EXPECT_EQ(persistedTexts(MeetingHistoryStore::readSegments(meetingID)), texts());
    EXPECT_GT(session->run().accumulatedSeconds(), firstStretch);
}

// The road of one meeting to the service: recorded from both sources, synced from the session while it still
// records (the sync stops it and waits for finishing), filed under the work workspace's client, and settled.
TEST_F(LiveMeetingTest, ARecordedMeetingIsSyncedToTheService)
{
    test::FakeWebService web;
    ASSERT_NO_FATAL_FAILURE(serveAccount(web));
    const QString me = clip(QStringLiteral("sync-me"), meVoice);
    const QString remote = clip(QStringLiteral("sync-remote"), firstRemote);

    startMeeting();
    ASSERT_TRUE(waitForStatus(Status::Kind::recording));
    const TranscriptPersistence files = session->run().files().value();
    const QDateTime recordedAt = session->run().recordedAt().value();
    play(me, test::PulseAudioServer::microphoneSink);
    play(remote, test::PulseAudioServer::speakersSink);
    ASSERT_TRUE(test::waitUntil([&] { return session->transcript().segments().size() == 2; }, 60s)) << texts().join(" | ").toStdString();

    const QJsonObject body = syncedBody(web);
    EXPECT_EQ(body.value("content").toString(),
              QStringLiteral("Me: ") + meVoice.text + QStringLiteral("\nThem: ") + firstRemote.text);
    EXPECT_EQ(body.value("account_id").toString(), test::FakeRecorderAccount::workWorkspaceID);
    EXPECT_EQ(body.value("client_id").toString(), test::FakeRecorderAccount::clientID);
    EXPECT_EQ(body.value("title").toString(), session->run().title());
    EXPECT_EQ(body.value("recorded_at").toString(), TranscriptSyncPayload::syncDateString(recordedAt));
    EXPECT_GE(body.value("duration_seconds").toInteger(), 3);
    const QJsonArray segments = body.value("segments").toArray();
    ASSERT_EQ(segments.size(), 2);
    EXPECT_EQ(segments[0].toObject().value("speaker").toString(), QStringLiteral("Me"));
    EXPECT_EQ(segments[1].toObject().value("speaker").toString(), QStringLiteral("Them"));
    EXPECT_GT(segments[1].toObject().value("start_ms").toInteger(), segments[0].toObject().value("start_ms").toInteger());

    EXPECT_EQ(session->status(), Status::idle());
    EXPECT_EQ(session->syncState(), SessionSyncState::success(test::FakeRecorderAccount::recordID,
                                                               test::FakeRecorderAccount::detailPath));
    for (const QString& path : {files.micPCMPath(), files.themPCMPath(), files.segmentsPath(), files.checkpointPath()})
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(files.meetingID());
    ASSERT_TRUE(entry.has_value());
    EXPECT_TRUE(entry->synced);
    EXPECT_EQ(entry->detailPath, test::FakeRecorderAccount::detailPath);
}

}  // namespace

namespace {

// ---- A real crash: the meeting program killed at its worst moments and started again ----

const Voice crashVoices[] = {
    {QStringLiteral("Good morning everyone thanks for joining"), QStringLiteral("en-us"), 50, Line::direct},
    {QStringLiteral("The budget for the spring campaign is approved"), QStringLiteral("en-us"), 50, Line::direct},
    {QStringLiteral("Hello from the first remote speaker"), QStringLiteral("en+m3"), 20, Line::dull},
    {QStringLiteral("Let us pick this up again after lunch"), QStringLiteral("en-us"), 50, Line::direct},
    {QStringLiteral("And this is the second remote voice"), QStringLiteral("en+f4"), 90, Line::thin},
    {QStringLiteral("Please send the quarterly numbers by friday"), QStringLiteral("en-us"), 50, Line::direct},
    {QStringLiteral("We will review the contract next week"), QStringLiteral("en+m3"), 20, Line::dull},
};

// Every checkpoint and segment line in the Recordings folder decodes: a kill never leaves a file half written.
void expectNoCorruptFile()
{
    const QString folder = TranscriptPersistence::recordingsDirectory().value();
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile file(entry.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << entry.fileName().toStdString();
        const QByteArray bytes = file.readAll();
        if (entry.fileName().endsWith(QLatin1String("-checkpoint.json"))) {
            const QJsonDocument document = QJsonDocument::fromJson(bytes);
            EXPECT_TRUE(document.isObject() && TranscriptCheckpoint::fromJson(document.object()))
                << entry.fileName().toStdString();
        } else if (entry.fileName().endsWith(QLatin1String("-segments.jsonl"))) {
            const qsizetype lines = bytes.count('\n');
            EXPECT_EQ(PersistedTranscriptSegment::fromJsonLines(bytes).size(), lines) << entry.fileName().toStdString();
            EXPECT_TRUE(bytes.isEmpty() || bytes.endsWith('\n')) << entry.fileName().toStdString();
        } else {
            EXPECT_TRUE(entry.fileName().endsWith(QLatin1String(".pcm"))) << "a stray file: " << entry.fileName().toStdString();
        }
    }
}

class MeetingCrashTest : public LiveMeetingTest {
protected:
    // Starts the meeting program (this test program in its child role) with the clips it recognises.
    std::unique_ptr<test::LineProtocolProcess> launch(int checkpointMilliseconds)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VESK_TEST_ROLE"), QStringLiteral("meeting-crash"));
        environment.insert(QStringLiteral("VESK_CRASH_CLIPS"), clipList);
        environment.insert(QStringLiteral("VESK_CRASH_CHECKPOINT_MS"), QString::number(checkpointMilliseconds));
        auto child = std::make_unique<test::LineProtocolProcess>();
        if (!child->start(QCoreApplication::applicationFilePath(), environment, "ready", 60s)) {
            ADD_FAILURE() << child->error().toStdString();
            return nullptr;
        }
        return child;
    }

    QByteArray ask(test::LineProtocolProcess& child, const QByteArray& command, const QByteArray& answer)
    {
        const std::optional<QByteArray> reply = child.request(command, answer, 90s);
        if (!reply) {
            ADD_FAILURE() << command.toStdString() << ": " << child.error().toStdString();
            return {};
        }
        return *reply;
    }

    // SIGKILL: no clean-up of any kind runs.
    static void kill(std::unique_ptr<test::LineProtocolProcess>& child)
    {
        ASSERT_EQ(::kill(pid_t(child->processId()), SIGKILL), 0);
        child.reset();
    }

    // Each clip's text exactly once in `texts`, and no other word.
    static void expectClipsOnce(const QStringList& texts, std::initializer_list<int> clipsPlayed, const std::string& what)
    {
        const QString all = texts.join(QLatin1Char(' '));
        for (int clip : clipsPlayed)
            EXPECT_EQ(all.count(crashVoices[clip].text), 1)
                << what << ": " << crashVoices[clip].text.toStdString() << " in: " << all.toStdString();
        qsizetype words = 0;
        for (int clip : clipsPlayed)
            words += crashVoices[clip].text.split(QLatin1Char(' ')).size();
        EXPECT_EQ(all.split(QLatin1Char(' '), Qt::SkipEmptyParts).size(), words) << what << ": " << all.toStdString();
    }

    static QStringList textsIn(const QJsonArray& array)
    {
        QStringList texts;
        for (const QJsonValue& text : array)
            texts.append(text.toString());
        return texts;
    }

    // The restored meeting's texts, each clip's text expected exactly once in them.
    void expectRestored(const QByteArray& state, const QString& meetingID, std::initializer_list<int> clipsPlayed)
    {
        const QJsonObject object = QJsonDocument::fromJson(state).object();
        EXPECT_EQ(object.value("id").toString(), meetingID);
        expectClipsOnce(textsIn(object.value("texts").toArray()), clipsPlayed, "restored");
    }

    // The clips of the meeting's copy in the history.
    static QStringList historyTexts(const QString& meetingID)
    {
        QStringList texts;
        for (const PersistedTranscriptSegment& segment : MeetingHistoryStore::readSegments(meetingID))
            texts.append(segment.text);
        return texts;
    }

    static void copyFiles(const QString& from, const QString& to)
    {
        QDir().mkpath(to);
        for (const QFileInfo& entry : QDir(to).entryInfoList(QDir::Files | QDir::Hidden))
            QFile::remove(entry.filePath());
        for (const QFileInfo& entry : QDir(from).entryInfoList(QDir::Files | QDir::Hidden))
            ASSERT_TRUE(QFile::copy(entry.filePath(), to + QLatin1Char('/') + entry.fileName())) << entry.fileName().toStdString();
    }

    // A start 49 h after the kill, with no start in between: the history's import lists the meeting with its live
    // lines, and the start-up scan deletes its files. Run on the folders as the kill left them, which are then
    // put back for the next start.
    void expectListedAfterAWeekend(const QString& meetingID, std::initializer_list<int> clips)
    {
        const QString recordings = TranscriptPersistence::recordingsDirectory().value();
        const QString history = MeetingHistoryStore::folder().value();
        const QString kept = pulse->folder() + QStringLiteral("/kept");
        ASSERT_NO_FATAL_FAILURE(copyFiles(recordings, kept + QStringLiteral("/recordings")));
        ASSERT_NO_FATAL_FAILURE(copyFiles(history, kept + QStringLiteral("/history")));
        const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(49 * 3600);
        MeetingHistoryStore::importCheckpoints(later);
        TranscriptPersistence::scanCheckpoints(TranscriptPersistence::recoveryMaxAgeSeconds, later);
        EXPECT_FALSE(QFileInfo::exists(TranscriptPersistence::create(meetingID)->checkpointPath()));
        EXPECT_TRUE(MeetingHistoryStore::entry(meetingID, later).has_value()) << "the meeting is gone 49 h later";
        expectClipsOnce(historyTexts(meetingID), clips, "listed 49 h later");
        ASSERT_NO_FATAL_FAILURE(copyFiles(kept + QStringLiteral("/recordings"), recordings));
        ASSERT_NO_FATAL_FAILURE(copyFiles(kept + QStringLiteral("/history"), history));
    }

    // Kills the child once `command` has a pass over the saved audio hanging; the transcript the pass began from
    // must be what the disk holds for the next start.
    void killDuringPass(std::unique_ptr<test::LineProtocolProcess>& child, const QByteArray& command,
                        const QByteArray& answer, const QString& meetingID, std::initializer_list<int> clips)
    {
        const QJsonArray began = QJsonDocument::fromJson(ask(*child, command, answer)).array();
        expectClipsOnce(textsIn(began), clips, command.toStdString() + ": the transcript the pass began from");
        kill(child);
        expectNoCorruptFile();
        expectListedAfterAWeekend(meetingID, clips);
    }

    // The next start as the program makes it: the meeting listed in the history with `live`, restored with
    // `live`, then caught up to `caughtUp`.
    std::unique_ptr<test::LineProtocolProcess> startUp(const QString& meetingID, std::initializer_list<int> live,
                                                       std::initializer_list<int> caughtUp)
    {
        auto child = launch(checkpointEveryMilliseconds);
        if (!child)
            return nullptr;
        const QJsonObject answer = QJsonDocument::fromJson(ask(*child, "start-up", "started")).object();
        EXPECT_TRUE(MeetingHistoryStore::entry(meetingID).has_value()) << "the meeting is not listed";
        expectClipsOnce(historyTexts(meetingID), live, "listed");
        expectClipsOnce(textsIn(answer.value("restored").toArray()), live, "restored");
        expectRestored(QJsonDocument(answer.value("state").toObject()).toJson(QJsonDocument::Compact), meetingID, caughtUp);
        return child;
    }

    // The clips the child recognises, spoken into files of the test's sound server.
    void writeClipList()
    {
        QByteArray list;
        for (int i = 0; i < int(std::size(crashVoices)); ++i) {
            clipFiles.append(clip(QStringLiteral("crash%1").arg(i), crashVoices[i]));
            list += clipFiles.last().toUtf8() + '\t' + crashVoices[i].text.toUtf8() + '\n';
        }
        clipList = pulse->folder() + QStringLiteral("/clips.txt");
        test::writeBytes(clipList, list);
    }

    // The next launch: restores the meeting and catches it up; each clip played in it must be there once.
    std::unique_ptr<test::LineProtocolProcess> relaunch(const QString& meetingID, std::initializer_list<int> clipsPlayed,
                                                        QByteArray* restored = nullptr)
    {
        auto child = launch(checkpointEveryMilliseconds);
        if (!child)
            return nullptr;
        const QByteArray state = ask(*child, "recover", "recovered");
        expectRestored(state, meetingID, clipsPlayed);
        if (restored)
            *restored = state;
        return child;
    }

    // Plays a clip where its speaker is: the local voice into the microphone, the others into the speakers.
    void playClip(int clip)
    {
        const bool local = crashVoices[clip].line == Line::direct;
        play(clipFiles[clip], local ? test::PulseAudioServer::microphoneSink : test::PulseAudioServer::speakersSink);
    }

    // Starts a meeting and speaks the clips into it, each until the transcript holds it; the meeting's identifier.
    QString recordClips(test::LineProtocolProcess& child, std::initializer_list<int> clips)
    {
        const QString meetingID = QString::fromUtf8(ask(child, "start", "recording"));
        for (int clip : clips) {
            playClip(clip);
            ask(child, "heard " + QByteArray::number(clip), "heard");
        }
        return meetingID;
    }

    // A synced meeting in the history whose files are still there, its remote audio kept: two remote speakers,
    // "Speaker 1" (id 2) and "Speaker 2" (id 3), in the history, the segment file and the checkpoint.
    void writeSyncedMeetingWithKeptAudio(const QString& id)
    {
        const QDateTime started = QDateTime::currentDateTimeUtc().addSecs(-300);
        const TranscriptPersistence files = TranscriptPersistence::create(id).value();
        TranscriptCheckpoint checkpoint;
        checkpoint.meetingID = id;
        checkpoint.startedAt = started;
        checkpoint.durationSeconds = 300;
        checkpoint.title = QStringLiteral("Budget review");
        checkpoint.updatedAt = QDateTime::currentDateTimeUtc();
        const QList<std::pair<QString, qint64>> speakers{{QStringLiteral("Speaker 1"), 2},
                                                         {QStringLiteral("Speaker 2"), 3}};
        for (int i = 0; i < int(speakers.size()); ++i) {
            PersistedTranscriptSegment line;
            line.speakerLabel = speakers[i].first;
            line.themSpeakerIndex = speakers[i].second;
            line.text = i == 0 ? QStringLiteral("we ship on monday") : QStringLiteral("the budget holds");
            line.date = started.addSecs(10 * (i + 1));
            checkpoint.segments.append(line);
        }
        checkpoint.meTranscribedSamples = 0;
        checkpoint.themTranscribedSamples = 144000;
        TranscriptPersistence::appendData(QByteArray(144000 * 2, '\x20'), files.themPCMPath());
        ASSERT_TRUE(files.rewriteSegments(checkpoint.segments));
        ASSERT_TRUE(files.writeCheckpoint(checkpoint));
        ASSERT_TRUE(MeetingHistoryStore::writeSegments(checkpoint.segments, id));
        MeetingHistoryEntry entry;
        entry.id = id;
        entry.title = checkpoint.title;
        entry.startedAt = started;
        entry.updatedAt = started;
        entry.durationSeconds = 300;
        entry.synced = true;
        entry.detailPath = QStringLiteral("/records/7");
        entry.textLinesDigest = MeetingHistoryEntry::digestOfLines(checkpoint.segments);
        entry.syncedLinesDigest = entry.textLinesDigest;
        ASSERT_TRUE(MeetingHistoryStore::mergeEntry(entry));
    }

    // Speaker 3 reads "Bo" on every line of the meeting in the history, the segment file and the checkpoint, which
    // hold both of its lines and the name in its map.
    static void expectNamedEverywhere(const QString& id)
    {
        const TranscriptPersistence files = TranscriptPersistence::create(id).value();
        const std::optional<TranscriptCheckpoint> checkpoint = files.loadCheckpoint();
        ASSERT_TRUE(checkpoint.has_value());
        EXPECT_EQ(checkpoint->themSpeakerCustomNames.value_or(QMap<QString, QString>{}).value(QStringLiteral("3")), "Bo");
        const QStringList named{QStringLiteral("Speaker 1: we ship on monday"), QStringLiteral("Bo: the budget holds")};
        for (const auto& [where, lines] : {std::pair{"history", MeetingHistoryStore::readSegments(id)},
                                           std::pair{"segment file", files.loadSegments()},
                                           std::pair{"checkpoint", checkpoint->segments}}) {
            QStringList found;
            for (const PersistedTranscriptSegment& line : lines)
                found.append(line.speakerLabel + QStringLiteral(": ") + line.text);
            EXPECT_EQ(found, named) << where;
        }
    }

    static constexpr int checkpointEveryMilliseconds = 1500;
    QString clipList;
    QStringList clipFiles;
};

TEST_F(MeetingCrashTest, AKilledMeetingIsRestoredAndCaughtUpWhereverItWasKilled)
{
    writeClipList();

    // 1. Killed in its first seconds, while the speech model still loads and long before a periodic checkpoint:
    //    the checkpoint written at the capture start finds the meeting again, and all of its audio is caught up.
    auto child = launch(60000);
    ASSERT_TRUE(child);
    const QString first = QString::fromUtf8(ask(*child, "start-loading", "loading"));
    ASSERT_TRUE(MeetingID::isValid(first));
    playClip(0);
    const TranscriptPersistence firstFiles = TranscriptPersistence::create(first).value();
    EXPECT_GT(TranscriptPersistence::sampleCount(firstFiles.micPCMPath()), 16000 * 2);
    EXPECT_TRUE(QFileInfo::exists(firstFiles.checkpointPath()));
    EXPECT_TRUE(firstFiles.loadSegments().isEmpty());
    kill(child);
    expectNoCorruptFile();

    // 2. Started again: restored and caught up. Then a new meeting, killed after a checkpoint that holds two
    //    pieces, while the recogniser is stuck on the third.
    child = relaunch(first, {0});
    ASSERT_TRUE(child);
    const QString second = recordClips(*child, {1, 2});
    ask(*child, "checkpoint", "checkpointed");
    ask(*child, "stall", "stalled");
    playClip(3);
    ask(*child, "checkpoint", "checkpointed");
    const TranscriptPersistence secondFiles = TranscriptPersistence::create(second).value();
    EXPECT_EQ(secondFiles.loadSegments().size(), 2);
    kill(child);
    expectNoCorruptFile();

    // 3. Restored with every piece once. A third meeting is killed while a checkpoint waits between its
    //    temporary file and the rename.
    child = relaunch(second, {1, 2, 3});
    ASSERT_TRUE(child);
    const QString third = recordClips(*child, {4});
    ask(*child, "block", "blocking");
    EXPECT_EQ(ask(*child, "checkpoint", "blocked"), "recording");
    kill(child);
    expectNoCorruptFile();

    // 4. Restored; a fourth meeting is stopped and killed while finishing writes its final checkpoint, before
    //    its audio is deleted.
    child = relaunch(third, {4});
    ASSERT_TRUE(child);
    const QString fourth = recordClips(*child, {5, 6});
    EXPECT_EQ(ask(*child, "stop-blocking", "blocked"), "processing");
    const TranscriptPersistence fourthFiles = TranscriptPersistence::create(fourth).value();
    EXPECT_TRUE(QFileInfo::exists(fourthFiles.micPCMPath()));
    kill(child);
    expectNoCorruptFile();

    // 5. Restored once more, finished: the transcript accepted, its audio gone only now, and the history entry
    //    holding each piece once.
    QByteArray restored;
    child = relaunch(fourth, {5, 6}, &restored);
    ASSERT_TRUE(child);
    EXPECT_FALSE(QJsonDocument::fromJson(restored).object().value("audio").toBool());
    const QJsonArray history = QJsonDocument::fromJson(ask(*child, "reset", "reset")).array();
    QStringList historyTexts;
    for (const QJsonValue& text : history)
        historyTexts.append(text.toString());
    EXPECT_EQ(historyTexts.join(' ').count(crashVoices[5].text), 1) << historyTexts.join(" | ").toStdString();
    EXPECT_EQ(historyTexts.join(' ').count(crashVoices[6].text), 1) << historyTexts.join(" | ").toStdString();
    child->request("quit", "never", 5s);
    child.reset();
    expectNoCorruptFile();
}

// A kill while recording, some way past the last checkpoint: the next start shows, lists and checkpoints the
// meeting as long as its audio, not as long as it was when that checkpoint was written. The real minute-long rounds
// and 20-s stretches are scaled down to seconds; what is lost without the audio appended after the checkpoint is
// the same. A start during the catch-up leaves the history's length right too.
TEST_F(MeetingCrashTest, AKilledMeetingIsAsLongAsItsAudio)
{
    writeClipList();
    enum class Way { withinTheFirstRound, pastARound, resumedAfterItsAudioWasLetGo, killedWhilePaused };
    const struct Case {
        const char* name;
        Way way;
        bool startDuringCatchUp;
        // Whether a checkpoint holds its line: one that holds none is not listed by the import, as before.
        bool listed;
    } cases[] = {
        {"killed before the first periodic checkpoint", Way::withinTheFirstRound, false, false},
        {"killed between two rounds", Way::pastARound, true, true},
        {"killed while paused", Way::killedWhilePaused, false, true},
        // Listed at its Stop, before the resume: the history holds the length of that Stop until the import.
        {"resumed after its audio was let go at the Stop", Way::resumedAfterItsAudioWasLetGo, false, true},
    };
    const auto audioSeconds = [](const TranscriptPersistence& files) {
        return double(std::max(TranscriptPersistence::sampleCount(files.micPCMPath()),
                               TranscriptPersistence::sampleCount(files.themPCMPath())))
               / 16000.0;
    };
    // Until the files hold `seconds` more than they do now.
    const auto recordFor = [&](const TranscriptPersistence& files, double seconds) {
        const double from = audioSeconds(files);
        ASSERT_TRUE(test::waitUntil([&] { return audioSeconds(files) >= from + seconds; }, 60s));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto child = launch(c.way == Way::pastARound ? 3000 : 600000);
        ASSERT_TRUE(child);
        const QString id = recordClips(*child, {0});
        ASSERT_TRUE(MeetingID::isValid(id));
        const TranscriptPersistence files = TranscriptPersistence::create(id).value();
        if (c.way == Way::pastARound)
            ask(*child, "checkpoint", "checkpointed");
        ASSERT_NO_FATAL_FAILURE(recordFor(files, 2.0));
        // The audio of a stretch whose files a pause let go, which the files no longer show.
        double letGo = 0;
        if (c.way == Way::resumedAfterItsAudioWasLetGo || c.way == Way::killedWhilePaused) {
            letGo = audioSeconds(files);
            ask(*child, "pause", "paused");
            if (c.way == Way::resumedAfterItsAudioWasLetGo) {
                ASSERT_FALSE(files.hasAudioOnDisk()) << "the pause kept the audio";
                ask(*child, "resume", "resumed");
                ASSERT_NO_FATAL_FAILURE(recordFor(files, 2.0));
            }
        }
        kill(child);
        const double audio = files.hasAudioOnDisk() && c.way != Way::resumedAfterItsAudioWasLetGo
                                 ? audioSeconds(files)
                                 : letGo + audioSeconds(files);

        child = launch(checkpointEveryMilliseconds);
        ASSERT_TRUE(child);
        const auto near = [audio](double length) { return std::abs(length - audio) <= 1.0; };
        if (c.startDuringCatchUp) {
            ask(*child, "start-up-stalled", "passing");
            ask(*child, "start", "recording");
        } else {
            const QJsonObject answer = QJsonDocument::fromJson(ask(*child, "start-up", "started")).object();
            const QJsonObject state = answer.value("state").toObject();
            if (c.listed) {
                EXPECT_PRED1(near, answer.value("listedLength").toDouble()) << "listed by the import; audio " << audio;
            }
            EXPECT_PRED1(near, answer.value("restoredLength").toDouble()) << "shown once restored; audio " << audio;
            EXPECT_PRED1(near, state.value("length").toDouble()) << "shown once caught up; audio " << audio;
            // Its checkpoint stays only while its audio is kept for a retry.
            const double checkpointed = state.value("checkpointLength").toDouble();
            EXPECT_TRUE(checkpointed < 0 || near(checkpointed)) << "checkpointed " << checkpointed << "; audio " << audio;
        }
        const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(id);
        ASSERT_EQ(entry.has_value(), c.listed);
        if (entry) {
            EXPECT_PRED1(near, entry->durationSeconds) << "in the history; audio " << audio;
        }
        child->request("quit", "never", 5s);
        child.reset();
    }
}

// A title, a date, a filing and a speaker's contact chosen seconds into a meeting, then a kill: the periodic
// checkpoint is a minute away, yet the next start brings every choice back, the speaker's name with its link.
TEST_F(MeetingCrashTest, ChoicesMadeSecondsIntoAMeetingSurviveAKill)
{
    writeClipList();
    auto child = launch(60000);
    ASSERT_TRUE(child);
    const QString meetingID = recordClips(*child, {2});
    const QByteArray chosen = ask(*child, "choose", "chosen");
    bool numbered = false;
    const qint64 speaker = chosen.toLongLong(&numbered);
    ASSERT_TRUE(numbered) << chosen.toStdString();
    const QString speakerKey = QString::number(speaker);
    const TranscriptPersistence files = TranscriptPersistence::create(meetingID).value();
    const auto checkpoint = [&files] {
        QFile file(files.checkpointPath());
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    };
    const auto holdsTheChoices = [&] {
        const QJsonObject stored = checkpoint();
        return stored.value("title") == "Chosen title" && stored.value("clientID") == "c-chosen"
               && stored.value("themSpeakerCustomNames").toObject().value(speakerKey) == "Ana"
               && stored.value("themSpeakerClientLinks").toObject().value(speakerKey) == "c-ana";
    };
    EXPECT_TRUE(test::waitUntil(holdsTheChoices, 30s))
        << "the checkpoint: " << QJsonDocument(checkpoint()).toJson(QJsonDocument::Compact).toStdString();
    kill(child);
    expectNoCorruptFile();

    QByteArray restored;
    child = relaunch(meetingID, {2}, &restored);
    ASSERT_TRUE(child);
    const QJsonObject state = QJsonDocument::fromJson(restored).object();
    EXPECT_EQ(state.value("title").toString(), QStringLiteral("Chosen title"));
    EXPECT_EQ(state.value("date").toString(), QStringLiteral("2026-02-03"));
    EXPECT_EQ(state.value("workspace").toString(), QStringLiteral("w-chosen"));
    EXPECT_EQ(state.value("client").toString(), QStringLiteral("c-chosen"));
    EXPECT_EQ(state.value("names").toObject().value(speakerKey).toString(), QStringLiteral("Ana"));
    EXPECT_EQ(state.value("links").toObject(), (QJsonObject{{speakerKey, "c-ana"}}));
    EXPECT_TRUE(state.value("labelsShown").toArray().contains(QJsonValue(QStringLiteral("Ana"))))
        << QJsonDocument(state).toJson(QJsonDocument::Compact).toStdString();
    child->request("quit", "never", 5s);
    child.reset();
}

// "Done" killed between any two removals of the meeting's files, the history already holding its lines: the next
// start finishes the deletion, restores nothing and lists the meeting once, with its lines.
TEST_F(MeetingCrashTest, ADoneKilledWhileTheFilesGoIsFinishedAtTheNextStart)
{
    const QDateTime started = QDateTime::currentDateTimeUtc().addSecs(-300);
    const QStringList lines{QStringLiteral("we ship on monday"), QStringLiteral("the budget holds")};
    // After the checkpoint, after the segment file, between the two audio files.
    for (const int removal : {2, 3, 4}) {
        SCOPED_TRACE(removal);
        // A finished meeting, its audio transcribed to the end and kept.
        const QString id = MeetingID::create();
        const TranscriptPersistence files = TranscriptPersistence::create(id).value();
        TranscriptCheckpoint checkpoint;
        checkpoint.meetingID = id;
        checkpoint.startedAt = started;
        checkpoint.durationSeconds = 300;
        checkpoint.updatedAt = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < int(lines.size()); ++i) {
            PersistedTranscriptSegment line;
            line.speakerLabel = i == 0 ? QStringLiteral("Me") : QStringLiteral("Them");
            line.text = lines[i];
            line.date = started.addSecs(10 * (i + 1));
            checkpoint.segments.append(line);
        }
        checkpoint.meTranscribedSamples = 160000;
        checkpoint.themTranscribedSamples = 144000;
        TranscriptPersistence::appendData(QByteArray(160000 * 2, '\x20'), files.micPCMPath());
        TranscriptPersistence::appendData(QByteArray(144000 * 2, '\x20'), files.themPCMPath());
        ASSERT_TRUE(files.rewriteSegments(checkpoint.segments));
        ASSERT_TRUE(files.writeCheckpoint(checkpoint));

        auto child = launch(checkpointEveryMilliseconds);
        ASSERT_TRUE(child);
        const QJsonObject first = QJsonDocument::fromJson(ask(*child, "start-up", "started")).object();
        ASSERT_EQ(first.value("state").toObject().value("id").toString(), id);
        ask(*child, "reset-stopped-at " + QByteArray::number(removal), "removing");
        kill(child);
        expectNoCorruptFile();
        ASSERT_EQ(historyTexts(id), lines) << "the history did not take the lines before the files went";

        child = launch(checkpointEveryMilliseconds);
        ASSERT_TRUE(child);
        const QJsonObject next = QJsonDocument::fromJson(ask(*child, "start-up", "started")).object();
        child->request("quit", "never", 5s);
        child.reset();
        EXPECT_TRUE(next.value("restored").toArray().isEmpty());
        EXPECT_NE(next.value("state").toObject().value("id").toString().toStdString(), id.toStdString())
            << "the meeting came back on screen";
        const QList<MeetingHistoryEntry> listed = MeetingHistoryStore::loadEntries();
        EXPECT_EQ(std::count_if(listed.begin(), listed.end(),
                                [&](const MeetingHistoryEntry& entry) { return entry.id == id; }),
                  1);
        EXPECT_EQ(historyTexts(id), lines);
        const QStringList left = QDir(TranscriptPersistence::recordingsDirectory().value())
                                     .entryList({id + QLatin1Char('*')}, QDir::Files | QDir::Hidden);
        EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
        MeetingHistoryStore::deleteEntry(id);
    }
}

// A speaker named in a meeting opened from the history, the program killed right after: the history holds the
// name, not synced (its sync sent the number), and so do the meeting's files, which the next start restores.
TEST_F(MeetingCrashTest, ARenameInASavedMeetingKilledRightAfterIsKept)
{
    const QString id = MeetingID::create();
    const TranscriptPersistence files = TranscriptPersistence::create(id).value();
    ASSERT_NO_FATAL_FAILURE(writeSyncedMeetingWithKeptAudio(id));

    auto child = launch(checkpointEveryMilliseconds);
    ASSERT_TRUE(child);
    ask(*child, "rename " + id.toUtf8() + " 3 Bo", "renamed");
    kill(child);
    expectNoCorruptFile();
    ASSERT_NO_FATAL_FAILURE(expectNamedEverywhere(id));
    const std::optional<MeetingHistoryEntry> stored = MeetingHistoryStore::entry(id);
    ASSERT_TRUE(stored.has_value());
    EXPECT_FALSE(stored->synced);
    EXPECT_EQ(files.loadCheckpoint().value_or(TranscriptCheckpoint{}).themTranscribedSamples, 144000)
        << "the files say their audio was transcribed to its end";

    // The next start lists it with the name and leaves it be: its history entry holds what its files hold, and its
    // kept audio stays for a retry.
    child = launch(checkpointEveryMilliseconds);
    ASSERT_TRUE(child);
    const QJsonObject started = QJsonDocument::fromJson(ask(*child, "start-up", "started")).object();
    child->request("quit", "never", 5s);
    child.reset();
    EXPECT_TRUE(started.value("restored").toArray().isEmpty());
    EXPECT_NE(started.value("state").toObject().value("id").toString().toStdString(), id.toStdString())
        << "the meeting came back on screen as interrupted";
    EXPECT_TRUE(QFileInfo::exists(files.themPCMPath()));
    ASSERT_NO_FATAL_FAILURE(expectNamedEverywhere(id));
    const QStringList named{QStringLiteral("Speaker 1"), QStringLiteral("Bo")};

    // Opened again after the kill: the name stands, and the bar says the record holds other lines.
    session->openHistoryMeeting(*stored);
    QStringList shown;
    for (const TranscriptSegment& line : session->transcript().segments())
        shown.append(line.speakerLabel);
    EXPECT_EQ(shown, named);
    EXPECT_EQ(session->syncState(), SessionSyncState::syncedBeforeChanges());
    session->resetAfterMeeting();
    MeetingHistoryStore::deleteEntry(id);
}

// A speaker named while "Retry transcription" runs over a meeting opened from the history, the program killed
// during the pass: the history and the meeting's files hold the name and every line the meeting had, and the next
// start lists it so.
TEST_F(MeetingCrashTest, ANameGivenWhileARetryRunsSurvivesAKillDuringThePass)
{
    const QString id = MeetingID::create();
    ASSERT_NO_FATAL_FAILURE(writeSyncedMeetingWithKeptAudio(id));
    auto child = launch(checkpointEveryMilliseconds);
    ASSERT_TRUE(child);
    ask(*child, "open " + id.toUtf8(), "opened");
    const QJsonArray began = QJsonDocument::fromJson(ask(*child, "retranscribe", "passing")).array();
    EXPECT_EQ(textsIn(began), (QStringList{"we ship on monday", "the budget holds"}));
    ask(*child, "name 3 Bo", "named");
    kill(child);
    expectNoCorruptFile();
    ASSERT_NO_FATAL_FAILURE(expectNamedEverywhere(id));

    child = launch(checkpointEveryMilliseconds);
    ASSERT_TRUE(child);
    ask(*child, "start-up", "started");
    child->request("quit", "never", 5s);
    child.reset();
    ASSERT_NO_FATAL_FAILURE(expectNamedEverywhere(id));
    MeetingHistoryStore::deleteEntry(id);
}

// A pass over the saved audio killed wherever it is: before its first window, after its first batch's
// checkpoint, in a re-transcription, in the catch-up's replacing pass. The next start lists the meeting with the
// transcript the pass began from and nothing of the pass, restores it and catches it up; a start 49 h later still
// lists it.
TEST_F(MeetingCrashTest, AKillDuringAPassOverTheSavedAudioLeavesTheTranscriptItBeganFrom)
{
    writeClipList();

    // 1. Finishing's pass over a thin live transcript, killed before its first window.
    auto child = launch(checkpointEveryMilliseconds);
    ASSERT_TRUE(child);
    const QString first = recordClips(*child, {1, 2});
    ask(*child, "sparse", "sparse");
    ask(*child, "forget-answers", "forgotten");
    killDuringPass(child, "stop-pass", "passing", first, {1, 2});

    // 2. Listed, restored and caught up. A second meeting's pass is killed after its first batch's checkpoint.
    child = startUp(first, {1, 2}, {1, 2});
    ASSERT_TRUE(child);
    const QString second = recordClips(*child, {3, 4});
    ask(*child, "sparse", "sparse");
    ask(*child, "forget-answers", "forgotten");
    ask(*child, "short-batches", "shortened");
    killDuringPass(child, "stop-batch", "batched", second, {3, 4});

    // 3. Listed, restored and caught up; its re-transcription is killed.
    child = startUp(second, {3, 4}, {3, 4});
    ASSERT_TRUE(child);
    ask(*child, "forget-answers", "forgotten");
    killDuringPass(child, "retranscribe", "passing", second, {3, 4});

    // 4. A third meeting killed while recording, the recogniser stuck on its second clip: the next start's
    //    catch-up replaces its transcript, and is killed in that pass.
    child = startUp(second, {3, 4}, {3, 4});
    ASSERT_TRUE(child);
    const QString third = recordClips(*child, {5});
    ask(*child, "stall", "stalled");
    playClip(6);
    ask(*child, "checkpoint", "checkpointed");
    kill(child);
    child = launch(checkpointEveryMilliseconds);
    ASSERT_TRUE(child);
    killDuringPass(child, "start-up-stalled", "passing", third, {5});

    // 5. Restored once more and caught up with both clips once.
    child = startUp(third, {5}, {5, 6});
    ASSERT_TRUE(child);
    child->request("quit", "never", 5s);
    child.reset();
    expectNoCorruptFile();
}

}  // namespace
