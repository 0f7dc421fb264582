#include "TestHome.h"
#include "meeting/MeetingFinisher.h"
#include "meeting/MeetingID.h"
#include "meeting/ProgressText.h"
#include "meeting/Transcript.h"
#include "platform/SleepInhibitor.h"
#include "speech/speakers/SpeakerDiarizationService.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// The coordinator as the finisher sees it, kept in plain fields: each test sets what the coordinator would know and
// reads what the finisher asked of it.
class RecordingFinisherHost final : public MeetingFinisherHost {
public:
    SessionStatus status = SessionStatus::processing();
    std::optional<QString> meetingID;
    QString interim;
    bool workIsCurrent = true;
    qint64 generation = 0;
    qint64 statusChanges = 0;
    SavedAudioPositions positions;
    MeetingHistorySnapshot snapshot;
    const Transcript* transcript = nullptr;  // what the history entry records

    const SessionStatus& meetingStatus() const override { return status; }
    void changeMeetingStatus(const SessionStatus& value) override
    {
        status = value;
        ++statusChanges;
    }
    bool isCapturing() const override { return false; }
    std::optional<QString> currentMeetingID() const override { return meetingID; }
    void adoptMeetingID(const QString& id) override { meetingID = id; }
    std::optional<QDateTime> meetingRecordedAt() const override { return snapshot.sessionRecordedAt; }
    double meetingActiveSeconds() const override { return 60; }
    QString meetingTitle() const override { return snapshot.transcriptTitle; }
    bool meetingSynced() const override { return false; }
    std::optional<QString> viewedHistoryMeetingID() const override { return std::nullopt; }
    MeetingHistorySnapshot meetingSnapshot() const override
    {
        MeetingHistorySnapshot current = snapshot;
        current.meetingID = meetingID;
        current.segments = transcript->segments();
        return current;
    }
    const QString& interimText() const override { return interim; }
    void showInterimText(const QString& text) override { interim = text; }
    void clearTranscriptionBacklog() override {}
    bool showsSystemAudioNotice() const override { return false; }
    bool isWorkCurrent(qint64, const std::optional<QString>&, const std::optional<CancellationToken>&) const override
    {
        return workIsCurrent;
    }
    qint64 currentWorkGeneration() const override { return generation; }
    qint64 advanceWorkGeneration() override { return ++generation; }
    SavedAudioPositions restingTranscribedPositions() const override { return positions; }
    void setRestingTranscribedPositions(const SavedAudioPositions& value) override { positions = value; }
    QList<TranscriptSegment> clearTextOfSavedAudio() override { return {}; }
    QCoro::Task<> commitSavedAudioText(QString, QVector<float>, QDateTime, bool, bool, qint64) override { co_return; }
    void resetChunkDiarizationSkip() override {}
    void setFinalFlushUnderWay(bool) override {}
    std::optional<SharedTask<>> takeRemoteResultChain() override { return std::nullopt; }
    void scheduleCheckpoint() override {}
    QMap<QString, QString> checkpointSpeakerNames() const override { return {}; }
    SpeakerDiarizationService& speakerDiarization() override { return SpeakerDiarizationService::shared(); }
    SleepInhibitor& finishingSleepInhibitor() override { return SleepInhibitor::shared(); }
    void startCoachRecap() override {}
    QCoro::Task<> regenerateCoachRecap() override { co_return; }
};

class MeetingFinisherTest : public ::testing::Test {
protected:
    test::TestHome home;
    RecordingFinisherHost host;
    ThemSpeakerRegistry me{ThemSpeakerRegistry::meLabel};
    ThemSpeakerRegistry them{ThemSpeakerRegistry::themLabel};
    std::optional<TranscriptPersistence> files;
    Transcript transcript{me, them, files};
    MeetingFinisher finisher{host, transcript, files, me, them};

    MeetingFinisherTest() { host.transcript = &transcript; }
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
        // Both texts of the meeting window show it: the status line here, the interim text at the host.
        EXPECT_EQ(finisher.processingStatusMessage(), c.shown);
        EXPECT_EQ(host.interim, c.shown);
        finisher.clearProgressTexts(c.prefixes);
        EXPECT_EQ(finisher.processingStatusMessage(), c.cleared ? std::nullopt : std::optional<QString>(c.shown))
            << c.shown.toStdString();
        EXPECT_EQ(host.interim, c.cleared ? QString() : c.shown) << c.shown.toStdString();
    }
}

TEST_F(MeetingFinisherTest, StaleCompletionLeavesTheCoordinatorAlone)
{
    transcript.setSegments({said(QStringLiteral("the budget is approved"))});
    finisher.showFinishingText(ProgressText::labelling);
    host.workIsCurrent = false;
    finisher.completeProcessing(host.generation, host.meetingID, std::nullopt, 0);
    EXPECT_EQ(host.statusChanges, 0);
    EXPECT_EQ(host.status, SessionStatus::processing());
    EXPECT_EQ(finisher.processingStatusMessage(), ProgressText::labelling);
    EXPECT_TRUE(finisher.meetingHistory().isEmpty());

    host.workIsCurrent = true;
    finisher.completeProcessing(host.generation, host.meetingID, std::nullopt, 0);
    EXPECT_EQ(host.status, SessionStatus::paused());
    EXPECT_EQ(finisher.processingStatusMessage(), std::nullopt);
    // The meeting had no identifier yet: the saved entry's becomes the coordinator's.
    ASSERT_TRUE(host.meetingID.has_value());
    ASSERT_EQ(finisher.meetingHistory().size(), 1);
    EXPECT_EQ(finisher.meetingHistory().first().id, *host.meetingID);
}

TEST_F(MeetingFinisherTest, ASavedEntryNeverRenamesAMeetingThatHasAnIdentifier)
{
    transcript.setSegments({said(QStringLiteral("send it to finance"))});
    const QString id = MeetingID::create();
    host.meetingID = id;
    finisher.saveMeetingHistoryEntry(false, std::nullopt);
    finisher.reloadMeetingHistory();
    EXPECT_EQ(host.meetingID, id);
    ASSERT_EQ(finisher.meetingHistory().size(), 1);
    EXPECT_EQ(finisher.meetingHistory().first().id, id);
}

}  // namespace
