#include "speech/whisper/SharedWhisperModels.h"

#include "speech/whisper/WhisperCheckpointFiles.h"
#include "speech/whisper/WhisperModel.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <mutex>

namespace vesk {

QString SharedWhisperModels::stampOf(const QString& variantFolder)
{
    QStringList parts{QFileInfo(variantFolder).canonicalFilePath()};
    for (const char* component : {WhisperCheckpointFiles::encoderComponent, WhisperCheckpointFiles::decoderComponent}) {
        const QDir folder(WhisperCheckpointFiles::componentFolder(variantFolder, component));
        for (const char* name : {WhisperCheckpointFiles::weightsFile, WhisperCheckpointFiles::configFile}) {
            const QFileInfo file(folder.filePath(QLatin1String(name)));
            parts << QString::number(file.size()) << QString::number(file.lastModified().toMSecsSinceEpoch());
        }
    }
    return parts.join(QLatin1Char('\n'));
}

std::shared_ptr<const WhisperModel> SharedWhisperModels::load(const QString& variantFolder)
{
    // Held through the load: a second recogniser of the folder created meanwhile waits for this model rather than
    // reading a copy of its own.
    static std::mutex lock;
    static QHash<QString, std::weak_ptr<const WhisperModel>> models;
    std::lock_guard guard(lock);
    const QString stamp = stampOf(variantFolder);
    if (auto model = models.value(stamp).lock())
        return model;
    auto model = WhisperModel::load(variantFolder);
    models.removeIf([](const auto& entry) { return entry.value().expired(); });
    models.insert(stamp, model);
    return model;
}

}  // namespace vesk
