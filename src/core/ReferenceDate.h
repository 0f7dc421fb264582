#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace vesk::ReferenceDate {

// The program's own files store dates as seconds since 2001-01-01 00:00:00 UTC.
QDateTime epoch();
double secondsSinceReference(const QDateTime& date);
// Invalid for a number that is not a storable date.
QDateTime fromSecondsSinceReference(double seconds);
// None for a number that is not a storable date, for readers that refuse the record rather than keep a date that
// is no date.
std::optional<QDateTime> readStoredSeconds(double seconds);

// The dates our files hold: years 1 to 9999 in UTC, the range that every form we write reads back. A date from
// outside beyond it is refused where it comes in, so that no record we write fails to load again.
bool isStorable(const QDateTime& date);
std::optional<QDateTime> storable(const std::optional<QDateTime>& date);

// ISO-8601 in UTC with a "Z" suffix, with or without milliseconds.
QString toIso8601(const QDateTime& date, bool withFractionalSeconds = false);
// Accepts the internet date-time form with or without fractional seconds and with "Z" or a numeric offset.
std::optional<QDateTime> fromIso8601(const QString& text);

}  // namespace vesk::ReferenceDate
