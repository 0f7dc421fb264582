#include "TextTestSupport.h"
#include "speech/text/DictationTextCleanup.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace Qt::StringLiterals;
namespace DTC = vesk::DictationTextCleanup;

TEST(NonSpeechAnnotations, Table)
{
    const std::vector<TextCase> cases{
        {"blank audio tag", u"[BLANK_AUDIO]"_s, u""_s},
        {"tag in lower case", u"[blank_audio]"_s, u""_s},
        {"unclosed tag", u"[BLANK_AUD"_s, u""_s},
        {"parenthesised tag", u"(Applause) Thank you all for coming."_s, u"Thank you all for coming"_s},
        {"speaker marker", u">> So the numbers are in."_s, u"So the numbers are in"_s},
        {"stock phrase only", u"Thanks for watching!"_s, u""_s},
        {"stock phrase at the start", u"Thanks for your time today"_s, u"today"_s},
        {"no pattern allows the you", u"Thank you for your time today"_s, u"Thank you for your time today"_s},
        {"spelling instruction", u"We use British English spelling throughout the report"_s,
         u"We use the report"_s},
        {"several tags", u"[MUSIC] [typing sounds] (laughter) we are back [inaudible]"_s, u"we are back"_s},
        {"stock phrase needs a word boundary", u"please subscribers to the list"_s,
         u"please subscribers to the list"_s},
        {"accented letter continues a word", u"please subscribe\u0301 now"_s, u"please subscribe\u0301 now"_s},
        {"edge brackets", u"[[hello]]"_s, u"hello"_s},
        // A question or exclamation keeps its mark; a final full stop still goes.
        {"question keeps its mark", u"Can you send me the report before the meeting?"_s,
         u"Can you send me the report before the meeting?"_s},
        {"exclamation keeps its marks", u"That is great?! "_s, u"That is great?!"_s},
        {"closing punctuation after the mark goes", u"(Is it done?)."_s, u"Is it done?"_s},
        {"full-width question mark", u"\u672C\u5F53\u3067\u3059\u304B\uFF1F"_s, u"\u672C\u5F53\u3067\u3059\u304B\uFF1F"_s},
        {"curly quotes trimmed", u"\u201CWe are live.\u201D"_s, u"We are live"_s},
    };
    expectTable(DTC::stripNonSpeechAnnotations, cases);
}

TEST(TranscriptNoiseFilter, Table)
{
    const QString quarterly = u"the quarterly numbers are in and they look very good"_s;
    const std::vector<TextCase> cases{
        {"noise repeated", u"Click click."_s, u""_s},
        {"noise pair", u"tap tap"_s, u""_s},
        {"filler with full stop", u"Okay."_s, u""_s},
        {"filler with exclamation", u"OK!"_s, u""_s},
        {"filler as a question", u"Okay?"_s, u""_s},
        {"filler", u"Yeah"_s, u""_s},
        {"pronoun alone", u"I"_s, u""_s},
        {"typing", u"Typing..."_s, u""_s},
        {"typing tag", u"[typing]"_s, u""_s},
        {"blank audio words", u"Blank audio"_s, u""_s},
        {"blanks only", u"   "_s, u""_s},
        {"noise phrase with punctuation", u"Mouse clicks!"_s, u""_s},
        {"speech stays", u"Okay, let's start"_s, u"Okay, let's start"_s},
        {"repeated fillers", u"okay, okay"_s, u"okay, okay"_s},
        {"word repeated to a filler", u"the the the"_s, u""_s},
        {"phrase said twice", quarterly + u' ' + quarterly + u'.', quarterly},
        {"full stop makes the copies differ", quarterly + u". "_s + quarterly + u'.',
         quarterly + u". "_s + quarterly},
        {"question kept", u"Can we start?"_s, u"Can we start?"_s},
        // Chinese and Japanese close every sentence with a mark of their own, and drafts of those scripts join
        // without a blank: the mark is all that parts two sentences, so it stays.
        {"ideographic full stop kept", u"我们下周讨论上线计划。"_s, u"我们下周讨论上线计划。"_s},
        {"Japanese full stop kept", u"資料は私が準備します。 "_s, u"資料は私が準備します。"_s},
        {"half-width ideographic stop kept", u"ｼﾘｮｳｦｵｸﾘﾏｽ｡"_s, u"ｼﾘｮｳｦｵｸﾘﾏｽ｡"_s},
        {"full-width full stop kept", u"上线计划已经确定．"_s, u"上线计划已经确定．"_s},
        {"stop alone is no speech", u"。"_s, u""_s},
        {"filler with a Chinese stop", u"Okay。"_s, u""_s},
    };
    expectTable(DTC::filterTranscriptNoise, cases);
    EXPECT_FALSE(DTC::isNoisePhrase(u""_s));
    EXPECT_TRUE(DTC::isNoisePhrase(u"  Soft Applause. "_s));
    EXPECT_FALSE(DTC::isNoisePhrase(u"soft applause please"_s));
}

