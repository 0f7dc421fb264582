#include "core/ReferenceDate.h"
#include "meeting/KeptSpeakerNames.h"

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

QString describe(const KeptSpeakerNames::Decision& decision)
{
    QStringList parts;
    for (const KeptSpeakerNames::Move& move : decision.moves)
        parts.append(QStringLiteral("%1->%2%3").arg(move.name).arg(move.id).arg(move.clientID ? QStringLiteral("@") + *move.clientID : QString()));
    for (const KeptSpeakerNames::Notice& notice : decision.notices)
        parts.append(notice.elsewhere ? QStringLiteral("%1 partly %2").arg(notice.name).arg(*notice.elsewhere)
                                      : QStringLiteral("%1 unmatched").arg(notice.name));
    return parts.join(QStringLiteral(", "));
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
// later line (0.75 to 20 s), or 20 s as the stream's last line; microphone lines are not the stream's.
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
        const Stretch s = KeptSpeakerNames::lineStretch(segments, i);
        return std::make_pair(s.start - t0, s.end - t0);
    };
    EXPECT_EQ(relative(0), std::make_pair(-0.5, 4.0));   // 10 words: 4 s, more than the 2 s gap
    EXPECT_EQ(relative(1), std::make_pair(1.5, 22.0));   // the gap of 28 s held to 20 s
    EXPECT_EQ(relative(2), std::make_pair(29.5, 50.0));  // the next line 50 s on: 20 s
    segments[3].text = QStringLiteral("word ").repeated(60).trimmed();
    EXPECT_EQ(relative(3), std::make_pair(79.5, 104.0)); // the stream's last line: 60 words, 24 s
}

TEST(KeptSpeakerNamesTest, OnlyNamedRemoteSpeakersAreKeptAndOneNameIsOnePerson)
{
    const QList<TranscriptSegment> before = lines(0, {1, 2, 3, 4}, 4);
    const KeptSpeakerNames kept = KeptSpeakerNames::keep(
        before, {{2, QStringLiteral("Ana")}, {3, QStringLiteral(" Ana ")}, {4, QStringLiteral("Bo")}, {7, QStringLiteral("Cy")}},
        {{3, QStringLiteral("client-a")}});
    ASSERT_EQ(kept.names().size(), 2);
    EXPECT_EQ(kept.names()[0].name, QStringLiteral("Ana"));
    EXPECT_EQ(kept.names()[0].ids, (QSet<qint64>{2, 3}));
    EXPECT_EQ(kept.names()[0].clientID, QStringLiteral("client-a"));
    EXPECT_EQ(kept.names()[1].name, QStringLiteral("Bo"));
    EXPECT_TRUE(KeptSpeakerNames::keep(before, {}, {}).isEmpty());
}

