#include "BenchCheckpoint.h"

#include "TinyWhisperCheckpoint.h"

#include "speech/models/ModelPaths.h"
#include "speech/whisper/WhisperCheckpointFiles.h"

#include <QDir>

namespace vesk::bench {

namespace {

constexpr int englishVocabularySize = 51864;
constexpr int multilingualVocabularySize = 51866;
constexpr int englishMelBins = 80;
constexpr int multilingualMelBins = 128;

struct BenchDimensions {
    const char* variant;
    int width, encoderLayers, decoderLayers, heads, melBins, vocabularySize;
    bool multilingual;
    TensorType weightType;
};
constexpr BenchDimensions smallEnDimensions{"small.en", 768, 12, 12, 12, englishMelBins, englishVocabularySize, false,
                                            TensorType::f32};
constexpr BenchDimensions baseEnDimensions{"base.en", 512, 6, 6, 8, englishMelBins, englishVocabularySize, false,
                                           TensorType::f32};
constexpr BenchDimensions meetingDimensions{ModelPaths::meetingVariant, 1280, 32, 4, 20, multilingualMelBins,
                                            multilingualVocabularySize, true, TensorType::f16};
constexpr BenchDimensions allDimensions[] = {smallEnDimensions, baseEnDimensions, meetingDimensions};

test::TinyWhisperShape benchShape(const BenchDimensions& d)
{
    test::TinyWhisperShape shape;
    shape.melBins = d.melBins;
    shape.width = d.width;
    shape.encoderLayers = d.encoderLayers;
    shape.decoderLayers = d.decoderLayers;
    shape.encoderHeads = shape.decoderHeads = d.heads;
    shape.encoderFfn = shape.decoderFfn = 4 * d.width;
    shape.vocabularySize = d.vocabularySize;
    shape.multilingual = d.multilingual;
    shape.weightType = d.weightType;
    return shape;
}

}  // namespace

QString writeCheckpoint(const QString& variant, const QString& root)
{
    for (const BenchDimensions& d : allDimensions) {
        if (variant == QLatin1String(d.variant)) {
            const QString scratch = QDir(root).filePath("checkpoint");
            const QString models = QDir(root).filePath("models");
            const ScratchFolders::Guard scratchGuard(scratch);
            ScratchFolders::Guard variantGuard(QDir(models).filePath(QLatin1String(ModelPaths::variantFolderPrefix) + variant));
            const QString folder = test::TinyWhisperCheckpoint(benchShape(d)).writeVariant(scratch, models, d.variant);
            variantGuard.keep();
            QDir(scratch).removeRecursively();
            return folder;
        }
    }
    return {};
}

BenchCheckpoint::BenchCheckpoint(const test::TinyWhisperShape& shape, const char* variant) : m_shape(shape)
{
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
    static const BenchCheckpoint instance(benchShape(smallEnDimensions), smallEnDimensions.variant);
    return instance;
}

const BenchCheckpoint& baseEnCheckpoint()
{
    static const BenchCheckpoint instance(benchShape(baseEnDimensions), baseEnDimensions.variant);
    return instance;
}

const BenchCheckpoint& meetingCheckpoint()
{
    static const BenchCheckpoint instance(benchShape(meetingDimensions), meetingDimensions.variant);
    return instance;
}

}  // namespace vesk::bench
