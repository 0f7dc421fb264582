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
    TinyWhisperCheckpoint(shape).writeCheckpoint(folder);
    return WhisperTokenizer::load(folder);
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
    TinyWhisperCheckpoint().writeCheckpoint(dir.path());
    const QString merges = QDir(dir.path()).filePath("merges.txt");
    QFile file(merges);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#version: 0.2\nonly-one-part\n");
    file.close();
    try {
        WhisperTokenizer::load(dir.path());
        FAIL();
    } catch (const WhisperModelError& error) {
        EXPECT_TRUE(error.description().contains(merges)) << error.description().toStdString();
    }
    QFile::remove(merges);
    QFile::remove(QDir(dir.path()).filePath("vocab.json"));
    EXPECT_THROW(WhisperTokenizer::load(dir.path()), WhisperModelError);
}
