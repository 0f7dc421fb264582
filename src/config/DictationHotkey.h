#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace vesk {

// The key that starts and stops dictation. Stored by its raw value, which is the case's name.
class DictationHotkey {
public:
    enum Value { rightOption, fn, rightCommand, capsLock };

    constexpr DictationHotkey(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // Exact, case-sensitive match of one of the four raw values; anything else gives none.
    static std::optional<DictationHotkey> fromRawValue(const QString& rawValue);
    static const QList<DictationHotkey>& allCases();

    QString rawValue() const;

private:
    Value m_value;
};

}  // namespace vesk
