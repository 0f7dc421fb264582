#include "companion/MeetingCoachModelSettings.h"

#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"

namespace vesk::MeetingCoachModelSettings {

QString serverAddress()
{
    return SettingsStore::stringValue(SettingsKeys::meetingCoachServerAddress).value_or(QString()).trimmed();
}

void setServerAddress(const QString& address)
{
    SettingsStore::setValue(SettingsKeys::meetingCoachServerAddress, address.trimmed());
}

QString modelName()
{
    return SettingsStore::stringValue(SettingsKeys::meetingCoachModelName).value_or(QString()).trimmed();
}

void setModelName(const QString& name)
{
    SettingsStore::setValue(SettingsKeys::meetingCoachModelName, name.trimmed());
}

}  // namespace vesk::MeetingCoachModelSettings
