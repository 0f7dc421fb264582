#include "config/AppSettings.h"

#include "config/BuiltInVocabulary.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "platform/FileManager.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace vesk::AppSettings {

namespace {

// The service's addresses. The former product lived under another domain; stored base URLs and links that still
// name it are rewritten onto the current one.
const QString kDefaultAPIBaseURL = QStringLiteral("https://app.vesk.zz");
const QString kCurrentBareURL = QStringLiteral("https://vesk.zz");
const QString kFormerAppHost = QStringLiteral("app.dovrin.zz");
const QString kFormerBareHost = QStringLiteral("dovrin.zz");

const QString kHttpsPrefix = QStringLiteral("https://");
const QString kHttpPrefix = QStringLiteral("http://");

constexpr double kDefaultIdleThresholdSeconds = 120;
const QString kUnknownExecutable = QStringLiteral("unknown");
const QString kDefaultAppName = QStringLiteral("VeskAssistant");
const QString kMissingVersionPart = QStringLiteral("?");

const QString kBundleIDKey = QStringLiteral("bundleID");
const QString kNameKey = QStringLiteral("name");

std::optional<QUrl> parseURL(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return std::nullopt;
    return url;
}

// The rule of every optional text and path: a present, non-empty value is stored as given; otherwise the key goes.
void storeOptionalText(const char* key, const std::optional<QString>& value)
{
    if (value && !value->isEmpty())
        SettingsStore::setValue(key, *value);
    else
        SettingsStore::remove(key);
}

std::optional<QMap<QString, QStringList>> decodeClientMap(const QByteArray& data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QMap<QString, QStringList> map;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isArray())
            return std::nullopt;
        QStringList clients;
        for (const QJsonValue& client : it.value().toArray()) {
            if (!client.isString())
                return std::nullopt;
            clients.append(client.toString());
        }
        map.insert(it.key(), clients);
    }
    return map;
}

QByteArray encodeClientMap(const QMap<QString, QStringList>& map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), QJsonArray::fromStringList(it.value()));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<QList<RecentlySeenApp>> decodeRecentlySeenApps(const QByteArray& data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<RecentlySeenApp> apps;
    for (const QJsonValue& element : document.array()) {
        const QJsonObject object = element.toObject();
        const QJsonValue bundleID = object.value(kBundleIDKey);
        const QJsonValue name = object.value(kNameKey);
        if (!element.isObject() || !bundleID.isString() || !name.isString())
            return std::nullopt;
        apps.append(RecentlySeenApp{bundleID.toString(), name.toString()});
    }
    return apps;
}

QByteArray encodeRecentlySeenApps(const QList<RecentlySeenApp>& apps)
{
    QJsonArray array;
    for (const RecentlySeenApp& app : apps)
        array.append(QJsonObject{{kBundleIDKey, app.bundleID}, {kNameKey, app.name}});
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

}  // namespace

// --- Web-service base URL and web links ---

QString defaultAPIBaseURL()
{
    return kDefaultAPIBaseURL;
}

QString apiBaseURL()
{
    const std::optional<QString> stored = SettingsStore::stringValue(SettingsKeys::apiBaseURL);
    if (!stored)
        return kDefaultAPIBaseURL;
    const QString trimmed = stored->trimmed();
    if (trimmed.isEmpty())
        return kDefaultAPIBaseURL;
    return normalizeAPIBaseURL(trimmed);
}

void setApiBaseURL(const QString& value)
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        SettingsStore::remove(SettingsKeys::apiBaseURL);
    else
        SettingsStore::setValue(SettingsKeys::apiBaseURL, trimmed);
}

