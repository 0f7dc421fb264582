#include "TinyWhisperCheckpoint.h"
#include "WhisperTestAudio.h"

#include "speech/whisper/ComputePool.h"
#include "speech/whisper/LogMelFrontEnd.h"
#include "speech/whisper/WhisperEncoder.h"
#include "speech/whisper/WhisperError.h"
#include "speech/whisper/WhisperModel.h"
#include "speech/whisper/WhisperStepPairing.h"
#include "speech/whisper/WhisperTextDecoder.h"
#include "speech/whisper/WhisperWindowTranscriber.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <thread>

using namespace vesk;

namespace {

// A random model large enough that every product, the cross-attention over a full window and the logits are
// shared out over the pool, so a change to how work is split or summed shows here.
test::TinyWhisperShape pinnedShape()
{
    test::TinyWhisperShape shape;
    shape.width = 128;
    shape.encoderLayers = 1;
    shape.encoderHeads = 4;
    shape.encoderFfn = 256;
    shape.decoderLayers = 2;
    shape.decoderHeads = 4;
    shape.decoderFfn = 512;
    shape.vocabularySize = 4096;
    shape.seed = 12;
    return shape;
}

constexpr int pinnedLength = 16;
constexpr float positionScale = 30.0f;

// The greedy tokens of that model for the test audio, recorded once; the decoder must keep giving them.
const QList<int> pinnedTokens{2, 6, 146, 34, 65, 186, 121, 229, 121, 180, 251, 171, 179, 180, 47, 158};

// The smallest accepted distance between the best and the second-best token at each step. Reordered sums move
// these logits by about 1e-5; a gap of this size cannot be closed by that.
constexpr float clearGap = 0.05f;

struct PinnedModel {
    QTemporaryDir dir;
    std::shared_ptr<const WhisperModel> model;

    PinnedModel()
    {
        const test::TinyWhisperCheckpoint checkpoint(pinnedShape());
        // Strong position embeddings keep a random model from repeating one token, so each step picks anew.
        const auto adjust = [](const QString& name, const std::vector<std::int64_t>&, std::vector<float>& values) {
            if (name == QLatin1String("model.decoder.embed_positions.weight")) {
                for (float& v : values)
                    v *= positionScale;
            }
        };
        model = WhisperModel::load(checkpoint.writeVariant(dir.filePath("c"), dir.filePath("m"), "pinned", adjust));
    }
};

struct Step {
    int token = -1;
    float gap = 0.0f;  // best minus second best
};

// Greedy decoding straight on the decoder, over the tokens that spell text.
std::vector<Step> greedySteps(const WhisperModel& model, ComputePool& pool, const QList<int>& prompt, int steps)
{
    const auto& d = model.dimensions();
    const auto audio = test::testAudio(16000 * 2);
    const int frames = 2 * d.audioContext;
    const auto features = model.frontEnd().compute(pool, audio.constData(), audio.size(), frames);
    WhisperTextDecoder decoder(model, pool);
    decoder.setAudio(WhisperEncoder::encode(model, pool, features, frames), d.audioContext);
    std::vector<float> logits = decoder.advance(prompt, {static_cast<int>(prompt.size()) - 1});
    std::vector<Step> result;
    for (int s = 0; s < steps; ++s) {
        Step step;
        float best = -std::numeric_limits<float>::infinity();
        float second = best;
        for (int id = 0; id < model.tokenizer().size(); ++id) {
            if (model.tokenizer().isSpecial(id))
                continue;
            const float v = logits[static_cast<std::size_t>(id)];
            if (v > best) {
                second = best;
                best = v;
                step.token = id;
            } else if (v > second) {
                second = v;
            }
        }
        step.gap = best - second;
        result.push_back(step);
        logits = decoder.advance({step.token}, {0});
    }
    return result;
}

}  // namespace

