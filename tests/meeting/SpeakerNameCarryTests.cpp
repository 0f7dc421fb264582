#include "core/ReferenceDate.h"
#include "meeting/speakers/SpeakerNameCarry.h"
#include "speech/speakers/SpeakerNumbering.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vesk;

namespace {

const QDateTime carryStart = ReferenceDate::fromSecondsSinceReference(790000000);

// Person k's voice: far from every other person's.
VoiceFeatureVector carryVoice(int person, float lean = 0)
{
    VoiceFeatureVector v(6, 0.0f);
    v[person] = 1.0f;
    v[(person + 1) % 6] = lean;
    return v;
}

// What a window of the labelling makes of `lines`: each line `voiceOf` gives a voice is reached whole under it, heard
// from its date for 4 s; the others stand.
ArchiveSpeakerMapping::Outcome reachedWhole(const QList<TranscriptSegment>& lines,
                                            const std::function<std::optional<qint64>(qsizetype)>& voiceOf)
{
    const QList<std::optional<Stretch>> stretches = LineTimes::lineStretches(lines);
    ArchiveSpeakerMapping::Outcome made;
    made.changed = true;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const std::optional<qint64> voice = voiceOf(i);
        if (!voice) {
            made.segments.append(lines[i]);
            made.pieces.append(std::nullopt);
            continue;
        }
        TranscriptSegment piece = lines[i];
        piece.id = QUuid::createUuid();
        piece.themSpeakerIndex = *voice;
        made.segments.append(piece);
        made.pieces.append(ArchiveSpeakerMapping::Piece{lines[i], i, stretches[i], LineTimes::words(piece.text)});
        const double at = double(lines[i].date.toMSecsSinceEpoch()) / 1000;
        made.turns.append({{at, at + 4}, *voice});
        ++made.relabelled;
    }
    return made;
}

// The carry through a labelling of the saved audio, with no audio: the lines' people are known, the labelling
// hears each person's voice and gives its lines the voice's id.
class SpeakerCarryTest : public ::testing::Test {
protected:
    // Line i is spoken by person `who[i]`, 5 s apart, and showed id `liveIDs[i]`.
    void record(const QList<int>& who, const QList<qint64>& liveIDs)
    {
        speakerOf = who;
        for (qsizetype i = 0; i < who.size(); ++i) {
            TranscriptSegment line;
            line.text = QStringLiteral("word ").repeated(10).trimmed();
            line.date = carryStart.addSecs(5 * i);
            line.themSpeakerIndex = liveIDs[i];
            lines.append(line);
        }
        registry.registerThemSpeakerIDs(lines);
        relabel();
    }

    void relabel()
    {
        for (TranscriptSegment& line : lines)
            line.speakerLabel = registry.label(*line.themSpeakerIndex, 0);
    }

    // What Stop's labelling does: keep, reset, `meanwhile` on the registry (the user at work), hear the voices in
    // order of `firstHeard`, hand the carry the lines a window relabelled (those `reached`), `late` (more user work),
    // carry.
    void label(const QList<int>& firstHeard, const std::function<void()>& meanwhile = {},
               const std::function<void()>& late = {}, const std::function<bool(qsizetype)>& reached = {})
    {
        SpeakerNameCarry carry(KeptSpeakerNames::keep(lines, registry));
        carry.reset(lines, registry);
        relabel();
        if (meanwhile)
            meanwhile();
        relabel();
        QMap<qint64, VoiceFeatureVector> heard;
        for (int person : firstHeard)
            heard.insert(person, carryVoice(person, 0.05f));
        voiceIDs = registry.assignSessionSpeakers(heard, QList<qint64>(firstHeard.cbegin(), firstHeard.cend()), {});
        lines = carry.take(reachedWhole(lines, [&](qsizetype i) {
            return !reached || reached(i) ? std::optional(voiceIDs.value(speakerOf[i])) : std::nullopt;
        })).segments;
        relabel();
        if (late)
            late();
        const SpeakerNameCarry::Outcome outcome = carry.apply(lines, registry);
        lines = outcome.lines;
        notices = outcome.notices;
        relabel();
    }

