// A meeting run end to end in the meeting window: a voice spoken by espeak-ng is played into the private
// PulseAudio's microphone, captured by the session, recognised by a recogniser that knows the clip by its sound and
// committed; the window shows it from the start button through recording (with the preparation sheet of the
// meeting's calendar event in the strip), Stop, finishing (with the coach's review beside the transcript) and End
// Meeting to the sync. The sync goes from the window's services to the session, as the application's adapter passes it, and
// from there to the local web service.
#include "EventLoop.h"
#include "FakeMeetingWindowServices.h"
#include "FakeRecorderAccount.h"
#include "FakeWebService.h"
#include "LiveMeetingRig.h"
#include "PulseAudioServer.h"
#include "SessionFixture.h"
#include "audio/views/AudioLevelIndicator.h"
#include "companion/MeetingCoachCompanion.h"
#include "companion/MeetingPrepStore.h"
#include "companion/views/MeetingPrepLiveStrip.h"
#include "app/ports/CompanionMeetingPreparation.h"
#include "service/VeskRecorderEndpoints.h"
#include "app/ports/CompanionMeetingCoach.h"
#include "companion/views/MeetingCoachPanelView.h"
#include "config/AppSettings.h"
#include "config/Keychain.h"
#include "FakeSpeakerModels.h"
#include "meetingwindow/MeetingDetailsBlock.h"
#include "meetingwindow/MeetingSessionHeader.h"
#include "meetingwindow/MeetingTranscriptPane.h"
#include "meetingwindow/SyncBar.h"
#include "meetingwindow/TranscriptListModel.h"
#include "meetingwindow/TranscriptListView.h"
#include "meetingwindow/TranscriptWindowPages.h"
#include "meetingwindow/TranscriptWindowView.h"
#include "speech/SpeechEngines.h"
#include "speech/models/ModelPaths.h"
#include "speech/speakers/SpeakerDiarizationService.h"
#include "LinuxBackends.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

using namespace vesk;
using namespace std::chrono_literals;
using Status = TranscriptionSession::Status;

namespace {

const QString spoken = QStringLiteral("Good morning everyone thanks for joining");

class MeetingWindowEndToEndTest : public test::SessionTest {
protected:
    void SetUp() override
    {
        test::SessionTest::SetUp();
        ASSERT_TRUE(pulse.start()) << pulse.error().toStdString();
        ASSERT_TRUE(web.start()) << "the local web service could not start";
        test::FakeRecorderAccount::serve(web);
        AppSettings::setApiBaseURL(web.baseUrl().toString());
        for (const char* variant : {ModelPaths::dictationVariant, ModelPaths::meetingVariant}) {
            const QString folder = ModelPaths::defaultSpeechModelFolder(QString::fromLatin1(variant));
            for (const QString& component : ModelPaths::speechModelComponents())
                ASSERT_TRUE(QDir().mkpath(folder + QLatin1Char('/') + component + QStringLiteral(".mlmodelc")));
        }
        speakers->installed = true;
        SpeechEngines::install({recognizers, speakers, {}});
        test::runTask(Keychain::save(QString::fromLatin1(Keychain::apiTokenService),
                                     QString::fromLatin1(Keychain::apiTokenAccount),
                                     QStringLiteral("vesk-window-test-token")));
        diarization = std::make_unique<SpeakerDiarizationService>(test::diarizationEnvironment(
            std::make_shared<test::OneSpeakerDiarizerFactory>(), home.path() + QStringLiteral("/OnDeviceModels")));
        session = std::make_unique<TranscriptionSession>(recognizers, speakers, audio, test::linuxSleepInhibitor());
        session->wire({.diarization = diarization.get()});
        // As the application does: the session's reviews come from the meeting coach.
        SessionCompanions companions;
        companions.coach = &coachLink;
        companions.preparation = &preparation;
        session->wire({.companions = companions});
        TranscriptionSession* s = session.get();
        services.onStartMeeting = [s] { return s->startMeeting(); };
        // As the application's services do: the window's sync is the session's, sent to the local web service.
        services.onSync = [s](bool force) {
            [](QPointer<TranscriptionSession> session, bool again) -> QCoro::Task<> {
                if (session)
                    co_await session->syncTranscript(again);
            }(s, force);
        };
    }
    void TearDown() override
    {
        view.reset();
        if (session && session->isRecording())
            session->stopMeeting();
        test::waitUntil([this] { return session->status().kind() != Status::Kind::processing; }, 30s);
        test::runTask(session->liveCapture().captureIdle());
        test::SessionTest::TearDown();
        test::settle();
        diarization.reset();
        SpeechEngines::install({});
    }
    bool waitForStatus(Status::Kind kind)
    {
        return test::waitUntil([&] { return session->status().kind() == kind; }, 90s);
    }
    QPushButton* pageButton(const QString& name) const
    {
        return view->pages().currentWidget()->findChild<QPushButton*>(name);
    }

