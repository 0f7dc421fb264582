#include "EventLoop.h"
#include "MeetingAudioFixtures.h"
#include "TestHome.h"
#include "core/ReferenceDate.h"
#include "meeting/speakers/ArchiveSpeakerLabelling.h"
#include "meeting/base/MeetingID.h"
#include "speech/diarization/DiarizationEngine.h"
#include "speech/diarization/DiarizationModel.h"
#include "speech/speakers/SpeakerNumbering.h"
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
        LineTimes::Dating linesDating() const override { return LineTimes::Dating::live; }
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
            if (t.windowsFail)
                co_return std::nullopt;
            co_return t.engine->diarize(samples, DiarizationOptions{});
        }
        void showStatus(const QString& text) override { t.status.append(text); }
        void log(const QString& line) override { t.log.append(line); }
        void modelNotReady() override { t.status.append(QStringLiteral("not ready")); }
        // As the session does: every line of the stream takes its speaker's label.
        void relabelStream(ArchivedPCMStream stream) override
        {
            t.relabelled.append(stream);
            for (TranscriptSegment& segment : t.segments)
                if (stream == ArchivedPCMStream::them && segment.themSpeakerIndex)
                    segment.speakerLabel = t.them.label(*segment.themSpeakerIndex, t.me.numberedSpeakerCount());
        }
        void tidyTranscript() override { t.status.append(QStringLiteral("tidy")); }
        void clearLabellingTexts() override { t.status.append(QStringLiteral("cleared")); }
        KeptSpeakerNames keptNames() const override { return t.keptNames; }
        void showNamesNotice(const QString& text) override { t.status.append(text); }
        void carrying(const SpeakerNameCarry&) override {}
        void keepToldApart(const QSet<qint64>&) override {}
    };

    std::shared_ptr<Work> work() { return std::make_shared<Work>(*this); }

    test::TestHome home;
    test::SpeechSynthesizer synthesizer;
    test::Conversation conversation;
    std::optional<TranscriptPersistence> persistence;
    QList<TranscriptSegment> segments;
    std::unique_ptr<DiarizationEngine> engine;
    std::shared_ptr<SpeakerNumbering> numbering = std::make_shared<SpeakerNumbering>();
    ThemSpeakerRegistry me{ThemSpeakerRegistry::meLabel, numbering};
    ThemSpeakerRegistry them{ThemSpeakerRegistry::themLabel, numbering};
    bool windowsFail = false;
    bool modelReady = true;
    double waitedFor = 0;
    QList<double> timeouts;
    QStringList status;
    QStringList log;
    QList<ArchivedPCMStream> relabelled;
    KeptSpeakerNames keptNames;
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
    // Without names the saved audio founds the speaker numbers afresh.
    EXPECT_EQ(speakers, (QSet<qint64>{1, 2}));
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

// The fixture's lines said by its second voice (the first voice's are the others).
QList<qsizetype> secondVoiceLines(const test::Conversation& conversation)
{
    QList<qsizetype> lines;
    for (qsizetype i = 0; i < conversation.reference.size(); ++i)
        if (conversation.reference[i].speaker == 1)
            lines.append(i);
    return lines;
}

class SpeakerNamesTest : public SpeakerLabellingTest {
protected:
    // The lines as live labelling left them: the first voice speaker 1, the second speaker 2, both shown numbered;
    // then the second named "Ana" with a client.
    void nameTheSecondVoice()
    {
        const QList<qsizetype> second = secondVoiceLines(conversation);
        for (qsizetype i = 0; i < segments.size(); ++i)
            segments[i].themSpeakerIndex = second.contains(i) ? 2 : 1;
        them.registerThemSpeakerIDs(segments);
        for (TranscriptSegment& segment : segments)
            segment.speakerLabel = them.label(*segment.themSpeakerIndex, 0);
        them.linkClient(2, QStringLiteral("client-7"), QStringLiteral("Ana"));
        for (TranscriptSegment& segment : segments)
            segment.speakerLabel = them.label(*segment.themSpeakerIndex, 0);
        keptNames = KeptSpeakerNames::keep(segments, them.customNames(), them.linkedClientIDs());
    }

    QSet<qint64> idsOf(const QList<qsizetype>& lines) const
    {
        QSet<qint64> ids;
        for (qsizetype i : lines)
            ids.insert(segments[i].themSpeakerIndex.value_or(-1));
        return ids;
    }

    QStringList notices() const
    {
        QStringList found;
        for (const QString& text : status)
            if (text.startsWith(QStringLiteral("The speakers were labelled again")))
                found.append(text);
        return found;
    }
};

