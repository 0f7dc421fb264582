#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace vesk::SettingsStore {

// The user's settings: one INI file under the XDG config folder
// (<config>/VeskAssistant/VeskAssistant.conf). Every call opens the file afresh, so a read always sees the last
// write, whoever made it, and a test that moves XDG_CONFIG_HOME gets a store of its own. Writes reach the file
// before the call returns.
QString filePath();

// A key is present when the store holds any value under it.
bool contains(const char* key);
QVariant value(const char* key);
void setValue(const char* key, const QVariant& value);
void remove(const char* key);

// Typed reads. Each gives none when the key is absent or its value is not of the asked kind (a Boolean that
// reads "maybe", a number that reads "12abc", a double that is not finite), so the caller's default applies.
// Booleans accept true/false, yes/no and 1/0 in any letter case.
std::optional<bool> boolValue(const char* key);
std::optional<qlonglong> integerValue(const char* key);
std::optional<double> doubleValue(const char* key);
std::optional<QString> stringValue(const char* key);
// A list of strings; a single stored text counts as a list of one (the file format cannot tell them apart).
std::optional<QStringList> stringListValue(const char* key);
std::optional<QByteArray> dataValue(const char* key);

// A Boolean read with a default for an absent or unreadable value.
bool boolValue(const char* key, bool fallback);
// A positive duration or count in seconds with a default for an absent, unreadable, zero or negative value.
double positiveDoubleValue(const char* key, double fallback);

}  // namespace vesk::SettingsStore
