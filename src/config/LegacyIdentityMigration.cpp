#include "config/LegacyIdentityMigration.h"

#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "core/AppIdentity.h"
#include "core/AppPaths.h"
#include "core/Logging.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <utility>

VESK_DECLARE_LOG(lcMigration)
VESK_DEFINE_LOG(lcMigration, "LegacyIdentityMigration")

namespace vesk::LegacyIdentityMigration {

namespace {

namespace Keys = SettingsKeys;

// Former key → current key, in the order they are copied. The two dictation-history keys feed one current key;
// the one named after the former product comes first and so wins when both hold a value.
constexpr std::array<std::pair<const char*, const char*>, 25> kSettingsPairs{{
    {"dovi.apiBaseURL", Keys::apiBaseURL},
    {"dovi.lastWorkspaceID", Keys::lastWorkspaceID},
    {"dovi.lastClientID", Keys::lastClientID},
    {"dovi.meetingRemindersEnabled", Keys::meetingRemindersEnabled},
    {"dovi.whisperModelFolder", Keys::whisperModelFolder},
    {"dovi.dictationWhisperModelFolder", Keys::dictationWhisperModelFolder},
    {"dovi.speakerModelFolder", Keys::speakerModelFolder},
    {"dovi.dictationHotkey", Keys::dictationHotkey},
    {"dovi.dictationPasteDirectly", Keys::dictationPasteDirectly},
    {"dovi.dictationSaveHistoryToDovi", Keys::dictationSaveHistoryToVesk},
    {"dovi.dictationSaveHistoryToVesk", Keys::dictationSaveHistoryToVesk},
    {"dovi.dictationCleanUpSpeech", Keys::dictationCleanUpSpeech},
    {"dovi.fnUsageTypeBackup", Keys::fnUsageTypeBackup},
    {"dovi.activityTrackingEnabled", Keys::activityTrackingEnabled},
    {"dovi.activityTrackingConsentCompleted", Keys::activityTrackingConsentCompleted},
    {"dovi.activityTrackingPaused", Keys::activityTrackingPaused},
    {"dovi.activityIdleThresholdSeconds", Keys::activityIdleThresholdSeconds},
    {"dovi.activityPollIntervalSeconds", Keys::activityPollIntervalSeconds},
    {"dovi.activityUploadIntervalSeconds", Keys::activityUploadIntervalSeconds},
    {"dovi.activityCaptureFullURLs", Keys::activityCaptureFullURLs},
    {"dovi.activityExcludedBundleIDs", Keys::activityExcludedBundleIDs},
    {"dovi.activityExcludedDomains", Keys::activityExcludedDomains},
    {"dovi.activityRecentlySeenApps", Keys::activityRecentlySeenApps},
    {"dovi.connect.pendingState", Keys::connectPendingState},
    {"dovi.meetingReminders.notified", Keys::meetingRemindersNotified},
}};

constexpr auto kFormerFolderName = "DoviAssistant";
constexpr std::array<const char*, 3> kMovedFolders{"Notes", "Recordings", "Activity"};

// Copies a folder with everything below it. False at the first file or folder that could not be made.
bool copyTree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator entries(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    const QDir source(from);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QString target = to + QLatin1Char('/') + source.relativeFilePath(path);
        const QFileInfo info = entries.fileInfo();
        const bool copied = info.isSymLink() ? QFile::link(info.symLinkTarget(), target)
                            : info.isDir()   ? QDir().mkpath(target)
                                             : QFile::copy(path, target);
        if (!copied)
            return false;
    }
    return true;
}

// A rename where the file system allows it; otherwise a copy into a hidden sibling that is renamed into place
// once complete, and only then the former folder is removed.
bool moveFolder(const QString& from, const QString& to)
{
    if (QDir().rename(from, to))
        return true;
    const QFileInfo target(to);
    const QString staging = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".moving");
    QDir(staging).removeRecursively();
    if (!copyTree(from, staging) || !QDir().rename(staging, to)) {
        QDir(staging).removeRecursively();
        return false;
    }
    if (!QDir(from).removeRecursively())
        qCWarning(lcMigration) << "Copied a former folder but could not remove it:" << from;
    return true;
}

}  // namespace

void migrateDefaults()
{
    for (const auto& [former, current] : kSettingsPairs) {
        if (SettingsStore::contains(current) || !SettingsStore::contains(former))
            continue;
        SettingsStore::setValue(current, SettingsStore::value(former));
    }
}

bool migrateFolders()
{
    const QString dataFolder = AppPaths::genericDataRoot();
    if (!AppPaths::ensureFolder(dataFolder))
        return false;
    const QString formerRoot = dataFolder + QLatin1Char('/') + QLatin1String(kFormerFolderName);
    const QString currentRoot = AppPaths::dataRoot();
    bool complete = true;
    for (const char* name : kMovedFolders) {
        const QString former = formerRoot + QLatin1Char('/') + QLatin1String(name);
        const QString current = currentRoot + QLatin1Char('/') + QLatin1String(name);
        if (!QFileInfo(former).isDir() || QFileInfo::exists(current))
            continue;
        AppPaths::ensureFolder(currentRoot);
        if (!moveFolder(former, current)) {
            qCWarning(lcMigration) << "Could not move a former folder; it stays in place and is tried again:" << former;
            complete = false;
        }
    }
    return complete;
}

void runIfNeeded()
{
    if (SettingsStore::boolValue(Keys::didMigrateFromDoviIdentity, false))
        return;
    migrateDefaults();
    if (migrateFolders())
        SettingsStore::setValue(Keys::didMigrateFromDoviIdentity, true);
}

}  // namespace vesk::LegacyIdentityMigration
