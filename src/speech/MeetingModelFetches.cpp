#include "speech/MeetingModelFetches.h"

#include "config/AppSettings.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "core/FolderLock.h"
#include "speech/ModelDownloadLeftovers.h"
#include "speech/models/ModelPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace vesk {

namespace {

constexpr auto kFetchPrefix = ".meeting-model-fetch-";
constexpr auto kAsideSuffix = ".damaged";
constexpr auto kKeptSuffix = ".replaced-";

QString asideOf(const QString& target)
{
    const QFileInfo where(QDir::cleanPath(target));
    return where.path() + QStringLiteral("/.") + where.fileName() + QLatin1String(kAsideSuffix);
}

bool isInside(const QString& path, const QString& folder)
{
    return QDir::cleanPath(path).startsWith(QDir::cleanPath(folder) + QLatin1Char('/'));
}

// A model folder outside the models root is the user's: what it held is kept beside it under a name no model
// search takes, for the user to look through, rather than removed with the copy it held.
QString keptAsideOf(const QString& target)
{
    return QDir::cleanPath(target) + QLatin1String(kKeptSuffix)
           + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

// Where a copy goes when no meeting model is left to replace: the remembered folder when it names the model and
// lies outside every fetch folder (a kill between the two renames left it empty), else where a download puts it.
QString targetWhenMissing(const std::optional<QString>& remembered)
{
    const QString variant = QLatin1String(ModelPaths::meetingVariant);
    if (remembered && !remembered->isEmpty() && ModelPaths::folderNameMatchesVariant(*remembered, variant)
        && !QDir::cleanPath(*remembered).contains(QStringLiteral("/") + QLatin1String(kFetchPrefix)))
        return QDir::cleanPath(*remembered);
    return ModelPaths::defaultSpeechModelFolder(variant);
}

}  // namespace

QString MeetingModelFetches::newFolder()
{
    return ModelPaths::modelsRoot() + QLatin1Char('/') + QLatin1String(kFetchPrefix)
           + QString::number(QDateTime::currentMSecsSinceEpoch());
}

QString MeetingModelFetches::putInPlace(const QString& fresh, const QString& target)
{
    const QString where = QDir::cleanPath(target);
    const bool users = !isInside(where, ModelPaths::modelsRoot());
    const QString aside = users ? keptAsideOf(where) : asideOf(where);
    // A copy set aside earlier is only ever left where a complete one waits to take the place: `fresh` is that one.
    if (!users)
        QDir(aside).removeRecursively();
    const bool replacing = QFileInfo::exists(where);
    if (replacing && !QDir().rename(where, aside))
        return fresh;
    QDir().mkpath(QFileInfo(where).path());
    if (!QDir().rename(fresh, where)) {
        if (replacing)
            QDir().rename(aside, where);
        return fresh;
    }
    if (!users)
        QDir(aside).removeRecursively();
    return where;
}

std::optional<QString> MeetingModelFetches::tidy(bool knownDamaged, const std::optional<QString>& running) const
{
    const QString root = ModelPaths::modelsRoot();
    const QString variant = QLatin1String(ModelPaths::meetingVariant);
    // Newest first, so that of several complete copies the latest fetched is the one kept.
    const QStringList names = QDir(root).entryList({QLatin1String(kFetchPrefix) + QLatin1Char('*')},
                                                   QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                                                   QDir::Name | QDir::Reversed);
    const std::optional<QString> remembered = SettingsStore::stringValue(SettingsKeys::whisperModelFolder);
    ModelCompleteness::InPlace current(m_complete, ModelPaths::meetingModelFolder(), knownDamaged);

    std::optional<QString> placed;
    for (const QString& name : names) {
        const QString folder = QDir(root).filePath(name);
        if (running && QDir::cleanPath(*running) == QDir::cleanPath(folder))
            continue;
        // A fetch under way in another process (or one just begun, not locked yet).
        if (FolderLock::inUse(folder))
            continue;
        // A copy used where it was fetched (the two folders lay on different file systems) is the model.
        if (remembered && isInside(*remembered, folder))
            continue;
        if (!current.complete()) {
            std::optional<QString> fresh = ModelPaths::findSpeechModelFolder(folder, variant);
            // A copy the download had arranged but not yet renamed out of its hidden staging is as good.
            if (!fresh || !m_complete.holds(*fresh))
                fresh = ModelDownloadLeftovers::completeArrangedCopy(ModelPaths::speechRepositoryFolderIn(folder),
                                                                     variant, m_complete);
            if (fresh) {
                const QString now = putInPlace(*fresh, current.folder().value_or(targetWhenMissing(remembered)));
                AppSettings::setWhisperModelFolder(now);
                placed = now;
                current.replacedBy(now);
                if (isInside(now, folder))
                    continue;
            }
        }
        QDir(folder).removeRecursively();
    }

    // The copy a swap set aside goes once a complete model has taken its place.
    QStringList asides;
    for (const QString& target : {current.folder().value_or(QString()), targetWhenMissing(remembered),
                                  ModelPaths::defaultSpeechModelFolder(variant)}) {
        if (!target.isEmpty() && QFileInfo::exists(asideOf(target)) && !asides.contains(asideOf(target)))
            asides << asideOf(target);
    }
    if (!asides.isEmpty() && current.complete()) {
        for (const QString& aside : asides)
            QDir(aside).removeRecursively();
    }
    return placed;
}

}  // namespace vesk
