#include "core/JsonInteger.h"

#include <cmath>

namespace vesk {

std::optional<std::int64_t> jsonInteger(const QJsonValue& value, std::int64_t low, std::int64_t high)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Comparisons written so that NaN fails them too.
    if (!(number >= static_cast<double>(low) && number <= static_cast<double>(high)) || std::trunc(number) != number)
        return std::nullopt;
    return static_cast<std::int64_t>(number);
}

}  // namespace vesk