TEST(DictationCleanup, Table)
{
    struct Row {
        const char* name;
        QString input;
        QString cleanedUp;  // with the clean-up setting on
        QString plain;      // with it off
    };
    const std::vector<Row> rows{
        {"only a tag", u"  [BLANK_AUDIO]  "_s, u""_s, u""_s},
        {"leading filler", u"um so we should ship it"_s, u"so we should ship it"_s, u"um so we should ship it"_s},
        {"filler followed by a comma stays", u"Um, so we should ship it."_s, u"Um, so we should ship it"_s,
         u"Um, so we should ship it"_s},
        {"several fillers", u"uh um like, so where were we"_s, u"so where were we"_s,
         u"uh um like, so where were we"_s},
        {"erm", u"Erm okay let's go"_s, u"okay let's go"_s, u"Erm okay let's go"_s},
        {"word beginning like a filler", u"errands are done"_s, u"errands are done"_s, u"errands are done"_s},
        {"like as a filler", u"Like I said, it is done"_s, u"I said, it is done"_s, u"Like I said, it is done"_s},
        {"self-correction", u"Send it on Monday, no wait, on Tuesday."_s, u"on Tuesday"_s,
         u"Send it on Monday, no wait, on Tuesday"_s},
        {"correction too short", u"I mean it"_s, u"I mean it"_s, u"I mean it"_s},
        // A cue is found only as words of its own, never inside a word.
        {"cue inside a word", u"I played the piano, then left"_s, u"I played the piano, then left"_s,
         u"I played the piano, then left"_s},
        {"later cue in the table wins", u"I mean the blue one no wait the red one"_s,
         u"the blue one no wait the red one"_s, u"I mean the blue one no wait the red one"_s},
        {"cue order in the text", u"the blue one no wait I mean the red one"_s, u"the red one"_s,
         u"the blue one no wait I mean the red one"_s},
        {"corrected question keeps its mark", u"Can you send it, no wait, can you call him?"_s,
         u"can you call him?"_s, u"Can you send it, no wait, can you call him?"_s},
        {"no as a word is a cue", u"The answer is no, unless they pay more"_s, u"unless they pay more"_s,
         u"The answer is no, unless they pay more"_s},
        {"only a formatting command", u"new paragraph"_s, u""_s, u"new paragraph"_s},
        {"repeats removed", u"I think I think we should go"_s, u"I think we should go"_s,
         u"I think we should go"_s},
        {"layout by voice", u"shopping list bullet milk bullet eggs"_s, u"shopping list\n\u2022 milk\n\u2022 eggs"_s,
         u"shopping list bullet milk bullet eggs"_s},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(DTC::cleanUpDictatedText(row.input, true), row.cleanedUp) << row.name;
        EXPECT_EQ(DTC::cleanUpDictatedText(row.input, false), row.plain) << row.name;
    }
}

