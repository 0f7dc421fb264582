#include "core/SentenceEnds.h"

#include <gtest/gtest.h>

using namespace vesk;

// Each piece ends where a sentence does, its marks kept; a full stop between digits is a decimal point.
TEST(SentenceEndsTest, TextIsCutAfterEachSentenceEnd)
{
    struct Row {
        const char* name;
        const char* text;
        QStringList pieces;
    };
    const Row rows[] = {
        {"Latin marks", "We start. Is it done? Yes!", {"We start.", " Is it done?", " Yes!"}},
        {"Chinese marks", "上线计划。测试组呢？太好了！", {"上线计划。", "测试组呢？", "太好了！"}},
        {"half-width and full-width stops", "ﾊｲ｡确定．好", {"ﾊｲ｡", "确定．", "好"}},
        {"decimal numbers", "预算是3.2万。We need 3.2 million.", {"预算是3.2万。", "We need 3.2 million."}},
        {"full-width decimal", "增长了３．５％。", {"增长了３．５％。"}},
        {"stop after a number", "Version 2. Then 3.", {"Version 2.", " Then 3."}},
        {"a run of marks closes once", "Really?! 真的吗？！", {"Really?!", " 真的吗？！"}},
        {"no end", "no end here", {"no end here"}},
        {"empty", "", {}},
    };
    for (const Row& row : rows) {
        QStringList expected;
        for (const QString& piece : row.pieces)
            expected << piece;
        EXPECT_EQ(SentenceEnds::cutAfterEnds(QString::fromUtf8(row.text)), expected) << row.name;
    }
}

TEST(SentenceEndsTest, MarksOfEachScript)
{
    for (const QChar c : SentenceEnds::latinMarks) {
        EXPECT_TRUE(SentenceEnds::isLatinMark(c));
        EXPECT_FALSE(SentenceEnds::isUnspacedScriptMark(c));
    }
    for (const QChar c : SentenceEnds::unspacedScriptMarks) {
        EXPECT_TRUE(SentenceEnds::isUnspacedScriptMark(c));
        EXPECT_TRUE(SentenceEnds::isMark(c));
    }
    for (const QChar c : QStringView(u",，、；:"))
        EXPECT_FALSE(SentenceEnds::isMark(c)) << int(c.unicode());
    EXPECT_FALSE(SentenceEnds::closesSentenceAt(u"3.2", 1));
    EXPECT_TRUE(SentenceEnds::closesSentenceAt(u"3.", 1));
    EXPECT_FALSE(SentenceEnds::closesSentenceAt(u"3.", 5));
}
