#include "TinyWhisperCheckpoint.h"
#include "WhisperTestAudio.h"

#include "speech/whisper/ComputePool.h"
#include "speech/whisper/TensorOps.h"
#include "speech/whisper/WhisperDecodingPrompt.h"
#include "speech/whisper/WhisperError.h"
#include "speech/whisper/WhisperModel.h"
#include "speech/whisper/WhisperTokenSampler.h"
#include "speech/whisper/WhisperWindowTranscriber.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace vesk;
using vesk::test::TinyWhisperCheckpoint;

namespace {

WhisperSpecialTokens tinySpecials()
{
    const TinyWhisperCheckpoint c;
    WhisperSpecialTokens s;
    s.endOfText = c.id("<|endoftext|>");
    s.startOfTranscript = c.id("<|startoftranscript|>");
    s.translate = c.id("<|translate|>");
    s.transcribe = c.id("<|transcribe|>");
    s.startOfLanguageModel = c.id("<|startoflm|>");
    s.startOfPrevious = c.id("<|startofprev|>");
    s.noSpeech = c.id("<|nospeech|>");
    s.noTimestamps = c.id("<|notimestamps|>");
    return s;
}

struct PromptCase {
    const char* name;
    QList<int> promptTokens;
    QList<int> prefixTokens;
    bool multilingual;
    RecognitionTask task;
    int sampleLength;
    QList<int> expected;  // with -1 … -9 standing for the control tokens below
    int expectedSotIndex;
    int expectedLimit;
};

constexpr int SOT = -1, PREV = -2, LANG = -3, TRANSCRIBE = -4, TRANSLATE = -5, NOTS = -6;

class DecodingPromptCases : public ::testing::TestWithParam<PromptCase> {};

// A model whose decoder emits the same logits at every position (see test::fixedLogits).
struct FixedModel {
    QTemporaryDir dir;
    std::shared_ptr<const WhisperModel> model;
    TinyWhisperCheckpoint checkpoint;

    FixedModel(std::function<float(const TinyWhisperCheckpoint&, int)> logitOf, bool multilingual = false)
        : checkpoint([&] {
              test::TinyWhisperShape shape;
              shape.multilingual = multilingual;
              shape.encoderLayers = 1;
              shape.decoderLayers = 1;
              return shape;
          }())
    {
        const auto adjust = test::fixedLogits(checkpoint.shape().width, [&](int token) { return logitOf(checkpoint, token); });
        model = WhisperModel::load(checkpoint.writeVariant(dir.filePath("c"), dir.filePath("m"), "fixed", adjust));
    }
};

RecognitionOptions plainOptions()
{
    RecognitionOptions o;
    o.compressionRatioThreshold.reset();
    o.logProbThreshold.reset();
    o.firstTokenLogProbThreshold.reset();
    o.noSpeechThreshold.reset();
    o.reducedEncoderContext = true;  // these models ignore the audio; keep them quick
    return o;
}

WhisperWindowResult run(const FixedModel& m, const RecognitionOptions& options, int threads = 2)
{
    ComputePool pool(threads);
    WhisperWindowTranscriber transcriber(*m.model, pool);
    const auto audio = test::testAudio(8000);
    return transcriber.transcribe(audio.constData(), audio.size(), options);
}

}  // namespace

TEST_P(DecodingPromptCases, BuildsTheDecoderInput)
{
    const PromptCase& c = GetParam();
    const auto specials = tinySpecials();
    const int language = TinyWhisperCheckpoint().id("<|fr|>");
    RecognitionOptions options;
    options.promptTokens = c.promptTokens;
    options.prefixTokens = c.prefixTokens;
    options.task = c.task;
    options.sampleLength = c.sampleLength;
    const auto prompt = WhisperDecodingPrompt::build(options, specials, c.multilingual ? std::optional<int>(language) : std::nullopt, 448);
    QList<int> expected;
    for (int token : c.expected) {
        switch (token) {
        case SOT: expected.append(specials.startOfTranscript); break;
        case PREV: expected.append(specials.startOfPrevious); break;
        case LANG: expected.append(language); break;
        case TRANSCRIBE: expected.append(specials.transcribe); break;
        case TRANSLATE: expected.append(specials.translate); break;
        case NOTS: expected.append(specials.noTimestamps); break;
        default: expected.append(token);
        }
    }
    EXPECT_EQ(prompt.tokens, expected);
    EXPECT_EQ(prompt.startOfTranscriptIndex, c.expectedSotIndex);
    EXPECT_EQ(prompt.sampleLimit, c.expectedLimit);
}

