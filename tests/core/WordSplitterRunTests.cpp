#include "core/WordSplitter.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace Qt::StringLiterals;

namespace {

// Long enough that a split which looks at the whole run again for every mark in it would show, short enough for a
// test on a busy machine either way.
constexpr int kRunLength = 3000;

QString run(const QString& unit)
{
    return unit.repeated(kRunLength);
}

// What a stuck recogniser or a pasted text may hand the splitter: a Chinese character and then a long run of marks
// and emoji without a blank. The run goes with the word before it, or with a Latin word it runs into, and an
// opening bracket with the word after it; the words give the text back exactly and none is marks alone.
TEST(WordSplitterRunTest, LongRunsOfMarksAfterAChineseCharacter)
{
    const QString marks = run(QStringLiteral("!?.,"));
    const QString emoji = run(QStringLiteral("\U0001F600\U0001F44D"));
    const QString mixed = run(QStringLiteral("!\U0001F600-"));
    struct Row {
        const char* name;
        QString text;
        QStringList expected;
    };
    const Row rows[] = {
        {"marks", u"好"_s + marks, {u"好"_s + marks}},
        {"emoji", u"好"_s + emoji, {u"好"_s + emoji}},
        {"marks and emoji", u"好"_s + mixed, {u"好"_s + mixed}},
        {"into a Latin word", u"好"_s + marks + u"ok"_s, {u"好"_s, marks + u"ok"_s}},
        {"Latin word in the run", u"好"_s + marks + u"ok"_s + emoji, {u"好"_s, marks + u"ok"_s + emoji}},
        {"then Chinese", u"好"_s + mixed + u"谢谢"_s, {u"好"_s + mixed, u"谢谢"_s}},
        {"then a bracket and Chinese", u"好"_s + emoji + u"「谢谢」"_s, {u"好"_s + emoji, u"「谢谢」"_s}},
        {"marks alone at the start", marks + u"好"_s, {marks + u"好"_s}},
    };
    for (const Row& row : rows) {
        const QList<WordSplitter::Word> words = WordSplitter::split(row.text);
        QStringList spelled;
        for (const WordSplitter::Word& word : words)
            spelled.append(word.text);
        EXPECT_EQ(spelled, row.expected) << row.name;
        EXPECT_EQ(WordSplitter::join(words), row.text) << row.name;
    }
}

}  // namespace
