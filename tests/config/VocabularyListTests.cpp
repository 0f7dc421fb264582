#include "TestHome.h"
#include "config/AppSettings.h"
#include "config/BuiltInVocabulary.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"

#include <gtest/gtest.h>

using namespace vesk;
namespace Keys = vesk::SettingsKeys;

namespace {

// The order every reader of the list follows.
QList<VocabularyCorrection> readAsCallersDo()
{
    AppSettings::seedVocabularyCorrectionsIfNeeded();
    AppSettings::migrateVocabularyCorrectionsBoostV2();
    return AppSettings::vocabularyCorrections();
}

QStringList correctForms(const QList<VocabularyCorrection>& list)
{
    QStringList forms;
    for (const VocabularyCorrection& c : list)
        forms.append(c.correct);
    return forms;
}

}  // namespace

TEST(VocabularyList, BuiltInSetsHaveTheirShapes)
{
    const QStringList& first = BuiltInVocabulary::firstTerms();
    ASSERT_EQ(first.size(), 4);
    EXPECT_EQ(first.first(), "Vesk");
    const QList<BuiltInVocabulary::Entry>& second = BuiltInVocabulary::secondEntries();
    QList<qsizetype> counts;
    for (const auto& entry : second)
        counts.append(entry.variants.size());
    EXPECT_EQ(counts, (QList<qsizetype>{2, 3, 5, 3, 3, 1, 3, 2, 2}));
    EXPECT_TRUE(second[6].variants.contains(second[6].correct));
}

TEST(VocabularyList, FirstReadOnAnEmptyStoreSeedsBothSets)
{
    test::TestHome home;
    const QList<VocabularyCorrection> list = readAsCallersDo();
    ASSERT_EQ(list.size(), 13);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list[i].correct, BuiltInVocabulary::firstTerms()[i]);
        EXPECT_EQ(list[i].variants, QStringList{list[i].correct});
    }
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(list[4 + i].correct, BuiltInVocabulary::secondEntries()[i].correct);
        EXPECT_EQ(list[4 + i].variants, BuiltInVocabulary::secondEntries()[i].variants);
    }
    EXPECT_EQ(SettingsStore::boolValue(Keys::vocabularyCorrectionsSeeded), true);
    EXPECT_EQ(SettingsStore::boolValue(Keys::vocabularyCorrectionsBoostV2), true);
    // Fresh identifiers, and a second read adds nothing.
    QSet<QUuid> ids;
    for (const auto& c : list)
        ids.insert(c.id);
    EXPECT_EQ(ids.size(), 13);
    EXPECT_EQ(readAsCallersDo(), list);
}

TEST(VocabularyList, SecondSetSkipsCorrectFormsTheListAlreadyHoldsInAnyCase)
{
    test::TestHome home;
    const QString taken = BuiltInVocabulary::secondEntries()[2].correct.toUpper();
    const VocabularyCorrection mine = VocabularyCorrection::create({"my variant"}, taken);
    AppSettings::saveVocabularyCorrections({mine});
    const QList<VocabularyCorrection> list = readAsCallersDo();
    ASSERT_EQ(list.size(), 9);
    EXPECT_EQ(list.first(), mine);
    QStringList expected{taken};
    for (int i = 0; i < 9; ++i) {
        if (i != 2)
            expected.append(BuiltInVocabulary::secondEntries()[i].correct);
    }
    EXPECT_EQ(correctForms(list), expected);
}

TEST(VocabularyList, UpdateKeepsIdentityAndPositionAndIgnoresUnknownIds)
{
    test::TestHome home;
    const QList<VocabularyCorrection> before = readAsCallersDo();
    const VocabularyCorrection target = before[5];
    AppSettings::updateVocabularyCorrection(target.id, {" Raw ", "raw"}, " Kept As Typed ");
    QList<VocabularyCorrection> after = AppSettings::vocabularyCorrections();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[5], (VocabularyCorrection{target.id, {" Raw ", "raw"}, " Kept As Typed "}));
    after[5] = target;
    EXPECT_EQ(after, before);

    const QByteArray stored = *SettingsStore::dataValue(Keys::vocabularyCorrections);
    AppSettings::updateVocabularyCorrection(QUuid::createUuid(), {"x"}, "y");
    EXPECT_EQ(*SettingsStore::dataValue(Keys::vocabularyCorrections), stored);
}

TEST(VocabularyList, RemovingEverythingLeavesAListThatStaysEmpty)
{
    test::TestHome home;
    for (const VocabularyCorrection& c : readAsCallersDo())
        AppSettings::removeVocabularyCorrection(c.id);
    EXPECT_TRUE(readAsCallersDo().isEmpty());
    AppSettings::removeVocabularyCorrection(QUuid::createUuid());
    EXPECT_TRUE(readAsCallersDo().isEmpty());
    EXPECT_TRUE(SettingsStore::contains(Keys::vocabularyCorrections));
}

TEST(VocabularyList, UnreadableDataReadAsEmptyAndStayUntilTheNextSave)
{
    test::TestHome home;
    readAsCallersDo();
    SettingsStore::setValue(Keys::vocabularyCorrections, QByteArray("[{\"id\": 1}"));
    EXPECT_TRUE(readAsCallersDo().isEmpty());
    EXPECT_EQ(SettingsStore::dataValue(Keys::vocabularyCorrections), QByteArray("[{\"id\": 1}"));
    const VocabularyCorrection fresh = VocabularyCorrection::create({"a"}, "b");
    AppSettings::saveVocabularyCorrections({fresh});
    EXPECT_EQ(readAsCallersDo(), QList<VocabularyCorrection>{fresh});
}

TEST(VocabularyList, SavingSetsTheSeededFlagSoSeedingNeverReplacesIt)
{
    test::TestHome home;
    AppSettings::saveVocabularyCorrections({});
    EXPECT_EQ(SettingsStore::boolValue(Keys::vocabularyCorrectionsSeeded), true);
    AppSettings::seedVocabularyCorrectionsIfNeeded();
    EXPECT_TRUE(AppSettings::vocabularyCorrections().isEmpty());
}
