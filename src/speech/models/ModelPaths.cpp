#include "speech/models/ModelPaths.h"

#include "config/AppSettings.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "core/AppIdentity.h"
#include "core/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <functional>

namespace vesk::ModelPaths {

namespace {

const QString kSlash = QStringLiteral("/");

QString join(const QString& folder, const QString& name)
{
    return folder + kSlash + name;
}

bool exists(const QString& path)
{
    // Existence of the path alone: a component may be a folder or a file.
    return QFileInfo::exists(path);
}

// Depth-first walk below `root` in name order (so that "the first match" is the same on every machine), hidden
// items skipped, descending into every folder including compiled-model folders. Symbolic links are visited but
// not entered, so a link loop cannot make the walk endless. Stops at the first item `accept` takes.
std::optional<QString> walk(const QString& root, const std::function<bool(const QString&)>& accept)
{
    const QFileInfoList entries = QDir(root).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.filePath();
        if (accept(path))
            return path;
        if (entry.isDir() && !entry.isSymLink()) {
            if (auto found = walk(path, accept))
                return found;
        }
    }
    return std::nullopt;
}

std::optional<QString> nonEmpty(const std::optional<QString>& value)
{
    if (value && !value->isEmpty())
        return value;
    return std::nullopt;
}

}  // namespace

QStringList speechModelComponents()
{
    return {QStringLiteral("MelSpectrogram"), QStringLiteral("AudioEncoder"), QStringLiteral("TextDecoder")};
}

QStringList speakerModelFiles()
{
    return {QStringLiteral("speaker_embedder/pyannote-v3/W8A16/SpeakerEmbedder.mlmodelc"),
            QStringLiteral("speaker_segmenter/pyannote-v3/W8A16/SpeakerSegmenter.mlmodelc"),
            QStringLiteral("speaker_clusterer/pyannote-v4/W32A32/PldaProjector.mlmodelc")};
}

QString applicationSupportFolder(const QString& component)
{
    return join(AppPaths::genericDataRoot(), component);
}

QString modelsRoot()
{
    return AppPaths::modelsRoot();
}

QString speechRepositoryFolder()
{
    return speechRepositoryFolderIn(modelsRoot());
}

QString speechRepositoryFolderIn(const QString& base)
{
    return base + QStringLiteral("/models/") + QLatin1String(speechRepositoryOrganisation) + kSlash
        + QLatin1String(speechRepositoryName);
}

QString defaultSpeechModelFolder(const QString& variant)
{
    return join(speechRepositoryFolder(), QLatin1String(variantFolderPrefix) + variant);
}

QString defaultSpeakerModelFolder()
{
    return modelsRoot() + QStringLiteral("/models/") + QLatin1String(speakerRepositoryOrganisation) + kSlash
        + QLatin1String(speakerRepositoryName);
}

QString legacySpeechFolder()
{
    return applicationSupportFolder(QStringLiteral("WhisperModels"));
}

QStringList legacyContainerModelRoots()
{
    const QString containers = QDir::homePath() + QStringLiteral("/Library/Containers/");
    const QString below = QStringLiteral("/Data/Library/Application Support/") + QLatin1String(AppIdentity::modelsFolderName);
    return {containers + QLatin1String(AppIdentity::bundleIdentifier) + below,
            containers + QStringLiteral("zz.dovrin.DoviAssistant") + below};
}

bool folderNameMatchesVariant(const QString& folder, const QString& variant)
{
    // The folder's last path component: "…/openai_whisper-small.en/" names the same folder as without the slash.
    const QString name = QFileInfo(QDir::cleanPath(folder)).fileName();
    const QString expected = QLatin1String(variantFolderPrefix) + variant;
    return name == expected || name.startsWith(expected + QLatin1Char('_'));
}

bool isSpeechModelFolder(const QString& folder, const QString& variant)
{
    // The name test is the cheaper one; both must hold, so the order does not change the answer.
    if (!folderNameMatchesVariant(folder, variant))
        return false;
    for (const QString& component : speechModelComponents()) {
        const QString base = join(folder, component);
        if (!exists(base + QStringLiteral(".mlmodelc")) && !exists(base + QStringLiteral(".mlpackage")))
            return false;
    }
    return true;
}

bool isSpeakerModelFolderComplete(const QString& folder)
{
    for (const QString& file : speakerModelFiles()) {
        if (!exists(join(folder, file)))
            return false;
    }
    return true;
}

std::optional<QString> findSpeechModelFolder(const QString& root, const QString& variant)
{
    if (!exists(root))
        return std::nullopt;
    return walk(root, [&variant](const QString& path) { return isSpeechModelFolder(path, variant); });
}

std::optional<QString> findSpeakerModelFolder(const QString& root)
{
    if (!exists(root))
        return std::nullopt;
    const QString preferred = root + QStringLiteral("/models/") + QLatin1String(speakerRepositoryOrganisation)
        + kSlash + QLatin1String(speakerRepositoryName);
    if (isSpeakerModelFolderComplete(preferred))
        return preferred;
    return walk(root, [](const QString& path) { return isSpeakerModelFolderComplete(path); });
}

std::optional<QString> resolveSpeechModelFolder(const QString& variant, const std::optional<QString>& rememberedPath)
{
    if (auto remembered = nonEmpty(rememberedPath); remembered && isSpeechModelFolder(*remembered, variant))
        return remembered;
    if (const QString fallback = defaultSpeechModelFolder(variant); isSpeechModelFolder(fallback, variant))
        return fallback;
    QStringList roots{modelsRoot(), legacySpeechFolder()};
    roots += legacyContainerModelRoots();
    for (const QString& root : roots) {
        if (auto found = findSpeechModelFolder(root, variant))
            return found;
    }
    return std::nullopt;
}

std::optional<QString> meetingModelFolder()
{
    return resolveSpeechModelFolder(QLatin1String(meetingVariant), SettingsStore::stringValue(SettingsKeys::whisperModelFolder));
}

std::optional<QString> dictationModelFolder()
{
    return resolveSpeechModelFolder(QLatin1String(dictationVariant), SettingsStore::stringValue(SettingsKeys::dictationWhisperModelFolder));
}

std::optional<QString> speakerModelFolder()
{
    if (auto remembered = nonEmpty(SettingsStore::stringValue(SettingsKeys::speakerModelFolder));
        remembered && isSpeakerModelFolderComplete(*remembered))
        return remembered;
    if (const QString fallback = defaultSpeakerModelFolder(); isSpeakerModelFolderComplete(fallback))
        return fallback;
    return findSpeakerModelFolder(modelsRoot());
}

void resolveAll()
{
    if (auto folder = meetingModelFolder())
        AppSettings::setWhisperModelFolder(*folder);
    if (auto folder = dictationModelFolder())
        AppSettings::setDictationWhisperModelFolder(*folder);
    if (auto folder = speakerModelFolder())
        AppSettings::setSpeakerModelFolder(*folder);
}

}  // namespace vesk::ModelPaths
