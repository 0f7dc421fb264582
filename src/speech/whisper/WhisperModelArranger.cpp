#include "speech/whisper/WhisperModelArranger.h"

#include "speech/whisper/LogMelFrontEnd.h"
#include "speech/whisper/MelFilterBank.h"
#include "speech/whisper/SafeTensorsFile.h"
#include "speech/whisper/SafeTensorsWriter.h"
#include "speech/whisper/WhisperCheckpointFiles.h"
#include "speech/whisper/WhisperError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace vesk::WhisperModelArranger {

namespace {

constexpr qint64 copyChunkBytes = 8 * 1024 * 1024;

QString makeComponent(const QString& variantFolder, const char* component)
{
    const QString path = QDir(variantFolder).filePath(QLatin1String(component) + QLatin1String(WhisperCheckpointFiles::compiledSuffix));
    if (!QDir().mkpath(path))
        throw WhisperModelError(QStringLiteral("The model folder %1 cannot be created.").arg(path));
    return path;
}

void copyFile(const QString& from, const QString& toFolder, const QString& name)
{
    const QString source = QDir(from).filePath(name);
    if (!QFileInfo::exists(source))
        throw WhisperModelError(QStringLiteral("The model file %1 is missing.").arg(source));
    const QString target = QDir(toFolder).filePath(name);
    if (!QFile::copy(source, target))
        throw WhisperModelError(QStringLiteral("The model file %1 cannot be copied to %2.").arg(source, toFolder));
}

// Writes the tensors whose names `belongs` accepts into a new file, copying their bytes in order.
template <typename Predicate>
void splitTensors(const SafeTensorsFile& source, const QString& target, Predicate belongs)
{
    QStringList names;
    for (const QString& name : source.names()) {
        if (belongs(name))
            names.append(name);
    }
    // Keep the source's order on disk, so the copy reads the source front to back.
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) { return source.info(a).begin < source.info(b).begin; });
    std::vector<SafeTensorsWriter::Entry> entries;
    for (const QString& name : names)
        entries.push_back({name, source.info(name).type, source.info(name).shape});
    SafeTensorsWriter writer(target, entries);

    QFile input(source.path());
    if (!input.open(QIODevice::ReadOnly))
        throw WhisperModelError(QStringLiteral("The model file %1 cannot be opened: %2").arg(source.path(), input.errorString()));
    QByteArray buffer;
    for (const QString& name : names) {
        const TensorInfo& info = source.info(name);
        if (!input.seek(source.dataOffset() + info.begin))
            throw WhisperModelError(QStringLiteral("The model file %1 cannot be read.").arg(source.path()));
        for (qint64 left = info.end - info.begin; left > 0;) {
            buffer = input.read(std::min(left, copyChunkBytes));
            if (buffer.isEmpty())
                throw WhisperModelError(QStringLiteral("The model file %1 is truncated.").arg(source.path()));
            writer.append(buffer.constData(), buffer.size());
            left -= buffer.size();
        }
    }
    writer.commit();
}

void writeMelFilters(const QString& melFolder)
{
    const FrontEndSettings settings =
        FrontEndSettings::read(QDir(melFolder).filePath(QLatin1String(WhisperCheckpointFiles::preprocessorConfigFile)));
    SafeTensorsWriter writer(QDir(melFolder).filePath(QLatin1String(WhisperCheckpointFiles::melFiltersFile)),
                             {{QLatin1String(WhisperCheckpointFiles::melFiltersTensor), TensorType::f32,
                               {settings.melBins, settings.frequencyBins()}}});
    writer.appendFloats(MelFilterBank::slaney(settings.melBins, settings.fftSize, settings.sampleRate));
    writer.commit();
}

}  // namespace

QStringList tokenizerFiles(const QString& checkpointFolder)
{
    const QDir dir(checkpointFolder);
    const auto has = [&](const char* name) { return QFileInfo::exists(dir.filePath(QLatin1String(name))); };
    if (has(WhisperCheckpointFiles::vocabularyFile) && has(WhisperCheckpointFiles::mergesFile)) {
        QStringList files{QLatin1String(WhisperCheckpointFiles::vocabularyFile), QLatin1String(WhisperCheckpointFiles::mergesFile)};
        if (has(WhisperCheckpointFiles::addedTokensFile))
            files.append(QLatin1String(WhisperCheckpointFiles::addedTokensFile));
        return files;
    }
    if (has(WhisperCheckpointFiles::tokenizerFile))
        return {QLatin1String(WhisperCheckpointFiles::tokenizerFile)};
    return {};
}

void arrange(const QString& checkpointFolder, const QString& variantFolder)
{
    using namespace WhisperCheckpointFiles;
    if (QFileInfo::exists(variantFolder))
        throw WhisperModelError(QStringLiteral("The model folder %1 already exists.").arg(variantFolder));
    const QStringList tokenizer = tokenizerFiles(checkpointFolder);
    if (tokenizer.isEmpty())
        throw WhisperModelError(QStringLiteral("The tokenizer files (vocab.json and merges.txt, or tokenizer.json) are missing in %1.")
                                    .arg(checkpointFolder));
    const SafeTensorsFile weights(QDir(checkpointFolder).filePath(QLatin1String(weightsFile)));

    const QString mel = makeComponent(variantFolder, melComponent);
    copyFile(checkpointFolder, mel, QLatin1String(preprocessorConfigFile));
    writeMelFilters(mel);

    const QString encoder = makeComponent(variantFolder, encoderComponent);
    copyFile(checkpointFolder, encoder, QLatin1String(configFile));
    splitTensors(weights, QDir(encoder).filePath(QLatin1String(weightsFile)),
                 [](const QString& name) { return name.startsWith(QLatin1String(encoderTensorPrefix)); });

    const QString decoder = makeComponent(variantFolder, decoderComponent);
    copyFile(checkpointFolder, decoder, QLatin1String(configFile));
    copyFile(checkpointFolder, decoder, QLatin1String(generationConfigFile));
    for (const QString& file : tokenizer)
        copyFile(checkpointFolder, decoder, file);
    splitTensors(weights, QDir(decoder).filePath(QLatin1String(weightsFile)), [](const QString& name) {
        return name.startsWith(QLatin1String(decoderTensorPrefix)) || name == QLatin1String(outputProjectionTensor);
    });
}

}  // namespace vesk::WhisperModelArranger
