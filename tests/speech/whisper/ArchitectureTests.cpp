// The encoder and decoder against a plain, unoptimised forward pass written here from the published architecture,
// reading the weights straight from the checkpoint by their published names.
#include "TinyWhisperCheckpoint.h"

#include "speech/whisper/ComputePool.h"
#include "speech/whisper/SafeTensorsFile.h"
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

using Matrix = std::vector<std::vector<double>>;  // [rows][columns]

class Reference {
public:
    Reference(const QString& checkpoint, const test::TinyWhisperShape& shape) : m_file(checkpoint), m_spec(shape) {}

    Matrix encode(const Matrix& mel)
    {
        Matrix x = gelu(convolve(mel, "model.encoder.conv1", 1));
        x = gelu(convolve(x, "model.encoder.conv2", 2));
        const auto positions = tensor("model.encoder.embed_positions.weight");
        for (std::size_t t = 0; t < x.size(); ++t)
            for (int c = 0; c < m_spec.width; ++c)
                x[t][c] += positions[t * m_spec.width + c];
        for (int l = 0; l < m_spec.encoderLayers; ++l) {
            const QString layer = QStringLiteral("model.encoder.layers.%1.").arg(l);
            const Matrix h = norm(x, layer + "self_attn_layer_norm");
            addInto(x, attend(h, h, layer + "self_attn", false));
            addInto(x, mlp(norm(x, layer + "final_layer_norm"), layer));
        }
        return norm(x, "model.encoder.layer_norm");
    }

    // Logits after the last of `tokens`.
    std::vector<double> decode(const std::vector<int>& tokens, const Matrix& audio)
    {
        const auto embedding = tensor("model.decoder.embed_tokens.weight");
        const auto positions = tensor("model.decoder.embed_positions.weight");
        const int w = m_spec.width;
        Matrix x(tokens.size(), std::vector<double>(w));
        for (std::size_t i = 0; i < tokens.size(); ++i)
            for (int c = 0; c < w; ++c)
                x[i][c] = embedding[tokens[i] * w + c] + positions[i * w + c];
        for (int l = 0; l < m_spec.decoderLayers; ++l) {
            const QString layer = QStringLiteral("model.decoder.layers.%1.").arg(l);
            const Matrix h = norm(x, layer + "self_attn_layer_norm");
            addInto(x, attend(h, h, layer + "self_attn", true));
            addInto(x, attend(norm(x, layer + "encoder_attn_layer_norm"), audio, layer + "encoder_attn", false));
            addInto(x, mlp(norm(x, layer + "final_layer_norm"), layer));
        }
        const Matrix last = norm({x.back()}, "model.decoder.layer_norm");
        std::vector<double> logits;
        const int vocabulary = static_cast<int>(embedding.size() / w);
        for (int v = 0; v < vocabulary; ++v) {
            double sum = 0.0;
            for (int c = 0; c < w; ++c)
                sum += embedding[v * w + c] * last[0][c];
            logits.push_back(sum);
        }
        return logits;
    }

private:
    std::vector<double> tensor(const QString& name)
    {
        const auto& info = m_file.info(name);
        std::size_t count = 1;
        for (auto d : info.shape)
            count *= static_cast<std::size_t>(d);
        const float* values = m_file.floats(name, info.shape);
        return std::vector<double>(values, values + count);
    }

    Matrix dense(const Matrix& x, const QString& name, bool bias = true)
    {
        const auto weight = tensor(name + ".weight");
        const auto b = bias ? tensor(name + ".bias") : std::vector<double>();
        const std::size_t in = x[0].size(), out = weight.size() / in;
        Matrix y(x.size(), std::vector<double>(out));
        for (std::size_t r = 0; r < x.size(); ++r)
            for (std::size_t o = 0; o < out; ++o) {
                double sum = bias ? b[o] : 0.0;
                for (std::size_t i = 0; i < in; ++i)
                    sum += weight[o * in + i] * x[r][i];
                y[r][o] = sum;
            }
        return y;
    }

