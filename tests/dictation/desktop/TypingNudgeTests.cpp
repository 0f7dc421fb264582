#include "dictation/desktop/TypingNudgeWordCounter.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

struct CountCase {
    const char* name;
    const char* typed;  // '\b' stands for the delete key
    int words;
    bool nudge;
};

class WordCounting : public ::testing::TestWithParam<CountCase> {};

TEST_P(WordCounting, CountsCompletedWords)
{
    TypingNudgeWordCounter counter;
    bool nudged = false;
    const QString field = QStringLiteral("pid|entry|t|0|0|1|1");
    for (const QChar c : QString::fromUtf8(GetParam().typed))
        nudged = counter.keyTyped(field, c == u'\b' ? QString() : QString(c), c == u'\b') || nudged;
    EXPECT_EQ(counter.wordsTyped(), GetParam().words);
    EXPECT_EQ(nudged, GetParam().nudge);
}

INSTANTIATE_TEST_SUITE_P(Table, WordCounting, ::testing::Values(
    CountCase{"threeWordsThenBlank", "one two three ", 3, true},
    CountCase{"noFinalBlank", "one two three", 2, false},
    CountCase{"blanksInARow", "one    two ", 2, false},
    CountCase{"commaAndBlank", "a, b, c ", 3, true},
    CountCase{"deleteMidWord", "one tw\b ", 1, false},
    CountCase{"deleteThenLetter", "one tw\bo ", 2, false},
    CountCase{"lineBreakEndsAWord", "one\ntwo\tthree\n", 3, true},
    CountCase{"punctuationOnly", "!! ?? .. ", 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WordCounting, AnotherFieldOrNoFieldStartsAgain)
{
    TypingNudgeWordCounter counter;
    const auto type = [&counter](const std::optional<QString>& field, const QString& text) {
        bool nudged = false;
        for (const QChar c : text)
            nudged = counter.keyTyped(field, QString(c), false) || nudged;
        return nudged;
    };
    EXPECT_FALSE(type(QStringLiteral("a"), QStringLiteral("one two ")));
    EXPECT_FALSE(type(QStringLiteral("b"), QStringLiteral("three ")));
    EXPECT_EQ(counter.wordsTyped(), 1);
    EXPECT_FALSE(type(std::nullopt, QStringLiteral("x ")));
    EXPECT_EQ(counter.wordsTyped(), 0);
    EXPECT_TRUE(type(QStringLiteral("b"), QStringLiteral("one two three ")));
}

}  // namespace
