#include "MeetingAudioFixtures.h"
#include "TestHome.h"
#include "core/ReferenceDate.h"
#include "meeting/transcript/ArchiveAudio.h"
#include "meeting/finishing/FinalCheckpoint.h"
#include "meeting/base/MeetingID.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

const QDateTime start = ReferenceDate::fromSecondsSinceReference(790000000);

class FinalCheckpointTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        persistence = TranscriptPersistence::create(MeetingID::create());
        ASSERT_TRUE(persistence.has_value());
    }

    FinalCheckpoint::Contents contents() const
    {
        TranscriptSegment segment;
        segment.speakerLabel = QStringLiteral("Speaker 1");
        segment.text = QStringLiteral("the budget is approved");
        segment.date = start.addSecs(3);
        segment.themSpeakerIndex = 1;
        return {start, 42.5, QStringLiteral("Budget"), {segment}, {{QStringLiteral("1"), QStringLiteral("Ada")}},
                QStringLiteral("pl")};
    }

    test::TestHome home;
    std::optional<TranscriptPersistence> persistence;
};

TEST_F(FinalCheckpointTest, WritesTheCheckpointThenDropsTheAudio)
{
    test::SpeechSynthesizer voice;
    const QByteArray speech = test::spokenPCM(voice, QStringLiteral("the budget is approved"));
    test::writeBytes(persistence->micPCMPath(), speech);
    test::writeBytes(persistence->themPCMPath(), test::silencePCM(1.5));

    const QDateTime now = start.addSecs(60);
    EXPECT_EQ(FinalCheckpoint::writeAndDropAudio(persistence, contents(), now), FinalCheckpoint::Result::written);
    EXPECT_FALSE(QFileInfo::exists(persistence->micPCMPath()));
    EXPECT_FALSE(QFileInfo::exists(persistence->themPCMPath()));

    QFile file(persistence->checkpointPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto checkpoint = TranscriptCheckpoint::fromJson(QJsonDocument::fromJson(file.readAll()).object());
    ASSERT_TRUE(checkpoint.has_value());
    EXPECT_EQ(checkpoint->meetingID, persistence->meetingID());
    EXPECT_EQ(checkpoint->startedAt, start);
    EXPECT_EQ(checkpoint->durationSeconds, 42.5);
    EXPECT_EQ(checkpoint->title, QStringLiteral("Budget"));
    ASSERT_EQ(checkpoint->segments.size(), 1);
    EXPECT_EQ(checkpoint->segments.first().themSpeakerIndex, 1);
    // The files' own lengths, measured before deletion: a relaunch sees every sample as transcribed.
    EXPECT_EQ(checkpoint->meTranscribedSamples, speech.size() / 2);
    EXPECT_EQ(checkpoint->themTranscribedSamples, 24000);
    EXPECT_EQ(checkpoint->themSpeakerCustomNames, (QMap<QString, QString>{{QStringLiteral("1"), QStringLiteral("Ada")}}));
    EXPECT_EQ(checkpoint->recognisedLanguage, QStringLiteral("pl"));
    EXPECT_EQ(checkpoint->updatedAt, now);
}

TEST_F(FinalCheckpointTest, AFailedWriteKeepsTheAudio)
{
    test::writeBytes(persistence->themPCMPath(), test::silencePCM(1));
    // A folder where the checkpoint file should go makes the write fail.
    ASSERT_TRUE(QDir().mkpath(persistence->checkpointPath()));
    EXPECT_EQ(FinalCheckpoint::writeAndDropAudio(persistence, contents()), FinalCheckpoint::Result::writeFailed);
    EXPECT_TRUE(QFileInfo::exists(persistence->themPCMPath()));
}

TEST_F(FinalCheckpointTest, NothingHappensWithoutWhatItNeeds)
{
    EXPECT_EQ(FinalCheckpoint::writeAndDropAudio(std::nullopt, contents()), FinalCheckpoint::Result::skipped);
    EXPECT_EQ(FinalCheckpoint::writeAndDropAudio(persistence, contents()), FinalCheckpoint::Result::skipped);
    EXPECT_FALSE(QFileInfo::exists(persistence->checkpointPath()));

    test::writeBytes(persistence->themPCMPath(), test::silencePCM(1));
    auto noStart = contents();
    noStart.startedAt.reset();
    EXPECT_EQ(FinalCheckpoint::writeAndDropAudio(persistence, noStart), FinalCheckpoint::Result::skipped);
    EXPECT_TRUE(QFileInfo::exists(persistence->themPCMPath()));
    EXPECT_FALSE(QFileInfo::exists(persistence->checkpointPath()));

    // Only the system-audio file: it goes, and the microphone count is 0.
    EXPECT_EQ(FinalCheckpoint::writeAndDropAudio(persistence, contents()), FinalCheckpoint::Result::written);
    QFile file(persistence->checkpointPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(TranscriptCheckpoint::fromJson(QJsonDocument::fromJson(file.readAll()).object())->meTranscribedSamples, 0);
}

TEST_F(FinalCheckpointTest, MicrophoneSilence)
{
    test::SpeechSynthesizer voice;
    const QByteArray speech = test::spokenPCM(voice, QStringLiteral("can you hear me now"));
    struct Row {
        const char* name;
        QByteArray audio;
        bool silent;
    };
    const QList<Row> rows{
        {"ten seconds of silence", test::silencePCM(10), true},
        {"speech at the start", speech + test::silencePCM(10), false},
        {"speech in the middle", test::silencePCM(4) + speech + test::silencePCM(4), false},
        {"speech only at the end, outside both windows", test::silencePCM(20) + speech, true},
        {"0.4 s of silence is too short to tell", test::silencePCM(0.4), false},
    };
    for (const Row& row : rows) {
        test::writeBytes(persistence->micPCMPath(), row.audio);
        EXPECT_EQ(FinalCheckpoint::micRecordedSilence(persistence), row.silent) << row.name;
    }
    EXPECT_FALSE(FinalCheckpoint::micRecordedSilence(std::nullopt));
    // The speech itself is loud enough for the recognition windows.
    EXPECT_GE(ArchiveAudio::pcmRMS(speech), ArchiveAudio::silenceRMS);
}

}  // namespace

// Audio awaiting a recognition in the meeting's language stays; the checkpoint says the meeting finished with it, so
// a start lists the meeting rather than restoring it.
TEST_F(FinalCheckpointTest, AudioAwaitingTheMeetingsLanguageStays)
{
    test::writeBytes(persistence->micPCMPath(), test::silencePCM(1));
    auto awaiting = contents();
    awaiting.audioAwaitsLanguage = true;
    EXPECT_EQ(FinalCheckpoint::writeAndDropAudio(persistence, awaiting), FinalCheckpoint::Result::audioKept);
    EXPECT_TRUE(QFileInfo::exists(persistence->micPCMPath()));
    const std::optional<TranscriptCheckpoint> checkpoint = persistence->loadCheckpoint();
    ASSERT_TRUE(checkpoint.has_value());
    EXPECT_TRUE(checkpoint->audioAwaitsLanguage);
    EXPECT_TRUE(checkpoint->finished);
    EXPECT_EQ(checkpoint->meTranscribedSamples, 16000);
}
