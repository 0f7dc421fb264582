#include "EventLoop.h"
#include "MeetingAudioFixtures.h"
#include "TestHome.h"
#include "core/ReferenceDate.h"
#include "meeting/ArchiveSpeakerLabelling.h"
#include "meeting/MeetingID.h"
#include "speech/diarization/DiarizationEngine.h"
#include "speech/diarization/DiarizationModel.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

const QString modelFolder = QStringLiteral(VESK_TEST_SPEAKER_MODEL_SOURCE "/vesk/speaker-diarization/main");
const QDateTime recordedAt = ReferenceDate::fromSecondsSinceReference(790000000);

// The relabel stage over a saved system-audio file of two voices, on the real diarization engine.
class SpeakerLabellingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        persistence = TranscriptPersistence::create(MeetingID::create());
        ASSERT_TRUE(persistence.has_value());
        const QStringList s = test::meetingSentences();
        conversation = synthesizer.conversation({{QStringLiteral("en+m3"), 30}, {QStringLiteral("en+f2"), 70}},
                                                {{0, s[0]}, {1, s[1], 0.8}, {0, s[2], 0.9}, {1, s[3], 0.8}});
        test::writeBytes(persistence->themPCMPath(), test::toPCM(conversation.samples));
        for (qsizetype i = 0; i < conversation.reference.size(); ++i) {
            TranscriptSegment segment;
            segment.speakerLabel = QStringLiteral("Them");
            segment.text = QStringLiteral("turn%1 ").arg(i).repeated(6).trimmed();
            segment.date = recordedAt.addMSecs(qint64(conversation.reference[i].start * 1000));
            segments.append(segment);
        }
        engine = std::make_unique<DiarizationEngine>(DiarizationModel::load(modelFolder), 2);
    }

    // The stage's view of the fixture: its segments, registries and engine, recording what the stage shows.
    struct Work final : SpeakerLabellingWork {
        explicit Work(SpeakerLabellingTest& test) : t(test) {}
        SpeakerLabellingTest& t;
        bool current = true;

        bool isCurrent() const override { return current; }
        QList<TranscriptSegment> segments() const override { return t.segments; }
        void setSegments(const QList<TranscriptSegment>& value) override { t.segments = value; }
        ThemSpeakerRegistry& meRegistry() override { return t.me; }
        ThemSpeakerRegistry& themRegistry() override { return t.them; }
        QCoro::Task<bool> waitForModel(double limit) override
        {
            t.waitedFor = limit;
            co_return t.modelReady;
        }
        QCoro::Task<std::optional<DiarizationResult>> diarize(QVector<float> samples, double timeout) override
        {
            t.timeouts.append(timeout);
            co_return t.engine->diarize(samples, DiarizationOptions{});
        }
        void showStatus(const QString& text) override { t.status.append(text); }
        void log(const QString& line) override { t.log.append(line); }
        void modelNotReady() override { t.status.append(QStringLiteral("not ready")); }
        void relabelStream(ArchivedPCMStream stream) override { t.relabelled.append(stream); }
        void tidyTranscript() override { t.status.append(QStringLiteral("tidy")); }
        void clearLabellingTexts() override { t.status.append(QStringLiteral("cleared")); }
    };

    std::shared_ptr<Work> work() { return std::make_shared<Work>(*this); }

    test::TestHome home;
    test::SpeechSynthesizer synthesizer;
    test::Conversation conversation;
    std::optional<TranscriptPersistence> persistence;
    QList<TranscriptSegment> segments;
    std::unique_ptr<DiarizationEngine> engine;
    ThemSpeakerRegistry me{ThemSpeakerRegistry::meLabel};
    ThemSpeakerRegistry them{ThemSpeakerRegistry::themLabel};
    bool modelReady = true;
    double waitedFor = 0;
    QList<double> timeouts;
    QStringList status;
    QStringList log;
    QList<ArchivedPCMStream> relabelled;
};

