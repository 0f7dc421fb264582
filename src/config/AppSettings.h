#pragma once

#include "config/ActivityRunningAppOption.h"
#include "config/DictationHotkey.h"
#include "config/EnglishSpellingPreference.h"
#include "config/ScreenRecordingQuality.h"
#include "config/TranscriptionSpeechLanguage.h"
#include "config/VocabularyCorrection.h"

#include <QList>
#include <QRect>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <optional>

namespace vesk {
class FileManager;
}

// The typed front of the settings store. Nothing is cached: every accessor reads or writes the store when it is
// called, so two reads see any write made in between. Main thread only: the read-modify-write operations rely on
// never interleaving with one another.
namespace vesk::AppSettings {

// --- Web-service base URL and web links ---

// The service's web application address: absolute, "https://", no trailing "/".
QString defaultAPIBaseURL();
// Never empty: the stored address, trimmed and normalised, or the default when absent or blank.
QString apiBaseURL();
// Stores the value trimmed of white space and line breaks; an empty result removes the key.
void setApiBaseURL(const QString& value);
// Trims, removes one trailing "/" and maps the former product's addresses onto the current ones. When the mapping
// changed the text, the new text is stored as the base URL.
QString normalizeAPIBaseURL(const QString& value);
// The four address replacements of the former product's web addresses, in order, exact and case-sensitive.
QString migrateLegacyDomain(const QString& value);
// A web URL from an absolute "http(s)://" address or a path below `base` (the default address when none).
std::optional<QUrl> apiURL(const QString& pathOrURL, const std::optional<QString>& base = std::nullopt);

// --- Workspace and clients ---

// A present, non-empty value is stored unchanged; none or "" removes the key.
void setLastWorkspaceID(const std::optional<QString>& value);
void setLastClientID(const std::optional<QString>& value);
// Recently used clients per workspace, newest first, at most 8 each.
QMap<QString, QStringList> recentClientIDsByWorkspace();
QStringList recentClientIDs(const QString& workspace);
void recordRecentClient(const QString& workspace, const QString& client);
inline constexpr int maxRecentClientsPerWorkspace = 8;

// --- Model folders (read directly from the store by their users) ---

void setWhisperModelFolder(const std::optional<QString>& path);
void setDictationWhisperModelFolder(const std::optional<QString>& path);
void setSpeakerModelFolder(const std::optional<QString>& path);

// --- Typed preferences ---

bool meetingRemindersEnabled();
// The main window's last geometry; none when never stored or unreadable.
std::optional<QRect> mainWindowGeometry();
void setMainWindowGeometry(const QRect& geometry);
ScreenRecordingQuality screenRecordingQuality();
void setScreenRecordingQuality(ScreenRecordingQuality quality);
TranscriptionSpeechLanguage transcriptionSpeechLanguage();
EnglishSpellingPreference englishSpellingPreference();
DictationHotkey dictationHotkey();
void setDictationHotkey(DictationHotkey hotkey);
bool dictationPasteDirectly();
bool dictationSaveHistoryToVesk();
bool dictationCleanUpSpeech();
bool speakerLabelsEnabled();
std::optional<qlonglong> fnUsageTypeBackup();

// --- Activity tracking ---

struct RecentlySeenApp {
    QString bundleID;
    QString name;

    bool operator==(const RecentlySeenApp&) const = default;
};
inline constexpr int maxRecentlySeenApps = 40;

// Seconds of idle time after which a poll is skipped: the stored value when above 0, else 120.
double activityIdleThresholdSeconds();
// True when the domain equals an excluded entry or lies below one ("mail.example.com" below "example.com").
bool isActivityDomainExcluded(const std::optional<QString>& domain);
QList<RecentlySeenApp> recentlySeenApps();
QList<ActivityRunningAppOption> recentlySeenAppOptions();
void recordRecentlySeenApp(const QString& bundleID, const QString& name);

// --- Vocabulary corrections ---

// The stored list, decoded; absent or unreadable data give the empty list.
QList<VocabularyCorrection> vocabularyCorrections();
// Marks the list as written, then stores it whole.
void saveVocabularyCorrections(const QList<VocabularyCorrection>& corrections);
// Writes the first built-in entries when the list has never been written.
void seedVocabularyCorrectionsIfNeeded();
// Appends, once, the second built-in entries whose correct form the list does not hold yet.
void migrateVocabularyCorrectionsBoostV2();
// Both run the seeding, the one-time addition and the read first; an unknown identifier changes nothing.
void updateVocabularyCorrection(const QUuid& id, const QStringList& variants, const QString& correct);
void removeVocabularyCorrection(const QUuid& id);

// --- The running application ---

// "<name> <version> (<build>)"; "?" for a missing version or build, "VeskAssistant" for a missing name.
QString appVersionString();
// The same text from given parts; empty parts count as missing.
QString formatAppVersion(const QString& name, const QString& shortVersion, const QString& build);
// Shows the program's executable in the file manager, selected where the file manager can select it.
void revealAppInFinder(FileManager& fileManager);
// The file-system path of the running executable, or "unknown".
QString executablePath();

}  // namespace vesk::AppSettings
