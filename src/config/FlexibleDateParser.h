#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace vesk::FlexibleDateParser {

// A point in time from a date text of the web service, or none when the text has none of its forms. Tried in
// order, the first that reads wins:
//   1. internet date-time with fractional seconds   2026-03-04T05:06:07.089Z, 2026-03-04T07:06:07.5+02:00
//   2. internet date-time without them              2026-03-04T05:06:07Z
//   3. the zone as Z, ±hh:mm or ±hh:mm:ss           2026-03-04T05:06:07+05:30:00
//   4. an offset without ":"                        2026-03-04T05:06:07+0200
//   5. a blank for the T and before the offset      2026-03-04 05:06:07 +0200
//   6. a date alone: the start of that day in the current time zone
// Surrounding white space and line breaks are ignored. The result is in UTC.
std::optional<QDateTime> parse(const QString& text);

}  // namespace vesk::FlexibleDateParser
