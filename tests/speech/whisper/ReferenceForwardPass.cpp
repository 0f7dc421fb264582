#include "ReferenceForwardPass.h"

#include "speech/whisper/HalfKernels.h"

#include <algorithm>
#include <cmath>

namespace vesk::test {

ReferenceForwardPass::ReferenceForwardPass(const QStringList& files, const TinyWhisperShape& shape, bool halfWeights)
    : m_spec(shape), m_halfWeights(halfWeights)
{
    for (const QString& file : files)
        m_files.push_back(std::make_unique<SafeTensorsFile>(file));
}

Matrix ReferenceForwardPass::encode(const Matrix& mel)
{
    Matrix x = gelu(convolve(mel, "model.encoder.conv1", 1));
    x = gelu(convolve(x, "model.encoder.conv2", 2));
    const auto positions = tensor("model.encoder.embed_positions.weight", true);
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

std::vector<double> ReferenceForwardPass::decode(const std::vector<int>& tokens, const Matrix& audio)
{
    const auto embedding = tensor("model.decoder.embed_tokens.weight", true);
    const auto positions = tensor("model.decoder.embed_positions.weight", true);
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

std::vector<double> ReferenceForwardPass::tensor(const QString& name, bool matrix)
{
    const auto holder = std::find_if(m_files.begin(), m_files.end(), [&](const auto& f) { return f->contains(name); });
    SafeTensorsFile& file = holder == m_files.end() ? *m_files.front() : **holder;  // absent: the file's own error
    const auto& info = file.info(name);
    std::size_t count = 1;
    for (auto d : info.shape)
        count *= static_cast<std::size_t>(d);
    const float* values = file.floats(name, info.shape);
    std::vector<double> result(values, values + count);
    if (m_halfWeights && matrix) {
        for (double& v : result)
            v = HalfPrecision::toFloat(HalfPrecision::fromFloat(static_cast<float>(v)));
    }
    return result;
}

Matrix ReferenceForwardPass::dense(const Matrix& x, const QString& name, bool bias)
{
    const auto weight = tensor(name + ".weight", true);
    const auto b = bias ? tensor(name + ".bias", false) : std::vector<double>();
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

Matrix ReferenceForwardPass::convolve(const Matrix& x, const QString& name, int stride)
{
    const auto weight = tensor(name + ".weight", true);
    const auto bias = tensor(name + ".bias", false);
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

Matrix ReferenceForwardPass::norm(const Matrix& x, const QString& name)
{
    const auto gain = tensor(name + ".weight", false);
    const auto shift = tensor(name + ".bias", false);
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

Matrix ReferenceForwardPass::attend(const Matrix& from, const Matrix& to, const QString& name, bool causal)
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

Matrix ReferenceForwardPass::mlp(const Matrix& x, const QString& layer)
{
    return dense(gelu(dense(x, layer + "fc1")), layer + "fc2");
}

Matrix ReferenceForwardPass::gelu(Matrix x)
{
    for (auto& row : x)
        for (double& v : row)
            v = 0.5 * v * (1.0 + std::erf(v / std::sqrt(2.0)));
    return x;
}

void ReferenceForwardPass::addInto(Matrix& x, const Matrix& y)
{
    for (std::size_t r = 0; r < x.size(); ++r)
        for (std::size_t c = 0; c < x[r].size(); ++c)
            x[r][c] += y[r][c];
}

}  // namespace vesk::test