    // The ids and labels person `who`'s lines show.
    QSet<qint64> idsOf(int who) const
    {
        QSet<qint64> ids;
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (speakerOf[i] == who)
                ids.insert(*lines[i].themSpeakerIndex);
        return ids;
    }
    QSet<QString> labelsOf(int who) const
    {
        QSet<QString> labels;
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (speakerOf[i] == who)
                labels.insert(lines[i].speakerLabel);
        return labels;
    }
    // The id a later window gives person `who`'s voice (a Resume, then Stop).
    qint64 heardLater(int who)
    {
        return registry.assignSessionSpeakers({{0, carryVoice(who, 0.1f)}}, {0}, {}).value(0);
    }

    std::shared_ptr<SpeakerNumbering> numbering = std::make_shared<SpeakerNumbering>();
    ThemSpeakerRegistry registry{ThemSpeakerRegistry::themLabel, numbering};
    QList<TranscriptSegment> lines;
    QList<int> speakerOf;
    QMap<qint64, qint64> voiceIDs;
    QList<KeptSpeakerNames::Notice> notices;
};

// Each item `each` times in turn: who speaks the lines, or the ids they showed.
template <typename T>
QList<T> eachRepeated(const QList<T>& items, int each)
{
    QList<T> result;
    for (const T& item : items)
        result += QList<T>(each, item);
    return result;
}

QList<int> carryTurns(const QList<int>& people, int each)
{
    return eachRepeated(people, each);
}

QList<qint64> carryIDs(const QList<qint64>& people, int each)
{
    return eachRepeated(people, each);
}

// A named and an unnamed person: whichever voice the labelling hears first, each keeps id, number and name, and
// their voices are theirs after a Resume.
TEST_F(SpeakerCarryTest, EachPersonKeepsIdNumberAndNameAndVoice)
{
    for (const QList<int>& order : {QList<int>{0, 1}, QList<int>{1, 0}}) {
        lines.clear();
        registry.reset();
        record(carryTurns({0, 1}, 8), carryIDs({1, 2}, 8));
        registry.linkClient(2, QStringLiteral("client-7"), QStringLiteral("Ana"));
        relabel();
        ASSERT_EQ(labelsOf(0), QSet<QString>{QStringLiteral("Speaker 1")});
        label(order);
        EXPECT_EQ(idsOf(0), QSet<qint64>{1});
        EXPECT_EQ(idsOf(1), QSet<qint64>{2});
        EXPECT_EQ(labelsOf(0), QSet<QString>{QStringLiteral("Speaker 1")});
        EXPECT_EQ(labelsOf(1), QSet<QString>{QStringLiteral("Ana")});
        EXPECT_EQ(registry.linkedClientIDs(), (QMap<qint64, QString>{{2, QStringLiteral("client-7")}}));
        EXPECT_EQ(registry.sessionCentroids().keys(), (QList<qint64>{1, 2}));
        EXPECT_TRUE(notices.isEmpty());
        EXPECT_EQ(heardLater(0), 1);
        EXPECT_EQ(heardLater(1), 2);
        // Once more, after the carry: still one id and one number each.
        label(order == QList<int>{0, 1} ? QList<int>{1, 0} : QList<int>{0, 1});
        EXPECT_EQ(idsOf(0), QSet<qint64>{1});
        EXPECT_EQ(labelsOf(0), QSet<QString>{QStringLiteral("Speaker 1")});
        EXPECT_EQ(labelsOf(1), QSet<QString>{QStringLiteral("Ana")});
    }
}

// No names, and the live labels held two voices on one id: the larger keeps that id's number, the other takes the
// smallest free one; no number shows two people.
TEST_F(SpeakerCarryTest, TwoVoicesOnOneIdAreToldApart)
{
    // Person 0 (10 lines) and 2 (4 lines) both under id 1; person 1 under id 2.
    record(carryTurns({0}, 10) + carryTurns({1}, 6) + carryTurns({2}, 4), carryIDs({1}, 10) + carryIDs({2}, 6) + carryIDs({1}, 4));
    ASSERT_EQ(labelsOf(1), QSet<QString>{QStringLiteral("Speaker 2")});
    label({2, 1, 0});
    EXPECT_EQ(idsOf(0), QSet<qint64>{1});
    EXPECT_EQ(idsOf(1), QSet<qint64>{2});
    EXPECT_GT(*idsOf(2).begin(), 2);
    EXPECT_EQ(labelsOf(0), QSet<QString>{QStringLiteral("Speaker 1")});
    EXPECT_EQ(labelsOf(1), QSet<QString>{QStringLiteral("Speaker 2")});
    EXPECT_EQ(labelsOf(2), QSet<QString>{QStringLiteral("Speaker 3")});
    EXPECT_EQ(heardLater(2), *idsOf(2).begin());
}

