#include "TinyWhisperCheckpoint.h"

#include "speech/whisper/WhisperError.h"
#include "speech/whisper/WhisperTokenizer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vesk;
using vesk::test::TinyWhisperCheckpoint;

namespace {

// Writes the tokenizer files of the tiny checkpoint (split or combined form) and loads them.
std::unique_ptr<WhisperTokenizer> loadTokenizer(const QTemporaryDir& dir, bool combined)
{
    test::TinyWhisperShape shape;
    shape.combinedTokenizer = combined;
    const QString folder = dir.filePath(combined ? "combined" : "split");
    const TinyWhisperCheckpoint checkpoint(shape);
    checkpoint.writeCheckpoint(folder);
    return WhisperTokenizer::load(folder, checkpoint.vocabularySize());
}

struct Encoding {
    const char* text;
    std::vector<const char*> tokens;
};

class TokenizerEncoding : public ::testing::TestWithParam<std::tuple<Encoding, bool>> {};

}  // namespace

TEST_P(TokenizerEncoding, SplitsWordsAndAppliesMergesByRank)
{
    const auto& [encoding, combined] = GetParam();
    QTemporaryDir dir;
    const auto tokenizer = loadTokenizer(dir, combined);
    const TinyWhisperCheckpoint checkpoint;
    QList<int> expected;
    for (const char* token : encoding.tokens)
        expected.append(checkpoint.id(QString::fromUtf8(token)));
    EXPECT_EQ(tokenizer->encode(QString::fromUtf8(encoding.text)), expected) << encoding.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TokenizerEncoding,
    ::testing::Combine(::testing::Values(
                           Encoding{" the cat", {"Ġthe", "Ġcat"}},
                           Encoding{"the", {"t", "he"}},            // no leading blank: "Ġt" cannot form
                           Encoding{" there", {"Ġthe", "re"}},
                           Encoding{"inner", {"in", "n", "er"}},
                           Encoding{"cat's", {"c", "at", "'", "s"}},  // the contraction is a word of its own
                           Encoding{"a  b", {"a", "Ġ", "Ġ", "b"}},  // a blank before a word stays with it
                           Encoding{"42!", {"4", "2", "!"}},
                           Encoding{"é", {"Ã", "©"}}),               // UTF-8 bytes 0xC3 0xA9
                       ::testing::Bool()));

TEST(WhisperTokenizer, DecodesWhatItEncodes)
{
    QTemporaryDir dir;
    const auto tokenizer = loadTokenizer(dir, false);
    for (const char* text : {" the cat sat on the mat.", "Ünïcödé — 日本語 and 🎤 emoji", "line one\nline two\t tab",
                             "  leading and trailing  ", "<|endoftext|> is just text here", ""}) {
        const QString original = QString::fromUtf8(text);
        EXPECT_EQ(tokenizer->decode(tokenizer->encode(original)), original) << text;
    }
}

TEST(WhisperTokenizer, NeverTurnsTextIntoControlTokensAndDecodesOnlyText)
{
    QTemporaryDir dir;
    const auto tokenizer = loadTokenizer(dir, false);
    const TinyWhisperCheckpoint checkpoint;
    const int endOfText = checkpoint.id("<|endoftext|>");
    const QList<int> encoded = tokenizer->encode("<|startoftranscript|><|en|>");
    EXPECT_TRUE(std::all_of(encoded.begin(), encoded.end(), [&](int id) { return id < endOfText; }));
    const QList<int> mixed{checkpoint.id("<|startoftranscript|>"), checkpoint.id("Ġcat"), endOfText, checkpoint.id("<|0.02|>")};
    EXPECT_EQ(tokenizer->decode(mixed), " cat");
}

TEST(WhisperTokenizer, FindsTheControlTokensBySpelling)
{
    QTemporaryDir dir;
    const auto tokenizer = loadTokenizer(dir, true);
    const TinyWhisperCheckpoint checkpoint;
    const auto specials = WhisperSpecialTokens::find(*tokenizer, checkpoint.vocabularySize(), "test");
    EXPECT_EQ(specials.endOfText, checkpoint.id("<|endoftext|>"));
    EXPECT_EQ(specials.startOfPrevious, checkpoint.id("<|startofprev|>"));
    EXPECT_EQ(specials.noSpeech, checkpoint.id("<|nospeech|>"));
    EXPECT_EQ(specials.noTimestamps, checkpoint.id("<|notimestamps|>"));
    EXPECT_EQ(specials.firstTimestamp, checkpoint.id("<|0.00|>"));
    // A vocabulary too small for the tokenizer's control tokens is a broken model.
    EXPECT_THROW(WhisperSpecialTokens::find(*tokenizer, checkpoint.id("<|transcribe|>"), "test"), WhisperModelError);
}

