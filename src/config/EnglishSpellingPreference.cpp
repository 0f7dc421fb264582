#include "config/EnglishSpellingPreference.h"

namespace vesk {

namespace {

QString rawValueOf(EnglishSpellingPreference::Value value)
{
    return value == EnglishSpellingPreference::american ? QStringLiteral("american") : QStringLiteral("british");
}

}  // namespace

std::optional<EnglishSpellingPreference> EnglishSpellingPreference::fromRawValue(const QString& rawValue)
{
    for (EnglishSpellingPreference preference : allCases()) {
        if (preference.rawValue() == rawValue)
            return preference;
    }
    return std::nullopt;
}

const QList<EnglishSpellingPreference>& EnglishSpellingPreference::allCases()
{
    static const QList<EnglishSpellingPreference> cases{american, british};
    return cases;
}

QString EnglishSpellingPreference::rawValue() const
{
    return rawValueOf(m_value);
}

}  // namespace vesk