// The new labelling tells the voices apart afresh; each person keeps id, number and name: "Ana" and her client
// stay with her voice, and her voice in the registry goes to her id.
TEST_F(SpeakerNamesTest, ANameFollowsItsVoiceThroughTheNewLabels)
{
    nameTheSecondVoice();
    test::runTask(ArchiveSpeakerLabelling::run(persistence, recordedAt, work()));
    ASSERT_EQ(segments.size(), conversation.reference.size()) << "a line was split";
    QList<qsizetype> first;
    for (qsizetype i = 0; i < segments.size(); ++i)
        if (!secondVoiceLines(conversation).contains(i))
            first.append(i);
    const QSet<qint64> anaIDs = idsOf(secondVoiceLines(conversation));
    const QSet<qint64> otherIDs = idsOf(first);
    ASSERT_EQ(anaIDs.size(), 1);
    ASSERT_EQ(otherIDs.size(), 1);
    const qint64 ana = *anaIDs.begin();
    const qint64 other = *otherIDs.begin();
    EXPECT_EQ(ana, 2);
    EXPECT_EQ(other, 1);
    EXPECT_FALSE(them.sessionCentroids().value(2).isEmpty());
    EXPECT_FALSE(them.sessionCentroids().value(1).isEmpty());
    EXPECT_EQ(them.customNames().value(ana), QStringLiteral("Ana"));
    EXPECT_EQ(them.linkedClientIDs().value(ana), QStringLiteral("client-7"));
    EXPECT_FALSE(them.customNames().contains(other));
    for (qsizetype i : secondVoiceLines(conversation))
        EXPECT_EQ(segments[i].speakerLabel, QStringLiteral("Ana"));
    for (qsizetype i : first)
        EXPECT_EQ(segments[i].speakerLabel, QStringLiteral("Speaker 1"));
    EXPECT_TRUE(notices().isEmpty()) << notices().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("archive_diarize_labels me=0 them=")));
}

// A name given after the names were kept, while the pass over the saved audio ran, stands on its voice too.
TEST_F(SpeakerNamesTest, ANameGivenWhileThePassRunsStands)
{
    nameTheSecondVoice();
    them.setCustomName(1, QStringLiteral("Cy"));
    test::runTask(ArchiveSpeakerLabelling::run(persistence, recordedAt, work()));
    QList<qsizetype> first;
    for (qsizetype i = 0; i < segments.size(); ++i)
        if (!secondVoiceLines(conversation).contains(i))
            first.append(i);
    for (qsizetype i : first)
        EXPECT_EQ(segments[i].speakerLabel, QStringLiteral("Cy"));
    for (qsizetype i : secondVoiceLines(conversation))
        EXPECT_EQ(segments[i].speakerLabel, QStringLiteral("Ana"));
}

// Every window fails: the lines keep their speakers, names and numbers, and nothing is said.
TEST_F(SpeakerNamesTest, AWindowThatFailsKeepsTheNames)
{
    nameTheSecondVoice();
    windowsFail = true;
    const QList<TranscriptSegment> before = segments;
    test::runTask(ArchiveSpeakerLabelling::run(persistence, recordedAt, work()));
    ASSERT_EQ(timeouts.size(), 1);
    EXPECT_EQ(segments, before);
    EXPECT_EQ(them.customNames(), (QMap<qint64, QString>{{2, QStringLiteral("Ana")}}));
    EXPECT_EQ(them.linkedClientIDs().value(2), QStringLiteral("client-7"));
    EXPECT_EQ(them.label(1, 0), QStringLiteral("Speaker 1"));
    EXPECT_TRUE(notices().isEmpty());
}

// Resumed after the audio of an earlier stretch was removed: the earlier lines keep their speakers, "Ana" her
// name, and the two voices the live labels held on one id show two numbers no earlier speaker shows.
TEST_F(SpeakerNamesTest, AResumeAfterARemovedStretchKeepsTheEarlierSpeakers)
{
    QList<TranscriptSegment> earlier;
    for (const auto& [at, id] : {std::pair{-60, 1}, std::pair{-50, 2}}) {
        TranscriptSegment segment;
        segment.text = QStringLiteral("earlier words");
        segment.date = recordedAt.addSecs(at);
        segment.themSpeakerIndex = id;
        earlier.append(segment);
    }
    // The resumed stretch's lines, all taken live for one new voice.
    for (TranscriptSegment& segment : segments)
        segment.themSpeakerIndex = 3;
    segments = earlier + segments;
    them.registerThemSpeakerIDs(segments);
    for (TranscriptSegment& segment : segments)
        segment.speakerLabel = them.label(*segment.themSpeakerIndex, 0);
    ASSERT_EQ(segments[0].speakerLabel, QStringLiteral("Speaker 1"));
    them.setCustomName(2, QStringLiteral("Ana"));
    keptNames = KeptSpeakerNames::keep(segments, them.customNames(), them.linkedClientIDs());

    test::runTask(ArchiveSpeakerLabelling::run(persistence, recordedAt, work()));
    ASSERT_GE(segments.size(), 3);
    EXPECT_EQ(segments[0].themSpeakerIndex, 1);
    EXPECT_EQ(segments[0].speakerLabel, QStringLiteral("Speaker 1"));
    EXPECT_EQ(segments[1].themSpeakerIndex, 2);
    EXPECT_EQ(segments[1].speakerLabel, QStringLiteral("Ana"));
    QMap<qint64, QSet<QString>> newLabels;
    for (qsizetype i = 2; i < segments.size(); ++i) {
        EXPECT_GE(segments[i].themSpeakerIndex.value_or(0), 3) << i;
        newLabels[segments[i].themSpeakerIndex.value_or(0)].insert(segments[i].speakerLabel);
    }
    ASSERT_EQ(newLabels.size(), 2);
    EXPECT_EQ(newLabels.first() + newLabels.last(), (QSet<QString>{QStringLiteral("Speaker 3"), QStringLiteral("Speaker 4")}));
    EXPECT_EQ(newLabels.first().size(), 1);
    EXPECT_EQ(newLabels.last().size(), 1);
    EXPECT_TRUE(notices().isEmpty());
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
