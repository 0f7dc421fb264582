#include "TestHome.h"
#include "config/AppSettings.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>

using namespace vesk;
namespace Keys = vesk::SettingsKeys;

namespace {

// The settings file as another process (or the user with an editor) would change it.
void writeRawFile(const QByteArray& iniText)
{
    QDir().mkpath(QFileInfo(SettingsStore::filePath()).absolutePath());
    QFile file(SettingsStore::filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(iniText);
}

}  // namespace

TEST(SettingsStore, LivesUnderTheXdgConfigFolderAndIsReadAfreshEveryTime)
{
    test::TestHome home;
    EXPECT_EQ(SettingsStore::filePath(), home.configHome() + "/VeskAssistant/VeskAssistant.conf");
    AppSettings::setApiBaseURL("https://one.example");
    EXPECT_EQ(AppSettings::apiBaseURL(), "https://one.example");
    // A second handle (another part of the program) writes; the accessor sees it at once.
    {
        QSettings other(SettingsStore::filePath(), QSettings::IniFormat);
        other.setValue(Keys::apiBaseURL, "https://two.example");
    }
    EXPECT_EQ(AppSettings::apiBaseURL(), "https://two.example");
}

TEST(AppSettings, AbsentKeysReadAsTheirDefaults)
{
    test::TestHome home;
    EXPECT_EQ(AppSettings::apiBaseURL(), AppSettings::defaultAPIBaseURL());
    EXPECT_TRUE(AppSettings::meetingRemindersEnabled());
    EXPECT_EQ(AppSettings::screenRecordingQuality(), ScreenRecordingQuality::ultra);
    EXPECT_EQ(AppSettings::transcriptionSpeechLanguage(), TranscriptionSpeechLanguage::english);
    EXPECT_EQ(AppSettings::englishSpellingPreference(), EnglishSpellingPreference::british);
    EXPECT_EQ(AppSettings::dictationHotkey(), DictationHotkey::rightOption);
    EXPECT_TRUE(AppSettings::dictationPasteDirectly());
    EXPECT_TRUE(AppSettings::dictationSaveHistoryToVesk());
    EXPECT_TRUE(AppSettings::dictationCleanUpSpeech());
    EXPECT_TRUE(AppSettings::speakerLabelsEnabled());
    EXPECT_FALSE(AppSettings::fnUsageTypeBackup().has_value());
    EXPECT_EQ(AppSettings::activityIdleThresholdSeconds(), 120.0);
    EXPECT_TRUE(AppSettings::recentClientIDsByWorkspace().isEmpty());
    EXPECT_TRUE(AppSettings::recentlySeenApps().isEmpty());
    // Reading never writes.
    EXPECT_FALSE(QFile::exists(SettingsStore::filePath()));
}

// What the user or another program may have left in the file: values of the wrong kind or out of range read as
// the defaults, and the stored text stays as it was.
TEST(AppSettings, MalformedValuesReadAsDefaults)
{
    test::TestHome home;
    writeRawFile("[General]\n"
                 "vesk.meetingRemindersEnabled=banana\n"
                 "vesk.dictationPasteDirectly=@ByteArray(\\x1)\n"
                 "vesk.speakerLabelsEnabled=\n"
                 "vesk.screenRecordingQuality=Efficient\n"
                 "vesk.transcriptionSpeechLanguage=EN\n"
                 "vesk.englishSpellingPreference=American\n"
                 "vesk.dictationHotkey=capslock\n"
                 "vesk.fnUsageTypeBackup=2.5\n"
                 "vesk.activityIdleThresholdSeconds=nan\n"
                 "vesk.recentClientIDsByWorkspace=@ByteArray({\"w\": [1, 2]})\n"
                 "vesk.activityRecentlySeenApps=@ByteArray([{\"bundleID\": \"a\"}])\n");
    EXPECT_TRUE(AppSettings::meetingRemindersEnabled());
    EXPECT_TRUE(AppSettings::dictationPasteDirectly());
    EXPECT_TRUE(AppSettings::speakerLabelsEnabled());
    EXPECT_EQ(AppSettings::screenRecordingQuality(), ScreenRecordingQuality::ultra);
    EXPECT_EQ(AppSettings::transcriptionSpeechLanguage(), TranscriptionSpeechLanguage::english);
    EXPECT_EQ(AppSettings::englishSpellingPreference(), EnglishSpellingPreference::british);
    EXPECT_EQ(AppSettings::dictationHotkey(), DictationHotkey::rightOption);
    EXPECT_FALSE(AppSettings::fnUsageTypeBackup().has_value());
    EXPECT_EQ(AppSettings::activityIdleThresholdSeconds(), 120.0);
    EXPECT_TRUE(AppSettings::recentClientIDsByWorkspace().isEmpty());
    EXPECT_TRUE(AppSettings::recentlySeenApps().isEmpty());
    EXPECT_EQ(SettingsStore::stringValue(Keys::screenRecordingQuality), "Efficient");
}

TEST(AppSettings, StoredValuesReadBack)
{
    test::TestHome home;
    struct BoolCase {
        const char* key;
        bool (*read)();
    };
    for (const BoolCase& c : {BoolCase{Keys::meetingRemindersEnabled, &AppSettings::meetingRemindersEnabled},
                              BoolCase{Keys::dictationPasteDirectly, &AppSettings::dictationPasteDirectly},
                              BoolCase{Keys::dictationSaveHistoryToVesk, &AppSettings::dictationSaveHistoryToVesk},
                              BoolCase{Keys::dictationCleanUpSpeech, &AppSettings::dictationCleanUpSpeech},
                              BoolCase{Keys::speakerLabelsEnabled, &AppSettings::speakerLabelsEnabled}}) {
        SettingsStore::setValue(c.key, false);
        EXPECT_FALSE(c.read()) << c.key;
        SettingsStore::setValue(c.key, true);
        EXPECT_TRUE(c.read()) << c.key;
    }
    for (ScreenRecordingQuality quality : ScreenRecordingQuality::allCases()) {
        AppSettings::setScreenRecordingQuality(quality);
        EXPECT_EQ(AppSettings::screenRecordingQuality(), quality);
    }
    EXPECT_EQ(SettingsStore::stringValue(Keys::screenRecordingQuality), "ultra");
    for (DictationHotkey hotkey : DictationHotkey::allCases()) {
        AppSettings::setDictationHotkey(hotkey);
        EXPECT_EQ(AppSettings::dictationHotkey(), hotkey);
        EXPECT_EQ(SettingsStore::stringValue(Keys::dictationHotkey), hotkey.rawValue());
    }
    for (TranscriptionSpeechLanguage language : TranscriptionSpeechLanguage::allCases()) {
        SettingsStore::setValue(Keys::transcriptionSpeechLanguage, language.rawValue());
        EXPECT_EQ(AppSettings::transcriptionSpeechLanguage(), language);
    }
    SettingsStore::setValue(Keys::englishSpellingPreference, "american");
    EXPECT_EQ(AppSettings::englishSpellingPreference(), EnglishSpellingPreference::american);
    SettingsStore::setValue(Keys::fnUsageTypeBackup, 2);
    EXPECT_EQ(AppSettings::fnUsageTypeBackup(), 2);
}

TEST(AppSettings, RawValuesOfTheStoredEnumerations)
{
    EXPECT_EQ(DictationHotkey::allCases(),
              (QList<DictationHotkey>{DictationHotkey::rightOption, DictationHotkey::fn, DictationHotkey::rightCommand,
                                      DictationHotkey::capsLock}));
    const QStringList hotkeyNames{"rightOption", "fn", "rightCommand", "capsLock"};
    for (int i = 0; i < hotkeyNames.size(); ++i) {
        EXPECT_EQ(DictationHotkey::allCases()[i].rawValue(), hotkeyNames[i]);
        EXPECT_EQ(DictationHotkey::fromRawValue(hotkeyNames[i]), DictationHotkey::allCases()[i]);
    }
    const QStringList qualityNames{"efficient", "high", "ultra"};
    for (int i = 0; i < qualityNames.size(); ++i) {
        EXPECT_EQ(ScreenRecordingQuality::allCases()[i].rawValue(), qualityNames[i]);
        EXPECT_EQ(ScreenRecordingQuality::fromRawValue(qualityNames[i]), ScreenRecordingQuality::allCases()[i]);
    }
    for (const char* unknown : {"", "FN", "right option", "Ultra", "ultra "}) {
        EXPECT_FALSE(DictationHotkey::fromRawValue(unknown).has_value()) << unknown;
        EXPECT_FALSE(ScreenRecordingQuality::fromRawValue(unknown).has_value()) << unknown;
    }
}

TEST(AppSettings, BaseURLNormalisation)
{
    test::TestHome home;
    const QString base = AppSettings::defaultAPIBaseURL();
    ASSERT_TRUE(base.startsWith("https://"));
    ASSERT_FALSE(base.endsWith("/"));

    SettingsStore::setValue(Keys::apiBaseURL, "   ");
    EXPECT_EQ(AppSettings::apiBaseURL(), base);
    EXPECT_EQ(SettingsStore::stringValue(Keys::apiBaseURL), "   ");

    // Trimming and one removed "/" show in the result but are not written back.
    SettingsStore::setValue(Keys::apiBaseURL, "  https://staging.example.org//  ");
    EXPECT_EQ(AppSettings::apiBaseURL(), "https://staging.example.org/");
    EXPECT_EQ(SettingsStore::stringValue(Keys::apiBaseURL), "  https://staging.example.org//  ");

    // The former application address over http becomes the default, and that is stored from now on.
    SettingsStore::setValue(Keys::apiBaseURL, " http://app.dovrin.zz/team/ ");
    EXPECT_EQ(AppSettings::apiBaseURL(), base + "/team");
    EXPECT_EQ(SettingsStore::stringValue(Keys::apiBaseURL), base + "/team");

    // Capitals are not the former address.
    SettingsStore::setValue(Keys::apiBaseURL, "https://APP.DOVRIN.ZZ");
    EXPECT_EQ(AppSettings::apiBaseURL(), "https://APP.DOVRIN.ZZ");

    AppSettings::setApiBaseURL(" \n ");
    EXPECT_FALSE(SettingsStore::contains(Keys::apiBaseURL));
    AppSettings::setApiBaseURL(" https://x.example \n");
    EXPECT_EQ(SettingsStore::stringValue(Keys::apiBaseURL), "https://x.example");
}

TEST(AppSettings, FormerAddressesMapInOrder)
{
    const QString base = AppSettings::defaultAPIBaseURL();
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {"https://app.dovrin.zz", base},
        {"http://app.dovrin.zz/x", base + "/x"},
        {"https://dovrin.zz/pricing", "https://vesk.zz/pricing"},
        {"http://dovrin.zz", "https://vesk.zz"},
        {"see https://dovrin.zz and https://dovrin.zz", "see https://vesk.zz and https://vesk.zz"},
        {"https://Dovrin.zz", "https://Dovrin.zz"},
        {"https://example.org", "https://example.org"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppSettings::migrateLegacyDomain(c.in), c.out) << c.in.toStdString();
}

TEST(AppSettings, WebURLs)
{
    test::TestHome home;
    const QString base = AppSettings::defaultAPIBaseURL();
    SettingsStore::setValue(Keys::apiBaseURL, "https://configured.example");
    // No base given: the default, not the stored setting.
    EXPECT_EQ(AppSettings::apiURL("app/planner"), QUrl(base + "/app/planner"));
    EXPECT_EQ(AppSettings::apiURL("/app/notes", QString("https://other.example/")),
              QUrl("https://other.example/app/notes"));
    EXPECT_EQ(AppSettings::apiURL("  https://dovrin.zz/a?b=c  "), QUrl("https://vesk.zz/a?b=c"));
    EXPECT_EQ(AppSettings::apiURL("https://elsewhere.example/p"), QUrl("https://elsewhere.example/p"));
    EXPECT_FALSE(AppSettings::apiURL("   ").has_value());
    EXPECT_FALSE(AppSettings::apiURL("").has_value());
    EXPECT_FALSE(AppSettings::apiURL("https://bad host/with spaces").has_value());
    EXPECT_FALSE(AppSettings::apiURL("x", QString("not a url")).has_value());
}

TEST(AppSettings, OptionalTextsAreStoredOnlyWhenNonEmpty)
{
    test::TestHome home;
    const struct {
        const char* key;
        void (*write)(const std::optional<QString>&);
    } cases[] = {
        {Keys::lastWorkspaceID, &AppSettings::setLastWorkspaceID},
        {Keys::lastClientID, &AppSettings::setLastClientID},
        {Keys::whisperModelFolder, &AppSettings::setWhisperModelFolder},
        {Keys::dictationWhisperModelFolder, &AppSettings::setDictationWhisperModelFolder},
        {Keys::speakerModelFolder, &AppSettings::setSpeakerModelFolder},
    };
    for (const auto& c : cases) {
        c.write(QString(" kept as given "));
        EXPECT_EQ(SettingsStore::stringValue(c.key), " kept as given ") << c.key;
        c.write(QString());
        EXPECT_FALSE(SettingsStore::contains(c.key)) << c.key;
        c.write(QString("again"));
        c.write(std::nullopt);
        EXPECT_FALSE(SettingsStore::contains(c.key)) << c.key;
    }
}

TEST(AppSettings, RecentClients)
{
    test::TestHome home;
    const QStringList eight{"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8"};
    for (auto it = eight.rbegin(); it != eight.rend(); ++it)
        AppSettings::recordRecentClient("w", *it);
    EXPECT_EQ(AppSettings::recentClientIDs("w"), eight);

    AppSettings::recordRecentClient("w", "c2");
    EXPECT_EQ(AppSettings::recentClientIDs("w"), (QStringList{"c2", "c1", "c3", "c4", "c5", "c6", "c7", "c8"}));
    AppSettings::recordRecentClient("w", "c9");
    EXPECT_EQ(AppSettings::recentClientIDs("w"), (QStringList{"c9", "c2", "c1", "c3", "c4", "c5", "c6", "c7"}));
    EXPECT_EQ(SettingsStore::stringValue(Keys::lastClientID), "c9");

    // Either identifier empty: nothing at all changes.
    AppSettings::recordRecentClient("", "c1");
    AppSettings::recordRecentClient("w", "");
    EXPECT_EQ(AppSettings::recentClientIDs("w").first(), "c9");
    EXPECT_EQ(SettingsStore::stringValue(Keys::lastClientID), "c9");
    EXPECT_TRUE(AppSettings::recentClientIDs("other").isEmpty());
}

TEST(AppSettings, LastClientStandsInForAMissingClientMap)
{
    test::TestHome home;
    AppSettings::setLastClientID(QString("solo"));
    const QMap<QString, QStringList> map = AppSettings::recentClientIDsByWorkspace();
    EXPECT_EQ(map, (QMap<QString, QStringList>{{QString(), {"solo"}}}));
    EXPECT_TRUE(AppSettings::recentClientIDs("").isEmpty());
    // Unreadable map data count as absent too.
    SettingsStore::setValue(Keys::recentClientIDsByWorkspace, QByteArray("{not json"));
    EXPECT_EQ(AppSettings::recentClientIDsByWorkspace(), map);
}

TEST(AppSettings, RecentlySeenApps)
{
    test::TestHome home;
    for (int i = 0; i < 41; ++i)
        AppSettings::recordRecentlySeenApp(QString("app.%1").arg(i), QString("App %1").arg(i));
    QList<AppSettings::RecentlySeenApp> apps = AppSettings::recentlySeenApps();
    ASSERT_EQ(apps.size(), 40);
    EXPECT_EQ(apps.first().bundleID, "app.40");
    EXPECT_EQ(apps.last().bundleID, "app.1");  // the first one fell off the end

    AppSettings::recordRecentlySeenApp("app.20", "Renamed");
    apps = AppSettings::recentlySeenApps();
    ASSERT_EQ(apps.size(), 40);
    EXPECT_EQ(apps.first(), (AppSettings::RecentlySeenApp{"app.20", "Renamed"}));
    EXPECT_EQ(std::count_if(apps.begin(), apps.end(), [](const auto& a) { return a.bundleID == "app.20"; }), 1);

    const QList<ActivityRunningAppOption> options = AppSettings::recentlySeenAppOptions();
    ASSERT_EQ(options.size(), apps.size());
    for (int i = 0; i < apps.size(); ++i)
        EXPECT_EQ(options[i], (ActivityRunningAppOption{apps[i].bundleID, apps[i].name}));
}

TEST(AppSettings, IdleThreshold)
{
    test::TestHome home;
    const struct {
        QVariant stored;
        double expected;
    } cases[] = {{0, 120}, {-5, 120}, {30, 30}, {0.5, 0.5}, {"45", 45}, {"soon", 120}, {"inf", 120}};
    for (const auto& c : cases) {
        SettingsStore::setValue(Keys::activityIdleThresholdSeconds, c.stored);
        EXPECT_EQ(AppSettings::activityIdleThresholdSeconds(), c.expected) << c.stored.toString().toStdString();
    }
}

TEST(AppSettings, DomainExclusion)
{
    test::TestHome home;
    EXPECT_FALSE(AppSettings::isActivityDomainExcluded(QString("example.com")));
    SettingsStore::setValue(Keys::activityExcludedDomains, QStringList{"   ", " EXAMPLE.com ", "bank.org"});
    const struct {
        std::optional<QString> domain;
        bool excluded;
    } cases[] = {
        {QString("example.com"), true},   {QString("Mail.Example.COM"), true}, {QString("myexample.com"), false},
        {QString(" example.com"), false}, {QString("bank.org"), true},         {QString("x.bank.org.evil"), false},
        {QString(""), false},             {std::nullopt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppSettings::isActivityDomainExcluded(c.domain), c.excluded) << c.domain.value_or("<none>").toStdString();
    SettingsStore::setValue(Keys::activityExcludedDomains, QStringList{"  "});
    EXPECT_FALSE(AppSettings::isActivityDomainExcluded(QString("")));
}

TEST(AppSettings, VersionText)
{
    EXPECT_EQ(AppSettings::formatAppVersion("Vesk", "1.2", "34"), "Vesk 1.2 (34)");
    EXPECT_EQ(AppSettings::formatAppVersion("", "", ""), "VeskAssistant ? (?)");
    EXPECT_TRUE(AppSettings::appVersionString().startsWith(QCoreApplication::applicationName() + " "));
    // The build has its number (the commit count of this checkout): the "?" fallback is not shown.
    const QRegularExpressionMatch build =
        QRegularExpression(R"(\((\d+)\)$)").match(AppSettings::appVersionString());
    ASSERT_TRUE(build.hasMatch()) << AppSettings::appVersionString().toStdString();
    EXPECT_GT(build.captured(1).toInt(), 0);
    EXPECT_EQ(AppSettings::executablePath(), QCoreApplication::applicationFilePath());
}