TEST(WhisperPinnedTokens, GreedyTokensOfARandomModelStayAsRecordedAtEveryThreadCount)
{
    const PinnedModel m;
    const auto options = test::fixedLengthOptions(pinnedLength, m.model->specials().endOfText);
    const auto audio = test::testAudio(16000 * 2);
    for (int threads : {1, 2, 3, 4, 8}) {
        ComputePool pool(threads);
        WhisperWindowTranscriber transcriber(*m.model, pool);
        const auto result = transcriber.transcribe(audio.constData(), audio.size(), options);
        EXPECT_EQ(result.tokens, pinnedTokens) << threads << " threads";

        const auto steps = greedySteps(*m.model, pool, result.decoderInput, pinnedLength);
        QList<int> tokens;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            tokens.append(steps[i].token);
            EXPECT_GE(steps[i].gap, clearGap) << "step " << i << " at " << threads << " threads";
        }
        EXPECT_EQ(tokens, pinnedTokens) << threads << " threads";
    }
}

// The working arrays of the front end, the encoder and the transcriber are kept from call to call; a longer call
// leaves them larger and full of its own values. Whatever came before, every call must give exactly what a fresh
// one gives: a full window first, then chunks shorter and longer than each other, in one transcriber and in fresh
// ones.
TEST(WhisperPinnedTokens, TranscribingAgainGivesExactlyWhatAFreshTranscriberGives)
{
    const PinnedModel m;
    const auto& model = *m.model;
    ComputePool pool(3);
    struct Window {
        std::int64_t samples;
        bool reduced;
    };
    const std::vector<Window> windows{{480000, false}, {16000 * 2, true}, {16000 * 7, true}, {16000, true}, {16000 * 3, false}};
    auto options = test::fixedLengthOptions(pinnedLength, model.specials().endOfText);
    WhisperWindowTranscriber kept(model, pool);
    LogMelFrontEnd::Workspace frontEndWork;
    WhisperEncoder::Workspace encoderWork;
    for (const Window& w : windows) {
        const auto audio = test::testAudio(w.samples);
        options.reducedEncoderContext = w.reduced;
        const auto again = kept.transcribe(audio.constData(), audio.size(), options);
        WhisperWindowTranscriber fresh(model, pool);
        const auto first = fresh.transcribe(audio.constData(), audio.size(), options);
        EXPECT_EQ(again.encoderFrames, first.encoderFrames) << w.samples;
        EXPECT_EQ(again.tokens, first.tokens) << w.samples;
        EXPECT_EQ(again.noSpeechProb, first.noSpeechProb) << w.samples;
        EXPECT_EQ(again.avgLogProb, first.avgLogProb) << w.samples;

        const int frames = first.encoderFrames;
        const auto& features = model.frontEnd().compute(pool, audio.constData(), audio.size(), frames, frontEndWork);
        EXPECT_EQ(features, model.frontEnd().compute(pool, audio.constData(), audio.size(), frames)) << w.samples;
        const auto& states = WhisperEncoder::encode(model, pool, features, frames, encoderWork);
        EXPECT_EQ(states, WhisperEncoder::encode(model, pool, features, frames)) << w.samples;
    }
}

namespace {

// A decoder over its own audio and prompt, `steps` greedy tokens into its decoding.
struct DecodingUnderWay {
    WhisperTextDecoder decoder;
    std::vector<float> logits;

    // Without a prompt, the decoder has only heard its audio.
    DecodingUnderWay(const WhisperModel& model, ComputePool& pool, std::uint32_t seed, const QList<int>& prompt = {})
        : decoder(model, pool)
    {
        const int frames = 2 * model.dimensions().audioContext;
        const auto audio = test::testAudio(16000 * 2, seed);
        const auto features = model.frontEnd().compute(pool, audio.constData(), audio.size(), frames);
        decoder.setAudio(WhisperEncoder::encode(model, pool, features, frames), model.dimensions().audioContext);
        if (!prompt.isEmpty())
            logits = decoder.advance(prompt, {static_cast<int>(prompt.size()) - 1});
    }

    int best() const { return static_cast<int>(std::max_element(logits.begin(), logits.end()) - logits.begin()); }
};

QList<int> promptOf(const WhisperModel& model, int words)
{
    QList<int> prompt{model.specials().startOfTranscript};
    for (int i = 0; i < words; ++i)
        prompt.append(40 + 17 * i);
    return prompt;
}

}  // namespace

