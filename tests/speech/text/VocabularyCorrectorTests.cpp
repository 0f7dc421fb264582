#include "TextTestSupport.h"
#include "config/VocabularyCorrection.h"
#include "speech/text/VocabularyCorrector.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace vesk;
using namespace Qt::StringLiterals;

namespace {

VocabularyCorrection correction(QStringList variants, QString correct)
{
    return VocabularyCorrection::create(std::move(variants), std::move(correct));
}

}  // namespace

TEST(VocabularyCorrector, Table)
{
    struct Row {
        const char* name;
        QList<VocabularyCorrection> corrections;
        QString text;
        QString expected;
    };
    const VocabularyCorrection vesk = correction({u"vesk"_s}, u"Vesk"_s);
    const VocabularyCorrection nyc = correction({u"new york city"_s}, u"NYC"_s);
    const VocabularyCorrection yorke = correction({u"york"_s}, u"Yorke"_s);
    const std::vector<Row> rows{
        {"any letter case", {vesk}, u"vesk, VESK and Vesk"_s, u"Vesk, Vesk and Vesk"_s},
        {"whole words only", {vesk}, u"vesks misvesk vesk_x"_s, u"vesks misvesk vesk_x"_s},
        {"variant equal to the correct form", {correction({u"Vesk"_s}, u"Vesk"_s)}, u"vesk"_s, u"vesk"_s},
        {"longer variant first", {nyc, yorke}, u"new york city and york"_s, u"NYC and Yorke"_s},
        {"longer variant first, other list order", {yorke, nyc}, u"new york city and york"_s, u"NYC and Yorke"_s},
        {"blanks between words as typed", {correction({u"new york"_s}, u"NY"_s)}, u"new  york"_s, u"new  york"_s},
        {"pattern characters are literal", {correction({u"a+b"_s}, u"sum"_s)}, u"a+b aab"_s, u"sum aab"_s},
        {"dots are literal", {correction({u"e.g"_s}, u"for example"_s)}, u"e.g egg eXg"_s, u"for example egg eXg"_s},
        {"dollar goes in literally", {correction({u"five dollars"_s}, u"$5"_s)}, u"five dollars"_s, u"$5"_s},
        {"backslash goes in literally", {correction({u"a or b"_s}, u"a\\b \\1"_s)}, u"a or b"_s, u"a\\b \\1"_s},
        {"non-word end needs a word character beyond", {correction({u"C#"_s}, u"C-sharp"_s)}, u"C#x and C# code"_s,
         u"C-sharpx and C# code"_s},
        {"empty text", {vesk}, u""_s, u""_s},
        {"empty list", {}, u"vesk"_s, u"vesk"_s},
        {"empty variant ignored", {correction({u""_s}, u"X"_s)}, u"a b"_s, u"a b"_s},
        {"variant not trimmed", {correction({u" vesk"_s}, u"Vesk"_s)}, u"vesk"_s, u"vesk"_s},
        {"accented capitals", {correction({u"zo\u00EB"_s}, u"Zo\u00EB"_s)}, u"ZO\u00CB said"_s, u"Zo\u00EB said"_s},
        {"combining accent continues the word", {correction({u"cafe"_s}, u"Caf\u00E9"_s)}, u"cafe\u0301 cafe"_s,
         u"cafe\u0301 Caf\u00E9"_s},
        {"emoji is a boundary", {correction({u"rocket"_s}, u"Rocket"_s)}, u"rocket\U0001F680"_s,
         u"Rocket\U0001F680"_s},
        {"curly apostrophe inside the variant", {correction({u"dont\u2019 panic"_s}, u"Don't Panic"_s)},
         u"dont\u2019 panic"_s, u"Don't Panic"_s},
        // Rules run one after another, so a shorter variant can match inside a correct form put in earlier.
        {"rules chain", {correction({u"ai"_s}, u"A.I."_s), correction({u"vesk"_s}, u"Vesk AI"_s)}, u"vesk"_s,
         u"Vesk A.I."_s},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(VocabularyCorrector::apply(row.text, row.corrections), row.expected) << row.name;
        EXPECT_EQ(VocabularyCorrector(row.corrections).applyTo(row.text), row.expected) << row.name;
    }
}

