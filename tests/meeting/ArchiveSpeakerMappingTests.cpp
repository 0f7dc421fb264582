#include "SpeechFixtures.h"
#include "core/ReferenceDate.h"
#include "meeting/speakers/ArchiveSpeakerMapping.h"
#include "speech/diarization/DiarizationEngine.h"
#include "speech/diarization/DiarizationModel.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

#include <QMap>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace vesk;

namespace {

const QString modelFolder = QStringLiteral(VESK_TEST_SPEAKER_MODEL_SOURCE "/vesk/speaker-diarization/main");
const QDateTime recordedAt = ReferenceDate::fromSecondsSinceReference(790000000);

// A two-person conversation spoken by espeak-ng, and the transcript a recogniser would have left for it: one
// remote segment per turn, each with words unique to its turn, all under the one default remote label.
class SpeakerMappingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        try {
            test::SpeechSynthesizer synthesizer;
            const QStringList s = test::meetingSentences();
            const QList<test::Voice> voices{{QStringLiteral("en+m3"), 30}, {QStringLiteral("en+f2"), 70}};
            s_conversation = synthesizer.conversation(
                voices, {{0, s[0]}, {1, s[1], 0.8}, {0, s[2], 0.9}, {1, s[3], 0.8}, {0, s[4], 0.9}, {1, s[5], 0.8}});
        } catch (const std::exception& error) {
            s_failure = QString::fromStdString(error.what());
        }
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_failure.isEmpty()) << "espeak-ng or sox could not speak the meeting: " << s_failure.toStdString();
        engine = std::make_unique<DiarizationEngine>(DiarizationModel::load(modelFolder), 2);
    }

    static QList<TranscriptSegment> liveTranscript()
    {
        QList<TranscriptSegment> segments;
        for (qsizetype i = 0; i < s_conversation.reference.size(); ++i) {
            TranscriptSegment segment;
            segment.speakerLabel = QStringLiteral("Them");
            segment.text = QStringLiteral("turn%1 ").arg(i).repeated(8).trimmed();
            segment.date = recordedAt.addMSecs(qint64(s_conversation.reference[i].start * 1000));
            segments.append(segment);
        }
        return segments;
    }

    // The session speaker of each turn: the index carrying most of the turn's words.
    static QList<qint64> speakerPerTurn(const QList<TranscriptSegment>& segments)
    {
        QList<qint64> result;
        for (qsizetype turn = 0; turn < s_conversation.reference.size(); ++turn) {
            QMap<qint64, int> words;
            const QString word = QStringLiteral("turn%1").arg(turn);
            for (const TranscriptSegment& segment : segments)
                if (segment.themSpeakerIndex)
                    words[*segment.themSpeakerIndex] += segment.text.count(word);
            qint64 best = -1;
            int most = 0;
            for (auto it = words.cbegin(); it != words.cend(); ++it)
                if (it.value() > most) {
                    most = it.value();
                    best = it.key();
                }
            result.append(best);
        }
        return result;
    }

    static void expectTwoVoices(const QList<qint64>& speakers)
    {
        ASSERT_EQ(speakers.size(), 6);
        EXPECT_GE(speakers[0], 0);
        EXPECT_EQ(speakers[0], speakers[2]);
        EXPECT_EQ(speakers[0], speakers[4]);
        EXPECT_EQ(speakers[1], speakers[3]);
        EXPECT_EQ(speakers[1], speakers[5]);
        EXPECT_NE(speakers[0], speakers[1]);
    }

    std::unique_ptr<DiarizationEngine> engine;
    ThemSpeakerRegistry me{ThemSpeakerRegistry::meLabel};
    ThemSpeakerRegistry them{ThemSpeakerRegistry::themLabel};
    static inline test::Conversation s_conversation;
    static inline QString s_failure;
};

TEST_F(SpeakerMappingTest, OneWindowLabelsEachVoice)
{
    const DiarizationResult result = engine->diarize(s_conversation.samples, DiarizationOptions{});
    const auto outcome = ArchiveSpeakerMapping::map({ArchivedPCMStream::them, result, s_conversation.samples, 0, recordedAt},
                                                    liveTranscript(), {me, them});
    ASSERT_TRUE(outcome.changed);
    EXPECT_GE(outcome.relabelled, 6);
    expectTwoVoices(speakerPerTurn(outcome.segments));
    for (const TranscriptSegment& segment : outcome.segments) {
        ASSERT_TRUE(segment.themSpeakerIndex.has_value());
        EXPECT_EQ(segment.speakerLabel, them.label(*segment.themSpeakerIndex, me.numberedSpeakerCount()));
    }
    EXPECT_TRUE(outcome.note.startsWith(QStringLiteral("archive_diarize_map stream=them localToSession=0->")));
    EXPECT_TRUE(outcome.note.endsWith(QStringLiteral(" uniqueSession=2 uniqueLocal=2")));
}

// The second window is matched against what the first taught the registry: the same voice keeps its number.
TEST_F(SpeakerMappingTest, VoicesKeepTheirNumbersAcrossWindows)
{
    const auto& reference = s_conversation.reference;
    // Cut in the pause between the third and the fourth turn.
    const qsizetype cut = qsizetype((reference[2].end + reference[3].start) / 2 * 16000);
    const QVector<float> first = s_conversation.samples.mid(0, cut);
    const QVector<float> second = s_conversation.samples.mid(cut);

    auto outcome = ArchiveSpeakerMapping::map(
        {ArchivedPCMStream::them, engine->diarize(first, DiarizationOptions{}), first, 0, recordedAt}, liveTranscript(),
        {me, them});
    outcome = ArchiveSpeakerMapping::map(
        {ArchivedPCMStream::them, engine->diarize(second, DiarizationOptions{}), second, cut, recordedAt},
        outcome.segments, {me, them});
    expectTwoVoices(speakerPerTurn(outcome.segments));
}

