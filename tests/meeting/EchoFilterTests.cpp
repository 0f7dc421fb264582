#include "UnspacedMeetingText.h"
#include "meeting/transcript/MeetingEchoFilter.h"
#include "meeting/transcript/MeetingSegmentDraft.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace vesk;
namespace Echo = vesk::MeetingEchoFilter;

namespace {

const QDateTime origin = QDateTime(QDate(2026, 3, 4), QTime(9, 0), Qt::UTC);

QDateTime atSecond(double seconds)
{
    return origin.addMSecs(static_cast<qint64>(seconds * 1000));
}

MeetingSegmentDraft me(const QString& text, double seconds)
{
    return {"Me", text, atSecond(seconds), {}, {}};
}

MeetingSegmentDraft them(const QString& text, double seconds, std::optional<qint64> index = {})
{
    return {"Them", text, atSecond(seconds), index, {}};
}

// Numbered words "w1 w2 …" that are never stop words and never repeat.
QString words(int from, int count)
{
    QStringList list;
    for (int i = from; i < from + count; ++i)
        list.append(QStringLiteral("word%1").arg(i));
    return list.join(' ');
}

}  // namespace

TEST(MeetingEchoFilter, TokensAndNormalizedWords)
{
    EXPECT_EQ(Echo::tokens("  Hello,\tworld\n again\u00A0now "), (QStringList{"Hello,", "world", "again", "now"}));
    struct Row { QString token; QString normalized; };
    const Row rows[] = {{"Hello,", "hello"}, {"\"Don't!\"", "don't"}, {"...", ""}, {"(e-mail)", "e-mail"},
                        {"ÉCOLE.", "école"}};
    for (const Row& row : rows)
        EXPECT_EQ(Echo::normalizedWord(row.token), row.normalized) << row.token.toStdString();
    EXPECT_EQ(Echo::stopWords().size(), 81);
    // "don't" with its apostrophe is not the stop word "dont".
    EXPECT_EQ(Echo::contentWords({"the", "dont", "don't", "go", "budget", "budget"}),
              (QStringList{"don't", "budget", "budget"}));
}

TEST(MeetingEchoFilter, CommonSubsequenceLength)
{
    struct Row { QStringList a, b; int length; };
    const Row rows[] = {
        {{}, {"a"}, 0},
        {{"a", "b", "c", "d"}, {"b", "d"}, 2},
        {{"a", "b", "c"}, {"c", "b", "a"}, 1},
        {{"x", "a", "y", "b"}, {"a", "b", "z"}, 2},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Echo::commonSubsequenceLength(row.a, row.b), row.length);
}