// What the user sets on a line the labelling has not reached yet belongs to that line's person, and stands.
TEST_F(SpeakerCarryTest, ANameGivenOnALineNotYetReachedIsItsPersons)
{
    struct Row {
        const char* name;
        QString before;  // person 1's name when the work began
        std::function<void(ThemSpeakerRegistry&)> act;
        QString label;
        std::optional<QString> link;
    };
    const QList<Row> rows{
        {"named", QString(), [](ThemSpeakerRegistry& r) { r.setCustomName(2, QStringLiteral("Ana")); }, QStringLiteral("Ana"), std::nullopt},
        {"renamed", QStringLiteral("Ana"), [](ThemSpeakerRegistry& r) { r.setCustomName(2, QStringLiteral("Anna")); }, QStringLiteral("Anna"), std::nullopt},
        {"cleared", QStringLiteral("Ana"), [](ThemSpeakerRegistry& r) { r.setCustomName(2, QString()); }, QStringLiteral("Speaker 2"), std::nullopt},
        {"a contact chosen", QString(), [](ThemSpeakerRegistry& r) { r.linkClient(2, QStringLiteral("c-9"), QStringLiteral("Ana Lee")); },
         QStringLiteral("Ana Lee"), QStringLiteral("c-9")},
    };
    for (const Row& row : rows) {
        lines.clear();
        registry.reset();
        record(carryTurns({0, 1, 2}, 6), carryIDs({1, 2, 3}, 6));
        if (!row.before.isEmpty())
            registry.setCustomName(2, row.before);
        relabel();
        // The labelling hears the third person first: new ids are handed out from the top.
        label({2, 0, 1}, [&] { row.act(registry); });
        EXPECT_EQ(idsOf(1), QSet<qint64>{2}) << row.name;
        EXPECT_EQ(labelsOf(1), QSet<QString>{row.label}) << row.name;
        EXPECT_EQ(labelsOf(2), QSet<QString>{QStringLiteral("Speaker 3")}) << row.name;
        EXPECT_EQ(labelsOf(0), QSet<QString>{QStringLiteral("Speaker 1")}) << row.name;
        EXPECT_EQ(registry.linkedClientIDs().contains(2) ? std::optional(registry.linkedClientIDs().value(2)) : std::nullopt, row.link)
            << row.name;
        EXPECT_TRUE(notices.isEmpty()) << row.name;
    }
}

// A name given to a line already labelled is that voice's: with the person it takes, or on a voice of its own.
TEST_F(SpeakerCarryTest, ANameGivenOnALabelledLineIsItsVoices)
{
    record(carryTurns({0}, 10) + carryTurns({1}, 6) + carryTurns({2}, 4), carryIDs({1}, 10) + carryIDs({2}, 6) + carryIDs({1}, 4));
    registry.setCustomName(2, QStringLiteral("Bo"));
    relabel();
    label({0, 1, 2}, {}, [&] {
        registry.setCustomName(voiceIDs.value(1), QStringLiteral("Bob"));
        registry.setCustomName(voiceIDs.value(2), QStringLiteral("Cy"));
    });
    EXPECT_EQ(idsOf(1), QSet<qint64>{2});
    EXPECT_EQ(labelsOf(1), QSet<QString>{QStringLiteral("Bob")});
    EXPECT_EQ(idsOf(2), QSet<qint64>{voiceIDs.value(2)});
    EXPECT_GT(voiceIDs.value(2), 2);
    EXPECT_EQ(labelsOf(2), QSet<QString>{QStringLiteral("Cy")});
    EXPECT_EQ(labelsOf(0), QSet<QString>{QStringLiteral("Speaker 1")});
}

// One name on two ids is one person: after the labelling one id on every line, and a rename renames them all.
// Lines the labelling did not reach go with their person too.
TEST_F(SpeakerCarryTest, OneNameOnTwoIdsBecomesOneId)
{
    record(carryTurns({0}, 8) + carryTurns({1}, 8), carryIDs({1}, 8) + carryIDs({3, 2}, 4));
    registry.setCustomName(2, QStringLiteral("Ana"));
    registry.setCustomName(3, QStringLiteral("Ana"));
    relabel();
    label({1, 0}, {}, {}, [](qsizetype i) { return i != 8; });
    EXPECT_EQ(idsOf(1), QSet<qint64>{2});
    EXPECT_FALSE(registry.sessionCentroids().contains(3));
    registry.setCustomName(2, QStringLiteral("Anna"));
    relabel();
    EXPECT_EQ(labelsOf(1), QSet<QString>{QStringLiteral("Anna")});
}

}  // namespace

