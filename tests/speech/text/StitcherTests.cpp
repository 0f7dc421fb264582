#include "TextTestSupport.h"
#include "core/WordSplitter.h"
#include "speech/text/TranscriptStitcher.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vesk;
using namespace Qt::StringLiterals;

TEST(TranscriptStitcher, Table)
{
    struct Row {
        const char* name;
        QString previous;
        QString next;
        int maxOverlapWords;
        QString expected;
    };
    const QString quarterly = u"the quarterly numbers are in and they look very good"_s;
    const std::vector<Row> rows{
        {"blank new text keeps previous as given", u"Hello there.  "_s, u"   "_s, 24, u"Hello there.  "_s},
        {"empty previous", u""_s, u"  we should start. "_s, 24, u"We should start."_s},
        {"exact overlap of two words", u"We went to the park"_s, u"the park and then home"_s, 24,
         u"We went to the park and then home"_s},
        {"one repeated word", u"I think that"_s, u"That is right"_s, 24, u"I think that is right"_s},
        {"lower case inside a sentence", u"See you"_s, u"The end"_s, 24, u"See you the end"_s},
        {"capital after a sentence end", u"See you."_s, u"the end"_s, 24, u"See you. The end"_s},
        {"capitals after a sentence end", u"Done!"_s, u"NASA called"_s, 24, u"Done! NASA called"_s},
        {"capitals inside a sentence", u"Done"_s, u"NASA called"_s, 24, u"Done NASA called"_s},
        {"the pronoun I", u"Done"_s, u"I agree"_s, 24, u"Done I agree"_s},
        {"I've and Ive compare equal", u"so I've"_s, u"Ive been there"_s, 24, u"so I've been there"_s},
        {"new words all said before", u"we shipped the new transcripts today"_s, u"shipped the new transcript"_s,
         24, u"we shipped the new transcripts today"_s},
        {"all but the first said before", u"we shipped the new transcripts today"_s,
         u"So shipped the new transcript"_s, 24, u"we shipped the new transcripts today"_s},
        {"repeat a little way into the new text", u"we agreed that the vendor is late"_s,
         u"so we agreed that the vendor is late again today"_s, 24,
         u"we agreed that the vendor is late again today"_s},
        {"head of the new text anywhere in the previous", quarterly + u" so we can move on"_s,
         quarterly + u" and the team is happy"_s, 24, quarterly + u" so we can move on and the team is happy"_s},
        {"window never below 8", u"we will review the budget for the marketing team next week"_s,
         u"the budget for the marketing team next week and then the sales team"_s, 2,
         u"we will review the budget for the marketing team next week and then the sales team"_s},
        {"kept words joined by single blanks", u"We  went\nhome"_s, u"and  then\nslept"_s, 24,
         u"We  went\nhome and then slept"_s},
        // One new word that only resembles a previous word is new speech, not a repeat.
        {"short new segment kept", u"We should go"_s, u"Good."_s, 24, u"We should go good."_s},
        {"short exact repeat dropped", u"We should go"_s, u"Go."_s, 24, u"We should go"_s},
        {"two loosely matching words kept", u"I think I can"_s, u"It can"_s, 24, u"I think I can it can"_s},
        // Names keep their capital at the seam.
        {"weekday", u"We met on"_s, u"Monday with John"_s, 24, u"We met on Monday with John"_s},
        {"contraction of I", u"yes"_s, u"I'm coming"_s, 24, u"yes I'm coming"_s},
        {"name written inside a sentence before", u"I talked to Priya about it and"_s, u"Priya agreed"_s, 24,
         u"I talked to Priya about it and Priya agreed"_s},
        {"capital only at a sentence start is no name", u"It went well. Then we left and"_s, u"Then slept"_s, 24,
         u"It went well. Then we left and then slept"_s},
        {"accented capital lowered", u"we said"_s, u"\u00C9t\u00E9 is over"_s, 24, u"we said \u00E9t\u00E9 is over"_s},
    };
    for (const Row& row : rows)
        EXPECT_EQ(TranscriptStitcher::stitch(row.previous, row.next, row.maxOverlapWords), row.expected) << row.name;
}