// One live line held three turns, A, B and A again (the diarization answering with the turns as spoken): it splits
// into three parts in list and date order, the first at the line's date, each later one where its voice's turn
// began, and all before the next line.
TEST_F(SpeakerMappingTest, ASplitLineIsDatedAtItsTurns)
{
    const auto& reference = s_conversation.reference;
    DiarizationResult result;
    for (const test::ReferenceSegment& turn : reference)
        result.segments.append({{turn.speaker}, float(turn.start), float(turn.end)});
    result.speakerCount = 2;
    // Ten words for each second of the first three turns' speech, in one line.
    QStringList words;
    for (qsizetype turn = 0; turn < 3; ++turn)
        for (int w = 0; w < int(std::lround((reference[turn].end - reference[turn].start) * 10)); ++w)
            words.append(QStringLiteral("turn%1").arg(turn));
    QList<TranscriptSegment> lines = liveTranscript().mid(3);
    TranscriptSegment crossing;
    crossing.speakerLabel = QStringLiteral("Them");
    crossing.text = words.join(QLatin1Char(' '));
    crossing.date = recordedAt.addMSecs(qint64(reference[0].start * 1000));
    lines.prepend(crossing);

    const auto outcome = ArchiveSpeakerMapping::map({ArchivedPCMStream::them, result, s_conversation.samples, 0, recordedAt},
                                                    lines, {me, them});
    ASSERT_GE(outcome.segments.size(), 6);
    const QList<TranscriptSegment> parts = outcome.segments.mid(0, 3);
    const QDateTime next = outcome.segments[3].date;
    ASSERT_GE(outcome.parts.size(), 4);
    for (qsizetype j = 0; j < 4; ++j) {
        ASSERT_TRUE(outcome.parts[j].has_value()) << j;
        EXPECT_EQ(outcome.parts[j]->originRow, j < 3 ? 0 : 1) << j;
    }
    for (qsizetype j = 0; j < 3; ++j) {
        // Most of the piece's words are its turn's, and none of another turn's lie past the turn boundary by much.
        EXPECT_GT(parts[j].text.count(QStringLiteral("turn%1").arg(j)) * 10, parts[j].text.split(QLatin1Char(' ')).size() * 9)
            << j << ": " << parts[j].text.toStdString();
        const QDateTime turnStart = recordedAt.addMSecs(qint64(std::llround((j == 0 ? 0 : reference[j].start) * 1000)));
        if (j > 0) {
            EXPECT_LE(std::abs(parts[j].date.msecsTo(turnStart)), 1) << j;
        }
        EXPECT_LT(parts[j].date, next) << j;
    }
    EXPECT_EQ(parts[0].date, crossing.date);
    EXPECT_LT(parts[0].date, parts[1].date);
    EXPECT_LT(parts[1].date, parts[2].date);
    EXPECT_EQ(parts[0].themSpeakerIndex, parts[2].themSpeakerIndex);
    EXPECT_NE(parts[0].themSpeakerIndex, parts[1].themSpeakerIndex);
}

TEST_F(SpeakerMappingTest, OtherStreamAndDegenerateResultsAreUntouched)
{
    QList<TranscriptSegment> segments = liveTranscript();
    TranscriptSegment mine;
    mine.speakerLabel = QStringLiteral("Me");
    mine.text = QStringLiteral("my own words here");
    mine.date = recordedAt.addSecs(1);
    segments.insert(1, mine);

    // Nothing the registry can place: unchanged, not republished.
    const auto empty = ArchiveSpeakerMapping::map({ArchivedPCMStream::them, DiarizationResult{}, s_conversation.samples, 0,
                                                   recordedAt},
                                                  segments, {me, them});
    EXPECT_FALSE(empty.changed);
    EXPECT_EQ(empty.relabelled, 0);
    EXPECT_EQ(empty.note,
              QStringLiteral("archive_diarize_map stream=them localToSession= uniqueSession=0 uniqueLocal=0"));

    // The system-audio pass never changes a microphone segment, which keeps its place.
    const DiarizationResult result = engine->diarize(s_conversation.samples, DiarizationOptions{});
    const auto outcome = ArchiveSpeakerMapping::map({ArchivedPCMStream::them, result, s_conversation.samples, 0, recordedAt},
                                                    segments, {me, them});
    const auto found = std::find_if(outcome.segments.cbegin(), outcome.segments.cend(),
                                    [&](const TranscriptSegment& s) { return s.text == mine.text; });
    ASSERT_NE(found, outcome.segments.cend());
    EXPECT_EQ(*found, mine);
    EXPECT_TRUE(LineTimes::belongsTo(mine, ArchivedPCMStream::me));
    TranscriptSegment indexed = mine;
    indexed.themSpeakerIndex = 2;  // a remote index makes any segment remote
    EXPECT_TRUE(LineTimes::belongsTo(indexed, ArchivedPCMStream::them));
}

}  // namespace
