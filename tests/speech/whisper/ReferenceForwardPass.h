#pragma once

// A plain, unoptimised forward pass of the published Whisper architecture in double precision, reading the weights
// straight from a checkpoint by their published names: the yardstick the recogniser's encoder and decoder are
// measured against (in the tests and in the benchmark's accuracy figure).
#include "TinyWhisperCheckpoint.h"

#include "speech/whisper/SafeTensorsFile.h"

#include <QStringList>
#include <memory>
#include <vector>

namespace vesk::test {

using Matrix = std::vector<std::vector<double>>;  // [rows][columns]

class ReferenceForwardPass {
public:
    // With `halfWeights`, the matrices and embeddings are rounded to float16 first, as the recogniser holds them, so
    // that what remains of a difference is the arithmetic's own.
    // `files`: the checkpoint's tensor files (one, or the encoder's and the decoder's of a variant folder).
    ReferenceForwardPass(const QStringList& files, const TinyWhisperShape& shape, bool halfWeights);

    Matrix encode(const Matrix& mel);
    // Logits after the last of `tokens`.
    std::vector<double> decode(const std::vector<int>& tokens, const Matrix& audio);

private:
    std::vector<double> tensor(const QString& name, bool matrix);
    Matrix dense(const Matrix& x, const QString& name, bool bias = true);
    Matrix convolve(const Matrix& x, const QString& name, int stride);
    Matrix norm(const Matrix& x, const QString& name);
    Matrix attend(const Matrix& from, const Matrix& to, const QString& name, bool causal);
    Matrix mlp(const Matrix& x, const QString& layer);
    static Matrix gelu(Matrix x);
    static void addInto(Matrix& x, const Matrix& y);

    std::vector<std::unique_ptr<SafeTensorsFile>> m_files;
    TinyWhisperShape m_spec;
    bool m_halfWeights;
};

}  // namespace vesk::test