// Chinese and Japanese as the recogniser writes them: no spaces between words, full-width punctuation. The repeat
// at a seam is found in words all the same, the two texts join without a blank, and a word of those scripts
// matches only itself: "一" of "说一说" is not "一下" or "一个", so new speech that says them is kept.
TEST(TranscriptStitcher, TextWithoutSpaces)
{
    struct Row {
        const char* name;
        QString previous;
        QString next;
        QString expected;
    };
    const std::vector<Row> rows{
        {"Chinese repeat at the seam stitched once", u"我们今天主要讨论下个季度的销售计划"_s,
         u"下个季度的销售计划和预算的问题。"_s, u"我们今天主要讨论下个季度的销售计划和预算的问题。"_s},
        {"Japanese repeat at the seam stitched once", u"来週の会議では新しい製品について"_s,
         u"新しい製品について話し合いましょう。"_s, u"来週の会議では新しい製品について話し合いましょう。"_s},
        {"no repeat, full-width stop at the seam", u"好的，谢谢。"_s, u"我们开始吧。"_s, u"好的，谢谢。我们开始吧。"_s},
        {"Latin word after Chinese takes a blank", u"今天的会议"_s, u"OK 我们开始"_s, u"今天的会议 OK 我们开始"_s},
        {"Chinese after a Latin word takes a blank", u"我们用的是CRM"_s, u"系统的报告"_s, u"我们用的是CRM 系统的报告"_s},
        {"一下 is new speech, not the 一 of 说一说", u"大家先说一说自己的想法"_s, u"大家先说一下"_s,
         u"大家先说一说自己的想法大家先说一下"_s},
        {"一个 is new speech, not the 一 of 说一说", u"大家先说一说自己的想法"_s, u"大家先说一个"_s,
         u"大家先说一说自己的想法大家先说一个"_s},
        {"new Chinese text said before is dropped", u"我们下周把报告发给客户，然后再开会。"_s,
         u"把报告发给客户"_s, u"我们下周把报告发给客户，然后再开会。"_s},
    };
    for (const Row& row : rows)
        EXPECT_EQ(TranscriptStitcher::stitch(row.previous, row.next, 48), row.expected) << row.name;
}

// Chinese and Japanese end a sentence with their own marks: a Latin word after one starts a sentence and keeps its
// capital, as after a full stop; inside a sentence it is lowered as ever.
TEST(TranscriptStitcher, SentenceEndsOfScriptsWithoutSpaces)
{
    struct Row {
        const char* name;
        QString previous;
        QString next;
        QString expected;
    };
    const std::vector<Row> rows{
        {"after an ideographic full stop", u"好的，谢谢大家。"_s, u"Zoom 的链接我发到群里了。"_s,
         u"好的，谢谢大家。 Zoom 的链接我发到群里了。"_s},
        {"after a full-width question mark", u"这个方案大家同意吗？"_s, u"Jira 里面已经建好任务了"_s,
         u"这个方案大家同意吗？ Jira 里面已经建好任务了"_s},
        {"after a full-width exclamation mark", u"太好了！"_s, u"Slack 上再通知一下"_s,
         u"太好了！ Slack 上再通知一下"_s},
        {"after a half-width ideographic stop", u"ｼﾘｮｳｦｵｸﾘﾏｽ｡"_s, u"Teams ﾃﾞ ﾊﾅｼﾏｽ"_s,
         u"ｼﾘｮｳｦｵｸﾘﾏｽ｡ Teams ﾃﾞ ﾊﾅｼﾏｽ"_s},
        {"inside a sentence", u"我们下周用"_s, u"Zoom 开会"_s, u"我们下周用 zoom 开会"_s},
    };
    for (const Row& row : rows)
        EXPECT_EQ(TranscriptStitcher::stitch(row.previous, row.next, 24), row.expected) << row.name;
    for (const QString& ended : {u"好的。"_s, u"本当ですか？"_s, u"すごい！"_s, u"ﾊｲ｡"_s, u"确定．"_s})
        EXPECT_TRUE(TranscriptStitcher::endsSentence(ended)) << ended.toStdString();
    EXPECT_FALSE(TranscriptStitcher::endsSentence(u"好的，"_s));
}