TEST(SpokenFormatting, Table)
{
    const std::vector<TextCase> cases{
        {"ordinals and a paragraph", u"first point new paragraph second point"_s, u"1. point\n\n2. point"_s},
        {"bullets", u"shopping list bullet milk bullet eggs bullet bread"_s,
         u"shopping list\n\u2022 milk\n\u2022 eggs\n\u2022 bread"_s},
        {"longer bullet commands first", u"shopping list bullet point milk next bullet eggs"_s,
         u"shopping list\n\u2022 milk\n\u2022 eggs"_s},
        {"numbered items", u"number one milk number two eggs"_s, u"1. milk\n2. eggs"_s},
        {"one number said in passing", u"buy milk number one priority"_s, u"buy milk number one priority"_s},
        {"digits", u"item 1 milk item 2 eggs item 10 bread"_s, u"1. milk\n2. eggs\n10. bread"_s},
        {"rising ordinals", u"first we ship second we test"_s, u"1. we ship\n2. we test"_s},
        {"falling ordinals", u"second we ship first we test"_s, u"second we ship first we test"_s},
        {"ordinal spelled with a long s", u"\u017Fecond we ship third we test"_s, u"2. we ship\n3. we test"_s},
        {"ordinals with punctuation", u"First, call the client. Second, send the deck."_s,
         u"1. call the client.\n2. send the deck."_s},
        {"greeting already on its own line", u"good morning everyone new paragraph the numbers are in"_s,
         u"good morning everyone\n\nthe numbers are in"_s},
        {"greeting with a name", u"hi everyone thanks for the update"_s, u"hi everyone,\n\nthanks for the update"_s},
        {"title and name", u"Dear Sir I hope you are well"_s, u"Dear Sir,\n\nI hope you are well"_s},
        {"greeting alone", u"Hi everyone"_s, u"Hi everyone,"_s},
        {"to a name", u"To everyone thanks for coming"_s, u"To everyone,\n\nthanks for coming"_s},
        {"to all is no name", u"To all staff please note the change"_s, u"To all staff please note the change"_s},
        {"to the is no name", u"to the team please review the notes"_s, u"to the team please review the notes"_s},
        {"greeting after a sentence", u"That is all. Hello everyone I wanted to follow up"_s,
         u"That is all. Hello everyone,\n\nI wanted to follow up"_s},
        {"lower-case greeting after a sentence", u"see you then. hi there we need to talk"_s,
         u"see you then. hi there,\n\nwe need to talk"_s},
        {"two-word name with punctuation", u"Hi team, how are you?"_s, u"Hi team, how,\n\nare you?"_s},
        {"greeting must end at a blank", u"hill walkers are welcome"_s, u"hill walkers are welcome"_s},
        {"greeting without a name", u"hello"_s, u"hello"_s},
        {"greeting inside a sentence", u"I said hello to him"_s, u"I said hello to him"_s},
        {"no change of letter case", u"Good Evening Dr Smith we have news"_s,
         u"Good Evening Dr Smith,\n\nwe have news"_s},
    };
    expectTable(DTC::applySpokenFormatting, cases);
}

TEST(SpokenFormatting, Helpers)
{
    EXPECT_EQ(DTC::numberedItemMarker(u"Item 3"_s), u"\n3. "_s);
    EXPECT_EQ(DTC::numberedItemMarker(u"number ten"_s), u"\n10. "_s);
    EXPECT_EQ(DTC::numberedItemMarker(u"something else"_s), u"\n1. "_s);
    EXPECT_EQ(DTC::sortedLongestFirst({u"bullet"_s, u"new bullet"_s, u"dash point"_s, u"bullet point"_s}),
              QStringList({u"bullet point"_s, u"new bullet"_s, u"dash point"_s, u"bullet"_s}));
    EXPECT_EQ(DTC::numberedItemPhrases().size(), 40);

    const std::vector<TextCase> tidy{
        {"blanks around line breaks", u"a  \n  b"_s, u"a\nb"_s},
        {"at most one empty line", u"a\n\n\n\nb"_s, u"a\n\nb"_s},
        {"blank after a bullet", u"\u2022milk"_s, u"\u2022 milk"_s},
        {"blank after a number", u"x\n2.eggs"_s, u"x\n2. eggs"_s},
        {"runs of blanks inside lines", u" a \t b\u00A0\u00A0c  "_s, u"a b c"_s},
    };
    expectTable(DTC::tidyLayout, tidy);

    qsizetype position = 3;
    EXPECT_EQ(DTC::parseSalutationName(u"Hi Dr Jane Smith thanks"_s, position), QStringList({u"Dr"_s, u"Jane"_s}));
    EXPECT_EQ(position, 10);
    EXPECT_EQ(DTC::skipInlineWhitespace(u"a \t\nb"_s, 1), 3);
    EXPECT_FALSE(DTC::parseGreetingSalutation(u"hello"_s, 0));
    const std::optional<DTC::Salutation> found = DTC::parseToSalutation(u"To Anna and Ben we"_s, 0);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->greeting, u"To"_s);
    EXPECT_EQ(found->name, u"Anna and"_s);
    EXPECT_EQ(found->end, 12);
}
