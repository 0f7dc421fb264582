// Splitting a window's text among its speakers by time.
#include "speech/speakers/ThemSpeakerRegistry.h"
#include "speech/speakers/ThemTranscriptMerger.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::ThemTranscriptMerger;
using namespace Qt::StringLiterals;

namespace {

DiarizationResult result(std::initializer_list<DiarizedSegment> segments)
{
    DiarizationResult r;
    r.segments = segments;
    return r;
}

DiarizedSegment seg(QList<qint64> speakers, float start, float end)
{
    return {speakers, start, end};
}

}  // namespace

TEST(ThemTranscriptMerger, WordsAreRunsOfNonWhiteSpace)
{
    EXPECT_EQ(words(QStringLiteral("  Hello,\tworld!\nIt's\u00a0me\u2003 ")), (QStringList{"Hello,", "world!", "It's", "me"}));
    EXPECT_TRUE(words(QStringLiteral(" \n\t ")).isEmpty());
}

TEST(ThemTranscriptMerger, SplitsWordsBySpeakerAtTheirMoment)
{
    const QMap<qint64, qint64> map = {{0, 1}, {1, 2}};
    struct Case {
        const char* what;
        QString text;
        DiarizationResult result;
        std::optional<float> duration;
        QList<Part> parts;
    };
    const QList<Case> cases = {
        {"even halves", "a b c d", result({seg({0}, 0, 2), seg({1}, 2, 4)}), 4.0f, {{1, "a b"}, {2, "c d"}}},
        {"after a gap the last speaker keeps talking", "a b c d e", result({seg({0}, 0, 2), seg({1}, 5, 8)}), 5.0f,
         {{1, "a b c"}, {2, "d e"}}},
        {"before every range the nearest centre, in a gap the speaker before", "a b c d e f g h i j", result({seg({0}, 1, 2), seg({1}, 3, 4)}), 4.0f,
         {{1, "a b c d e f g"}, {2, "h i j"}}},
        {"equal ranges: the first in order", "a b c", result({seg({0}, 0, 5), seg({1}, 0, 5)}), 5.0f, {{1, "a b c"}}},
        {"a short duration stretches over the ranges", "a b c d", result({seg({0}, 0, 2), seg({1}, 2, 4)}), 1.0f,
         {{1, "a b"}, {2, "c d"}}},
        {"no duration: the ranges' extent", "a b c d", result({seg({0}, 0, 2), seg({1}, 2, 4)}), std::nullopt,
         {{1, "a b"}, {2, "c d"}}},
        {"overlapped speech only: all to the smallest id", " a  b ", result({seg({0, 1}, 0, 4)}), 4.0f, {{1, " a  b "}}},
        {"an unknown local speaker takes the map's first id", "a b c d", result({seg({0}, 0, 2), seg({7}, 2, 4)}), 4.0f,
         {{1, "a b c d"}}},
        {"white space only", " \n ", result({seg({0}, 0, 2)}), 2.0f, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(merge(c.text, c.result, map, c.duration), c.parts) << c.what;
}

// A Chinese or Japanese window has no spaces, yet two speakers in it must each get their own words: a window
// taken as one word would go whole to one of them. Joined again, the two parts must equal the window's text, so
// no blank may creep in between characters.
TEST(ThemTranscriptMerger, TwoSpeakersInOneWindowWithoutSpacesEachGetTheirPart)
{
    const QMap<qint64, qint64> map = {{0, 1}, {1, 2}};
    struct Case {
        const char* what;
        QString text;
        QString firstStart;  // what the first speaker's part begins with
        QString secondEnd;  // what the second speaker's part ends with
    };
    const QList<Case> cases = {
        {"Chinese", u"我们下周把报告发给客户，请大家准备一下。好的，我明天再跟他们确认一下时间。"_s, u"我们"_s, u"时间。"_s},
        {"Japanese", u"来週の会議で新しい製品について話し合いましょう。はい、資料は私が準備しておきます。"_s, u"来週"_s,
         u"ます。"_s},
    };
    for (const Case& c : cases) {
        const QList<Part> parts = merge(c.text, result({seg({0}, 0, 3), seg({1}, 3, 6)}), map, 6.0f);
        ASSERT_EQ(parts.size(), 2) << c.what;
        EXPECT_EQ(parts[0].sessionIndex, 1) << c.what;
        EXPECT_EQ(parts[1].sessionIndex, 2) << c.what;
        EXPECT_TRUE(parts[0].text.startsWith(c.firstStart)) << c.what;
        EXPECT_TRUE(parts[1].text.endsWith(c.secondEnd)) << c.what;
        EXPECT_EQ(parts[0].text + parts[1].text, c.text) << c.what;
    }
    // A recogniser sometimes puts blanks into Chinese; the parts keep exactly those and add none.
    const QString spacedText = u"好的 我们开始吧。今天先看一下预算，然后讨论下个季度的计划 还有 招聘"_s;
    const QList<Part> spaced = mergeRanges(spacedText, {{0, 2, 1}, {2, 4, 2}}, 4.0f);
    ASSERT_EQ(spaced.size(), 2);
    EXPECT_TRUE(spaced[0].text.startsWith(u"好的 我们"_s)) << spaced[0].text.toStdString();
    EXPECT_TRUE(spaced[1].text.endsWith(u"计划 还有 招聘"_s)) << spaced[1].text.toStdString();
    EXPECT_EQ(spaced[0].text.count(u' ') + spaced[1].text.count(u' '), 3);
    EXPECT_EQ(QString(spaced[0].text + spaced[1].text).remove(u' '), QString(spacedText).remove(u' '));
}

TEST(ThemTranscriptMerger, ConsecutiveWordsOfOneSessionSpeakerFormOnePart)
{
    // Local speakers 0 and 1 are one person in the session.
    EXPECT_EQ(merge("a b c d", result({seg({0}, 0, 2), seg({1}, 2, 4)}), {{0, 5}, {1, 5}}, 4.0f), (QList<Part>{{5, "a b c d"}}));
}

TEST(ThemTranscriptMerger, TextIsKeptWhenNoSpeakerIsMapped)
{
    // With no session speaker mapped the words still belong to the transcript: they stay together, unattributed.
    const QList<Part> parts = merge("we agreed", result({seg({0}, 0, 2)}), {}, 2.0f);
    EXPECT_EQ(parts, (QList<Part>{{SessionSpeakerIDs::unattributed, "we agreed"}}));
    EXPECT_EQ(fallbackParts("x", {}), (QList<Part>{{SessionSpeakerIDs::unattributed, "x"}}));
    EXPECT_EQ(fallbackParts("x", {{0, 4}, {1, 2}}), (QList<Part>{{2, "x"}}));
}

TEST(ThemTranscriptMerger, MergeRangesUsesTheSessionRanges)
{
    struct Case {
        const char* what;
        QString text;
        QList<SessionRange> ranges;
        float duration;
        QList<Part> parts;
    };
    const QList<Case> cases = {
        {"two speakers", "a b c d", {{2, 4, 3}, {0, 2, 1}}, 4.0f, {{1, "a b"}, {3, "c d"}}},
        {"nothing to split", "  ", {{0, 2, 1}}, 2.0f, {}},
        {"zero-length ranges keep the text with the smallest speaker", "a b", {{1, 1, 4}, {2, 2, 3}}, 2.0f, {{3, "a b"}}},
        {"no ranges: the text stays, unattributed", "a b", {}, 2.0f, {{SessionSpeakerIDs::unattributed, "a b"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mergeRanges(c.text, c.ranges, c.duration), c.parts) << c.what;
}

// A line split among the turns heard in it: its words go over the speech, not over the silences between turns, a
// moment two turns share counts once, and each part says where the turn of its first word began.
TEST(ThemTranscriptMerger, MergeRangesSharesTheWordsOverTheSpeech)
{
    struct Case {
        const char* what;
        QString text;
        QList<SessionRange> ranges;
        float duration;
        QList<TimedPart> parts;
    };
    const QList<Case> cases = {
        {"a long silence between two turns", "a b c d e f", {{0, 1, 1}, {9, 10, 2}}, 10.0f, {{{1, "a b c"}, 0}, {{2, "d e f"}, 9}}},
        {"a one-word answer after a long line", "a b c d e f g h i j", {{0, 8, 1}, {8.5f, 9.3f, 2}, {12, 13, 1}}, 13.0f,
         {{{1, "a b c d e f g h"}, 0}, {{2, "i"}, 8.5f}, {{1, "j"}, 12}}},
        {"overlapping turns counted once", "a b c d e f", {{0, 4, 1}, {2, 6, 2}}, 6.0f, {{{1, "a b c d"}, 0}, {{2, "e f"}, 2}}},
        {"a turn beyond the line is not its", "a b c d", {{0, 2, 1}, {2, 4, 2}, {5, 9, 3}}, 4.0f, {{{1, "a b"}, 0}, {{2, "c d"}, 2}}},
        // Shares of 2.7, 1.6, 21.4, 1.6 and 2.7 words: each answer takes the one word its share lies over.
        {"a word rounded off stays between its neighbours", "a b c d e f g h i j k l m n o p q r s t u v w x y z A B C D",
         {{0, 1, 1}, {1, 1.6f, 2}, {2.6f, 10.6f, 1}, {10.6f, 11.2f, 2}, {12.2f, 13.2f, 1}}, 13.2f,
         {{{1, "a b c"}, 0}, {{2, "d"}, 1}, {{1, "e f g h i j k l m n o p q r s t u v w x y z"}, 2.6f}, {{2, "A"}, 10.6f},
          {{1, "B C D"}, 12.2f}}},
        {"a short turn on a word and a half takes one", "a b c d e", {{0, 0.6f, 2}, {0.6f, 2, 1}}, 2.0f,
         {{{2, "a"}, 0}, {{1, "b c d e"}, 0.6f}}},
    };
    for (const Case& c : cases) {
        const QList<TimedPart> parts = mergeTimedRanges(c.text, c.ranges, c.duration);
        ASSERT_EQ(parts.size(), c.parts.size()) << c.what;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].part, c.parts[i].part) << c.what << " part " << i;
            EXPECT_FLOAT_EQ(parts[i].start, c.parts[i].start) << c.what << " part " << i;
        }
        QList<Part> plain;
        for (const TimedPart& part : c.parts)
            plain.append(part.part);
        EXPECT_EQ(mergeRanges(c.text, c.ranges, c.duration), plain) << c.what;
    }
}

TEST(ThemTranscriptMerger, SpeakerAtATime)
{
    const QList<ThemTranscriptMerger::SpeakerRange> ranges = {{0, 1, 2}, {1, 3, 4}, {2, 6, 7}};
    struct Case { double time; std::optional<qint64> id; };
    for (const Case& c : {Case{1.5, 0}, Case{3.0, 1}, Case{2.5, 0}, Case{5.0, 1}, Case{9.0, 2}, Case{0.2, 0}})
        EXPECT_EQ(localIdAt(ranges, c.time), c.id) << c.time;
    EXPECT_EQ(localIdAt({}, 1.0), std::nullopt);
    // Ranges with equal centres: the earlier one wins.
    EXPECT_EQ(localIdAt({{4, 1, 3}, {5, 1, 3}}, 0.5), 4);
}
