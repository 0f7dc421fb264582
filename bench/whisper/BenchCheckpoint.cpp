#include "BenchCheckpoint.h"

#include "TinyWhisperCheckpoint.h"

#include "speech/whisper/WhisperCheckpointFiles.h"

#include <QDir>

namespace vesk::bench {

namespace {

constexpr int englishVocabularySize = 51864;

struct BenchDimensions {
    const char* variant;
    int width, layers, heads;
};
constexpr BenchDimensions smallEnDimensions{"small.en", 768, 12, 12};
constexpr BenchDimensions baseEnDimensions{"base.en", 512, 6, 8};

test::TinyWhisperShape benchShape(int width, int layers, int heads)
{
    test::TinyWhisperShape shape;
    shape.width = width;
    shape.encoderLayers = shape.decoderLayers = layers;
    shape.encoderHeads = shape.decoderHeads = heads;
    shape.encoderFfn = shape.decoderFfn = 4 * width;
    shape.vocabularySize = englishVocabularySize;
    return shape;
}

}  // namespace

QString writeCheckpoint(const QString& variant, const QString& root)
{
    for (const BenchDimensions& d : {smallEnDimensions, baseEnDimensions}) {
        if (variant == QLatin1String(d.variant)) {
            const QString folder = test::TinyWhisperCheckpoint(benchShape(d.width, d.layers, d.heads))
                                       .writeVariant(QDir(root).filePath("checkpoint"), QDir(root).filePath("models"), d.variant);
            QDir(QDir(root).filePath("checkpoint")).removeRecursively();
            return folder;
        }
    }
    return {};
}

BenchCheckpoint::BenchCheckpoint(int width, int layers, int heads, const char* variant)
{
    m_shape = benchShape(width, layers, heads);
    const test::TinyWhisperCheckpoint checkpoint(m_shape);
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
    static const BenchCheckpoint instance(smallEnDimensions.width, smallEnDimensions.layers, smallEnDimensions.heads, smallEnDimensions.variant);
    return instance;
}

const BenchCheckpoint& baseEnCheckpoint()
{
    static const BenchCheckpoint instance(baseEnDimensions.width, baseEnDimensions.layers, baseEnDimensions.heads, baseEnDimensions.variant);
    return instance;
}

}  // namespace vesk::bench