namespace {

// Ana (1, named) speaks ten words in 4 s every 6.5 s, answered by Bo (2) with three words 0.5 s after she stops;
// a pass replaced their lines by lines of the 20 s each heard, and the labelling split those at the changes of voice
// but could only date every piece at its line's date. Ana's turns in the last `movedLines` pass lines are heard as a
// third voice. A pass line is Ana's where her stretches hold most of its turns: she is said to be partly elsewhere
// where a fifth of those lines went to other voices, and not for the answers the pieces of her lines hold.
std::optional<QList<KeptSpeakerNames::Notice>> noticesAfterAPass(int movedLines, qint64& thirdVoice)
{
    constexpr double cycle = 6.5;
    constexpr double passLine = 20;
    constexpr int passLines = 6;
    const double epoch = double(carryStart.toMSecsSinceEpoch()) / 1000;
    struct Turn {
        int person;
        double start;
        double end;
        int words;
    };
    QList<Turn> turns;
    for (double at = 0; at + cycle <= passLine * passLines; at += cycle)
        turns += {{0, at, at + 4, 10}, {1, at + 4.5, at + 5.7, 3}};
    QList<TranscriptSegment> live;
    for (const Turn& turn : std::as_const(turns)) {
        TranscriptSegment line;
        line.text = QStringLiteral("word ").repeated(turn.words).trimmed();
        line.date = carryStart.addMSecs(qint64(turn.start * 1000));
        line.themSpeakerIndex = turn.person + 1;
        live.append(line);
    }
    ThemSpeakerRegistry registry{ThemSpeakerRegistry::themLabel, std::make_shared<SpeakerNumbering>()};
    registry.registerThemSpeakerIDs(live);
    registry.setCustomName(1, QStringLiteral("Ana"));
    SpeakerNameCarry carry(KeptSpeakerNames::keep(live, registry));
    QList<TranscriptSegment> pass;
    for (int p = 0; p < passLines; ++p) {
        TranscriptSegment line;
        line.speakerLabel = QStringLiteral("Them");
        line.text = QStringLiteral("word ").repeated(40).trimmed();
        line.date = carryStart.addMSecs(qint64(p * passLine * 1000));
        pass.append(line);
    }
    carry.reset(pass, registry);
    const QMap<qint64, qint64> voices = registry.assignSessionSpeakers(
        {{0, carryVoice(0)}, {1, carryVoice(1)}, {2, carryVoice(2)}}, {0, 1, 2}, {});
    if (voices.size() != 3)
        return std::nullopt;
    thirdVoice = voices.value(2);
    ArchiveSpeakerMapping::Outcome made;
    made.changed = true;
    for (const Turn& turn : std::as_const(turns)) {
        const int p = int(turn.start / passLine);
        const bool moved = turn.person == 0 && p >= passLines - movedLines;
        const qint64 voice = voices.value(moved ? 2 : turn.person);
        TranscriptSegment piece = pass[p];
        piece.id = QUuid::createUuid();
        piece.text = QStringLiteral("word ").repeated(turn.words).trimmed();
        piece.themSpeakerIndex = voice;
        made.segments.append(piece);
        made.pieces.append(ArchiveSpeakerMapping::Piece{pass[p], p, std::nullopt, LineTimes::words(piece.text)});
        made.turns.append({{epoch + turn.start, epoch + turn.end}, voice});
    }
    return carry.apply(carry.take(made).segments, registry).notices;
}

TEST(SpeakerCarryAfterAPass, AnaIsPartlyElsewhereOnlyWhereAFifthOfHerLinesMoved)
{
    for (const int moved : {0, 1, 2}) {
        qint64 third = 0;
        const std::optional<QList<KeptSpeakerNames::Notice>> notices = noticesAfterAPass(moved, third);
        ASSERT_TRUE(notices.has_value()) << moved;
        using Notices = QList<KeptSpeakerNames::Notice>;
        const Notices expected = moved * 5 >= 6 ? Notices{{QStringLiteral("Ana"), third}} : Notices{};
        EXPECT_EQ(*notices, expected) << moved << " of 6 lines heard as another voice";
    }
}

}  // namespace

