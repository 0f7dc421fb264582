// The encoder and decoder against a plain, unoptimised forward pass written from the published architecture.
#include "ReferenceForwardPass.h"
#include "TinyWhisperCheckpoint.h"

#include "speech/whisper/ComputePool.h"
#include "speech/whisper/WhisperEncoder.h"
#include "speech/whisper/WhisperModel.h"
#include "speech/whisper/WhisperTextDecoder.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace vesk;

namespace {

test::TinyWhisperShape referenceSpec()
{
    test::TinyWhisperShape shape;
    shape.width = 16;
    shape.encoderHeads = 4;
    shape.decoderHeads = 2;
    shape.encoderFfn = 24;
    shape.decoderFfn = 40;
    return shape;
}

}  // namespace

// The recogniser holds its matrices in float16 whatever the checkpoint's type, so the forward pass it must match is
// the one over those same rounded weights; the rounding's own effect is the benchmark's accuracy figure.
TEST(WhisperArchitecture, EncoderAndDecoderMatchAPlainForwardPass)
{
    for (TensorType type : {TensorType::f32, TensorType::f16}) {
        SCOPED_TRACE(type == TensorType::f32 ? "float32 checkpoint" : "float16 checkpoint");
        QTemporaryDir dir;
        auto shape = referenceSpec();
        shape.weightType = type;
        const test::TinyWhisperCheckpoint checkpoint(shape);
        const auto model = WhisperModel::load(checkpoint.writeVariant(dir.filePath("checkpoint"), dir.filePath("models"), "ref"));
        test::ReferenceForwardPass reference({QDir(dir.filePath("checkpoint")).filePath("model.safetensors")}, shape, true);

        constexpr int frames = 12;
        std::mt19937 random(3);
        std::uniform_real_distribution<float> value(-1.0f, 1.5f);
        std::vector<float> features(static_cast<std::size_t>(frames) * shape.melBins);
        test::Matrix mel(frames, std::vector<double>(shape.melBins));
        for (int t = 0; t < frames; ++t)
            for (int m = 0; m < shape.melBins; ++m)
                mel[t][m] = features[static_cast<std::size_t>(t) * shape.melBins + m] = value(random);

        ComputePool pool(3);
        const auto audio = WhisperEncoder::encode(*model, pool, features, frames);
        const test::Matrix expectedAudio = reference.encode(mel);
        ASSERT_EQ(audio.size(), expectedAudio.size() * shape.width);
        double worst = 0.0;
        for (std::size_t t = 0; t < expectedAudio.size(); ++t)
            for (int c = 0; c < shape.width; ++c)
                worst = std::max(worst, std::abs(audio[t * shape.width + c] - expectedAudio[t][c]));
        EXPECT_LT(worst, 1e-4);

        // A prompt run at once, then tokens one at a time from the cache, must give the logits of a full re-run.
        WhisperTextDecoder decoder(*model, pool);
        decoder.setAudio(audio, frames / 2);
        const std::vector<int> tokens{checkpoint.id("<|startoftranscript|>"), checkpoint.id("<|notimestamps|>"), checkpoint.id("Ġthe"),
                                      checkpoint.id("Ġcat"), checkpoint.id("!")};
        const auto compare = [&](const std::vector<float>& logits, std::size_t upTo) {
            const auto expected = reference.decode(std::vector<int>(tokens.begin(), tokens.begin() + upTo), expectedAudio);
            ASSERT_EQ(logits.size(), expected.size());
            double worstLogit = 0.0;
            for (std::size_t v = 0; v < expected.size(); ++v)
                worstLogit = std::max(worstLogit, std::abs(logits[v] - expected[v]));
            EXPECT_LT(worstLogit, 1e-3) << "after " << upTo << " tokens";
        };
        compare(decoder.advance({tokens[0], tokens[1], tokens[2]}, {2}), 3);
        compare(decoder.advance({tokens[3]}, {0}), 4);
        compare(decoder.advance({tokens[4]}, {0}), 5);
        decoder.truncate(3);
        compare(decoder.advance({tokens[3]}, {0}), 4);
    }
}
