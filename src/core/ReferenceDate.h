#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace vesk::ReferenceDate {

// The program's own files store dates as seconds since 2001-01-01 00:00:00 UTC.
QDateTime epoch();
double secondsSinceReference(const QDateTime& date);
QDateTime fromSecondsSinceReference(double seconds);

// ISO-8601 in UTC with a "Z" suffix, with or without milliseconds.
QString toIso8601(const QDateTime& date, bool withFractionalSeconds = false);
// Accepts the internet date-time form with or without fractional seconds and with "Z" or a numeric offset.
std::optional<QDateTime> fromIso8601(const QString& text);

}  // namespace vesk::ReferenceDate
