#include "core/ReferenceDate.h"
#include "meeting/speakers/KeptSpeakerNames.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

const QDateTime base = ReferenceDate::fromSecondsSinceReference(790000000);

// A remote line of ten words (4 s) at `at` seconds, shown by speaker `id`.
TranscriptSegment line(double at, qint64 id)
{
    TranscriptSegment segment;
    segment.speakerLabel = QStringLiteral("Speaker %1").arg(id);
    segment.text = QStringLiteral("word ").repeated(10).trimmed();
    segment.date = base.addMSecs(qint64(at * 1000));
    segment.themSpeakerIndex = id;
    return segment;
}

// `count` lines 5 s apart from `from`, shown by the ids given in turn (one id per line; the last id repeats).
QList<TranscriptSegment> lines(double from, const QList<qint64>& ids, qsizetype count)
{
    QList<TranscriptSegment> result;
    for (qsizetype i = 0; i < count; ++i)
        result.append(line(from + 5.0 * double(i), ids[std::min(i, ids.size() - 1)]));
    return result;
}

QList<qint64> repeated(qint64 id, qsizetype count)
{
    return QList<qint64>(count, id);
}

QString describe(const KeptSpeakerNames& kept, const KeptSpeakerNames::Decision& decision)
{
    QStringList parts;
    for (const KeptSpeakerNames::Match& match : decision.matches) {
        const KeptSpeakerNames::Speaker& speaker = kept.speakers()[match.speaker];
        const QString who = speaker.named() ? speaker.name : QStringLiteral("#%1").arg(speaker.id());
        parts.append(QStringLiteral("%1->%2%3").arg(who).arg(match.voice).arg(speaker.clientID ? QStringLiteral("@") + *speaker.clientID : QString()));
    }
    for (const KeptSpeakerNames::Notice& notice : decision.notices)
        parts.append(notice.elsewhere ? QStringLiteral("%1 partly %2").arg(notice.name).arg(*notice.elsewhere)
                                      : QStringLiteral("%1 unmatched").arg(notice.name));
    return parts.join(QStringLiteral(", "));
}

// The voices the labelling gave: every id above 10.
QSet<qint64> labelledVoicesOf(const QList<TranscriptSegment>& after)
{
    QSet<qint64> ids;
    for (const TranscriptSegment& s : after)
        if (*s.themSpeakerIndex > 10)
            ids.insert(*s.themSpeakerIndex);
    return ids;
}

// The pieces a labelling hands for the lines `after`: each line whole, where it lies, with its words.
QList<KeptSpeakerNames::ReachedPiece> piecesOf(const QList<TranscriptSegment>& after)
{
    const QList<std::optional<Stretch>> stretches = LineTimes::lineStretches(after);
    QList<KeptSpeakerNames::ReachedPiece> pieces;
    for (qsizetype i = 0; i < after.size(); ++i)
        if (after[i].themSpeakerIndex && stretches[i])
            pieces.append({std::nullopt, after[i].id, *after[i].themSpeakerIndex, LineTimes::words(after[i].text), 1,
                           stretches[i]});
    return pieces;
}

TEST(StretchesTest, UniteIntersectAndMeasure)
{
    const QList<Stretch> united = Stretches::unite({{5, 7}, {0, 2}, {1, 3}, {3, 4}, {9, 9}});
    EXPECT_EQ(united, (QList<Stretch>{{0, 4}, {5, 7}}));
    EXPECT_DOUBLE_EQ(Stretches::length(united), 6);
    EXPECT_EQ(Stretches::intersect(united, {{2, 6}}), (QList<Stretch>{{2, 4}, {5, 6}}));
    EXPECT_TRUE(Stretches::intersect(united, {{7, 9}}).isEmpty());
}