// A pool held by as many transcriptions as it has threads runs their loops on their own threads: the features, the
// encoder's states, the decoder's logits and the tokens must be exactly those of loops shared out over its threads,
// for a full window and a reduced one.
TEST(WhisperPinnedTokens, AFullyOccupiedPoolGivesExactlyWhatASharedOutPoolGives)
{
    const PinnedModel m;
    const auto& model = *m.model;
    ComputePool pool(3);
    auto options = test::fixedLengthOptions(pinnedLength, model.specials().endOfText);
    for (const bool reduced : {false, true}) {
        options.reducedEncoderContext = reduced;
        const auto audio = test::testAudio(16000 * 3, 11);
        WhisperWindowTranscriber transcriber(model, pool);
        const int frames = transcriber.encoderFrames(audio.size(), reduced);
        const auto run = [&] {
            struct Outcome {
                std::vector<float> features, states, logits;
                QList<int> tokens;
            } outcome;
            outcome.features = model.frontEnd().compute(pool, audio.constData(), audio.size(), frames);
            outcome.states = WhisperEncoder::encode(model, pool, outcome.features, frames);
            WhisperTextDecoder decoder(model, pool);
            decoder.setAudio(outcome.states, frames / 2);
            outcome.logits = decoder.advance(promptOf(model, 3), {0, 3});
            outcome.tokens = transcriber.transcribe(audio.constData(), audio.size(), options).tokens;
            return outcome;
        };
        const auto sharedOut = run();
        std::vector<std::unique_ptr<ComputePool::Occupant>> occupants;
        for (int i = 0; i < pool.threadCount(); ++i)
            occupants.push_back(std::make_unique<ComputePool::Occupant>(pool));
        const auto onCallers = run();
        EXPECT_EQ(onCallers.features, sharedOut.features) << "reduced " << reduced;
        EXPECT_EQ(onCallers.states, sharedOut.states) << "reduced " << reduced;
        EXPECT_EQ(onCallers.logits, sharedOut.logits) << "reduced " << reduced;
        EXPECT_EQ(onCallers.tokens, sharedOut.tokens) << "reduced " << reduced;
        EXPECT_EQ(onCallers.tokens.size(), pinnedLength);
    }
}

// Decoders of different audio, prompts and lengths taking their steps together: every decoder's logits must be
// exactly those of its steps alone, with two, three and four decoders (an odd one is run by itself beside a pair)
// and on one and on several threads.
TEST(WhisperPinnedTokens, StepsTakenTogetherGiveExactlyTheLogitsOfStepsAlone)
{
    const PinnedModel m;
    const auto& model = *m.model;
    for (int threads : {1, 3}) {
        ComputePool pool(threads);
        for (int count : {2, 3, 4}) {
            std::vector<std::unique_ptr<DecodingUnderWay>> alone, together;
            for (int i = 0; i < count; ++i) {
                alone.push_back(std::make_unique<DecodingUnderWay>(model, pool, 7 + i, promptOf(model, 3 * i)));
                together.push_back(std::make_unique<DecodingUnderWay>(model, pool, 7 + i, promptOf(model, 3 * i)));
            }
            static constexpr int firstRow[] = {0};
            for (int step = 0; step < 6; ++step) {
                std::vector<WhisperTextDecoder::Step> steps;
                std::vector<int> tokens(static_cast<std::size_t>(count));
                for (int i = 0; i < count; ++i) {
                    tokens[static_cast<std::size_t>(i)] = alone[i]->best();
                    alone[i]->logits = alone[i]->decoder.advance({tokens[static_cast<std::size_t>(i)]}, {0});
                    steps.push_back({&together[i]->decoder, {&tokens[static_cast<std::size_t>(i)], 1}, firstRow});
                }
                WhisperTextDecoder::advanceTogether(steps);
                for (int i = 0; i < count; ++i) {
                    ASSERT_EQ(together[i]->decoder.logits(), alone[i]->logits)
                        << "decoder " << i << " of " << count << ", step " << step << ", " << threads << " threads";
                    ASSERT_EQ(together[i]->decoder.length(), alone[i]->decoder.length());
                    together[i]->logits = together[i]->decoder.logits();
                }
            }
        }
    }
}