TEST(WhisperTokenizer, MissingOrMalformedFilesAreNamed)
{
    QTemporaryDir dir;
    const TinyWhisperCheckpoint checkpoint;
    checkpoint.writeCheckpoint(dir.path());
    const int vocabularySize = checkpoint.vocabularySize();
    const QString merges = QDir(dir.path()).filePath("merges.txt");
    QFile file(merges);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#version: 0.2\nonly-one-part\n");
    file.close();
    try {
        WhisperTokenizer::load(dir.path(), vocabularySize);
        FAIL();
    } catch (const WhisperModelError& error) {
        EXPECT_TRUE(error.description().contains(merges)) << error.description().toStdString();
    }
    QFile::remove(merges);
    QFile::remove(QDir(dir.path()).filePath("vocab.json"));
    EXPECT_THROW(WhisperTokenizer::load(dir.path(), vocabularySize), WhisperModelError);
}

// Ids come from a file: each must be a whole number within the model's vocabulary, which also bounds the memory
// the tokenizer takes. A 32-byte file must not be able to ask for gigabytes.
TEST(WhisperTokenizer, IdsOutsideTheModelsVocabularyAreErrorsNotAllocations)
{
    const TinyWhisperCheckpoint checkpoint;
    const int size = checkpoint.vocabularySize();
    const struct {
        const char* name;
        QByteArray vocabulary;  // replaces vocab.json
        bool valid;
    } cases[] = {
        {"largest id", R"({"a":2147483646})", false},
        {"int maximum", R"({"a":2147483647})", false},
        {"beyond int", R"({"a":1e30})", false},
        {"two hundred million", R"({"a":200000000})", false},
        {"one past the vocabulary", QByteArray(R"({"a":)") + QByteArray::number(size) + "}", false},
        {"fraction", R"({"a":1.5})", false},
        {"negative", R"({"a":-1})", false},
        {"text", R"({"a":"1"})", false},
        {"last id of the vocabulary", QByteArray(R"({"a":)") + QByteArray::number(size - 1) + "}", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        checkpoint.writeCheckpoint(dir.path());
        QFile vocabulary(QDir(dir.path()).filePath("vocab.json"));
        ASSERT_TRUE(vocabulary.open(QIODevice::WriteOnly | QIODevice::Truncate));
        vocabulary.write(c.vocabulary);
        vocabulary.close();
        if (c.valid) {
            const auto tokenizer = WhisperTokenizer::load(dir.path(), size);
            EXPECT_EQ(tokenizer->size(), size);
        } else {
            try {
                WhisperTokenizer::load(dir.path(), size);
                ADD_FAILURE() << "accepted";
            } catch (const WhisperModelError& error) {
                EXPECT_TRUE(error.description().contains("vocab.json")) << error.description().toStdString();
            }
        }
    }
}

TEST(WhisperTokenizer, SpecialTokensBeyondTheVocabularyAreLeftOutAndMalformedOnesRefused)
{
    const TinyWhisperCheckpoint checkpoint;
    const int size = checkpoint.vocabularySize();
    QTemporaryDir dir;
    checkpoint.writeCheckpoint(dir.path());
    const QString addedPath = QDir(dir.path()).filePath("added_tokens.json");
    const auto writeAdded = [&](const QByteArray& json) {
        QFile added(addedPath);
        ASSERT_TRUE(added.open(QIODevice::WriteOnly | QIODevice::Truncate));
        added.write(json);
    };
    writeAdded(QByteArray(R"({"<|beyond|>":)") + QByteArray::number(size) + R"(, "<|far|>":2147483647})");
    const auto tokenizer = WhisperTokenizer::load(dir.path(), size);
    EXPECT_FALSE(tokenizer->specialToken("<|beyond|>").has_value());
    EXPECT_FALSE(tokenizer->specialToken("<|far|>").has_value());
    EXPECT_LE(tokenizer->size(), size);

    for (const QByteArray& malformed : {QByteArray(R"({"<|x|>":1.5})"), QByteArray(R"({"<|x|>":1e30})"),
                                        QByteArray(R"({"<|x|>":-3})")}) {
        writeAdded(malformed);
        EXPECT_THROW(WhisperTokenizer::load(dir.path(), size), WhisperModelError) << malformed.constData();
    }
}