QString normalizeAPIBaseURL(const QString& value)
{
    QString text = value.trimmed();
    if (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    const QString migrated = migrateLegacyDomain(text);
    // Trimming and the removed "/" alone are never written back: only a rewritten former address is.
    if (migrated != text)
        setApiBaseURL(migrated);
    return migrated;
}

QString migrateLegacyDomain(const QString& value)
{
    // The application-host forms go first, so that a former application address becomes the default base URL
    // and not the bare current address with the former host in front of it.
    QString text = value;
    text.replace(kHttpsPrefix + kFormerAppHost, kDefaultAPIBaseURL);
    text.replace(kHttpPrefix + kFormerAppHost, kDefaultAPIBaseURL);
    text.replace(kHttpsPrefix + kFormerBareHost, kCurrentBareURL);
    text.replace(kHttpPrefix + kFormerBareHost, kCurrentBareURL);
    return text;
}

std::optional<QUrl> apiURL(const QString& pathOrURL, const std::optional<QString>& base)
{
    const QString trimmed = pathOrURL.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (trimmed.startsWith(kHttpPrefix) || trimmed.startsWith(kHttpsPrefix))
        return parseURL(migrateLegacyDomain(trimmed));
    const QString normalizedBase = normalizeAPIBaseURL(base.value_or(kDefaultAPIBaseURL));
    const QString path = trimmed.startsWith(QLatin1Char('/')) ? trimmed : QLatin1Char('/') + trimmed;
    return parseURL(normalizedBase + path);
}

// --- Workspace and clients ---

void setLastWorkspaceID(const std::optional<QString>& value)
{
    storeOptionalText(SettingsKeys::lastWorkspaceID, value);
}

void setLastClientID(const std::optional<QString>& value)
{
    storeOptionalText(SettingsKeys::lastClientID, value);
}

QMap<QString, QStringList> recentClientIDsByWorkspace()
{
    if (const std::optional<QByteArray> data = SettingsStore::dataValue(SettingsKeys::recentClientIDsByWorkspace)) {
        if (std::optional<QMap<QString, QStringList>> map = decodeClientMap(*data))
            return *map;
    }
    // Before the map existed only the last client was kept; it stands in, under no workspace, until the first
    // client is recorded.
    if (const std::optional<QString> lastClient = SettingsStore::stringValue(SettingsKeys::lastClientID))
        return {{QString(), QStringList{*lastClient}}};
    return {};
}

QStringList recentClientIDs(const QString& workspace)
{
    if (workspace.isEmpty())
        return {};
    return recentClientIDsByWorkspace().value(workspace);
}

void recordRecentClient(const QString& workspace, const QString& client)
{
    if (workspace.isEmpty() || client.isEmpty())
        return;
    QMap<QString, QStringList> map = recentClientIDsByWorkspace();
    QStringList clients = map.value(workspace);
    clients.removeAll(client);
    clients.prepend(client);
    if (clients.size() > maxRecentClientsPerWorkspace)
        clients.resize(maxRecentClientsPerWorkspace);
    map.insert(workspace, clients);
    SettingsStore::setValue(SettingsKeys::recentClientIDsByWorkspace, encodeClientMap(map));
    setLastClientID(client);
}

// --- Model folders ---

void setWhisperModelFolder(const std::optional<QString>& path)
{
    storeOptionalText(SettingsKeys::whisperModelFolder, path);
}

void setDictationWhisperModelFolder(const std::optional<QString>& path)
{
    storeOptionalText(SettingsKeys::dictationWhisperModelFolder, path);
}

void setSpeakerModelFolder(const std::optional<QString>& path)
{
    storeOptionalText(SettingsKeys::speakerModelFolder, path);
}

// --- Typed preferences ---

bool meetingRemindersEnabled()
{
    return SettingsStore::boolValue(SettingsKeys::meetingRemindersEnabled, true);
}

std::optional<QRect> mainWindowGeometry()
{
    const QVariant stored = SettingsStore::value(SettingsKeys::mainWindowGeometry);
    if (stored.typeId() != QMetaType::QRect)
        return std::nullopt;
    const QRect geometry = stored.toRect();
    return geometry.isValid() ? std::optional<QRect>(geometry) : std::nullopt;
}

void setMainWindowGeometry(const QRect& geometry)
{
    SettingsStore::setValue(SettingsKeys::mainWindowGeometry, geometry);
}

ScreenRecordingQuality screenRecordingQuality()
{
    const QString stored = SettingsStore::stringValue(SettingsKeys::screenRecordingQuality).value_or(QString());
    return ScreenRecordingQuality::fromRawValue(stored).value_or(ScreenRecordingQuality::ultra);
}

void setScreenRecordingQuality(ScreenRecordingQuality quality)
{
    SettingsStore::setValue(SettingsKeys::screenRecordingQuality, quality.rawValue());
}

TranscriptionSpeechLanguage transcriptionSpeechLanguage()
{
    const QString stored = SettingsStore::stringValue(SettingsKeys::transcriptionSpeechLanguage).value_or(QString());
    return TranscriptionSpeechLanguage::fromRawValue(stored).value_or(TranscriptionSpeechLanguage::english);
}

EnglishSpellingPreference englishSpellingPreference()
{
    const QString stored = SettingsStore::stringValue(SettingsKeys::englishSpellingPreference).value_or(QString());
    return stored == QLatin1String("american") ? EnglishSpellingPreference::american
                                               : EnglishSpellingPreference::british;
}

DictationHotkey dictationHotkey()
{
    const QString stored = SettingsStore::stringValue(SettingsKeys::dictationHotkey).value_or(QString());
    return DictationHotkey::fromRawValue(stored).value_or(DictationHotkey::rightOption);
}

void setDictationHotkey(DictationHotkey hotkey)
{
    SettingsStore::setValue(SettingsKeys::dictationHotkey, hotkey.rawValue());
}

bool dictationPasteDirectly()
{
    return SettingsStore::boolValue(SettingsKeys::dictationPasteDirectly, true);
}

bool dictationSaveHistoryToVesk()
{
    return SettingsStore::boolValue(SettingsKeys::dictationSaveHistoryToVesk, true);
}

bool dictationCleanUpSpeech()
{
    return SettingsStore::boolValue(SettingsKeys::dictationCleanUpSpeech, true);
}

bool speakerLabelsEnabled()
{
    return SettingsStore::boolValue(SettingsKeys::speakerLabelsEnabled, true);
}

std::optional<qlonglong> fnUsageTypeBackup()
{
    return SettingsStore::integerValue(SettingsKeys::fnUsageTypeBackup);
}

// --- Activity tracking ---

double activityIdleThresholdSeconds()
{
    return SettingsStore::positiveDoubleValue(SettingsKeys::activityIdleThresholdSeconds, kDefaultIdleThresholdSeconds);
}

bool isActivityDomainExcluded(const std::optional<QString>& domain)
{
    if (!domain)
        return false;
    const QString name = domain->toLower();
    const QStringList entries = SettingsStore::stringListValue(SettingsKeys::activityExcludedDomains).value_or(QStringList());
    for (const QString& rawEntry : entries) {
        const QString entry = rawEntry.toLower().trimmed();
        if (entry.isEmpty())
            continue;
        if (name == entry || name.endsWith(QLatin1Char('.') + entry))
            return true;
    }
    return false;
}

QList<RecentlySeenApp> recentlySeenApps()
{
    const std::optional<QByteArray> data = SettingsStore::dataValue(SettingsKeys::activityRecentlySeenApps);
    if (!data)
        return {};
    return decodeRecentlySeenApps(*data).value_or(QList<RecentlySeenApp>());
}

QList<ActivityRunningAppOption> recentlySeenAppOptions()
{
    QList<ActivityRunningAppOption> options;
    for (const RecentlySeenApp& app : recentlySeenApps())
        options.append(ActivityRunningAppOption{app.bundleID, app.name});
    return options;
}

void recordRecentlySeenApp(const QString& bundleID, const QString& name)
{
    QList<RecentlySeenApp> apps = recentlySeenApps();
    apps.removeIf([&](const RecentlySeenApp& app) { return app.bundleID == bundleID; });
    apps.prepend(RecentlySeenApp{bundleID, name});
    if (apps.size() > maxRecentlySeenApps)
        apps.resize(maxRecentlySeenApps);
    SettingsStore::setValue(SettingsKeys::activityRecentlySeenApps, encodeRecentlySeenApps(apps));
}

// --- Vocabulary corrections ---

QList<VocabularyCorrection> vocabularyCorrections()
{
    const std::optional<QByteArray> data = SettingsStore::dataValue(SettingsKeys::vocabularyCorrections);
    if (!data)
        return {};
    return decodeVocabularyCorrections(*data).value_or(QList<VocabularyCorrection>());
}

void saveVocabularyCorrections(const QList<VocabularyCorrection>& corrections)
{
    // The flag goes first: once anything was saved, seeding must never replace the user's list.
    SettingsStore::setValue(SettingsKeys::vocabularyCorrectionsSeeded, true);
    SettingsStore::setValue(SettingsKeys::vocabularyCorrections, encodeVocabularyCorrections(corrections));
}

void seedVocabularyCorrectionsIfNeeded()
{
    if (SettingsStore::boolValue(SettingsKeys::vocabularyCorrectionsSeeded, false))
        return;
    QList<VocabularyCorrection> corrections;
    for (const QString& term : BuiltInVocabulary::firstTerms())
        corrections.append(VocabularyCorrection::create(QStringList{term}, term));
    saveVocabularyCorrections(corrections);
}

void migrateVocabularyCorrectionsBoostV2()
{
    if (SettingsStore::boolValue(SettingsKeys::vocabularyCorrectionsBoostV2, false))
        return;
    // Set before anything else so that the addition is offered exactly once, whatever happens below.
    SettingsStore::setValue(SettingsKeys::vocabularyCorrectionsBoostV2, true);
    QList<VocabularyCorrection> corrections = vocabularyCorrections();
    QSet<QString> known;
    for (const VocabularyCorrection& correction : corrections)
        known.insert(correction.correct.toLower());
    for (const BuiltInVocabulary::Entry& entry : BuiltInVocabulary::secondEntries()) {
        if (!known.contains(entry.correct.toLower()))
            corrections.append(VocabularyCorrection::create(entry.variants, entry.correct));
    }
    SettingsStore::setValue(SettingsKeys::vocabularyCorrections, encodeVocabularyCorrections(corrections));
}

namespace {

// Every change of a single entry starts from the list as every reader sees it.
QList<VocabularyCorrection> preparedVocabularyCorrections()
{
    seedVocabularyCorrectionsIfNeeded();
    migrateVocabularyCorrectionsBoostV2();
    return vocabularyCorrections();
}

}  // namespace

void updateVocabularyCorrection(const QUuid& id, const QStringList& variants, const QString& correct)
{
    QList<VocabularyCorrection> corrections = preparedVocabularyCorrections();
    const auto found = std::find_if(corrections.begin(), corrections.end(),
                                    [&](const VocabularyCorrection& correction) { return correction.id == id; });
    if (found == corrections.end())
        return;
    *found = VocabularyCorrection{id, variants, correct};
    saveVocabularyCorrections(corrections);
}

void removeVocabularyCorrection(const QUuid& id)
{
    QList<VocabularyCorrection> corrections = preparedVocabularyCorrections();
    corrections.removeIf([&](const VocabularyCorrection& correction) { return correction.id == id; });
    saveVocabularyCorrections(corrections);
}

// --- The running application ---

QString formatAppVersion(const QString& name, const QString& shortVersion, const QString& build)
{
    const auto orMissing = [](const QString& part) { return part.isEmpty() ? kMissingVersionPart : part; };
    return (name.isEmpty() ? kDefaultAppName : name) + QLatin1Char(' ') + orMissing(shortVersion) +
           QStringLiteral(" (") + orMissing(build) + QLatin1Char(')');
}

QString appVersionString()
{
    return formatAppVersion(QCoreApplication::applicationName(), QStringLiteral(VESK_APP_VERSION),
                            QStringLiteral(VESK_APP_BUILD));
}

QString executablePath()
{
    const QString path = QCoreApplication::applicationFilePath();
    return path.isEmpty() ? kUnknownExecutable : path;
}

void revealAppInFinder(FileManager& fileManager)
{
    const QString path = QCoreApplication::applicationFilePath();
    if (!path.isEmpty())
        fileManager.showItem(path);
}

}  // namespace vesk::AppSettings
