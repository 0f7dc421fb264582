#include "config/AppSettings.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "dictation/desktop/FnKeyBehavior.h"
#include "platform/KeyboardPreferences.h"

#include "TestHome.h"
#include "LinuxBackends.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

class RecordingPreferences final : public KeyboardPreferences {
public:
    std::optional<long long> value;
    int writes = 0;
    std::optional<long long> fnUsageType() override { return value; }
    void setFnUsageType(std::optional<long long> v) override
    {
        value = v;
        ++writes;
    }
};

struct RestoreCase {
    std::optional<long long> before;
    std::optional<long long> backup;
    std::optional<long long> restored;
    int writesOnRestore;
};

class FnKeyRoundTrip : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(FnKeyRoundTrip, AppliesAndRestores)
{
    test::TestHome home;
    RecordingPreferences preferences;
    preferences.value = GetParam().before;
    FnKeyBehavior behavior(preferences);
    AppSettings::setDictationHotkey(DictationHotkey::fn);

    behavior.apply();
    behavior.apply();  // a second apply keeps the first backup, not the 0 the first one wrote
    EXPECT_EQ(preferences.value, FnKeyBehavior::doNothing);
    EXPECT_EQ(AppSettings::fnUsageTypeBackup(), GetParam().backup);

    const int writesBefore = preferences.writes;
    behavior.restore();
    EXPECT_EQ(preferences.value, GetParam().restored);
    EXPECT_EQ(preferences.writes - writesBefore, GetParam().writesOnRestore);
    EXPECT_FALSE(AppSettings::fnUsageTypeBackup());
}

INSTANTIATE_TEST_SUITE_P(Table, FnKeyRoundTrip, ::testing::Values(
    RestoreCase{2, 2, 2, 1}, RestoreCase{std::nullopt, -1, std::nullopt, 1}, RestoreCase{0, 0, 0, 0},
    RestoreCase{1, 1, 1, 1}, RestoreCase{3, 3, 3, 1}, RestoreCase{5, 5, 2, 1}, RestoreCase{-7, -7, 2, 1}));

TEST(FnKeyBehavior, DoesNothingUnlessFnIsTheStoredHotkey)
{
    test::TestHome home;
    RecordingPreferences preferences;
    preferences.value = 2;
    FnKeyBehavior behavior(preferences);
    AppSettings::setDictationHotkey(DictationHotkey::capsLock);
    behavior.apply();
    behavior.restore();  // no backup: no write
    EXPECT_EQ(preferences.writes, 0);
    EXPECT_FALSE(SettingsStore::contains(SettingsKeys::fnUsageTypeBackup));
}

TEST(FnKeyBehavior, UserChangeWhileAppliedIsSetBackAtTheNextApply)
{
    test::TestHome home;
    RecordingPreferences preferences;
    preferences.value = 1;
    FnKeyBehavior behavior(preferences);
    AppSettings::setDictationHotkey(DictationHotkey::fn);
    behavior.apply();
    preferences.value = 3;
    behavior.apply();
    EXPECT_EQ(preferences.value, FnKeyBehavior::doNothing);
    EXPECT_EQ(AppSettings::fnUsageTypeBackup(), 1);
}

TEST(FnKeyBehavior, LinuxPreferencesReadAsUnchangedAndIgnoreWrites)
{
    KeyboardPreferences& preferences = test::linuxKeyboard();
    EXPECT_FALSE(preferences.fnUsageType());
    preferences.setFnUsageType(0);
    EXPECT_FALSE(preferences.fnUsageType());
}

}  // namespace