TEST(MeetingEchoFilter, IsLikelyEchoTable)
{
    const QString context = "Okay so the quarterly budget report goes to finance on Friday, right?";
    struct Row { QString candidate; QString context; bool echo; const char* why; };
    const Row rows[] = {
        {"budget report goes", context, false, "three words never count"},
        {"quarterly budget report goes", context, true, "four words contained"},
        {"Quarterly, budget report GOES.", context, true, "case and end punctuation ignored"},
        {"quarterly budget report arrives", context, false, "four words not contained, whatever the overlap"},
        {"quarterly budget report goes", "", false, "empty context"},
        {"finance quarterly budget report friday arrives", context, true, "content words mostly in context"},
        {"i will call my sister tonight about dinner", context, false, "unrelated speech"},
        {"so we can start", "also we can start tomorrow", false, "a run counts as whole words only"},
        {"we can start tomorrow", "also we can start tomorrow", true, "whole words at the end"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Echo::isLikelyEcho(row.candidate, row.context), row.echo) << row.why;
}

TEST(MeetingEchoFilter, OrderOverlapLooksAtTheFirstEightyWordsOnly)
{
    const QString context = words(0, 80);
    // 80 shared words followed by words absent from the context; the content ratio stays below 0.7.
    EXPECT_TRUE(Echo::isLikelyEcho(words(0, 80) + ' ' + words(1000, 40), context));   // 80 / 120
    EXPECT_FALSE(Echo::isLikelyEcho(words(0, 80) + ' ' + words(1000, 120), context)); // 80 / 200
}

TEST(MeetingEchoFilter, EchoKeepMaskMarksTheLongestContainedRuns)
{
    const QStringList context = Echo::normalizedWords("we should ship the new build on monday morning");
    struct Row { QString candidate; QList<bool> keep; };
    const Row rows[] = {
        {"yes ship the new build today", {true, false, false, false, false, true}},
        {"ship the new", {true, true, true}},
        {"ship the new build on monday morning", {false, false, false, false, false, false, false}},
        {"totally different words here now", {true, true, true, true, true}},
        {"hip the new build", {true, true, true, true}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Echo::echoKeepMask(Echo::normalizedWords(row.candidate), context), row.keep)
            << row.candidate.toStdString();
    EXPECT_TRUE(Echo::echoKeepMask({}, context).isEmpty());
    EXPECT_EQ(Echo::echoKeepMask(Echo::normalizedWords("ship the new build"), {"ship", "the"}),
              (QList<bool>{true, true, true, true}));
}

TEST(MeetingEchoFilter, ContainsEchoWindowTable)
{
    const QString context = "we should ship the new build on monday morning";
    struct Row { QString candidate; QString context; std::optional<QString> result; const char* why; };
    const Row rows[] = {
        {"", context, std::nullopt, "no tokens"},
        {"  keep   me  ", "", QString("keep   me"), "no context: trimmed candidate"},
        {"ship the new build on", context, std::nullopt, "wholly contained"},
        {"ship the new build great news", context, std::nullopt, "6 tokens, 2 kept: too little left"},
        {"I   really think pizza is great", context, QString("I really think pizza is great"),
         "no run of four: unchanged apart from blanks"},
        {"ship the new build and then we celebrate with cake", context,
         QString("and then we celebrate with cake"), "echoed run cut out"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Echo::containsEchoWindow(row.candidate, row.context), row.result) << row.why;
}

TEST(MeetingEchoFilter, NearbyDraftsAndTextAround)
{
    const QList<MeetingSegmentDraft> remote{them("early", 0), them("close", 20), them("long talk " + words(0, 40), 40),
                                            them("late", 75), them("too late", 130)};
    QStringList near;
    for (const auto& draft : Echo::nearbyThemDrafts(me("a b c", 30), remote))
        near.append(draft.text.section(' ', 0, 0));
    // 20 s is 10 s away; the 40 s draft is 10 s away; nothing else within 12 s or overlapping.
    EXPECT_EQ(near, (QStringList{"close", "long"}));
    // A remote draft spoken for 16 s from 10 s overlaps a Me draft at 25 s although 15 s apart.
    EXPECT_EQ(Echo::nearbyThemDrafts(me("x", 25), {them(words(0, 40), 10)}).size(), 1);
    EXPECT_TRUE(Echo::nearbyThemDrafts(me("x", 25), {them("short", 10)}).isEmpty());

    EXPECT_EQ(Echo::themTextAround(atSecond(30), remote).section(' ', 0, 1), "early close");
    EXPECT_TRUE(Echo::themTextAround(atSecond(30), remote).endsWith(" late"));
    EXPECT_EQ(Echo::themTextAround(atSecond(500), remote), "");
}

TEST(MeetingEchoFilter, StripEchoDropsShortensOrKeepsMicrophoneDrafts)
{
    const QString remoteText = "the quarterly budget report goes to finance on friday";
    const QList<MeetingSegmentDraft> onlyMe{me("hello there everyone", 0)};
    EXPECT_EQ(Echo::stripEcho(onlyMe), onlyMe);

    const QList<MeetingSegmentDraft> drafts{
        them(remoteText, 10, 1),
        me("the quarterly budget report goes to finance", 11),           // echo of a near draft: dropped
        me("sounds good to me, thanks", 12),                               // not an echo: kept
        me("quarterly budget report goes plus my own thoughts here", 45),  // nothing near, echo within 50 s
    };
    const QList<MeetingSegmentDraft> stripped = Echo::stripEcho(drafts);
    ASSERT_EQ(stripped.size(), 3);
    EXPECT_EQ(stripped[0], drafts[0]);
    EXPECT_EQ(stripped[1], drafts[2]);
    EXPECT_EQ(stripped[2].text, "plus my own thoughts here");
    EXPECT_EQ(stripped[2].date, drafts[3].date);
}

TEST(MeetingSegmentDraft, RolesAndSpeakerIdentity)
{
    EXPECT_TRUE(me("x", 0).isMeDraft());
    EXPECT_TRUE((MeetingSegmentDraft{"Ada", "x", origin, {}, 2}).isMeDraft());
    EXPECT_TRUE((MeetingSegmentDraft{"Me (laptop)", "x", origin, {}, {}}).isMeDraft());
    EXPECT_FALSE((MeetingSegmentDraft{"Meeting room", "x", origin, {}, {}}).isMeDraft());
    EXPECT_FALSE((MeetingSegmentDraft{"Me", "x", origin, 1, 1}).isMeDraft());
    EXPECT_FALSE(them("x", 0).isMeDraft());
}

TEST(MeetingSegmentDraft, CoalescingMeasuresGapsFromTheRunStart)
{
    const QList<MeetingSegmentDraft> run{them("first part", 0, 1), them("second part", 10, 1),
                                         them("third part", 20, 1)};
    const auto merged = MeetingSegmentDraft::coalesced(run, 12);
    ASSERT_EQ(merged.size(), 2);
    EXPECT_EQ(merged[0].date, atSecond(0));
    EXPECT_TRUE(merged[0].text.contains("first part"));
    EXPECT_TRUE(merged[0].text.contains("second part"));
    EXPECT_EQ(merged[1].date, atSecond(20));

    struct Row { MeetingSegmentDraft a, b; bool merges; const char* why; };
    const Row rows[] = {
        {{"Me", "alpha one", origin, {}, 1}, {"Me", "beta two", atSecond(1), {}, 2}, false, "different Me speakers"},
        {{"Me", "alpha one", origin, {}, {}}, {"Me", "beta two", atSecond(1), {}, {}}, true, "same label, no index"},
        {{"Them", "alpha one", origin, 1, {}}, {"Them", "beta two", atSecond(1), {}, {}}, false, "index vs none"},
        {{"Them", "alpha one", origin, {}, {}}, {"Them", "beta two", atSecond(1), 1, {}}, false, "none vs index"},
        {{"Ada", "alpha one", origin, 3, {}}, {"Bob", "beta two", atSecond(1), 3, {}}, true, "index decides"},
        {{"Me", "alpha one", origin, {}, {}}, {"Me", "beta two", atSecond(12), {}, {}}, false, "gap not below"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(MeetingSegmentDraft::coalesced({row.a, row.b}, 12).size(), row.merges ? 1 : 2) << row.why;
}

TEST(MeetingSegmentDraft, NoiseOnlyDraftsDisappear)
{
    const auto merged = MeetingSegmentDraft::coalesced({me("[BLANK_AUDIO]", 0), me("real words here", 1)}, 12);
    ASSERT_EQ(merged.size(), 1);
    EXPECT_EQ(merged[0].text, "real words here");
    EXPECT_EQ(merged[0].date, atSecond(1));
}

// Drafts joined without a blank keep the mark that ends each sentence, or one speaker's sentences would run into
// one; English drafts lose their final full stop as they always have.
TEST(MeetingSegmentDraft, JoinedDraftsKeepTheirSentenceEnds)
{
    struct Row {
        const char* name;
        QStringList drafts;
        QString joined;
    };
    const Row rows[] = {
        {"Chinese",
         {QStringLiteral("我们今天主要讨论一下下个月的上线计划。"), QStringLiteral("上周测试组发现了三个问题。"),
          QStringLiteral("现在还剩一个没有修好？")},
         QStringLiteral("我们今天主要讨论一下下个月的上线计划。上周测试组发现了三个问题。现在还剩一个没有修好？")},
        {"Japanese",
         {QStringLiteral("資料は私が準備します。"), QStringLiteral("来週までにお客様に送ります！")},
         QStringLiteral("資料は私が準備します。来週までにお客様に送ります！")},
        {"English",
         {QStringLiteral("We looked at the launch plan."), QStringLiteral("Testing found three bugs."),
          QStringLiteral("Is one still open?")},
         QStringLiteral("We looked at the launch plan testing found three bugs is one still open?")},
    };
    for (const Row& row : rows) {
        QList<MeetingSegmentDraft> drafts;
        for (const QString& text : row.drafts)
            drafts.append(them(text, 10.0 * drafts.size(), 1));
        const auto merged = MeetingSegmentDraft::coalesced(drafts, 90);
        ASSERT_EQ(merged.size(), 1) << row.name;
        EXPECT_EQ(merged[0].text, row.joined) << row.name;
    }
}

// The live commit's two tests, in the order it asks them: an echo is dropped, a partial echo keeps the speaker's
// own words as written (no blank put between them), a line of one's own passes whole.
TEST(MeetingEchoFilter, EchoesInTextWithoutSpacesAreFoundLive)
{
    for (const test::UnspacedMeeting& m : test::unspacedMeetings) {
        SCOPED_TRACE(m.language);
        const auto live = [&](const QString& candidate) -> std::optional<QString> {
            if (!Echo::isLikelyEcho(candidate, m.remote))
                return candidate;
            return Echo::containsEchoWindow(candidate, m.remote);
        };
        EXPECT_EQ(live(m.exactEcho), std::nullopt);
        EXPECT_EQ(live(m.partialEcho), m.ownWords);
        EXPECT_EQ(live(m.sharingFewWords), m.sharingFewWords);
        EXPECT_FALSE(Echo::isLikelyEcho(m.sharingFewWords, m.remote));
    }
}

TEST(MeetingEchoFilter, EchoesInTextWithoutSpacesAreStrippedAtFinishing)
{
    for (const test::UnspacedMeeting& m : test::unspacedMeetings) {
        SCOPED_TRACE(m.language);
        const QList<MeetingSegmentDraft> drafts{them(m.remote, 10, 1), me(m.exactEcho, 11), me(m.partialEcho, 12),
                                                me(m.sharingFewWords, 13), me(m.partialEcho, 55)};
        const QList<MeetingSegmentDraft> stripped = Echo::stripEcho(drafts);
        QStringList texts;
        for (const MeetingSegmentDraft& draft : stripped)
            texts.append(draft.text);
        // The last copy has nothing near it but the remote line 45 s before: shortened, never dropped.
        EXPECT_EQ(texts, (QStringList{m.remote, m.ownWords, m.sharingFewWords, m.ownWords}));
    }
}

// A draft's spoken length counts its words: a long Chinese remote line spoken from 10 s still overlaps a
// microphone draft at 25 s, as a long English one does.
TEST(MeetingEchoFilter, SpokenLengthOfTextWithoutSpacesCountsItsWords)
{
    const QString longRemote = "关于预算的问题，财务部门已经同意了第一季度的方案，但是第二季度还需要重新讨论，"
                               "我们最好在月底之前把所有的数据都整理好，再发给他们看一下，然后下周一起开会。";
    EXPECT_GE(Echo::tokens(longRemote).size(), 38);
    EXPECT_EQ(Echo::tokens(longRemote).join(QString()), longRemote);
    EXPECT_EQ(Echo::nearbyThemDrafts(me("好", 25), {them(longRemote, 10)}).size(), 1);
    EXPECT_TRUE(Echo::nearbyThemDrafts(me("好", 25), {them("好的，谢谢。", 10)}).isEmpty());
}

// One speaker's consecutive Chinese or Japanese drafts join as the recogniser writes those languages, without a
// blank, and a repeat at the seam is said once; a Latin word keeps its blank. (These drafts end without a stop.)
TEST(MeetingSegmentDraft, DraftsWithoutSpacesJoinWithoutABlank)
{
    struct Row { QString first, second, joined; };
    const Row rows[] = {
        {QStringLiteral("好的，我们开始吧"), QStringLiteral("今天先看一下预算"),
         QStringLiteral("好的，我们开始吧今天先看一下预算")},
        {QStringLiteral("今天先讨论下个季度的销售计划"), QStringLiteral("下个季度的销售计划和预算"),
         QStringLiteral("今天先讨论下个季度的销售计划和预算")},
        {QStringLiteral("資料は私が準備します"), QStringLiteral("来週までに送ります"),
         QStringLiteral("資料は私が準備します来週までに送ります")},
        {QStringLiteral("我们用的是CRM"), QStringLiteral("系统的报告"), QStringLiteral("我们用的是CRM 系统的报告")},
    };
    for (const Row& row : rows) {
        const auto merged = MeetingSegmentDraft::coalesced({them(row.first, 0, 1), them(row.second, 5, 1)}, 12);
        ASSERT_EQ(merged.size(), 1);
        EXPECT_EQ(merged[0].text, row.joined);
    }
}

// A run written without spaces is taken out as an echo only when it is as long as an English one: four dictionary
// words of Japanese or Chinese may be a verb ending, a particle and the halves of one compound, across a sentence
// end. Words with spaces keep the plain four-word rule.
TEST(MeetingEchoFilter, AnEchoRunWithoutSpacesIsAsLongAsAnEnglishOne)
{
    struct Row { QStringList words; bool echoRun; const char* why; };
    const Row rows[] = {
        {{"ship", "the", "new", "build"}, true, "four English words"},
        {{"ship", "the", "new"}, false, "three English words"},
        {{"so.", "we", "can", "go"}, true, "a Latin full stop inside changes nothing"},
        {{"ます。", "ロール", "バック", "の"}, false, "across a sentence end, 9 letters"},
        {{"ロール", "バック", "の", "手順"}, false, "9 letters"},
        {{"ロール", "バック", "の", "手順", "も"}, true, "10 letters in one sentence"},
        {{"ロール", "バック", "の", "手順", "も。"}, true, "the mark ends the last word"},
        {{"CRM", "系统", "的", "报告"}, false, "a Latin word does not make the run English: 8 letters"},
        {{"我们", "下周一", "把", "CRM", "系统"}, true, "11 letters with the Latin word"},
        {{"报告。", "我们", "下周", "一起", "开会"}, false, "a sentence ends inside"},
        {{"报告！", "我们", "下周", "一起", "开会"}, false, "so does an exclamation"},
        {{"「ロール", "バック」", "の", "手順", "も"}, true, "quotes are not letters, and not sentence ends"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Echo::isEchoRun(row.words, 0, row.words.size()), row.echoRun) << row.why;

    // Them said "…I think. The rollback steps too…", Me "…thank you. The criteria for a rollback too…": the run
    // "ます。ロールバックの" that both hold is no echo, in a line near Them's or only within 50 s of it.
    const QString remote = QStringLiteral("本番環境への反映は来週の火曜日に行う予定だと思います。ロールバックの手順も事前に確認しておきましょう。");
    const QString mine = QStringLiteral("よろしくお願いします。ロールバックの判断基準も決めておきたいです。");
    ASSERT_EQ(Echo::tokens(mine).mid(3, 4), (QStringList{"ます。", "ロール", "バック", "の"}));
    EXPECT_EQ(Echo::containsEchoWindow(mine, remote), mine);
    const QString repeated = QStringLiteral("ロールバックの手順も事前に確認しておきましょう。");
    // A shorter line shares enough words in order with Them's to be tested as a likely echo: it keeps them too.
    const QString shorter = QStringLiteral("お願いします。ロールバックの判断も");
    EXPECT_TRUE(Echo::isLikelyEcho(shorter, remote));
    for (const QString& line : {mine, shorter}) {
        for (double at : {12.0, 30.0}) {
            SCOPED_TRACE(at);
            const QList<MeetingSegmentDraft> stripped = Echo::stripEcho({them(remote, 10, 1), me(line, at)});
            ASSERT_EQ(stripped.size(), 2);
            EXPECT_EQ(stripped[1].text, line);
        }
    }
    // A whole sentence said again is still an echo: dropped near Them's line, taken out of a longer one.
    EXPECT_EQ(Echo::containsEchoWindow(repeated, remote), std::nullopt);
    const QList<MeetingSegmentDraft> stripped =
        Echo::stripEcho({them(remote, 10, 1), me(repeated, 11), me(repeated + QStringLiteral("私は賛成です。"), 30)});
    ASSERT_EQ(stripped.size(), 2);
    EXPECT_EQ(stripped[1].text, QStringLiteral("私は賛成です。"));
}