    Matrix convolve(const Matrix& x, const QString& name, int stride)
    {
        const auto weight = tensor(name + ".weight");
        const auto bias = tensor(name + ".bias");
        const std::size_t in = x[0].size(), out = bias.size(), rows = x.size() / stride;
        Matrix y(rows, std::vector<double>(out));
        for (std::size_t t = 0; t < rows; ++t)
            for (std::size_t o = 0; o < out; ++o) {
                double sum = bias[o];
                for (std::size_t c = 0; c < in; ++c)
                    for (int k = 0; k < 3; ++k) {
                        const long source = static_cast<long>(t) * stride + k - 1;
                        if (source >= 0 && source < static_cast<long>(x.size()))
                            sum += weight[(o * in + c) * 3 + k] * x[source][c];
                    }
                y[t][o] = sum;
            }
        return y;
    }

    Matrix norm(const Matrix& x, const QString& name)
    {
        const auto gain = tensor(name + ".weight");
        const auto shift = tensor(name + ".bias");
        Matrix y = x;
        for (auto& row : y) {
            double mean = 0.0, variance = 0.0;
            for (double v : row)
                mean += v / row.size();
            for (double v : row)
                variance += (v - mean) * (v - mean) / row.size();
            for (std::size_t c = 0; c < row.size(); ++c)
                row[c] = (row[c] - mean) / std::sqrt(variance + 1e-5) * gain[c] + shift[c];
        }
        return y;
    }

    Matrix attend(const Matrix& from, const Matrix& to, const QString& name, bool causal)
    {
        const Matrix q = dense(from, name + ".q_proj"), k = dense(to, name + ".k_proj", false), v = dense(to, name + ".v_proj");
        const int heads = name.contains("encoder.") ? m_spec.encoderHeads : m_spec.decoderHeads;
        const int size = m_spec.width / heads;
        Matrix out(from.size(), std::vector<double>(m_spec.width));
        for (int h = 0; h < heads; ++h)
            for (std::size_t i = 0; i < from.size(); ++i) {
                const std::size_t visible = causal ? i + 1 : to.size();
                std::vector<double> p(visible);
                double top = -1e300, total = 0.0;
                for (std::size_t j = 0; j < visible; ++j) {
                    for (int c = 0; c < size; ++c)
                        p[j] += q[i][h * size + c] * k[j][h * size + c] / std::sqrt(static_cast<double>(size));
                    top = std::max(top, p[j]);
                }
                for (double& s : p)
                    total += (s = std::exp(s - top));
                for (std::size_t j = 0; j < visible; ++j)
                    for (int c = 0; c < size; ++c)
                        out[i][h * size + c] += p[j] / total * v[j][h * size + c];
            }
        return dense(out, name + ".out_proj");
    }

    Matrix mlp(const Matrix& x, const QString& layer) { return dense(gelu(dense(x, layer + "fc1")), layer + "fc2"); }

    static Matrix gelu(Matrix x)
    {
        for (auto& row : x)
            for (double& v : row)
                v = 0.5 * v * (1.0 + std::erf(v / std::sqrt(2.0)));
        return x;
    }

    static void addInto(Matrix& x, const Matrix& y)
    {
        for (std::size_t r = 0; r < x.size(); ++r)
            for (std::size_t c = 0; c < x[r].size(); ++c)
                x[r][c] += y[r][c];
    }

    SafeTensorsFile m_file;
    test::TinyWhisperShape m_spec;
};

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

TEST(WhisperArchitecture, EncoderAndDecoderMatchAPlainForwardPass)
{
    QTemporaryDir dir;
    const auto shape = referenceSpec();
    const test::TinyWhisperCheckpoint checkpoint(shape);
    const auto model = WhisperModel::load(checkpoint.writeVariant(dir.filePath("checkpoint"), dir.filePath("models"), "ref"));
    Reference reference(QDir(dir.filePath("checkpoint")).filePath("model.safetensors"), shape);

    constexpr int frames = 12;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-1.0f, 1.5f);
    std::vector<float> features(static_cast<std::size_t>(frames) * shape.melBins);
    Matrix mel(frames, std::vector<double>(shape.melBins));
    for (int t = 0; t < frames; ++t)
        for (int m = 0; m < shape.melBins; ++m)
            mel[t][m] = features[static_cast<std::size_t>(t) * shape.melBins + m] = value(random);

    ComputePool pool(3);
    const auto audio = WhisperEncoder::encode(*model, pool, features, frames);
    const Matrix expectedAudio = reference.encode(mel);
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