QList<int> range(int from, int count)
{
    QList<int> list;
    for (int i = 0; i < count; ++i)
        list.append(from + i % 200);
    return list;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodingPromptCases,
    ::testing::Values(
        PromptCase{"english_only", {}, {}, false, RecognitionTask::transcribe, 224, {SOT, NOTS}, 0, 224},
        PromptCase{"multilingual", {}, {}, true, RecognitionTask::transcribe, 224, {SOT, LANG, TRANSCRIBE, NOTS}, 0, 224},
        PromptCase{"translate", {}, {}, true, RecognitionTask::translate, 224, {SOT, LANG, TRANSLATE, NOTS}, 0, 224},
        PromptCase{"prompt_after_previous", {5, 6, 7}, {}, false, RecognitionTask::transcribe, 224, {PREV, 5, 6, 7, SOT, NOTS}, 4, 224},
        PromptCase{"control_tokens_dropped_from_prompt", {5, 268, 6, 270, -3, 7}, {}, true, RecognitionTask::transcribe, 224,
                   {PREV, 5, 6, 7, SOT, LANG, TRANSCRIBE, NOTS}, 4, 224},
        PromptCase{"prefix_after_no_timestamps", {}, {9, 10}, false, RecognitionTask::transcribe, 224, {SOT, NOTS, 9, 10}, 0, 224},
        PromptCase{"sample_length_kept", {}, {}, false, RecognitionTask::transcribe, 3, {SOT, NOTS}, 0, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WhisperDecodingPrompt, KeepsTheLastPromptTokensAndCapsTheSampleLengthToTheContext)
{
    RecognitionOptions options;
    options.promptTokens = range(0, 300);
    options.sampleLength = 448;
    const auto prompt = WhisperDecodingPrompt::build(options, tinySpecials(), std::nullopt, 448);
    ASSERT_EQ(prompt.tokens.size(), 1 + 223 + 2);
    EXPECT_EQ(prompt.tokens.mid(1, 223), options.promptTokens.mid(300 - 223));
    EXPECT_EQ(prompt.sampleLimit, 448 - 226);
}

TEST(WhisperTokenSampler, GreedyPicksTheBestAllowedTokenAndReportsItsLogProbability)
{
    WhisperTokenSampler::Rules rules;
    rules.suppressed = {0};
    rules.suppressedAtStart = {1};
    WhisperTokenSampler sampler(rules, 1);
    const std::vector<float> logits{5.0f, 4.0f, 3.0f, 1.0f};
    struct Case {
        bool first;
        int token;
        std::vector<float> allowed;
    };
    for (const Case& c : {Case{true, 2, {3.0f, 1.0f}}, Case{false, 1, {4.0f, 3.0f, 1.0f}}}) {
        auto row = logits;
        const auto choice = sampler.choose(row, c.first);
        EXPECT_EQ(choice.token, c.token);
        double sum = 0.0;
        for (float a : c.allowed)
            sum += std::exp(a);
        EXPECT_NEAR(choice.logProbability, logits[c.token] - std::log(sum), 1e-5);
    }
}

TEST(WhisperTokenSampler, DrawsOnlyFromTheTopKAtATemperature)
{
    WhisperTokenSampler::Rules rules;
    rules.temperature = 1.0f;
    rules.topK = 2;
    WhisperTokenSampler sampler(rules, 42);
    std::set<int> drawn;
    for (int i = 0; i < 300; ++i) {
        std::vector<float> row{0.0f, 0.5f, 0.4f, 0.45f, 0.1f};
        drawn.insert(sampler.choose(row, false).token);
    }
    EXPECT_EQ(drawn, (std::set<int>{1, 3}));
}

TEST(WhisperWindowTranscriber, StopsAtTheSampleLength)
{
    // "a" always wins and the end of text never comes.
    FixedModel m([](const TinyWhisperCheckpoint& c, int token) { return token == c.id("a") ? 10.0f : 0.0f; });
    for (int length : {1, 5, 17}) {
        auto options = plainOptions();
        options.sampleLength = length;
        const auto result = run(m, options);
        EXPECT_EQ(result.tokens.size(), length);
        EXPECT_EQ(result.text, QString(length, QLatin1Char('a')));
    }
}

TEST(WhisperWindowTranscriber, SuppressBlankKeepsBlankAndEndOfTextFromTheFirstToken)
{
    FixedModel m([](const TinyWhisperCheckpoint& c, int token) {
        if (token == c.id("Ġ"))
            return 10.0f;
        if (token == c.id("<|endoftext|>"))
            return 9.0f;
        return token == c.id("b") ? 8.0f : 0.0f;
    });
    auto options = plainOptions();
    options.sampleLength = 4;
    const int blank = m.checkpoint.id("Ġ");
    options.suppressBlank = false;
    EXPECT_EQ(run(m, options).tokens, (QList<int>{blank, blank, blank, blank}));
    options.suppressBlank = true;
    EXPECT_EQ(run(m, options).tokens, (QList<int>{m.checkpoint.id("b"), blank, blank, blank}));
}

TEST(WhisperWindowTranscriber, SuppressedTokensAreNeverSampled)
{
    FixedModel m([](const TinyWhisperCheckpoint& c, int token) {
        if (token == c.id("<|nospeech|>"))
            return 20.0f;  // control tokens are never text, however likely
        return token == c.id("a") ? 10.0f : token == c.id("b") ? 9.0f : 0.0f;
    });
    auto options = plainOptions();
    options.sampleLength = 2;
    EXPECT_EQ(run(m, options).text, "aa");
    options.suppressTokens = {m.checkpoint.id("a")};
    EXPECT_EQ(run(m, options).text, "bb");
}

TEST(WhisperWindowTranscriber, RepetitiveTextFallsBackThroughEveryTemperature)
{
    FixedModel m([](const TinyWhisperCheckpoint& c, int token) { return token == c.id("a") ? 30.0f : 0.0f; });
    auto options = plainOptions();
    options.sampleLength = 60;
    const auto accepted = run(m, options);
    EXPECT_EQ(accepted.attempts, 1);
    EXPECT_GT(accepted.compressionRatio, 2.4f);

    options.compressionRatioThreshold = 2.4f;
    const auto fallback = run(m, options);
    EXPECT_EQ(fallback.attempts, 6);
    EXPECT_FLOAT_EQ(fallback.temperature, 1.0f);
    EXPECT_FLOAT_EQ(fallback.toRecognitionResult().temperature, 1.0f);

    options.temperatureFallbackCount = 2;
    options.temperatureIncrementOnFallback = 0.25f;
    EXPECT_FLOAT_EQ(run(m, options).temperature, 0.5f);
}

TEST(WhisperWindowTranscriber, LowLogProbabilitiesTriggerTheFallback)
{
    // Every text token equally likely: each has log-probability −ln(text tokens) < −5.
    FixedModel m([](const TinyWhisperCheckpoint& c, int token) { return token == c.id("<|endoftext|>") ? -50.0f : 0.0f; });
    struct Case {
        const char* name;
        std::optional<float> logProbThreshold;
        std::optional<float> firstTokenThreshold;
        int attempts;
    };
    for (const Case& c : {Case{"none", std::nullopt, std::nullopt, 1}, Case{"average", -1.0f, std::nullopt, 6},
                          Case{"first token", std::nullopt, -1.5f, 6}, Case{"lenient", -20.0f, -20.0f, 1}}) {
        auto options = plainOptions();
        options.sampleLength = 8;
        options.logProbThreshold = c.logProbThreshold;
        options.firstTokenLogProbThreshold = c.firstTokenThreshold;
        const auto result = run(m, options);
        EXPECT_EQ(result.attempts, c.attempts) << c.name;
        EXPECT_LT(result.firstTokenLogProb, -5.0f) << c.name;
    }
}

TEST(WhisperWindowTranscriber, HighNoSpeechProbabilityYieldsNoText)
{
    FixedModel m([](const TinyWhisperCheckpoint& c, int token) { return token == c.id("<|nospeech|>") ? 20.0f : 0.0f; });
    auto options = plainOptions();
    options.sampleLength = 5;
    options.logProbThreshold = -1.0f;
    const auto unchecked = run(m, options);
    EXPECT_FALSE(unchecked.silent);
    EXPECT_EQ(unchecked.tokens.size(), 5);
    EXPECT_FALSE(unchecked.text.isEmpty());
    EXPECT_GT(unchecked.noSpeechProb, 0.99f);

    options.noSpeechThreshold = 0.6f;
    const auto silent = run(m, options);
    EXPECT_TRUE(silent.silent);
    EXPECT_EQ(silent.text, QString());
    EXPECT_EQ(silent.attempts, 1) << "silence is not retried at higher temperatures";

    // A confident transcript is kept even when the no-speech token is likely.
    options.logProbThreshold = -50.0f;
    EXPECT_FALSE(run(m, options).silent);
}

TEST(WhisperWindowTranscriber, LanguageIsDetectedOrTakenFromTheOptions)
{
    FixedModel m(
        [](const TinyWhisperCheckpoint& c, int token) {
            if (token == c.id("<|de|>"))
                return 8.0f;
            return token == c.id("<|fr|>") ? 7.0f : token == c.id("x") ? 5.0f : 0.0f;
        },
        true);
    auto options = plainOptions();
    options.sampleLength = 1;
    options.language = "fr";
    const auto given = run(m, options);
    EXPECT_EQ(given.language, "fr");
    EXPECT_TRUE(given.decoderInput.contains(m.checkpoint.id("<|fr|>")));
    EXPECT_EQ(given.text, "x");

    options.detectLanguage = true;
    const auto detected = run(m, options);
    EXPECT_EQ(detected.language, "de");
    EXPECT_TRUE(detected.decoderInput.contains(m.checkpoint.id("<|de|>")));

    options.detectLanguage = false;
    options.language = "xx";
    EXPECT_THROW(run(m, options), WhisperRecognitionError);
}

TEST(WhisperWindowTranscriber, PromptTokensAreRunBeforeTheTranscript)
{
    FixedModel m([](const TinyWhisperCheckpoint& c, int token) { return token == c.id("a") ? 10.0f : 0.0f; });
    auto options = plainOptions();
    options.sampleLength = 2;
    options.promptTokens = {m.checkpoint.id("Ġthe"), m.checkpoint.id("Ġcat")};
    const auto result = run(m, options);
    EXPECT_EQ(result.decoderInput,
              (QList<int>{m.checkpoint.id("<|startofprev|>"), m.checkpoint.id("Ġthe"), m.checkpoint.id("Ġcat"),
                          m.checkpoint.id("<|startoftranscript|>"), m.checkpoint.id("<|notimestamps|>")}));
    EXPECT_EQ(result.text, "aa");
}

TEST(WhisperWindowTranscriber, ReducedContextEncodesOnlyTheFramesTheAudioNeeds)
{
    FixedModel m([](const TinyWhisperCheckpoint&, int) { return 0.0f; });
    ComputePool pool(1);
    WhisperWindowTranscriber transcriber(*m.model, pool);
    struct Case {
        std::int64_t samples;
        bool reduced;
        int frames;
    };
    // The audio's frames and half a second of padding, in whole blocks of 64 frames, up to the full window: 1 s
    // covers 102 frames (152 with the margin), 4 s 402; 462840 samples are the most that stay within 46 blocks, one
    // more would need a 47th block past the 3000 frames of the window.
    for (const Case& c : {Case{0, true, 64}, Case{16000, true, 192}, Case{64000, true, 512}, Case{462840, true, 2944},
                          Case{462841, true, 3000}, Case{479000, true, 3000}, Case{480000, true, 3000},
                          Case{16000, false, 3000}}) {
        const int frames = transcriber.encoderFrames(c.samples, c.reduced);
        EXPECT_EQ(frames, c.frames) << c.samples << (c.reduced ? " reduced" : " full");
        EXPECT_EQ(frames % 2, 0);
        EXPECT_GE(frames, std::min(3000, m.model->frontEnd().framesCovering(c.samples)
                                             + WhisperWindowTranscriber::reducedContextMarginFrames));
    }
}

TEST(TensorOps, ExponentialErrorFunctionAndSoftmaxMatchTheLibrary)
{
    double worst = 0.0;
    for (float x = -87.0f; x <= 88.0f; x += 0.0371f)
        worst = std::max(worst, std::abs(TensorOps::exponential(x) / std::exp(static_cast<double>(x)) - 1.0));
    EXPECT_LT(worst, 5e-7);
    double worstErf = 0.0;
    for (float x = -6.0f; x <= 6.0f; x += 0.0173f)
        worstErf = std::max(worstErf, std::abs(TensorOps::errorFunction(x) - std::erf(static_cast<double>(x))));
    EXPECT_LT(worstErf, 5e-7);
    std::vector<float> row{-1000.0f, 3.0f, 2.5f, -4.0f, 3.0f};
    TensorOps::softmax(row.data(), static_cast<std::int64_t>(row.size()));
    const double total = std::exp(3.0) * 2 + std::exp(2.5) + std::exp(-4.0);
    EXPECT_FLOAT_EQ(row[0], 0.0f);
    EXPECT_NEAR(row[1], std::exp(3.0) / total, 1e-6);
    EXPECT_NEAR(row[3], std::exp(-4.0) / total, 1e-7);
}