TEST_F(SpeakerLabellingTest, LabelsTheSavedSystemAudio)
{
    test::runTask(ArchiveSpeakerLabelling::run(persistence, recordedAt, work()));
    EXPECT_EQ(waitedFor, 20);
    // No microphone file: only the system audio is diarized, in one window.
    ASSERT_EQ(timeouts.size(), 1);
    const double duration = double(conversation.samples.size()) / 16000;
    EXPECT_NEAR(timeouts.first(), 1.25 * duration + 20, 0.01);  // between the 45 s floor and the 180 s cap here
    EXPECT_GT(timeouts.first(), 45);
    EXPECT_EQ(relabelled, QList<ArchivedPCMStream>{ArchivedPCMStream::them});
    QSet<qint64> speakers;
    for (const TranscriptSegment& segment : segments) {
        ASSERT_TRUE(segment.themSpeakerIndex.has_value());
        speakers.insert(*segment.themSpeakerIndex);
    }
    EXPECT_EQ(speakers.size(), 2);
    const qint64 seconds = (conversation.samples.size() + 15999) / 16000;
    EXPECT_TRUE(status.contains(QStringLiteral("Labelling speakers… 0s of %1s").arg(seconds)));
    EXPECT_EQ(status.mid(status.size() - 2), (QStringList{QStringLiteral("tidy"), QStringLiteral("cleared")}));
    ASSERT_GE(log.size(), 4);
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("archive_diarize_window stream=them offset=0.0s duration=")));
    EXPECT_TRUE(log[0].endsWith(QStringLiteral(" timeout=%1").arg(qint64(timeouts.first()))));
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("archive_diarize_window_ok stream=them speakerCount=2 uniqueIds=2 segments=")));
    EXPECT_TRUE(log[2].startsWith(QStringLiteral("archive_diarize_map stream=them ")));
    EXPECT_TRUE(log[3].startsWith(QStringLiteral("archive_diarize_relabel_stream stream=them labelled=")));
    EXPECT_TRUE(log[3].endsWith(QStringLiteral(" channel=4")));
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("archive_diarize_labels me=0 them=")));
}

TEST_F(SpeakerLabellingTest, AModelThatIsNotReadyKeepsTheLabels)
{
    modelReady = false;
    const auto before = segments;
    test::runTask(ArchiveSpeakerLabelling::run(persistence, recordedAt, work()));
    EXPECT_EQ(log, QStringList{ArchiveSpeakerLabelling::modelTimeoutLine});
    EXPECT_EQ(status.last(), QStringLiteral("not ready"));
    EXPECT_TRUE(timeouts.isEmpty());
    EXPECT_EQ(segments, before);
}

TEST_F(SpeakerLabellingTest, SilenceAndStaleWorkAreNotDiarized)
{
    test::writeBytes(persistence->themPCMPath(), test::silencePCM(3));
    test::runTask(ArchiveSpeakerLabelling::diarizeStream(ArchivedPCMStream::them, *persistence, recordedAt, work()));
    EXPECT_TRUE(timeouts.isEmpty());
    EXPECT_EQ(log.first(), QStringLiteral("archive_diarize_skip_silent stream=them rms=0.00000"));
    EXPECT_EQ(log.last(), QStringLiteral("archive_diarize_relabel_stream stream=them labelled=0 channel=4"));

    log.clear();
    const auto stale = work();
    stale->current = false;
    test::runTask(ArchiveSpeakerLabelling::diarizeStream(ArchivedPCMStream::them, *persistence, recordedAt, stale));
    EXPECT_TRUE(log.isEmpty());
    ArchiveSpeakerLabelling::applyLabels(*stale);
    EXPECT_TRUE(log.isEmpty());
}

TEST(SpeakerLabelSummary, SortedAsPlainText)
{
    QList<TranscriptSegment> segments;
    for (const char* label : {"Speaker 2", "Me", "Speaker 10", "Speaker 2"}) {
        TranscriptSegment s;
        s.speakerLabel = QString::fromLatin1(label);
        segments.append(s);
    }
    EXPECT_EQ(ArchiveSpeakerLabelling::labelSummary(segments), QStringLiteral("Me=1,Speaker 10=1,Speaker 2=2"));
}

}  // namespace