namespace {

// Ana (1, named) speaks eight ten-word lines 5 s apart, then Bo (2) eight. The labelling reaches lines it did not
// find when it began (a pass's, come in since): Ana's in its first window, where the first `moved` of them are heard
// as a third voice, Bo's in its second. Between the windows the user corrects the first moved line to `words` words.
struct Corrected {
    QList<TranscriptSegment> lines;
    QList<KeptSpeakerNames::Notice> notices;
    qint64 thirdVoice = 0;
};

std::optional<Corrected> labelledWithACorrection(int moved, int words)
{
    constexpr int linesEach = 8;
    QList<TranscriptSegment> live;
    for (int i = 0; i < 2 * linesEach; ++i) {
        TranscriptSegment line;
        line.text = QStringLiteral("word ").repeated(10).trimmed();
        line.date = carryStart.addSecs(5 * i);
        line.themSpeakerIndex = i < linesEach ? 1 : 2;
        live.append(line);
    }
    ThemSpeakerRegistry registry{ThemSpeakerRegistry::themLabel, std::make_shared<SpeakerNumbering>()};
    registry.registerThemSpeakerIDs(live);
    registry.setCustomName(1, QStringLiteral("Ana"));
    SpeakerNameCarry carry(KeptSpeakerNames::keep(live, registry));
    carry.reset(live, registry);
    const QMap<qint64, qint64> voices = registry.assignSessionSpeakers(
        {{0, carryVoice(0)}, {1, carryVoice(1)}, {2, carryVoice(2)}}, {0, 1, 2}, {});
    if (voices.size() != 3)
        return std::nullopt;
    QList<TranscriptSegment> lines;
    for (const TranscriptSegment& spoken : std::as_const(live)) {
        TranscriptSegment line = spoken;
        line.id = QUuid::createUuid();
        line.themSpeakerIndex.reset();
        line.speakerLabel = QStringLiteral("Them");
        lines.append(line);
    }
    // A window reaches rows [from, to), each line whole under its voice.
    const auto window = [&](int from, int to) {
        lines = carry.take(reachedWhole(lines, [&](qsizetype i) -> std::optional<qint64> {
            if (i < from || i >= to)
                return std::nullopt;
            return voices.value(i < moved ? 2 : i < linesEach ? 0 : 1);
        })).segments;
    };
    window(0, linesEach);
    lines[0].text = QStringLiteral("word ").repeated(words).trimmed();
    window(linesEach, 2 * linesEach);
    const SpeakerNameCarry::Outcome outcome = carry.apply(lines, registry);
    return Corrected{outcome.lines, outcome.notices, voices.value(2)};
}

// A line's text corrected while the labelling runs changes its words, not whose voice it was: who keeps which
// person and name, and what is said of Ana, go by the words the windows handed.
TEST(SpeakerCarryThroughACorrection, ACorrectedLineChangesNoOnesVoice)
{
    const struct Row {
        const char* name;
        int moved;
        int words;
    } rows[] = {
        {"one of Ana's lines heard as a third voice", 1, 10},
        {"that line corrected to more words", 1, 30},
        {"two of Ana's lines heard as a third voice", 2, 10},
        {"the first of them corrected to fewer words", 2, 2},
    };
    for (const Row& row : rows) {
        const std::optional<Corrected> made = labelledWithACorrection(row.moved, row.words);
        ASSERT_TRUE(made.has_value()) << row.name;
        ASSERT_EQ(made->lines.size(), 16) << row.name;
        for (qsizetype i = 0; i < made->lines.size(); ++i)
            EXPECT_EQ(made->lines[i].themSpeakerIndex, i < row.moved ? made->thirdVoice : i < 8 ? 1 : 2)
                << row.name << ", line " << i;
        // A fifth of Ana's words under the third voice is said: 10 of 80 is not, 20 of 80 is.
        using Notices = QList<KeptSpeakerNames::Notice>;
        const Notices expected = row.moved == 2 ? Notices{{QStringLiteral("Ana"), made->thirdVoice}} : Notices{};
        EXPECT_EQ(made->notices, expected) << row.name;
    }
}

}  // namespace
