#include "companion/reminders/NotifiedMeetings.h"

#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"

namespace vesk::NotifiedMeetings {

QStringList keys()
{
    return SettingsStore::stringListValue(SettingsKeys::meetingRemindersNotified).value_or(QStringList());
}

bool contains(const QString& key)
{
    return keys().contains(key);
}

void markNotified(const QString& key)
{
    SettingsStore::setValue(SettingsKeys::meetingRemindersNotified, withKey(keys(), key));
}

QStringList withKey(QStringList keys, const QString& key)
{
    // A key held already moves to the end: it is the newest again.
    keys.removeAll(key);
    keys.append(key);
    if (keys.size() >= trimFrom)
        keys = keys.mid(keys.size() - keptAfterTrim);
    return keys;
}

}  // namespace vesk::NotifiedMeetings