TEST(TranscriptStitcher, OverlapSearches)
{
    const QStringList previous = u"one two three four five six"_s.split(u' ');
    EXPECT_EQ(TranscriptStitcher::exactOverlap(previous, u"five six seven"_s.split(u' '), 8), 2);
    EXPECT_EQ(TranscriptStitcher::exactOverlap(previous, u"five six seven"_s.split(u' '), 1), 0);
    EXPECT_EQ(TranscriptStitcher::exactOverlap({}, u"five"_s.split(u' '), 8), 0);
    // Fuzzy search needs tails of at least five words, four of them not empty.
    EXPECT_EQ(TranscriptStitcher::fuzzyOverlap(previous, u"x two three four five six seven"_s.split(u' '), 8), 6);
    EXPECT_EQ(TranscriptStitcher::fuzzyOverlap(previous, u"x three four five six"_s.split(u' '), 8), 0);
    EXPECT_EQ(TranscriptStitcher::fuzzyOverlap(u"a — — — b c"_s.split(u' '), u"x — — — b c"_s.split(u' '), 8), 0);
    // Wide search: at least 8 new words; from 9 on, the head without its first word also counts.
    const QStringList long_ = u"a b c d e f g h i j k"_s.split(u' ');
    EXPECT_EQ(TranscriptStitcher::wideOverlap(long_, u"c d e f g h i j z"_s.split(u' '), 48), 8);
    EXPECT_EQ(TranscriptStitcher::wideOverlap(long_, u"z c d e f g h i j"_s.split(u' '), 48), 9);
    EXPECT_EQ(TranscriptStitcher::wideOverlap(long_, u"c d e f g h i"_s.split(u' '), 48), 0);
}

TEST(TranscriptStitcher, LetterCase)
{
    const std::vector<TextCase> capitalize{
        {"lower-case letter", u"end."_s, u"End."_s},
        {"already upper", u"End"_s, u"End"_s},
        {"not a letter", u"3pm"_s, u"3pm"_s},
        {"sharp s becomes two letters", u"\u00DFe"_s, u"SSe"_s},
        {"decomposed accent", u"e\u0301t\u00E9"_s, u"E\u0301t\u00E9"_s},
    };
    for (const TextCase& row : capitalize)
        EXPECT_EQ(TranscriptStitcher::capitalizeFirstLetter(row.input), row.expected) << row.name;
    const std::vector<TextCase> lowercase{
        {"capitalised word", u"The"_s, u"the"_s},
        {"single capital", u"A"_s, u"a"_s},
        {"pronoun", u"I"_s, u"I"_s},
        {"pronoun contraction", u"I\u2019ll"_s, u"I\u2019ll"_s},
        {"acronym", u"NASA"_s, u"NASA"_s},
        {"capital and digit", u"A1"_s, u"a1"_s},
        {"month", u"March,"_s, u"March,"_s},
        {"empty", u""_s, u""_s},
    };
    for (const TextCase& row : lowercase)
        EXPECT_EQ(TranscriptStitcher::lowercaseFirstLetter(row.input), row.expected) << row.name;
    EXPECT_EQ(TranscriptStitcher::sentenceCased(u"  hello world"_s), u"  Hello world"_s);
    EXPECT_EQ(TranscriptStitcher::sentenceCased(u"   "_s), u"   "_s);
    EXPECT_TRUE(TranscriptStitcher::endsSentence(u"  "_s));
    EXPECT_TRUE(TranscriptStitcher::endsSentence(u"Really?  "_s));
    EXPECT_FALSE(TranscriptStitcher::endsSentence(u"Really,"_s));
}

