#include "TestHome.h"
#include "meeting/live/ChunkCommitter.h"
#include "meeting/finishing/MeetingFinisher.h"
#include "meeting/base/MeetingID.h"
#include "meeting/live/MeetingRun.h"
#include "meeting/base/ProgressText.h"
#include "meeting/transcript/Transcript.h"
#include "speech/speakers/ThemSpeakerRegistry.h"
#include "LinuxBackends.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// The coordinator as the finisher sees it, kept in plain fields: each test sets what the coordinator would know and
// reads what the finisher asked of it.
class RecordingFinisherHost final : public MeetingFinisherHost {
public:
    SessionStatus status = SessionStatus::processing();
    qint64 statusChanges = 0;
    MeetingHistorySnapshot snapshot;
    const MeetingRun* run = nullptr;         // the meeting the entry names
    const Transcript* transcript = nullptr;  // what the history entry records

    void changeMeetingStatus(const SessionStatus& value)
    {
        status = value;
        ++statusChanges;
    }
    MeetingHistorySnapshot meetingSnapshot() const override
    {
        MeetingHistorySnapshot current = snapshot;
        current.meetingID = run->id();
        current.segments = transcript->segments();
        return current;
    }
    QList<TranscriptSegment> clearTextOfSavedAudio() override { return {}; }
    bool settleTextOfSavedAudio() override { return true; }
    bool storeTranscriptInOrder() override { return true; }
    void scheduleCheckpoint() override {}
    QCoro::Task<> regenerateCoachRecap() override { co_return; }
};

class MeetingFinisherTest : public ::testing::Test {
protected:
    test::TestHome home;
    RecordingFinisherHost host;
    MeetingRun run;
    ThemSpeakerRegistry me{ThemSpeakerRegistry::meLabel};
    ThemSpeakerRegistry them{ThemSpeakerRegistry::themLabel};
    Transcript transcript{me, them, run.files()};
    ChunkCommitter committer{run, transcript, me, them};
    MeetingFinisher finisher{host, host.status, run, transcript, committer, me, them, test::linuxSleepInhibitor()};

    MeetingFinisherTest()
    {
        host.run = &run;
        host.transcript = &transcript;
        // What the coordinator does with a completion and with a change the finisher asks for: its status follows.
        QObject::connect(&finisher, &MeetingFinisher::statusWanted,
                         [this](const SessionStatus& wanted) { host.changeMeetingStatus(wanted); });
        QObject::connect(&finisher, &MeetingFinisher::finished,
                         [this](const SessionStatus& after) { host.changeMeetingStatus(after); });
    }
};

TranscriptSegment said(const QString& text)
{
    TranscriptSegment segment;
    segment.speakerLabel = QStringLiteral("Me");
    segment.text = text;
    segment.date = QDateTime::currentDateTimeUtc().addSecs(-30);
    return segment;
}

TEST_F(MeetingFinisherTest, ProgressTextsGoOnlyByTheirOwnPrefixes)
{
    struct Case {
        QString shown;
        QStringList prefixes;
        bool cleared;
    };
    const QList<Case> cases{
        {ProgressText::retranscribingSaved, {QStringLiteral("Re-transcribing")}, true},
        {ProgressText::retranscribingSaved, {QStringLiteral("Transcribing")}, false},
        {QStringLiteral("Labelling speakers…"), {QStringLiteral("Transcribing"), QStringLiteral("Labelling")}, true},
        {QStringLiteral("Speaker labels skipped"), {QStringLiteral("Labelling")}, false},
    };
    for (const Case& c : cases) {
        finisher.showFinishingText(c.shown);
        // Both texts of the meeting window show it: the status line here, the interim text on the run.
        EXPECT_EQ(run.processingStatusMessage(), c.shown);
        EXPECT_EQ(run.interimText(), c.shown);
        finisher.clearProgressTexts(c.prefixes);
        EXPECT_EQ(run.processingStatusMessage(), c.cleared ? std::nullopt : std::optional<QString>(c.shown))
            << c.shown.toStdString();
        EXPECT_EQ(run.interimText(), c.cleared ? QString() : c.shown) << c.shown.toStdString();
    }
}

TEST_F(MeetingFinisherTest, StaleCompletionLeavesTheCoordinatorAlone)
{
    transcript.setSegments({said(QStringLiteral("the budget is approved"))});
    finisher.showFinishingText(ProgressText::labelling);
    // The work began under a generation that has since moved on.
    const qint64 began = run.generation();
    run.advanceGeneration();
    finisher.completeProcessing(began, run.id(), std::nullopt, 0);
    EXPECT_EQ(host.statusChanges, 0);
    EXPECT_EQ(host.status, SessionStatus::processing());
    EXPECT_EQ(run.processingStatusMessage(), ProgressText::labelling);
    EXPECT_TRUE(finisher.meetingHistory().isEmpty());

    finisher.completeProcessing(run.generation(), run.id(), std::nullopt, 0);
    EXPECT_EQ(host.status, SessionStatus::paused());
    EXPECT_EQ(run.processingStatusMessage(), std::nullopt);
    // The meeting had no identifier yet: the saved entry's becomes the coordinator's.
    ASSERT_TRUE(run.id().has_value());
    ASSERT_EQ(finisher.meetingHistory().size(), 1);
    EXPECT_EQ(finisher.meetingHistory().first().id, *run.id());
}

TEST_F(MeetingFinisherTest, ASavedEntryNeverRenamesAMeetingThatHasAnIdentifier)
{
    transcript.setSegments({said(QStringLiteral("send it to finance"))});
    const QString id = MeetingID::create();
    run.adoptID(id);
    finisher.saveMeetingHistoryEntry(false, std::nullopt);
    finisher.reloadMeetingHistory();
    EXPECT_EQ(run.id(), id);
    ASSERT_EQ(finisher.meetingHistory().size(), 1);
    EXPECT_EQ(finisher.meetingHistory().first().id, id);
}

}  // namespace
