#include "TextTestSupport.h"
#include "config/EnglishSpellingPreference.h"
#include "config/TranscriptionSpeechLanguage.h"
#include "speech/text/BritishSpellingConverter.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace Qt::StringLiterals;

TEST(BritishSpelling, Table)
{
    const std::vector<TextCase> cases{
        {"sentence", u"My favorite color is gray."_s, u"My favourite colour is grey."_s},
        {"capitals", u"COLOR"_s, u"COLOUR"_s},
        {"capitalised", u"Color"_s, u"Colour"_s},
        {"lower case", u"color"_s, u"colour"_s},
        {"mixed case, capital first", u"CoLoR"_s, u"Colour"_s},
        {"mixed case, small first", u"cOLOR"_s, u"colour"_s},
        {"longer word", u"Colorado"_s, u"Colorado"_s},
        {"word ending in a table word", u"multicolor"_s, u"multicolor"_s},
        {"prefixed word", u"recenter"_s, u"recenter"_s},
        {"hyphen is a boundary", u"color-blind"_s, u"colour-blind"_s},
        {"comma is a boundary", u"colors,"_s, u"colours,"_s},
        {"z to s", u"analyzes"_s, u"analyses"_s},
        {"already British", u"analyses"_s, u"analyses"_s},
        {"er to re", u"centers"_s, u"centres"_s},
        {"doubled l", u"labeled"_s, u"labelled"_s},
        {"or to our", u"colored"_s, u"coloured"_s},
        {"single pairs", u"Mom likes math and aluminum airplanes"_s, u"Mum likes maths and aluminium airplanes"_s},
        {"empty", u""_s, u""_s},
        // A combining accent continues the word, so this is not the word "color".
        {"combining mark", u"color\u0301"_s, u"color\u0301"_s},
        {"emoji is no letter", u"color\U0001F3A8"_s, u"colour\U0001F3A8"_s},
        {"one-letter capitals are capitalised", u"Gray GRAY"_s, u"Grey GREY"_s},
    };
    for (const TextCase& row : cases)
        EXPECT_EQ(BritishSpellingConverter::convert(row.input), row.expected) << row.name;
    EXPECT_EQ(BritishSpellingConverter::wordPairs().size(), 63);
    EXPECT_EQ(BritishSpellingConverter::replaceWholeWord(u"the Center center"_s, u"center"_s, u"centre"_s),
              u"the Centre centre"_s);
}

TEST(RecognitionLanguage, CasesRawValuesAndNames)
{
    struct Row {
        TranscriptionSpeechLanguage language;
        QString rawValue;
        QString displayName;
        bool englishSpelling;
    };
    const std::vector<Row> rows{
        {TranscriptionSpeechLanguage::autoDetect, u"auto"_s, u"Detect automatically"_s, true},
        {TranscriptionSpeechLanguage::english, u"en"_s, u"English"_s, true},
        {TranscriptionSpeechLanguage::french, u"fr"_s, u"French"_s, false},
        {TranscriptionSpeechLanguage::german, u"de"_s, u"German"_s, false},
        {TranscriptionSpeechLanguage::spanish, u"es"_s, u"Spanish"_s, false},
        {TranscriptionSpeechLanguage::italian, u"it"_s, u"Italian"_s, false},
        {TranscriptionSpeechLanguage::portuguese, u"pt"_s, u"Portuguese"_s, false},
        {TranscriptionSpeechLanguage::dutch, u"nl"_s, u"Dutch"_s, false},
        {TranscriptionSpeechLanguage::polish, u"pl"_s, u"Polish"_s, false},
        {TranscriptionSpeechLanguage::japanese, u"ja"_s, u"Japanese"_s, false},
        {TranscriptionSpeechLanguage::chinese, u"zh"_s, u"Chinese"_s, false},
    };
    const QList<TranscriptionSpeechLanguage>& all = TranscriptionSpeechLanguage::allCases();
    ASSERT_EQ(all.size(), static_cast<qsizetype>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(all[static_cast<qsizetype>(i)], row.language) << i;
        EXPECT_EQ(row.language.rawValue(), row.rawValue);
        EXPECT_EQ(row.language.id(), row.rawValue);
        EXPECT_EQ(row.language.displayName(), row.displayName);
        EXPECT_EQ(row.language.allowsEnglishSpelling(), row.englishSpelling) << row.rawValue.toStdString();
        EXPECT_EQ(TranscriptionSpeechLanguage::fromRawValue(row.rawValue), row.language);
    }
    for (const QString& unknown : {u"EN"_s, u"english"_s, u""_s, u" en"_s, u"Auto"_s})
        EXPECT_FALSE(TranscriptionSpeechLanguage::fromRawValue(unknown)) << unknown.toStdString();
    EXPECT_NE(qHash(TranscriptionSpeechLanguage(TranscriptionSpeechLanguage::english)),
              qHash(TranscriptionSpeechLanguage(TranscriptionSpeechLanguage::french)));
}

TEST(EnglishSpelling, CasesAndRawValues)
{
    const QList<EnglishSpellingPreference>& all = EnglishSpellingPreference::allCases();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0], EnglishSpellingPreference::american);
    EXPECT_EQ(all[1], EnglishSpellingPreference::british);
    EXPECT_EQ(all[0].rawValue(), u"american"_s);
    EXPECT_EQ(all[1].rawValue(), u"british"_s);
    EXPECT_EQ(EnglishSpellingPreference::fromRawValue(u"american"_s), EnglishSpellingPreference::american);
    EXPECT_EQ(EnglishSpellingPreference::fromRawValue(u"british"_s), EnglishSpellingPreference::british);
    for (const QString& unknown : {u"British"_s, u"uk"_s, u""_s})
        EXPECT_FALSE(EnglishSpellingPreference::fromRawValue(unknown)) << unknown.toStdString();
}
