#include "speech/ModelDownloadLeftovers.h"

#include "config/AppSettings.h"
#include "core/FolderLock.h"
#include "core/FolderSwap.h"
#include "platform/ModelDownloadLayout.h"
#include "speech/models/ModelPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace vesk {

namespace {

QString variantFolderName(const QString& variant)
{
    return QLatin1String(ModelPaths::variantFolderPrefix) + variant;
}

// Newest first, so that of several complete copies the latest is the one used.
QStringList hiddenFolders(const QString& parent, const QString& prefix)
{
    return QDir(parent).entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Time);
}

bool isMeeting(const QString& variant)
{
    return variant == QLatin1String(ModelPaths::meetingVariant);
}

void remember(const QString& variant, const QString& folder)
{
    if (isMeeting(variant))
        AppSettings::setWhisperModelFolder(folder);
    else
        AppSettings::setDictationWhisperModelFolder(folder);
}

}  // namespace

std::optional<QString> ModelDownloadLeftovers::completeArrangedCopy(const QString& repositoryFolder,
                                                                    const QString& variant,
                                                                    const ModelCompleteness& complete)
{
    const QString name = variantFolderName(variant);
    for (const QString& staging : hiddenFolders(repositoryFolder, ModelDownloadLayout::stagingPrefix(name))) {
        const QString arranged = ModelDownloadLayout::arrangedCopy(QDir(repositoryFolder).filePath(staging), name);
        if (ModelPaths::isSpeechModelFolder(arranged, variant) && complete.holds(arranged))
            return arranged;
    }
    return std::nullopt;
}

std::optional<QString> ModelDownloadLeftovers::tidy(const QString& variant, bool knownDamaged) const
{
    const QString parent = ModelPaths::speechRepositoryFolder();
    const QString name = variantFolderName(variant);
    const QStringList stagings = hiddenFolders(parent, ModelDownloadLayout::stagingPrefix(name));
    const QStringList replaced = hiddenFolders(parent, ModelDownloadLayout::replacedPrefix(name));
    if (stagings.isEmpty() && replaced.isEmpty())
        return std::nullopt;

    const QString target = QDir(parent).filePath(name);
    ModelCompleteness::InPlace current(
        m_complete, isMeeting(variant) ? ModelPaths::meetingModelFolder() : ModelPaths::dictationModelFolder(),
        knownDamaged);

    std::optional<QString> placed;
    bool downloadRunning = false;
    for (const QString& staging : stagings) {
        const QString folder = QDir(parent).filePath(staging);
        if (FolderLock::inUse(folder)) {
            downloadRunning = true;
            continue;
        }
        const QString arranged = ModelDownloadLayout::arrangedCopy(folder, name);
        // Installed as the download would have: at its own target, a copy there set aside until this one is in
        // place. A model used from elsewhere is not touched; the settings then point here.
        if (!current.complete() && ModelPaths::isSpeechModelFolder(arranged, variant) && m_complete.holds(arranged)) {
            const QString aside = QDir(parent).filePath(ModelDownloadLayout::replacedPrefix(name)
                                                        + QUuid::createUuid().toString(QUuid::WithoutBraces));
            if (FolderSwap::install(arranged, target, aside) == FolderSwap::Outcome::installed) {
                remember(variant, target);
                placed = target;
                current.replacedBy(target);
            }
        }
        QDir(folder).removeRecursively();
    }

    if (current.complete()) {
        for (const QString& copy : replaced)
            QDir(QDir(parent).filePath(copy)).removeRecursively();
    } else if (!replaced.isEmpty() && !downloadRunning && !current.folder() && !QFileInfo::exists(target)) {
        // An install cut short between its two renames, with nothing complete to finish it: the copy it replaced
        // is better than none.
        if (QDir().rename(QDir(parent).filePath(replaced.first()), target))
            remember(variant, target);
    }
    return placed;
}

}  // namespace vesk