TEST(VocabularyCorrector, RulesLongestFirstInStableOrder)
{
    const QList<VocabularyCorrector::Rule> rules = VocabularyCorrector::rules({
        correction({u"ab"_s, u"x"_s, u"cd"_s}, u"1"_s),
        correction({u"cafe\u0301"_s, u"1"_s, u"efgh"_s}, u"2"_s),
    });
    QStringList variants;
    for (const VocabularyCorrector::Rule& rule : rules)
        variants.append(rule.variant);
    // "café" with a combining accent is four characters long, as long as "efgh".
    // Equal lengths keep list order: "x" of the first correction before "1" of the second.
    EXPECT_EQ(variants, QStringList({u"cafe\u0301"_s, u"efgh"_s, u"ab"_s, u"cd"_s, u"x"_s, u"1"_s}));
    EXPECT_EQ(rules[5].correct, u"2"_s);
}

TEST(VocabularyCorrector, ParseVariants)
{
    struct Row {
        QString input;
        QStringList expected;
    };
    const std::vector<Row> rows{
        {u" Vesque,  vess kay ,, "_s, {u"Vesque"_s, u"vess kay"_s}},
        {u" , "_s, {}},
        {u""_s, {}},
        {u"a,A,a"_s, {u"a"_s, u"A"_s, u"a"_s}},
        {u"x\n, \ty "_s, {u"x"_s, u"y"_s}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(VocabularyCorrector::parseVariants(row.input), row.expected) << row.input.toStdString();
}

TEST(VocabularyCorrection, JsonForm)
{
    const VocabularyCorrection entry{QUuid::fromString(u"0f8fad5b-d9cb-469f-a165-70867728950e"_s),
                                     {u"vesque"_s, u"vess kay"_s}, u"Vesk"_s};
    const QJsonObject json = entry.toJson();
    EXPECT_EQ(json.value(u"id"_s).toString(), u"0F8FAD5B-D9CB-469F-A165-70867728950E"_s);
    EXPECT_EQ(json.value(u"variants"_s).toArray(), QJsonArray({u"vesque"_s, u"vess kay"_s}));
    EXPECT_EQ(json.value(u"correct"_s).toString(), u"Vesk"_s);
    EXPECT_EQ(VocabularyCorrection::fromJson(json), entry);

    const VocabularyCorrection other = VocabularyCorrection::create({}, u""_s);
    EXPECT_FALSE(other.id.isNull());
    EXPECT_NE(VocabularyCorrection::create({}, u""_s).id, other.id);
    const std::optional<QList<VocabularyCorrection>> decoded =
        decodeVocabularyCorrections(encodeVocabularyCorrections({entry, other}));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, QList<VocabularyCorrection>({entry, other}));
}

TEST(VocabularyCorrection, UnreadableLists)
{
    const QByteArray good = R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","variants":["a"],"correct":"A"})";
    const std::vector<std::pair<const char*, QByteArray>> rows{
        {"not JSON", "[{"},
        {"not an array", "{}"},
        {"missing id", R"([{"variants":["a"],"correct":"A"}])"},
        {"missing variants", R"([{"id":"0f8fad5b-d9cb-469f-a165-70867728950e","correct":"A"}])"},
        {"missing correct", R"([{"id":"0f8fad5b-d9cb-469f-a165-70867728950e","variants":[]}])"},
        {"variants not strings", R"([{"id":"0f8fad5b-d9cb-469f-a165-70867728950e","variants":[1],"correct":"A"}])"},
        {"correct not a string", R"([{"id":"0f8fad5b-d9cb-469f-a165-70867728950e","variants":[],"correct":null}])"},
        {"id in braces", R"([{"id":"{0f8fad5b-d9cb-469f-a165-70867728950e}","variants":[],"correct":"A"}])"},
        {"id not a UUID", R"([{"id":"vesk","variants":[],"correct":"A"}])"},
        {"one bad element spoils the list", "[" + good + R"(,{"id":1,"variants":[],"correct":"A"}])"},
    };
    for (const auto& [name, data] : rows)
        EXPECT_FALSE(decodeVocabularyCorrections(data)) << name;
    const std::optional<QList<VocabularyCorrection>> readable = decodeVocabularyCorrections("[" + good + "]");
    ASSERT_TRUE(readable);
    ASSERT_EQ(readable->size(), 1);
    EXPECT_EQ(readable->front().variants, QStringList({u"a"_s}));
    EXPECT_EQ(decodeVocabularyCorrections("[]"), QList<VocabularyCorrection>());
}
