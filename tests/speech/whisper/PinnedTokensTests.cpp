#include "TinyWhisperCheckpoint.h"
#include "WhisperTestAudio.h"

#include "speech/whisper/ComputePool.h"
#include "speech/whisper/LogMelFrontEnd.h"
#include "speech/whisper/WhisperEncoder.h"
#include "speech/whisper/WhisperModel.h"
#include "speech/whisper/WhisperTextDecoder.h"
#include "speech/whisper/WhisperWindowTranscriber.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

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
