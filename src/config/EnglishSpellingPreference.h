#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace vesk {

// The spelling recognised English text is given. Stored by its raw value, which is the case's name.
class EnglishSpellingPreference {
public:
    enum Value { american, british };

    constexpr EnglishSpellingPreference(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // Only "american" and "british", exactly; anything else gives none.
    static std::optional<EnglishSpellingPreference> fromRawValue(const QString& rawValue);
    static const QList<EnglishSpellingPreference>& allCases();

    QString rawValue() const;
    QString id() const { return rawValue(); }

private:
    Value m_value;
};

inline size_t qHash(EnglishSpellingPreference preference, size_t seed = 0)
{
    return ::qHash(static_cast<int>(EnglishSpellingPreference::Value(preference)), seed);
}

}  // namespace vesk