    test::PulseAudioServer pulse;
    test::FakeWebService web;
    test::SwitchableAudioSystem audio{test::linuxAudio()};
    std::shared_ptr<test::ClipLibrary> clips = std::make_shared<test::ClipLibrary>();
    std::shared_ptr<test::ClipRecognizerFactory> recognizers = std::make_shared<test::ClipRecognizerFactory>(clips);
    std::shared_ptr<test::FakeSpeakerModels> speakers = std::make_shared<test::FakeSpeakerModels>();
    std::unique_ptr<SpeakerDiarizationService> diarization;
    test::FakeMeetingWindowServices services;
    std::unique_ptr<TranscriptWindowView> view;
    MeetingCoachCompanion coach;
    CompanionMeetingCoach coachLink{coach};
    CompanionMeetingPreparation preparation;
};

}  // namespace

TEST_F(MeetingWindowEndToEndTest, AMeetingShowsInTheWindowFromStartToSync)
{
    const QString clip = pulse.writeSpeech(QStringLiteral("me"), spoken);
    ASSERT_FALSE(clip.isEmpty()) << pulse.error().toStdString();
    QList<qint16> samples;
    int rate = 0;
    ASSERT_TRUE(test::pcm::readWav(clip, samples, rate));
    clips->add(spoken, test::resampledTo16k(samples, rate));

    TranscriptionSession& s = *session;
    view = std::make_unique<TranscriptWindowView>(s, services, false);
    view->resize(760, 900);
    view->show();
    test::settle();
    ASSERT_EQ(view->contentMode(), MeetingContentMode::startScreen);

    // The next calendar meeting, ten minutes away, has a stored sheet: the meeting takes its title, and its sheet
    // becomes the meeting's at the start.
    const QDateTime eventStart = QDateTime::currentDateTimeUtc().addSecs(600);
    const VeskCalendarEvent budgetReview{QStringLiteral("Budget review"), eventStart.toString(Qt::ISODate),
                                         eventStart.addSecs(3600).toString(Qt::ISODate), {}, std::nullopt};
    const QByteArray eventJson = QStringLiteral(R"({"title":"%1","start":"%2","end":"%3","attendees":[]})")
                                     .arg(budgetReview.title, budgetReview.start, budgetReview.end).toUtf8();
    web.respond("GET", QString::fromLatin1(VeskRecorderEndpoints::calendarEvent),
                test::ScriptedResponse::json(200, R"({"connected":true,"next_event":)" + eventJson
                                                      + R"(,"upcoming_events":[)" + eventJson + "]}"));
    VeskCalendarEventResponse calendar;
    calendar.connected = true;
    calendar.next_event = budgetReview;
    calendar.upcoming_events = QList<VeskCalendarEvent>{budgetReview};
    s.calendar().updateUpcomingMeetings(calendar);
    const MeetingPrep sheet = MeetingPrepStore::prepForEvent(budgetReview, MeetingPrepTemplateID::clientCheckIn);

    // Start: the meeting content with "Stop", the two meters and the elapsed time.
    QPushButton* start = pageButton(QStringLiteral("startNewMeeting"));
    ASSERT_NE(start, nullptr);
    start->click();
    ASSERT_TRUE(waitForStatus(Status::Kind::recording));
    test::settle();
    ASSERT_EQ(view->contentMode(), MeetingContentMode::meeting);
    MeetingSessionHeader& header = *view->pages().sessionHeader();
    EXPECT_TRUE(header.stopButton()->isVisible());
    EXPECT_TRUE(header.micMeter()->isVisible());
    EXPECT_TRUE(header.elapsedLabel()->isVisible());
    MeetingTranscriptPane& pane = view->pages().meetingPane();
    EXPECT_EQ(pane.syncBar().barButton()->text(), "Discard");
    EXPECT_FALSE(pane.syncBar().barButton()->isEnabled());

    // The sheet's strip shows while the meeting records; a tick is stored at once.
    ASSERT_TRUE(s.meetingPrep().activeMeetingPrep());
    EXPECT_EQ(s.meetingPrep().activeMeetingPrep()->id, sheet.id);
    ASSERT_TRUE(pane.showsPrepStrip());
    EXPECT_TRUE(pane.prepStrip().isVisible());
    ASSERT_EQ(pane.prepStrip().outcomeBoxes().size(), 2);
    EXPECT_EQ(pane.prepStrip().questionTexts().size(), 4);
    pane.prepStrip().outcomeBoxes()[0]->click();
    test::settle();
    EXPECT_TRUE(MeetingPrepStore::find(sheet.id)->outcomes[0].isDone);
    EXPECT_TRUE(s.meetingPrep().activeMeetingPrep()->outcomes[0].isDone);

    // The spoken line arrives as a row of the list.
    ASSERT_TRUE(pulse.play(clip, QString::fromLatin1(test::PulseAudioServer::microphoneSink)));
    const TranscriptListModel& rows = pane.transcriptList().transcriptModel();
    ASSERT_TRUE(test::waitUntil([&] { return rows.segments().size() == 1; }, 90s)) << "no segment in the list";
    EXPECT_EQ(rows.index(0).data().toString(), spoken);
    EXPECT_EQ(rows.index(0).data(TranscriptListModel::speakerLabelRole).toString(), "Me");
    EXPECT_TRUE(pane.detailsBlock().isVisible());

    // Stop: finishing, then the paused meeting's "Resume" and "End Meeting"; End Meeting leaves it idle.
    header.stopButton()->click();
    test::settle();
    ASSERT_TRUE(waitForStatus(Status::Kind::paused)) << s.status().label().toStdString();
    test::settle();
    EXPECT_TRUE(header.resumeButton()->isVisible());
    // The coach's review of the finished transcript shows beside it.
    MeetingCoachPanelView& coachPanel = pane.coachPanel();
    ASSERT_TRUE(test::waitUntil([&] { return coachPanel.recap().has_value(); }, 30s)) << "no review after Stop";
    test::settle();
    EXPECT_TRUE(coachPanel.isVisible());
    EXPECT_EQ(coachPanel.recap()->summary, spoken);
    EXPECT_EQ(coachPanel.recap()->youTalkPercent, 100);
    EXPECT_TRUE(coachPanel.copyButton()->isEnabled());
    ASSERT_TRUE(header.endButton()->isVisible());
    header.endButton()->click();
    ASSERT_TRUE(waitForStatus(Status::Kind::idle));
    test::settle();
    EXPECT_FALSE(header.micMeter()->isVisible());
    EXPECT_EQ(pane.syncBar().barButton()->text(), "Done");
    EXPECT_TRUE(pane.syncBar().barButton()->isEnabled());
    EXPECT_EQ(rows.index(0).data().toString(), spoken);  // the final transcript is still shown

    // Sync into a work workspace and client: the status row and the bar show the record.
    test::runTask(s.taskDraft().loadWorkspaces());
    ASSERT_EQ(s.taskDraft().selectedWorkspacePickerID(), test::FakeRecorderAccount::workWorkspaceID);
    test::settle();
    s.taskDraft().setSelectedClientPickerID(test::FakeRecorderAccount::clientID);
    test::settle();
    ASSERT_TRUE(pane.syncBar().syncButton()->isEnabled());
    pane.syncBar().syncButton()->click();
    EXPECT_EQ(services.calls.last(), "sync");
    ASSERT_TRUE(test::waitUntil([&] { return s.syncState().kind() != TranscriptionSession::SyncState::Kind::syncing; }, 30s));
    test::settle();
    int sent = 0;
    for (const test::RecordedRequest& request : web.requests())
        sent += request.path == test::FakeRecorderAccount::syncPath ? 1 : 0;
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(pane.syncStatusText()->text(), QStringLiteral("Synced to Vesk."));
    EXPECT_FALSE(pane.syncStatusText()->text().contains(test::FakeRecorderAccount::recordID)) << "an internal id shows";
    EXPECT_EQ(pane.syncBar().syncTitle(), "Synced");
    EXPECT_FALSE(pane.syncBar().syncButton()->isEnabled());
    EXPECT_TRUE(pane.syncBar().syncAgainButton()->isVisible());
}
