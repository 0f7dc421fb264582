#pragma once

#include <QLatin1String>
#include <QList>
#include <QString>
#include <array>
#include <cstddef>
#include <optional>
#include <utility>

namespace vesk {

// The cases of a small enumeration stored by a text raw value, in case order. Lookup by raw value is exact and
// case-sensitive: a stored text in other letter case is no known value and the reader falls back to its default.
template <typename Value, std::size_t N>
struct RawValueTable {
    std::array<std::pair<Value, const char*>, N> rows;

    std::optional<Value> find(const QString& rawValue) const
    {
        for (const auto& [value, raw] : rows) {
            if (rawValue == QLatin1String(raw))
                return value;
        }
        return std::nullopt;
    }

    QString rawValue(Value value) const
    {
        for (const auto& [candidate, raw] : rows) {
            if (candidate == value)
                return QString::fromLatin1(raw);
        }
        return {};
    }

    template <typename Case>
    QList<Case> allCases() const
    {
        QList<Case> cases;
        for (const auto& row : rows)
            cases.append(Case(row.first));
        return cases;
    }
};

}  // namespace vesk