// Stitching one window after another onto what the last call returned reuses that call's split of the text; the
// result must be the one a fresh split gives. The fresh results come from another thread, whose stitching shares
// nothing with this one, each call given a previous text with a trailing blank so that it is new to the stitcher.
TEST(TranscriptStitcher, ConsecutiveWindowsGiveTheSameResultAsSeparateCalls)
{
    const QStringList windows{
        u"So the plan for this quarter is simple."_s,
        u"is simple. We ship the new recorder to the first"_s,
        u"to the first customers in March and then"_s,
        u"And then we look at the numbers again."_s,
        u"numbers again."_s,
        u"Okay. Priya will send the deck and Priya"_s,
        u"Priya will follow up with the vendor about the"_s,
        u"   "_s,
        u"about the hardware delay, which is still two weeks."_s,
    };
    QStringList fresh;
    std::thread([&] {
        QString text;
        for (const QString& window : windows) {
            text = TranscriptStitcher::stitch(text + u' ', window, 48).trimmed();
            fresh.append(text);
        }
    }).join();
    QString consecutive;
    for (qsizetype i = 0; i < windows.size(); ++i) {
        consecutive = TranscriptStitcher::stitch(consecutive, windows[i], 48);
        EXPECT_EQ(consecutive, fresh[i]) << windows[i].toStdString();
    }
    EXPECT_EQ(consecutive,
              u"So the plan for this quarter is simple. We ship the new recorder to the first customers in March and "
              "then we look at the numbers again. Okay. Priya will send the deck and Priya will follow up with the "
              "vendor about the hardware delay, which is still two weeks."_s);
}

// The same for text without spaces, where the last piece of one result and the next window run on as one piece
// and may be cut differently together ("讨论一" and "下预算" hold "一下"): the next window must be matched against
// what a fresh split of the text gives, or its repeat of "讨论一下预算" is not found.
TEST(TranscriptStitcher, ConsecutiveWindowsWithoutSpacesGiveTheSameResultAsSeparateCalls)
{
    const QStringList windows{
        u"大家好，今天我们主要讨论一"_s,
        u"下预算"_s,
        u"讨论一下预算的问题和下个季度的计划。"_s,
        u"下个季度的计划。首先请王经理介绍一下目前的客户情况。"_s,
        u"目前的客户情况。上个月新客户增加了百分之十五，"_s,
        u"但是老客户的续约率有所下降。"_s,
    };
    QStringList fresh;
    std::thread([&] {
        QString text;
        for (const QString& window : windows) {
            text = TranscriptStitcher::stitch(text + u' ', window, 48).trimmed();
            fresh.append(text);
        }
    }).join();
    QString consecutive;
    for (qsizetype i = 0; i < windows.size(); ++i) {
        consecutive = TranscriptStitcher::stitch(consecutive, windows[i], 48);
        EXPECT_EQ(consecutive, fresh[i]) << windows[i].toStdString();
    }
    EXPECT_EQ(consecutive, u"大家好，今天我们主要讨论一下预算的问题和下个季度的计划。首先请王经理介绍一下目前的客户情况。"
                           "上个月新客户增加了百分之十五，但是老客户的续约率有所下降。"_s);
}

// Texts without blanks between words, with the marks a recogniser may put between them: half-width and full-width
// sentence ends, Latin words and numbers after them, brackets, kana, emoji. From wherever a split starts afresh, the
// words up to the end are the last words of the whole text.
TEST(TranscriptStitcher, ASplitFromWhereWordsStartAfreshEndsAsTheWholeTextsSplit)
{
    const QStringList texts{
        u"大家好!今天我们讨论一下预算?首先请王经理介绍一下目前的客户情况.上个月新客户增加了百分之十五"_s,
        u"我们发了.e-mail给客户。然后v1.2的版本快了3.5倍?好的!OK.下周见"_s,
        u"他说「。好的」然后!「明天开会」吧?カタカナ!ひらがな.テスト。終わり"_s,
        u"他说「.好的」然后「!明天开会」吧"_s,
        u"?!好的，我们开始。!好"_s,
        u"我们 下周 讨论 CRM 系统. 好的!谢谢。 Zoom 会议?行"_s,
        u"好\U0001F600!我们开始吧?\U0001F389走.\U00020000字!\U00020001"_s,
        u"So we said. Then we left! OK?"_s,
    };
    for (const QString& text : texts) {
        const QStringList whole = WordSplitter::words(text);
        for (qsizetype position = 0; position <= text.size(); ++position) {
            const qsizetype start = TranscriptStitcher::resplitStart(text, position);
            ASSERT_LE(start, position);
            const QStringList tail = WordSplitter::words(QStringView(text).sliced(start));
            ASSERT_LE(tail.size(), whole.size());
            EXPECT_EQ(tail, whole.mid(whole.size() - tail.size()))
                << text.toStdString() << " from " << start << " (asked " << position << ")";
        }
    }
    // It starts after the last blank or sentence end before the place asked, not at the text's start.
    const QString text = texts[0];
    EXPECT_EQ(TranscriptStitcher::resplitStart(text, text.size()), text.indexOf(u"上个月"_s));
    EXPECT_EQ(TranscriptStitcher::resplitStart(text, text.indexOf(u"上个月"_s) - 1), text.indexOf(u"首先"_s));
    EXPECT_EQ(TranscriptStitcher::resplitStart(texts[5], texts[5].indexOf(u"谢谢"_s) - 1), texts[5].indexOf(u"好的"_s));
    EXPECT_EQ(TranscriptStitcher::resplitStart(u"好的，谢谢，再见"_s, 7), 0);
}