// A line covers from 0.5 s before its date for the larger of its words' time and the gap to the stream's next
// later line (0.75 to 20 s), but never into the next line's stretch; the stream's last line lasts at least 20 s or its
// words; lines of one date share the first one's stretch; microphone lines are not the stream's.
TEST(KeptSpeakerNamesTest, TheStretchOfALine)
{
    QList<TranscriptSegment> segments{line(0, 2), line(2, 1), line(30, 2), line(80, 3)};
    TranscriptSegment mine;
    mine.speakerLabel = QStringLiteral("Me");
    mine.text = QStringLiteral("hello");
    mine.date = base.addSecs(81);
    segments.append(mine);
    const double t0 = double(base.toMSecsSinceEpoch()) / 1000;
    const auto relative = [&](qsizetype i) {
        const Stretch s = LineTimes::lineStretch(segments, i);
        return std::make_pair(s.start - t0, s.end - t0);
    };
    EXPECT_EQ(relative(0), std::make_pair(-0.5, 1.5));   // 10 words: 4 s, cut where the next line's stretch begins
    EXPECT_EQ(relative(1), std::make_pair(1.5, 22.0));   // the gap of 28 s held to 20 s
    EXPECT_EQ(relative(2), std::make_pair(29.5, 50.0));  // the next line 50 s on: 20 s
    EXPECT_EQ(relative(3), std::make_pair(79.5, 100.0)); // the stream's last line: at least 20 s
    segments[3].text = QStringLiteral("word ").repeated(60).trimmed();
    EXPECT_EQ(relative(3), std::make_pair(79.5, 104.0)); // 60 words, 24 s
    EXPECT_EQ(LineTimes::lineStretch(segments, 4), Stretch{});

    // Out of date order, and two lines of one date: each moment counts once.
    QList<TranscriptSegment> unordered{line(10, 1), line(0, 2), line(10, 3), line(3, 2)};
    unordered[2].text = QStringLiteral("one");
    const auto of = [&](qsizetype i) {
        const Stretch s = LineTimes::lineStretch(unordered, i);
        return std::make_pair(s.start - t0, s.end - t0);
    };
    EXPECT_EQ(of(1), std::make_pair(-0.5, 2.5));
    EXPECT_EQ(of(3), std::make_pair(2.5, 9.5));
    EXPECT_EQ(of(0), std::make_pair(9.5, 30.0));
    EXPECT_EQ(of(2), of(0));
}

