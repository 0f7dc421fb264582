#include "TextTestSupport.h"
#include "speech/text/BritishSpellingConverter.h"
#include "speech/text/DictationTextCleanup.h"
#include "speech/text/TranscriptStitcher.h"
#include "speech/text/VocabularyCorrector.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vesk;
using namespace Qt::StringLiterals;
namespace DTC = vesk::DictationTextCleanup;

// The repairs are callable from any thread: shared patterns and tables are built once, and what each thread keeps
// (compiled word patterns, the last stitched text) is its own. Threads that start together on the same inputs must
// all get what one thread alone gets.
TEST(TextRepairsConcurrency, ThreadsStartingTogetherGetTheSingleThreadResults)
{
    const QStringList inputs{
        u"um so we should ship it, no wait, we should test it first. first we test second we ship"_s,
        u"[BLANK_AUDIO] >> The quarterly numbers are in the quarterly numbers are in. Thanks for watching!"_s,
        u"hi everyone thanks for coming new paragraph my favorite color is gray bullet vesque bullet jira"_s,
    };
    const QList<VocabularyCorrection> corrections{VocabularyCorrection::create({u"vesque"_s}, u"Vesk"_s),
                                                  VocabularyCorrection::create({u"jira"_s}, u"Jira"_s)};
    auto repair = [&](const QString& text) {
        const QString cleaned = DTC::cleanUpDictatedText(BritishSpellingConverter::convert(text), true);
        const QString filtered = DTC::filterTranscriptNoise(text);
        return VocabularyCorrector::apply(TranscriptStitcher::stitch(cleaned, filtered, 24), corrections);
    };
    QStringList expected;
    for (const QString& input : inputs)
        expected.append(repair(input));

    constexpr int kThreads = 4;
    std::vector<QStringList> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                for (const QString& input : inputs)
                    results[static_cast<size_t>(t)].append(repair(input));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(results[static_cast<size_t>(t)].size(), 20 * inputs.size());
        for (qsizetype i = 0; i < results[static_cast<size_t>(t)].size(); ++i)
            ASSERT_EQ(results[static_cast<size_t>(t)][i], expected[i % inputs.size()]) << t << " " << i;
    }
    // Every input keeps speech after all the repairs, so the comparison above compares real text.
    for (const QString& text : expected)
        EXPECT_GT(text.size(), 20) << text.toStdString();
}
