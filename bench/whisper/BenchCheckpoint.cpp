#include "BenchCheckpoint.h"

#include "TinyWhisperCheckpoint.h"

#include "speech/whisper/WhisperCheckpointFiles.h"

#include <QDir>

namespace vesk::bench {

namespace {

constexpr int englishVocabularySize = 51864;

}  // namespace

BenchCheckpoint::BenchCheckpoint(int width, int layers, int heads, const char* variant)
{
    test::TinyWhisperShape& shape = m_shape;
    shape.width = width;
    shape.encoderLayers = shape.decoderLayers = layers;
    shape.encoderHeads = shape.decoderHeads = heads;
    shape.encoderFfn = shape.decoderFfn = 4 * width;
    shape.vocabularySize = englishVocabularySize;
    const test::TinyWhisperCheckpoint checkpoint(shape);
    for (const auto& [name, dims] : checkpoint.tensors()) {
        double count = 1.0;
        for (auto d : dims)
            count *= static_cast<double>(d);
        m_halfWeightBytes += count * 2.0;
    }
    m_folder = checkpoint.writeVariant(m_dir.filePath("checkpoint"), m_dir.filePath("models"), variant);
    QDir(m_dir.filePath("checkpoint")).removeRecursively();
}

QStringList BenchCheckpoint::tensorFiles() const
{
    QStringList files;
    for (const char* component : {WhisperCheckpointFiles::encoderComponent, WhisperCheckpointFiles::decoderComponent})
        files.append(QDir(WhisperCheckpointFiles::componentFolder(m_folder, component)).filePath(WhisperCheckpointFiles::weightsFile));
    return files;
}

const BenchCheckpoint& smallEnCheckpoint()
{
    static const BenchCheckpoint instance(768, 12, 12, "small.en");
    return instance;
}

const BenchCheckpoint& baseEnCheckpoint()
{
    static const BenchCheckpoint instance(512, 6, 8, "base.en");
    return instance;
}

}  // namespace vesk::bench