TEST(KeptSpeakerNamesTest, EveryRemoteSpeakerIsKeptAndOneNameIsOnePerson)
{
    const QList<TranscriptSegment> before = lines(0, {1, 2, 3, 4, 5}, 5);
    const KeptSpeakerNames kept = KeptSpeakerNames::keep(
        before, {{2, QStringLiteral("Ana")}, {3, QStringLiteral(" Ana ")}, {4, QStringLiteral("Bo")}, {7, QStringLiteral("Cy")}},
        {{3, QStringLiteral("client-a")}}, {{1, 4}, {5, 2}});
    ASSERT_EQ(kept.speakers().size(), 4);
    EXPECT_FALSE(kept.speakers()[0].named());
    EXPECT_EQ(kept.speakers()[0].ids, QSet<qint64>{1});
    EXPECT_EQ(kept.speakers()[0].number, 4);
    EXPECT_EQ(kept.speakers()[1].name, QStringLiteral("Ana"));
    EXPECT_EQ(kept.speakers()[1].ids, (QSet<qint64>{2, 3}));
    EXPECT_EQ(kept.speakers()[1].id(), 2);
    EXPECT_EQ(kept.speakers()[1].clientID, QStringLiteral("client-a"));
    EXPECT_EQ(kept.speakers()[2].name, QStringLiteral("Bo"));
    EXPECT_EQ(kept.speakers()[3].ids, QSet<qint64>{5});
    EXPECT_EQ(kept.speakers()[3].number, 2);
    EXPECT_EQ(kept.ids(), (QSet<qint64>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(KeptSpeakerNames::keep({}, {}, {}).isEmpty());
}

// Which new number takes each kept name, with the lines before and after the labelling.
TEST(KeptSpeakerNamesTest, NamesGoWhereTheirStretchesWent)
{
    struct Row {
        const char* name;
        QList<TranscriptSegment> before;
        QMap<qint64, QString> names;
        QList<TranscriptSegment> after;
        QString expected;
    };
    const QString ana = QStringLiteral("Ana");
    const QString bo = QStringLiteral("Bo");
    const QList<Row> rows{
        {"two voices, each labelled whole", lines(0, repeated(2, 10), 10) + lines(50, repeated(1, 10), 10), {{2, ana}},
         lines(0, repeated(12, 10), 10) + lines(50, repeated(11, 10), 10), "Ana->12, #1->11"},
        {"a named voice split 60/40", lines(0, repeated(2, 10), 10) + lines(50, repeated(1, 10), 10), {{2, ana}},
         lines(0, repeated(11, 6), 6) + lines(30, repeated(12, 4), 4) + lines(50, repeated(13, 10), 10),
         "Ana->11, #1->13, Ana partly 12"},
        {"two named voices merged 55/45", lines(0, repeated(2, 11), 11) + lines(55, repeated(3, 9), 9),
         {{2, ana}, {3, bo}}, lines(0, repeated(11, 20), 20), "Ana unmatched, Bo unmatched"},
        {"two named voices merged 80/20", lines(0, repeated(2, 16), 16) + lines(80, repeated(3, 4), 4),
         {{2, ana}, {3, bo}}, lines(0, repeated(11, 20), 20), "Ana unmatched, Bo unmatched"},
        {"a named voice 45 % in another named voice's number", lines(0, repeated(2, 20), 20) + lines(100, repeated(3, 20), 20),
         {{2, ana}, {3, bo}}, lines(0, repeated(11, 11), 11) + lines(55, repeated(12, 29), 29),
         "Ana->11, Ana partly 12, Bo unmatched"},
        {"two speakers of one name are one person", lines(0, {2, 3, 2, 3, 2, 3, 2, 3}, 8) + lines(40, repeated(1, 8), 8),
         {{2, ana}, {3, ana}}, lines(0, repeated(11, 8), 8) + lines(40, repeated(12, 8), 8), "Ana->11, #1->12"},
        {"a window that failed: the lines kept their speaker", lines(0, repeated(2, 10), 10) + lines(50, repeated(1, 10), 10),
         {{2, ana}}, lines(0, repeated(2, 10), 10) + lines(50, repeated(1, 10), 10), ""},
        {"a number mostly of another voice's time", lines(0, repeated(2, 4), 4) + lines(20, repeated(1, 16), 16), {{2, ana}},
         lines(0, repeated(11, 20), 20), "#1->11, Ana unmatched"},
    };
    for (const Row& row : rows) {
        const KeptSpeakerNames kept = KeptSpeakerNames::keep(row.before, row.names, {});
        const KeptSpeakerNames::Decision decision =
            kept.decide(row.after, labelledVoicesOf(row.after), piecesOf(row.after));
        EXPECT_EQ(describe(kept, decision), row.expected) << row.name;
    }
}

// A name given, changed or cleared after the speakers were kept is theirs now; a client link goes with its name.
TEST(KeptSpeakerNamesTest, NamesGivenMeanwhileStand)
{
    const QList<TranscriptSegment> before = lines(0, repeated(2, 10), 10) + lines(50, repeated(1, 10), 10);
    const QList<TranscriptSegment> after = lines(0, repeated(12, 10), 10) + lines(50, repeated(11, 10), 10);
    const QSet<qint64> newIDs{11, 12};
    struct Row {
        const char* name;
        QMap<qint64, QString> now;
        QMap<qint64, QString> links;
        QString expected;
    };
    const QMap<qint64, QString> link{{2, QStringLiteral("c1")}};
    const QList<Row> rows{
        {"unchanged", {{2, QStringLiteral("Ana")}}, link, "Ana->12@c1, #1->11"},
        {"renamed", {{2, QStringLiteral("Anna")}}, {}, "Anna->12, #1->11"},
        {"cleared", {}, {}, "#1->11, #2->12"},
        {"the other voice named too", {{2, QStringLiteral("Ana")}, {1, QStringLiteral("Cy")}}, link, "Cy->11, Ana->12@c1"},
    };
    for (const Row& row : rows) {
        KeptSpeakerNames kept = KeptSpeakerNames::keep(before, {{2, QStringLiteral("Ana")}}, link);
        kept.renameFrom(row.now, row.links);
        EXPECT_EQ(describe(kept, kept.decide(after, newIDs, piecesOf(after))), row.expected) << row.name;
    }
}

TEST(KeptSpeakerNamesTest, TheStatusLineNamesEveryNameToLookAt)
{
    const QMap<qint64, QString> labels{{12, QStringLiteral("Speaker 2")}, {13, QStringLiteral("Speaker 3")}};
    using N = KeptSpeakerNames::Notice;
    struct Row {
        QList<N> notices;
        const char* expected;
    };
    const QList<Row> rows{
        {{N{QStringLiteral("Ana"), std::nullopt}},
         "The speakers were labelled again from the recording; “Ana” could not be matched to one voice: tap a bubble to "
         "name them again."},
        {{N{QStringLiteral("Ana"), 13}},
         "The speakers were labelled again from the recording; some of “Ana”'s lines now read “Speaker 3”: tap a bubble "
         "to name them."},
        {{N{QStringLiteral("Ana"), std::nullopt}, N{QStringLiteral("Bo"), std::nullopt}},
         "The speakers were labelled again from the recording; “Ana” and “Bo” could not be matched to one voice: tap a "
         "bubble to name them again."},
        {{N{QStringLiteral("Ana"), 12}, N{QStringLiteral("Bo"), std::nullopt}},
         "The speakers were labelled again from the recording; “Bo” could not be matched to one voice; some of “Ana”'s "
         "lines now read “Speaker 2”: tap a bubble to name them again."},
    };
    for (const Row& row : rows)
        EXPECT_EQ(KeptSpeakerNames::noticeText(row.notices, labels).value_or(QString()), QString::fromUtf8(row.expected));
    EXPECT_FALSE(KeptSpeakerNames::noticeText({}, labels).has_value());
}

}  // namespace

namespace {

// A remote line of `words` words (Chinese characters where `chinese`) at `at` seconds, shown by speaker `id`.
TranscriptSegment spokenLine(double at, qint64 id, int words, bool chinese = false)
{
    TranscriptSegment segment = line(at, id);
    segment.text = chinese ? QStringLiteral("说").repeated(words) : QStringLiteral("word ").repeated(words).trimmed();
    return segment;
}

struct TurnTaking {
    int people = 2;
    int answerWords = 3;
    double gap = 3.5;  // from the ten-word line's date to the answer's
    int turns = 10;
    bool chinese = false;
};

// Turns of a ten-word line by the first person, answered by each other in turn; person k shows `firstID` + k.
QList<TranscriptSegment> converseInTurns(const TurnTaking& c, qint64 firstID)
{
    QList<TranscriptSegment> result;
    double at = 0;
    for (int turn = 0; turn < c.turns; ++turn) {
        result.append(spokenLine(at, firstID, 10, c.chinese));
        double answer = at + c.gap;
        for (int k = 1; k < c.people; ++k) {
            result.append(spokenLine(answer, firstID + k, c.answerWords, c.chinese));
            answer += std::max(0.4 * c.answerWords, 1.5) + 0.5;
        }
        at = answer;
    }
    return result;
}

}  // namespace

// In a conversation of short answers each person is taken by their own voice, named or not, with nothing to say.
TEST(KeptSpeakerNamesTest, EveryPersonOfAConversationKeepsTheirVoice)
{
    const QStringList people{QStringLiteral("Ana"), QStringLiteral("Bo"), QStringLiteral("Cy")};
    QList<TurnTaking> conversations;
    for (const int people : {2, 3})
        for (const int answerWords : {1, 2, 3})
            for (const double gap : {0.5, 2.0, 3.5, 4.0})
                for (const int turns : {10, 30})
                    conversations.append({people, answerWords, gap, turns, false});
    conversations.append({2, 1, 4.2, 30, true});
    conversations.append({3, 3, 3.5, 10, true});
    for (const TurnTaking& c : conversations) {
        for (const int named : {0, 1, c.people}) {
            QMap<qint64, QString> names;
            for (int k = 0; k < named; ++k)
                names.insert(1 + k, people[k]);
            const QList<TranscriptSegment> before = converseInTurns(c, 1);
            const QList<TranscriptSegment> after = converseInTurns(c, 11);
            const KeptSpeakerNames kept = KeptSpeakerNames::keep(before, names, {});
            const KeptSpeakerNames::Decision decision = kept.decide(after, labelledVoicesOf(after), piecesOf(after));
            QMap<qint64, qint64> taken;
            for (const KeptSpeakerNames::Match& match : decision.matches)
                taken.insert(kept.speakers()[match.speaker].id(), match.voice);
            const QString row = QStringLiteral("%1 people, %2-word answers %3 s on, %4 turns%5, %6 named")
                                    .arg(c.people).arg(c.answerWords).arg(c.gap).arg(c.turns)
                                    .arg(c.chinese ? QStringLiteral(", Chinese") : QString()).arg(named);
            EXPECT_EQ(taken, (c.people == 2 ? QMap<qint64, qint64>{{1, 11}, {2, 12}}
                                            : QMap<qint64, qint64>{{1, 11}, {2, 12}, {3, 13}}))
                << row.toStdString();
            EXPECT_EQ(describe(kept, {{}, decision.notices}), QString()) << row.toStdString();
        }
    }
}

// The labelling moves one word of a line at a change of voice into the other voice's line: nothing to say. A fifth
// of a person's words elsewhere is said.
TEST(KeptSpeakerNamesTest, AMovedWordSaysNothing)
{
    // Ana (2) and Bo (1) in turns of ten words, 5 s apart; Bo has two lines.
    const QList<TranscriptSegment> before{line(0, 2), line(5, 1), line(10, 2), line(15, 1), line(20, 2)};
    const QMap<qint64, QString> names{{1, QStringLiteral("Bo")}, {2, QStringLiteral("Ana")}};
    const KeptSpeakerNames kept = KeptSpeakerNames::keep(before, names, {});
    // Bo's first line split in two as the mapping splits: dated evenly across the line's interval.
    const double a = 5 - 0.5;
    const double d = 0.5 + 5;
    const auto split = [&](int movedWords) {
        QList<TranscriptSegment> after{line(0, 12), spokenLine(a + 0.001, 12, movedWords), spokenLine(a + d / 2 + 0.001, 11, 10 - movedWords),
                                       line(10, 12), line(15, 11), line(20, 12)};
        return describe(kept, kept.decide(after, {11, 12}, piecesOf(after)));
    };
    EXPECT_EQ(split(1), QStringLiteral("Ana->12, Bo->11"));
    EXPECT_EQ(split(2), QStringLiteral("Ana->12, Bo->11"));
    EXPECT_EQ(split(5), QStringLiteral("Ana->12, Bo->11, Bo partly 12"));
}

// The pass's 20-s lines across a change of voice: the named and the unnamed speaker each keep theirs.
TEST(KeptSpeakerNamesTest, LongLinesAcrossAChangeOfVoice)
{
    const QList<TranscriptSegment> before = lines(0, repeated(2, 10), 10) + lines(50, repeated(1, 10), 10);
    const KeptSpeakerNames kept = KeptSpeakerNames::keep(before, {{2, QStringLiteral("Ana")}}, {});
    // Split at the change of voice, or the crossing line given whole to the voice that follows.
    const QList<TranscriptSegment> splitThere{spokenLine(0, 12, 50), spokenLine(20, 12, 50), spokenLine(39.501, 12, 25),
                                              spokenLine(49.751, 11, 25), spokenLine(60, 11, 50), spokenLine(80, 11, 50)};
    const QList<TranscriptSegment> wholeLater{spokenLine(0, 12, 50), spokenLine(20, 12, 50), spokenLine(40, 11, 50),
                                              spokenLine(60, 11, 50), spokenLine(80, 11, 50)};
    for (const QList<TranscriptSegment>& after : {splitThere, wholeLater})
        EXPECT_EQ(describe(kept, kept.decide(after, {11, 12}, piecesOf(after))), QStringLiteral("Ana->12, #1->11"));
}

// A voice of a labelling still running is the person of before whose time its lines cover most, or no one.
TEST(KeptSpeakerNamesTest, TheVoiceOfALabelledLineCoversAPerson)
{
    // Ana (2) and Bo (1) in turns of ten words, 5 s apart.
    const QList<TranscriptSegment> before{line(0, 2), line(5, 1), line(10, 2), line(15, 1)};
    const KeptSpeakerNames kept = KeptSpeakerNames::keep(before, {{2, QStringLiteral("Ana")}}, {});
    const struct Row {
        const char* name;
        QList<TranscriptSegment> labelled;
        std::optional<qint64> person;
    } rows[] = {
        {"Bo's lines, dated a little later", {line(0, 2), line(5.3, 12), line(10, 2), line(15.2, 12)}, 1},
        {"Ana's line among lines of other voices", {line(0, 11), line(5, 13), line(10.4, 12), line(15, 13)}, 2},
        {"one line of Ana's, two of Bo's", {line(0.2, 12), line(5.1, 12), line(10, 11), line(15.1, 12)}, 1},
        {"where no one spoke", {line(0, 2), line(5, 1), line(10, 2), line(15, 1), line(200, 12)}, std::nullopt},
        {"a voice with no line", {line(0, 2), line(5, 1), line(10, 2), line(15, 1)}, std::nullopt},
    };
    for (const Row& row : rows) {
        const std::optional<qsizetype> person = kept.coveredMostBy(row.labelled, 12);
        EXPECT_EQ(person ? std::optional<qint64>(kept.speakers()[*person].id()) : std::nullopt, row.person) << row.name;
    }
}

namespace {

// After a pass, a voice is judged on the turns the labelling heard: a line's stretch begins half a second before its
// date, inside the speech of the one who spoke before, and a quick answer's stretch holding that half second is no
// sign that the answering voice merged two people.
TEST(KeptSpeakerNamesTest, AfterAPassAVoiceIsJudgedOnItsTurns)
{
    // Ana (2) speaks at 1, 11 and 21 s, 8 s each; Bo (1) answers a word 0.2 s after each, his lines dated as he began.
    const QList<TranscriptSegment> before{line(1, 2), line(9.2, 1), line(11, 2), line(19.2, 1), line(21, 2), line(29.2, 1)};
    const KeptSpeakerNames kept = KeptSpeakerNames::keep(before, {{1, QStringLiteral("Bo")}, {2, QStringLiteral("Ana")}}, {});
    const auto at = [](double from, double to, qint64 voice) {
        return VoiceTurn{{double(base.toMSecsSinceEpoch()) / 1000 + from, double(base.toMSecsSinceEpoch()) / 1000 + to}, voice};
    };
    QList<VoiceTurn> heard;
    for (const double start : {1.0, 11.0, 21.0})
        heard += {at(start, start + 8, 12), at(start + 8.2, start + 8.8, 11)};
    // The pass's lines, split where the voices change.
    const QList<TranscriptSegment> labelled{line(0, 12), line(9.2, 11), line(11, 12), line(19.2, 11), line(21, 12), line(29.2, 11)};
    EXPECT_EQ(describe(kept, kept.decide(labelled, {11, 12}, piecesOf(labelled), heard)),
              QStringLiteral("Ana->12, Bo->11"));
    for (const auto& [voice, person] : {std::pair<qint64, qint64>{11, 1}, {12, 2}}) {
        const std::optional<qsizetype> most = kept.coveredMostBy(labelled, voice, heard);
        ASSERT_TRUE(most.has_value()) << voice;
        EXPECT_EQ(kept.speakers()[*most].id(), person) << voice;
    }
}

}  // namespace
// Where the lines stood, Bo's three-word answers that each lost a word to Ana's voice at the change of voice still
// went to Bo's voice: nothing is said. Where a fifth of Bo's answers went mostly to Ana's voice, it is said.
TEST(KeptSpeakerNamesTest, AnAnswerThatLostAWordIsStillItsPersons)
{
    // Ana (2) in 20-word lines answered by Bo (1) 8 s on, ten turns.
    QList<TranscriptSegment> before;
    for (int t = 0; t < 10; ++t)
        before += QList<TranscriptSegment>{line(10.0 * t, 2), line(10.0 * t + 8, 1)};
    const KeptSpeakerNames kept = KeptSpeakerNames::keep(before, {{1, QStringLiteral("Bo")}, {2, QStringLiteral("Ana")}}, {});
    const qsizetype bo = kept.speakers()[0].name == QStringLiteral("Bo") ? 0 : 1;
    const qsizetype ana = 1 - bo;
    // `lostOne` answers lost one word to Ana's voice (12), `lostTwo` two of them; Bo's voice is 11.
    const auto label = [&](int lostOne, int lostTwo) {
        QList<KeptSpeakerNames::ReachedPiece> pieces;
        for (int t = 0; t < 10; ++t) {
            pieces.append({ana, QUuid::createUuid(), 12, 20});
            const QUuid answer = QUuid::createUuid();
            const qint64 moved = t < lostOne ? 1 : t < lostOne + lostTwo ? 2 : 0;
            pieces.append({bo, answer, 11, 3 - moved});
            if (moved > 0)
                pieces.append({bo, answer, 12, moved});
        }
        return describe(kept, kept.decideByWords(pieces));
    };
    EXPECT_EQ(label(0, 0), QStringLiteral("Ana->12, Bo->11"));
    EXPECT_EQ(label(6, 0), QStringLiteral("Ana->12, Bo->11"));
    EXPECT_EQ(label(0, 2), QStringLiteral("Ana->12, Bo->11, Bo partly 12"));
}

namespace {

// While a pass's labelling runs, a voice named takes lines of a speaker of before it was heard in only where that
// speaker's lines were heard as more than one voice: then the lines heard mostly as it, and no others.
TEST(KeptSpeakerNamesTest, AVoiceTakesTheLinesOfASpeakerItWasHeardIn)
{
    // Under id 2 stand Bo's lines at 0, 10 and 20 s and Cy's at 5 and 15 s; Ana (1) speaks at 25 s.
    const QList<TranscriptSegment> before{line(0, 2), line(5, 2), line(10, 2), line(15, 2), line(20, 2), line(25, 1)};
    const KeptSpeakerNames kept = KeptSpeakerNames::keep(before, {}, {});
    const auto at = [](double from, double to, qint64 voice) {
        const double origin = double(base.toMSecsSinceEpoch()) / 1000;
        return VoiceTurn{{origin + from, origin + to}, voice};
    };
    // Bo heard as 11, Cy as 12, Ana as 13; each line's speech is its first 4 s.
    QList<VoiceTurn> apart;
    for (const double start : {0.0, 10.0, 20.0})
        apart.append(at(start, start + 4, 11));
    for (const double start : {5.0, 15.0})
        apart.append(at(start, start + 4, 12));
    apart.append(at(25, 29, 13));
    QList<VoiceTurn> asOne = apart;
    for (VoiceTurn& turn : asOne)
        if (turn.voice == 12)
            turn.voice = 11;
    // Cy's lines heard, and Bo's not yet: no sign the id held two people.
    const QList<VoiceTurn> onlyCy{apart[3], apart[4]};
    // Bo's second line heard across as Cy, over most of it.
    QList<VoiceTurn> crossing = apart;
    crossing[1] = at(10, 13, 12);
    const struct Row {
        const char* name;
        qint64 voice;
        QList<VoiceTurn> heard;
        std::optional<QList<qsizetype>> lines;
    } rows[] = {
        {"the smaller voice of the two", 12, apart, QList<qsizetype>{1, 3}},
        {"the larger voice of the two", 11, apart, QList<qsizetype>{0, 2, 4}},
        {"one voice for both", 11, asOne, std::nullopt},
        {"only its own lines heard", 12, onlyCy, std::nullopt},
        {"a voice of none of its lines", 13, apart, std::nullopt},
        {"a line heard mostly as the other", 12, crossing, QList<qsizetype>{1, 2, 3}},
    };
    const auto boAndCy = std::find_if(kept.speakers().cbegin(), kept.speakers().cend(),
                                      [](const KeptSpeakerNames::Speaker& speaker) { return speaker.id() == 2; });
    ASSERT_NE(boAndCy, kept.speakers().cend());
    for (const Row& row : rows)
        EXPECT_EQ(kept.linesHeardAs(before, boAndCy - kept.speakers().cbegin(), row.voice, row.heard), row.lines)
            << row.name;
}

}  // namespace

// Where the lines stood, a voice that holds a person's words and a word or two of someone heard there only in
// passing takes that person; one that holds a fair share of both is two people merged, and takes neither.
TEST(KeptSpeakerNamesTest, AVoiceWithAWordOfSomeoneInPassingTakesItsPerson)
{
    // Three unnamed people (1, 2, 3) in turns of ten words.
    const QList<TranscriptSegment> before{line(0, 1), line(5, 2), line(10, 3), line(15, 1), line(20, 2), line(25, 3)};
    const KeptSpeakerNames kept = KeptSpeakerNames::keep(before, {}, {});
    const auto at = [&](qint64 id) {
        return qsizetype(std::find_if(kept.speakers().cbegin(), kept.speakers().cend(),
                                      [&](const KeptSpeakerNames::Speaker& speaker) { return speaker.id() == id; })
                         - kept.speakers().cbegin());
    };
    // Words of the lines of 1, of 2 and of 3 that went to voices 11 and 13.
    const struct Row {
        const char* name;
        qint64 ofTwo;  // words of the answers of 2 in the voice of 1
        QString taken;
    } rows[] = {
        {"a one-word answer of 2 in the voice of 1", 1, QStringLiteral("#1->11, #3->13")},
        {"three one-word answers of 2 in the voice of 1", 3, QStringLiteral("#1->11, #3->13")},
        {"2 heard as much as 1 in one voice", 12, QStringLiteral("#3->13")},
    };
    for (const Row& row : rows) {
        const QList<KeptSpeakerNames::ReachedPiece> pieces{{at(1), QUuid::createUuid(), 11, 5},
                                                         {at(1), QUuid::createUuid(), 11, 8},
                                                         {at(2), QUuid::createUuid(), 11, row.ofTwo},
                                                         {at(3), QUuid::createUuid(), 13, 8}};
        EXPECT_EQ(describe(kept, kept.decideByWords(pieces)), row.taken) << row.name;
    }
}
