#include "config/DictationHotkey.h"

#include "config/RawValueTable.h"

namespace vesk {

namespace {

constexpr RawValueTable<DictationHotkey::Value, 4> kHotkeys{{{
    {DictationHotkey::rightOption, "rightOption"},
    {DictationHotkey::fn, "fn"},
    {DictationHotkey::rightCommand, "rightCommand"},
    {DictationHotkey::capsLock, "capsLock"},
}}};

}  // namespace

std::optional<DictationHotkey> DictationHotkey::fromRawValue(const QString& rawValue)
{
    if (const auto value = kHotkeys.find(rawValue))
        return DictationHotkey(*value);
    return std::nullopt;
}

const QList<DictationHotkey>& DictationHotkey::allCases()
{
    static const QList<DictationHotkey> cases = kHotkeys.allCases<DictationHotkey>();
    return cases;
}

QString DictationHotkey::rawValue() const
{
    return kHotkeys.rawValue(m_value);
}

}  // namespace vesk
