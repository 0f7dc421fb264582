#pragma once

#include <QString>
#include <QStringList>

namespace vesk::NotifiedMeetings {

// The meetings an imminent toast has announced, by notice key (the start as received, "|", the title as
// received), kept in the settings so that a restart does not announce a meeting again. Oldest first.
inline constexpr qsizetype trimFrom = 201;
inline constexpr qsizetype keptAfterTrim = 100;

QStringList keys();
bool contains(const QString& key);
// Adds the key as the newest; from 201 keys on, only the newest 100 stay, in their order.
void markNotified(const QString& key);

// The list after adding `key` to `keys`: pure, for the settings and for tests.
QStringList withKey(QStringList keys, const QString& key);

}  // namespace vesk::NotifiedMeetings
