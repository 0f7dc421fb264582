#pragma once

#include <QJsonValue>
#include <cstdint>
#include <optional>

namespace vesk {

// The value as an integer when it is a JSON number holding a whole number within [low, high]; none otherwise
// (a string, a fraction, a number out of range). Model and meeting files come from outside: the range is checked on
// the number as read, before it is converted, since converting an out-of-range floating-point number to an integer
// is undefined. `high` stays within 2^53, where every whole number is exact.
std::optional<std::int64_t> jsonInteger(const QJsonValue& value, std::int64_t low, std::int64_t high);

}  // namespace vesk
