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

    SpeakerLabellingHooks hooks()
    {
        SpeakerLabellingHooks h;
        h.isCurrent = [] { return true; };
        h.segments = [this] { return segments; };
        h.setSegments = [this](const QList<TranscriptSegment>& value) { segments = value; };
        h.meRegistry = &me;
        h.themRegistry = &them;
        h.waitForModel = [this](double limit) -> QCoro::Task<bool> {
            waitedFor = limit;
            co_return modelReady;
        };
        h.diarize = [this](QVector<float> samples, double timeout) -> QCoro::Task<std::optional<DiarizationResult>> {
            timeouts.append(timeout);
            co_return engine->diarize(samples, DiarizationOptions{});
        };
        h.showStatus = [this](const QString& text) { status.append(text); };
        h.log = [this](const QString& line) { log.append(line); };
        h.modelNotReady = [this] { status.append(QStringLiteral("not ready")); };
        h.relabelStream = [this](ArchivedPCMStream stream) { relabelled.append(stream); };
        h.tidyTranscript = [this] { status.append(QStringLiteral("tidy")); };
        h.clearLabellingTexts = [this] { status.append(QStringLiteral("cleared")); };
        return h;
    }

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
    test::runTask(ArchiveSpeakerLabelling::run(persistence, recordedAt, hooks()));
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
    test::runTask(ArchiveSpeakerLabelling::run(persistence, recordedAt, hooks()));
    EXPECT_EQ(log, QStringList{ArchiveSpeakerLabelling::modelTimeoutLine});
    EXPECT_EQ(status.last(), QStringLiteral("not ready"));
    EXPECT_TRUE(timeouts.isEmpty());
    EXPECT_EQ(segments, before);
}

TEST_F(SpeakerLabellingTest, SilenceAndStaleWorkAreNotDiarized)
{
    test::writeBytes(persistence->themPCMPath(), test::silencePCM(3));
    test::runTask(ArchiveSpeakerLabelling::diarizeStream(ArchivedPCMStream::them, *persistence, recordedAt, hooks()));
    EXPECT_TRUE(timeouts.isEmpty());
    EXPECT_EQ(log.first(), QStringLiteral("archive_diarize_skip_silent stream=them rms=0.00000"));
    EXPECT_EQ(log.last(), QStringLiteral("archive_diarize_relabel_stream stream=them labelled=0 channel=4"));

    log.clear();
    auto stale = hooks();
    stale.isCurrent = [] { return false; };
    test::runTask(ArchiveSpeakerLabelling::diarizeStream(ArchivedPCMStream::them, *persistence, recordedAt, stale));
    EXPECT_TRUE(log.isEmpty());
    ArchiveSpeakerLabelling::applyLabels(stale);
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
