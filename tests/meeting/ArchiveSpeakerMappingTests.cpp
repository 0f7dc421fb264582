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
// into pieces in list order keeping its words, the first at the line's date, each later one where its voice's turn
// began, after the piece before it and before the stream's next line. A next line half a second on or less holds the
// later pieces just before it; a next line of the split line's own date gives them that date, before it in the list.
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
    TranscriptSegment crossing;
    crossing.speakerLabel = QStringLiteral("Them");
    crossing.text = words.join(QLatin1Char(' '));
    crossing.date = recordedAt.addMSecs(qint64(reference[0].start * 1000));
    const auto turnStart = [&](qsizetype j) {
        return recordedAt.addMSecs(qint64(std::llround(reference[j].start * 1000)));
    };

    enum class Dated { atTurns, justBeforeNext, atLineDate };
    const struct Row {
        const char* name;
        std::optional<qint64> nextAfterMSecs;  // a line put right after the split one; none: the fourth turn's
        Dated dated;
    } rows[] = {
        {"the next line at the fourth turn", std::nullopt, Dated::atTurns},
        {"the next line 0.3 s on", 300, Dated::justBeforeNext},
        {"the next line of the same date", 0, Dated::atLineDate},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QList<TranscriptSegment> lines = liveTranscript().mid(3);
        if (row.nextAfterMSecs) {
            TranscriptSegment next;
            next.speakerLabel = QStringLiteral("Them");
            next.text = QStringLiteral("after after after after");
            next.date = crossing.date.addMSecs(*row.nextAfterMSecs);
            lines.prepend(next);
        }
        lines.prepend(crossing);
        ThemSpeakerRegistry meHere{ThemSpeakerRegistry::meLabel};
        ThemSpeakerRegistry themHere{ThemSpeakerRegistry::themLabel};
        const auto outcome = ArchiveSpeakerMapping::map(
            {ArchivedPCMStream::them, result, s_conversation.samples, 0, recordedAt}, lines, {meHere, themHere});
        ASSERT_EQ(outcome.pieces.size(), outcome.segments.size());
        qsizetype count = 0;
        while (count < outcome.pieces.size() && outcome.pieces[count] && outcome.pieces[count]->originRow == 0)
            ++count;
        ASSERT_GE(count, 2);
        ASSERT_LT(count, outcome.segments.size());
        ASSERT_TRUE(outcome.pieces[count].has_value());
        EXPECT_EQ(outcome.pieces[count]->originRow, 1);
        const QList<TranscriptSegment> pieces = outcome.segments.mid(0, count);
        const QDateTime next = outcome.segments[count].date;
        QStringList texts;
        for (const TranscriptSegment& piece : pieces)
            texts.append(piece.text);
        EXPECT_EQ(texts.join(QLatin1Char(' ')), crossing.text);
        EXPECT_EQ(pieces[0].date, crossing.date);
        for (qsizetype j = 1; j < count; ++j) {
            switch (row.dated) {
            case Dated::atTurns:
                EXPECT_LE(std::abs(pieces[j].date.msecsTo(turnStart(j))), 1) << j;
                EXPECT_LT(pieces[j - 1].date, pieces[j].date) << j;
                EXPECT_LT(pieces[j].date, next) << j;
                break;
            case Dated::justBeforeNext:
                ASSERT_LT(next, turnStart(j)) << j;
                EXPECT_EQ(pieces[j].date, next.addMSecs(-1)) << j;
                break;
            case Dated::atLineDate:
                EXPECT_EQ(pieces[j].date, crossing.date) << j;
                break;
            }
        }
        if (row.dated != Dated::atTurns)
            continue;
        ASSERT_EQ(count, 3);
        for (qsizetype j = 0; j < 3; ++j) {
            // Most of the piece's words are its turn's, and none of another turn's lie past the turn boundary by much.
            const qsizetype own = pieces[j].text.count(QStringLiteral("turn%1").arg(j));
            EXPECT_GT(own * 10, pieces[j].text.split(QLatin1Char(' ')).size() * 9)
                << j << ": " << pieces[j].text.toStdString();
        }
        EXPECT_EQ(pieces[0].themSpeakerIndex, pieces[2].themSpeakerIndex);
        EXPECT_NE(pieces[0].themSpeakerIndex, pieces[1].themSpeakerIndex);
    }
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