// Prompts of several tokens run together, as a transcription's prompt may run beside another's step: each
// decoder's logits (of its first and last prompt token) and its next step are exactly as alone. More rows than a
// step computes row by row are refused.
TEST(WhisperPinnedTokens, PromptsRunTogetherGiveExactlyTheLogitsOfPromptsAlone)
{
    const PinnedModel m;
    const auto& model = *m.model;
    ComputePool pool(3);
    for (const std::vector<int>& lengths : {std::vector<int>{2, 2}, std::vector<int>{1, 3}, std::vector<int>{2, 1, 1}}) {
        std::vector<std::unique_ptr<DecodingUnderWay>> alone, together;
        std::vector<QList<int>> prompts;
        std::vector<std::vector<int>> logitRows;
        std::vector<WhisperTextDecoder::Step> steps;
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            prompts.push_back(promptOf(model, lengths[i] - 1));
            logitRows.push_back(lengths[i] > 1 ? std::vector<int>{0, lengths[i] - 1} : std::vector<int>{0});
            alone.push_back(std::make_unique<DecodingUnderWay>(model, pool, 7 + static_cast<std::uint32_t>(i)));
            together.push_back(std::make_unique<DecodingUnderWay>(model, pool, 7 + static_cast<std::uint32_t>(i)));
        }
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            alone[i]->logits = alone[i]->decoder.advance(prompts[i], logitRows[i]);
            steps.push_back({&together[i]->decoder, {prompts[i].constData(), static_cast<std::size_t>(prompts[i].size())}, logitRows[i]});
        }
        WhisperTextDecoder::advanceTogether(steps);
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            ASSERT_EQ(together[i]->decoder.logits(), alone[i]->logits) << "prompt " << i << " of " << lengths.size();
            const int next = 100 + static_cast<int>(i);
            EXPECT_EQ(together[i]->decoder.advance({next}, {0}), alone[i]->decoder.advance({next}, {0})) << "prompt " << i;
        }
    }
    DecodingUnderWay a(model, pool, 7), b(model, pool, 8);
    const QList<int> three = promptOf(model, 2);
    static constexpr int lastRow[] = {2};
    const std::vector<WhisperTextDecoder::Step> tooMany{{&a.decoder, {three.constData(), 3}, lastRow}, {&b.decoder, {three.constData(), 2}, {}}};
    EXPECT_THROW(WhisperTextDecoder::advanceTogether(tooMany), WhisperRecognitionError);
    EXPECT_EQ(a.decoder.length(), 0);
}

// A decoding that has joined but is still busy elsewhere (its encoder) holds the other's step back until it posts
// its own; meanwhile the waiting thread leaves its share of the pool to the one still at work, whose loops are
// shared out again, and the step then runs both, each exactly as alone.
TEST(WhisperPinnedTokens, AStepWaitsForAMemberStillEncodingAndLendsItsShareOfThePool)
{
    const PinnedModel m;
    const auto& model = *m.model;
    ComputePool pool(2);
    const auto pairing = WhisperStepPairing::shared(model, pool);
    DecodingUnderWay first(model, pool, 7, promptOf(model, 2)), second(model, pool, 8, promptOf(model, 3));
    DecodingUnderWay firstAlone(model, pool, 7, promptOf(model, 2)), secondAlone(model, pool, 8, promptOf(model, 3));
    const int firstToken = first.best();
    const int secondToken = second.best();
    const auto firstExpected = firstAlone.decoder.advance({firstToken}, {0});
    const auto secondExpected = secondAlone.decoder.advance({secondToken}, {0});

    const std::uint64_t before = pairing->jointSteps();
    const ComputePool::Occupant encoding(pool);
    auto joinedFirst = std::make_unique<WhisperStepPairing::Member>(*pairing);
    const WhisperStepPairing::Member joinedSecond(*pairing);
    std::atomic<bool> occupied{false};
    std::atomic<bool> stepped{false};
    std::thread firstThread([&] {
        const ComputePool::Occupant transcribing(pool);
        occupied = true;
        first.logits = pairing->step(first.decoder, {firstToken}, {0});
        stepped = true;
        joinedFirst.reset();
    });
    // With two occupants, this thread's loops run on it alone; once the first waits, they are shared out again.
    while (!occupied.load())
        std::this_thread::yield();
    const auto self = std::this_thread::get_id();
    // Until the first thread reaches its wait, and a worker the busy machine has paused gets to run, every loop may
    // still run here: the loops go on until one is shared out, bounded only so that a fault ends the test.
    bool sharedOut = false;
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!sharedOut && std::chrono::steady_clock::now() < giveUpAt) {
        std::atomic<int> elsewhere{0};
        pool.parallelFor(1000, 1, [&](std::int64_t, std::int64_t) {
            elsewhere.fetch_add(std::this_thread::get_id() == self ? 0 : 1);
            std::this_thread::yield();
        });
        sharedOut = elsewhere.load() > 0;
    }
    EXPECT_TRUE(sharedOut);
    EXPECT_FALSE(stepped.load());
    second.logits = pairing->step(second.decoder, {secondToken}, {0});
    firstThread.join();
    EXPECT_EQ(pairing->jointSteps() - before, 1u);
    EXPECT_EQ(first.logits, firstExpected);
    EXPECT_EQ(second.logits, secondExpected);
}

