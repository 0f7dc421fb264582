#include "TestHome.h"
#include "config/LegacyIdentityMigration.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vesk;
namespace Keys = vesk::SettingsKeys;

namespace {

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool migrated()
{
    return SettingsStore::boolValue(Keys::didMigrateFromDoviIdentity).value_or(false);
}

}  // namespace

TEST(LegacyIdentityMigration, CopiesFormerSettingsWithTheirTypesAndKeepsCurrentOnes)
{
    test::TestHome home;
    SettingsStore::setValue("dovi.apiBaseURL", "https://app.dovrin.zz");
    SettingsStore::setValue("dovi.meetingRemindersEnabled", false);
    SettingsStore::setValue("dovi.activityExcludedDomains", QStringList{"a.example", "b.example"});
    SettingsStore::setValue("dovi.activityRecentlySeenApps", QByteArray("[{\"bundleID\":\"x\",\"name\":\"X\"}]"));
    SettingsStore::setValue("dovi.activityIdleThresholdSeconds", 45.5);
    SettingsStore::setValue("dovi.dictationSaveHistoryToDovi", false);
    SettingsStore::setValue("dovi.dictationSaveHistoryToVesk", true);
    SettingsStore::setValue("dovi.dictationPasteDirectly", true);
    SettingsStore::setValue(Keys::dictationPasteDirectly, false);  // set under the current identity already
    SettingsStore::setValue("dovi.screenRecordingQuality", "high");  // no pair: never carried over

    LegacyIdentityMigration::runIfNeeded();

    EXPECT_EQ(SettingsStore::stringValue(Keys::apiBaseURL), "https://app.dovrin.zz");
    EXPECT_EQ(SettingsStore::boolValue(Keys::meetingRemindersEnabled), false);
    EXPECT_EQ(SettingsStore::stringListValue(Keys::activityExcludedDomains), (QStringList{"a.example", "b.example"}));
    EXPECT_EQ(SettingsStore::value(Keys::activityRecentlySeenApps).typeId(), QMetaType::QByteArray);
    EXPECT_EQ(SettingsStore::doubleValue(Keys::activityIdleThresholdSeconds), 45.5);
    EXPECT_EQ(SettingsStore::boolValue(Keys::dictationSaveHistoryToVesk), false);
    EXPECT_EQ(SettingsStore::boolValue(Keys::dictationPasteDirectly), false);
    EXPECT_FALSE(SettingsStore::contains(Keys::screenRecordingQuality));
    EXPECT_FALSE(SettingsStore::contains(Keys::lastWorkspaceID));
    // The former keys stay.
    EXPECT_EQ(SettingsStore::stringValue("dovi.apiBaseURL"), "https://app.dovrin.zz");
    EXPECT_TRUE(SettingsStore::contains("dovi.dictationSaveHistoryToVesk"));
    EXPECT_TRUE(migrated());
}

TEST(LegacyIdentityMigration, RunsOnce)
{
    test::TestHome home;
    LegacyIdentityMigration::runIfNeeded();
    ASSERT_TRUE(migrated());
    SettingsStore::setValue("dovi.lastWorkspaceID", "late");
    writeFile(home.dataHome() + "/DoviAssistant/Notes/late.json", "{}");
    LegacyIdentityMigration::runIfNeeded();
    EXPECT_FALSE(SettingsStore::contains(Keys::lastWorkspaceID));
    EXPECT_FALSE(QFile::exists(home.dataHome() + "/VeskAssistant/Notes"));
}

TEST(LegacyIdentityMigration, MovesFormerFoldersUnlessTheCurrentOneExists)
{
    test::TestHome home;
    const QString former = home.dataHome() + "/DoviAssistant";
    const QString current = home.dataHome() + "/VeskAssistant";
    writeFile(former + "/Recordings/m1/audio.wav", "former audio");
    writeFile(former + "/Recordings/m1/.hidden", "h");
    writeFile(former + "/Notes/drafts.json", "former notes");
    writeFile(current + "/Notes/drafts.json", "current notes");
    writeFile(former + "/Other/kept.txt", "other");

    LegacyIdentityMigration::runIfNeeded();

    EXPECT_EQ(readFile(current + "/Recordings/m1/audio.wav"), "former audio");
    EXPECT_EQ(readFile(current + "/Recordings/m1/.hidden"), "h");
    EXPECT_FALSE(QFile::exists(former + "/Recordings"));
    // Both Notes folders exist: neither is touched.
    EXPECT_EQ(readFile(current + "/Notes/drafts.json"), "current notes");
    EXPECT_EQ(readFile(former + "/Notes/drafts.json"), "former notes");
    EXPECT_EQ(readFile(former + "/Other/kept.txt"), "other");
    EXPECT_FALSE(QFile::exists(current + "/Activity"));
    EXPECT_TRUE(migrated());
}

// A move that cannot complete leaves the former folder whole and the migration unfinished, so the next launch
// tries again instead of marking the user's recordings as migrated while they are still in the former place.
TEST(LegacyIdentityMigration, AFailedMoveLosesNothingAndIsTriedAgain)
{
    test::TestHome home;
    const QString former = home.dataHome() + "/DoviAssistant";
    const QString current = home.dataHome() + "/VeskAssistant";
    writeFile(former + "/Recordings/m1/audio.wav", "former audio");
    writeFile(current, "a file where the program's folder belongs");

    LegacyIdentityMigration::runIfNeeded();
    EXPECT_FALSE(migrated());
    EXPECT_EQ(readFile(former + "/Recordings/m1/audio.wav"), "former audio");
    EXPECT_EQ(QDir(home.dataHome()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"DoviAssistant", "VeskAssistant"}));

    ASSERT_TRUE(QFile::remove(current));
    LegacyIdentityMigration::runIfNeeded();
    EXPECT_TRUE(migrated());
    EXPECT_EQ(readFile(current + "/Recordings/m1/audio.wav"), "former audio");
    EXPECT_FALSE(QFile::exists(former + "/Recordings"));
}

// Where the former folder lies on another file system a rename cannot move it; it is copied whole, and only
// then is the former copy removed.
TEST(LegacyIdentityMigration, MovesAcrossFileSystemsByCopying)
{
    test::TestHome home;
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/vesk-migration-XXXXXX"));
    ASSERT_TRUE(elsewhere.isValid()) << "this test needs /dev/shm as a second file system";
    ASSERT_NE(QStorageInfo(elsewhere.path()).device(), QStorageInfo(home.path()).device())
        << "/dev/shm is on the same file system as the temporary folder";
    writeFile(elsewhere.path() + "/Activity/blocks.json", "blocks");
    writeFile(elsewhere.path() + "/Activity/2026/03/day.json", "day");
    ASSERT_TRUE(QFile::link(elsewhere.path(), home.dataHome() + "/DoviAssistant"));

    LegacyIdentityMigration::runIfNeeded();

    const QString current = home.dataHome() + "/VeskAssistant/Activity";
    EXPECT_EQ(readFile(current + "/blocks.json"), "blocks");
    EXPECT_EQ(readFile(current + "/2026/03/day.json"), "day");
    EXPECT_FALSE(QFile::exists(elsewhere.path() + "/Activity"));
    EXPECT_EQ(QDir(home.dataHome() + "/VeskAssistant").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Activity"});
    EXPECT_TRUE(migrated());
}