// Which new number takes each kept name, with the lines before and after the labelling.
TEST(KeptSpeakerNamesTest, NamesGoWhereTheirStretchesWent)
{
    struct Row {
        const char* name;
        QList<TranscriptSegment> before;
        QMap<qint64, QString> names;
        QList<TranscriptSegment> after;
        QSet<qint64> namedSince;
        QString expected;
    };
    const QString ana = QStringLiteral("Ana");
    const QString bo = QStringLiteral("Bo");
    const QList<Row> rows{
        {"two voices, each labelled whole", lines(0, repeated(2, 10), 10) + lines(50, repeated(1, 10), 10), {{2, ana}},
         lines(0, repeated(12, 10), 10) + lines(50, repeated(11, 10), 10), {}, "Ana->12"},
        {"a named voice split 60/40", lines(0, repeated(2, 10), 10) + lines(50, repeated(1, 10), 10), {{2, ana}},
         lines(0, repeated(11, 6), 6) + lines(30, repeated(12, 4), 4) + lines(50, repeated(13, 10), 10), {},
         "Ana->11, Ana partly 12"},
        {"two named voices merged 55/45", lines(0, repeated(2, 11), 11) + lines(55, repeated(3, 9), 9),
         {{2, ana}, {3, bo}}, lines(0, repeated(11, 20), 20), {}, "Ana unmatched, Bo unmatched"},
        {"two named voices merged 80/20", lines(0, repeated(2, 16), 16) + lines(80, repeated(3, 4), 4),
         {{2, ana}, {3, bo}}, lines(0, repeated(11, 20), 20), {}, "Ana unmatched, Bo unmatched"},
        {"a named voice 45 % in another named voice's number", lines(0, repeated(2, 20), 20) + lines(100, repeated(3, 20), 20),
         {{2, ana}, {3, bo}}, lines(0, repeated(11, 11), 11) + lines(55, repeated(12, 29), 29), {},
         "Ana->11, Ana partly 12, Bo unmatched"},
        {"two speakers of one name are one person", lines(0, {2, 3, 2, 3, 2, 3, 2, 3}, 8) + lines(40, repeated(1, 8), 8),
         {{2, ana}, {3, ana}}, lines(0, repeated(11, 8), 8) + lines(40, repeated(12, 8), 8), {}, "Ana->11"},
        {"a window that failed: the lines kept their speaker", lines(0, repeated(2, 10), 10) + lines(50, repeated(1, 10), 10),
         {{2, ana}}, lines(0, repeated(2, 10), 10) + lines(50, repeated(1, 10), 10), {}, ""},
        {"the voice was named meanwhile", lines(0, repeated(2, 10), 10) + lines(50, repeated(1, 10), 10), {{2, ana}},
         lines(0, repeated(12, 10), 10) + lines(50, repeated(11, 10), 10), {12}, "Ana unmatched"},
        {"a number mostly of another voice's time", lines(0, repeated(2, 4), 4) + lines(20, repeated(1, 16), 16), {{2, ana}},
         lines(0, repeated(11, 20), 20), {}, "Ana unmatched"},
    };
    for (const Row& row : rows) {
        const KeptSpeakerNames kept = KeptSpeakerNames::keep(row.before, row.names, {});
        QSet<qint64> newIDs;
        for (const TranscriptSegment& s : row.after)
            if (*s.themSpeakerIndex > 10)
                newIDs.insert(*s.themSpeakerIndex);
        EXPECT_EQ(describe(kept.decide(row.after, newIDs, row.namedSince)), row.expected) << row.name;
    }
}

// A name given or changed after the names were kept stands; one cleared since is gone.
TEST(KeptSpeakerNamesTest, NamesGivenMeanwhileStand)
{
    const QList<TranscriptSegment> before = lines(0, repeated(2, 10), 10) + lines(50, repeated(1, 10), 10);
    const QList<TranscriptSegment> after = lines(0, repeated(12, 10), 10) + lines(50, repeated(11, 10), 10);
    const QSet<qint64> newIDs{11, 12};
    struct Row {
        const char* name;
        QMap<qint64, QString> now;
        QString expected;
    };
    const QList<Row> rows{
        {"unchanged", {{2, QStringLiteral("Ana")}}, "Ana->12"},
        {"renamed", {{2, QStringLiteral("Anna")}}, "Anna->12"},
        {"cleared", {}, ""},
        {"the other voice named too", {{2, QStringLiteral("Ana")}, {1, QStringLiteral("Cy")}}, "Cy->11, Ana->12"},
    };
    for (const Row& row : rows) {
        KeptSpeakerNames kept = KeptSpeakerNames::keep(before, {{2, QStringLiteral("Ana")}}, {{2, QStringLiteral("c1")}});
        kept.addLater(KeptSpeakerNames::keep(before, row.now, {}), row.now);
        QString expected = row.expected;
        if (QString(row.name) != QStringLiteral("renamed"))
            expected.replace(QStringLiteral("Ana->12"), QStringLiteral("Ana->12@c1"));
        EXPECT_EQ(describe(kept.decide(after, newIDs, {})), expected) << row.name;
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