// Two transcriptions decoding at once on different threads: their steps run together, and each gets exactly the
// tokens it gets alone, also when one ends long before the other (the one left goes on by itself) and when one of
// them stops at its own first token.
TEST(WhisperPinnedTokens, TranscriptionsDecodingAtOnceShareStepsAndKeepTheirOwnTokens)
{
    const PinnedModel m;
    const auto& model = *m.model;
    ComputePool pool(2);
    struct Case {
        int lengths[2];
    };
    for (const Case& c : {Case{{pinnedLength, pinnedLength}}, Case{{pinnedLength, 3}}, Case{{1, pinnedLength}}}) {
        std::vector<QVector<float>> audio;
        std::vector<RecognitionOptions> options;
        std::vector<QList<int>> expected;
        for (int i = 0; i < 2; ++i) {
            audio.push_back(test::testAudio(16000 * (2 + i), 7 + i));
            options.push_back(test::fixedLengthOptions(c.lengths[i], model.specials().endOfText));
            WhisperWindowTranscriber alone(model, pool);
            expected.push_back(alone.transcribe(audio[i].constData(), audio[i].size(), options[i]).tokens);
            ASSERT_EQ(expected[i].size(), c.lengths[i]);
        }
        const auto pairing = WhisperStepPairing::shared(model, pool);
        const std::uint64_t before = pairing->jointSteps();
        // Both decodings are under way before either takes a step: the steps must then be taken together.
        std::vector<std::unique_ptr<WhisperStepPairing::Member>> started;
        std::vector<std::unique_ptr<DecodingUnderWay>> decodings;
        for (int i = 0; i < 2; ++i) {
            started.push_back(std::make_unique<WhisperStepPairing::Member>(*pairing));
            decodings.push_back(std::make_unique<DecodingUnderWay>(model, pool, 7 + i, promptOf(model, 2 + i)));
        }
        std::vector<QList<int>> stepped(2), steppedAlone(2);
        for (int i = 0; i < 2; ++i) {
            DecodingUnderWay alone(model, pool, 7 + i, promptOf(model, 2 + i));
            for (int s = 0; s < c.lengths[i]; ++s) {
                steppedAlone[i].append(alone.best());
                alone.logits = alone.decoder.advance({alone.best()}, {0});
            }
        }
        std::vector<std::thread> threads;
        for (int i = 0; i < 2; ++i) {
            threads.emplace_back([&, i] {
                DecodingUnderWay& d = *decodings[i];
                for (int s = 0; s < c.lengths[i]; ++s) {
                    stepped[i].append(d.best());
                    d.logits = pairing->step(d.decoder, {d.best()}, {0});
                }
                started[i].reset();
            });
        }
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(stepped, steppedAlone);
        EXPECT_EQ(pairing->jointSteps() - before, static_cast<std::uint64_t>(std::min(c.lengths[0], c.lengths[1])));

        // The same through the transcribers, started at once on two threads: whether or not their decodings meet,
        // the tokens are their own.
        std::vector<QList<int>> transcribed(2);
        threads.clear();
        for (int i = 0; i < 2; ++i) {
            threads.emplace_back([&, i] {
                WhisperWindowTranscriber transcriber(model, pool);
                transcribed[i] = transcriber.transcribe(audio[i].constData(), audio[i].size(), options[i]).tokens;
            });
        }
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(transcribed, expected);
    }
}