// A long meeting as the recogniser writes Chinese, each window saying the last sentence of the one before again: every
// sentence comes out once, however much of the transcript has been stitched before a seam. Sentences end with
// full-width marks where a window starts again and with half-width ones inside windows too, and one holds a Latin
// word between blanks.
TEST(TranscriptStitcher, ALongChineseTranscriptHoldsEverySentenceOnce)
{
    const QStringList sentences{
        u"大家好，今天我们主要讨论一下预算的问题。"_s,
        u"还有下个季度的计划!"_s,
        u"首先请王经理介绍一下目前的客户情况？"_s,
        u"上个月新客户增加了百分之十五."_s,
        u"但是老客户的续约率有所下降。"_s,
        u"我觉得我们需要尽快安排一次客户回访!"_s,
        u"了解他们的真实需求，再决定下一步怎么做。"_s,
        u"另外市场部提出要在下个月做一次推广活动."_s,
        u"预算大概是五十万，这个需要财务部确认一下？"_s,
        u"好的，我下周一把方案发给大家。"_s,
        u"我们用 Zoom 开会还是在会议室？"_s,
        u"会议室已经订好了，就在三楼。"_s,
        u"那测试的进度怎么样了！"_s,
        u"新版本的功能基本都完成了，还有两个问题要修。"_s,
        u"上线时间可能要推迟一周。"_s,
        u"客户那边能接受吗？"_s,
        u"我昨天跟他们的经理说过了，他们觉得没有问题。"_s,
        u"那就按照这个计划来!"_s,
        u"设计部的同事下周会把新的界面发过来。"_s,
        u"文档也需要更新一下?"_s,
        u"对，用户手册和安装说明都要改。"_s,
        u"这个由我来负责吧。"_s,
        u"还有一个事情，销售部想要看一下最新的数据！"_s,
        u"数据我今天下午整理好发给他们。"_s,
        u"大家还有什么问题吗？"_s,
        u"没有的话我们今天就到这里，谢谢大家。"_s,
    };
    QString transcript;
    for (qsizetype first = 0; first + 1 < sentences.size(); first += 2)
        transcript = TranscriptStitcher::stitch(transcript, sentences.mid(first, 3).join(QString()), 48);
    EXPECT_EQ(transcript, sentences.join(QString()));
}

// A window that says again the words on both sides of the last seam, in a text without blanks: it is matched against
// the words a fresh split of the stitched text gives, so its repeat is found and dropped.
TEST(TranscriptStitcher, AWindowRepeatingBothSidesOfTheLastSeamWithoutSpaces)
{
    const QStringList windows{
        u"我们今天讨论预算的问题。"_s,
        u"问题。下周开会"_s,
        u"预算的问题。下周开会的时间!大家看一下"_s,
        u"开会的时间!大家看一下日程。"_s,
    };
    QString transcript;
    for (const QString& window : windows)
        transcript = TranscriptStitcher::stitch(transcript, window, 48);
    EXPECT_EQ(transcript, u"我们今天讨论预算的问题。下周开会的时间!大家看一下日程。"_s);
}
