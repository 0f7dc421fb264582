#include "dictation/desktop/FnKeyBehavior.h"

#include "config/AppSettings.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "platform/KeyboardPreferences.h"

#include <QLoggingCategory>

namespace vesk {

Q_LOGGING_CATEGORY(lcFnKey, "FnKeyBehavior", QtInfoMsg)

namespace {

// What a restore writes back for a backed-up value; none means "remove the value".
std::optional<long long> restoredValue(long long backup)
{
    constexpr long long kStandardFunction = 2;
    if (backup == FnKeyBehavior::noValueBackup)
        return std::nullopt;
    if (backup == 1 || backup == 3)
        return backup;
    return kStandardFunction;
}

}  // namespace

FnKeyBehavior::FnKeyBehavior(KeyboardPreferences& preferences) : m_preferences(preferences) {}

void FnKeyBehavior::apply()
{
    if (AppSettings::dictationHotkey() != DictationHotkey::fn)
        return;
    if (!AppSettings::fnUsageTypeBackup()) {
        const std::optional<long long> current = m_preferences.fnUsageType();
        SettingsStore::setValue(SettingsKeys::fnUsageTypeBackup, qlonglong(current.value_or(noValueBackup)));
    }
    m_preferences.setFnUsageType(doNothing);
    qCInfo(lcFnKey, "Set fn/Globe key to Do Nothing for dictation.");
}

void FnKeyBehavior::restore()
{
    const std::optional<qlonglong> backup = AppSettings::fnUsageTypeBackup();
    if (!backup)
        return;
    if (*backup != doNothing)
        m_preferences.setFnUsageType(restoredValue(*backup));
    SettingsStore::remove(SettingsKeys::fnUsageTypeBackup);
    qCInfo(lcFnKey, "Restored fn/Globe keyboard preference.");
}

}  // namespace vesk
