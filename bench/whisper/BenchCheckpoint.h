#pragma once

#include "ScratchFolders.h"
#include "TinyWhisperCheckpoint.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace vesk::bench {

// A random-weight checkpoint of a published variant's dimensions, installed as that variant's folder in a
// temporary models root and removed with the object.
class BenchCheckpoint {
public:
    BenchCheckpoint(const test::TinyWhisperShape& shape, const char* variant);

    const QString& folder() const { return m_folder; }
    const test::TinyWhisperShape& shape() const { return m_shape; }
    // The encoder's and the decoder's tensor files.
    QStringList tensorFiles() const;
    // Every weight at two bytes: what the recogniser holds (its float32 biases and norms are a rounding error).
    double halfWeightBytes() const { return m_halfWeightBytes; }

private:
    QTemporaryDir m_dir;
    ScratchFolders::Guard m_guard{m_dir.path()};  // until the directory removes itself
    QString m_folder;
    test::TinyWhisperShape m_shape;
    double m_halfWeightBytes = 0.0;
};

// small.en: 12 + 12 layers, width 768, 12 heads, 51864 tokens. Written once per process, on first use.
const BenchCheckpoint& smallEnCheckpoint();
// base.en: 6 + 6 layers, width 512, 8 heads, 51864 tokens.
const BenchCheckpoint& baseEnCheckpoint();
// The multilingual meeting model: 32 encoder and 4 decoder layers, width 1280, 20 heads, 128 mel bins, 51866
// tokens. Written in float16, as it is published (about 1.6 GB), so the load maps it without a cache beside it.
const BenchCheckpoint& meetingCheckpoint();
// The checkpoint of "small.en", "base.en" or the meeting model's variant installed below `root`, kept: for
// measuring another build on the same files. Returns its variant folder, or nothing for another variant. A write
// that fails or is interrupted leaves neither the scratch folder nor a partial variant folder.
QString writeCheckpoint(const QString& variant, const QString& root);

}  // namespace vesk::bench
