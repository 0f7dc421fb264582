#include "core/WordSplitter.h"

#include <gtest/gtest.h>

#include <QThread>
#include <algorithm>
#include <atomic>

using namespace vesk;

namespace {

bool isPunctuationOnly(const QString& word)
{
    for (const QChar c : word) {
        if (c.isLetterOrNumber())
            return false;
    }
    return true;
}

struct WholeCase {
    const char* name;
    const char* text;
    QStringList expected;
};

class WordSplitterWholeTest : public ::testing::TestWithParam<WholeCase> {};

// Text of spaced scripts, and the Latin stretches inside unspaced text, keep the form white space gives them.
TEST_P(WordSplitterWholeTest, PiecesStayWhole)
{
    const WholeCase& c = GetParam();
    EXPECT_EQ(WordSplitter::words(QString::fromUtf8(c.text)), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WordSplitterWholeTest,
    ::testing::Values(
        WholeCase{"english", "Send the e-mail, v1.2 is 15% faster.",
                  {"Send", "the", "e-mail,", "v1.2", "is", "15%", "faster."}},
        WholeCase{"unicode_white_space", "Grüße\u00a0aus\u3000Köln\tja",
                  {"Grüße", "aus", "Köln", "ja"}},
        WholeCase{"polish", "Ustaliliśmy, że wdrożenie przesuwamy na piątek.",
                  {"Ustaliliśmy,", "że", "wdrożenie", "przesuwamy", "na", "piątek."}},
        WholeCase{"arabic", "سنرسل التقرير غدا", {"سنرسل", "التقرير", "غدا"}},
        WholeCase{"only_blanks", "  \t ", {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct UnspacedCase {
    const char* name;
    const char* text;
    int minimumWords;
    QStringList wholeWords;  // must come out as words of their own, spelled so
};

class WordSplitterUnspacedTest : public ::testing::TestWithParam<UnspacedCase> {};

// A line as the recogniser writes Chinese, Japanese or Thai is many words, none of them punctuation alone, and
// the words put back together give the line exactly.
TEST_P(WordSplitterUnspacedTest, LinesSplitIntoWordsThatJoinBackExactly)
{
    const UnspacedCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    const QList<WordSplitter::Word> words = WordSplitter::split(text);
    EXPECT_GE(words.size(), c.minimumWords) << c.name;
    QStringList spelled;
    for (const WordSplitter::Word& word : words) {
        EXPECT_FALSE(word.text.isEmpty()) << c.name;
        EXPECT_FALSE(isPunctuationOnly(word.text)) << c.name << ": " << word.text.toStdString();
        spelled.append(word.text);
    }
    for (const QString& whole : c.wholeWords)
        EXPECT_TRUE(spelled.contains(whole)) << c.name << ": " << whole.toStdString() << " in "
                                             << spelled.join(u'|').toStdString();
    EXPECT_EQ(WordSplitter::join(words), text) << c.name;
    EXPECT_EQ(WordSplitter::words(text), spelled) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WordSplitterUnspacedTest,
    ::testing::Values(
        UnspacedCase{"chinese_with_latin", "我们下周一把CRM系统的报告发给客户。", 8, {"CRM", "客户。"}},
        UnspacedCase{"chinese_signs", "新版本v1.2的e-mail通知提高了15%的打开率。", 6, {"v1.2", "e-mail", "15%"}},
        UnspacedCase{"chinese_short_reply", "好的，谢谢。", 2, {"好的，", "谢谢。"}},
        UnspacedCase{"chinese_quoted", "他说「明天开会」然后就走了。", 5, {}},
        UnspacedCase{"japanese", "来週の月曜日までに資料を共有してください。", 6, {}},
        UnspacedCase{"japanese_katakana", "プロジェクトのスケジュールを確認しましょう。", 4, {}},
        UnspacedCase{"thai", "เราจะส่งรายงานให้ลูกค้าในวันจันทร์", 5, {}},
        UnspacedCase{"mixed_spaced", "我们 下周 讨论 CRM 系统", 5, {"CRM"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WordSplitterTest, AnOpeningBracketGoesWithTheWordAfterIt)
{
    const QStringList words = WordSplitter::words(QStringLiteral("请看「报告」。"));
    ASSERT_FALSE(words.isEmpty());
    for (const QString& word : words)
        EXPECT_FALSE(word.endsWith(u'「')) << word.toStdString();
    EXPECT_TRUE(std::any_of(words.begin(), words.end(), [](const QString& w) { return w.startsWith(u'「'); }));
}

// Words dropped from the middle leave a blank only where the text had white space.
TEST(WordSplitterTest, KeptWordsJoinWithTheTextsOwnSpacing)
{
    struct Row {
        const char* text;
        QList<bool> keep;
        const char* expected;
    };
    const Row rows[] = {
        {"so we can start now", {true, false, false, true, true}, "so start now"},
        {"我们 下周 讨论", {true, false, true}, "我们 讨论"},
        {"  leading and   trailing  ", {}, "leading and trailing"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(WordSplitter::join(WordSplitter::split(QString::fromUtf8(row.text)), row.keep),
                  QString::fromUtf8(row.expected))
            << row.text;

    const QString chinese = QStringLiteral("我们下周一把报告发给客户。");
    const QList<WordSplitter::Word> words = WordSplitter::split(chinese);
    QList<bool> keep(words.size(), true);
    keep[1] = false;
    const QString residual = WordSplitter::join(words, keep);
    EXPECT_FALSE(residual.contains(u' ')) << residual.toStdString();
    EXPECT_EQ(residual.size(), chinese.size() - words[1].text.size());
}

TEST(WordSplitterTest, SeamsTakeABlankUnlessBothSidesAreUnspaced)
{
    struct Row {
        const char* left;
        const char* right;
        const char* expected;
    };
    const Row rows[] = {
        {"we will", "send it", "we will send it"},
        {"我们下周", "发给客户", "我们下周发给客户"},
        {"好的。", "我们开始", "好的。我们开始"},
        {"コーヒー", "を飲む", "コーヒーを飲む"},
        {"系统", "CRM", "系统 CRM"},
        {"the report", "报告", "the report 报告"},
        {"", "报告", "报告"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(WordSplitter::joinAtSeam(QString::fromUtf8(row.left), QString::fromUtf8(row.right)),
                  QString::fromUtf8(row.expected))
            << row.left << " + " << row.right;
    EXPECT_EQ(WordSplitter::joinAtSeams({QStringLiteral("好的。"), QStringLiteral("我们开始。"), QStringLiteral("OK"),
                                         QString(), QStringLiteral("thanks")}),
              QStringLiteral("好的。我们开始。 OK thanks"));
    EXPECT_EQ(WordSplitter::joinAtSeams({}), QString());
}

// Each thread has a segmenter of its own: splitting on several threads at once gives every thread the same words.
TEST(WordSplitterTest, ThreadsSplitAtTheSameTime)
{
    const QString line = QStringLiteral("我们下周一把CRM系统的报告发给客户。来週の月曜日までに資料を共有してください。");
    const QStringList expected = WordSplitter::words(line);
    std::atomic<int> mismatches{0};
    QList<QThread*> threads;
    for (int t = 0; t < 4; ++t) {
        threads.append(QThread::create([&] {
            for (int i = 0; i < 200; ++i) {
                if (WordSplitter::words(line) != expected)
                    ++mismatches;
            }
        }));
    }
    for (QThread* thread : threads)
        thread->start();
    for (QThread* thread : threads) {
        thread->wait();
        delete thread;
    }
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
