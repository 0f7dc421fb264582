#include "core/ReferenceDate.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>

namespace vesk::ReferenceDate {

QDateTime epoch()
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
}

double secondsSinceReference(const QDateTime& date)
{
    return static_cast<double>(epoch().msecsTo(date)) / 1000.0;
}

bool isStorable(const QDateTime& date)
{
    if (!date.isValid())
        return false;
    const int year = date.toUTC().date().year();
    return year >= 1 && year <= 9999;
}

std::optional<QDateTime> storable(const std::optional<QDateTime>& date)
{
    return date && isStorable(*date) ? date : std::nullopt;
}

QDateTime fromSecondsSinceReference(double seconds)
{
    // Years 1 to 9999 lie well within this; the bound keeps the milliseconds within the date's 64-bit count
    // before the range is checked.
    constexpr double kFarthestSeconds = 1e13;
    if (!(std::fabs(seconds) <= kFarthestSeconds))
        return {};
    const QDateTime date = epoch().addMSecs(static_cast<qint64>(std::llround(seconds * 1000.0)));
    return isStorable(date) ? date : QDateTime();
}

std::optional<QDateTime> readStoredSeconds(double seconds)
{
    const QDateTime date = fromSecondsSinceReference(seconds);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

QString toIso8601(const QDateTime& date, bool withFractionalSeconds)
{
    const QDateTime utc = date.toUTC();
    return utc.toString(withFractionalSeconds ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")
                                              : QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

std::optional<QDateTime> fromIso8601(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Qt's ISO parser is lenient about a missing zone (it assumes local time); an internet date-time always
    // carries one, so require it.
    static const QRegularExpression zone(QStringLiteral("(Z|[+-]\\d{2}:?\\d{2})$"));
    if (!zone.match(trimmed).hasMatch())
        return std::nullopt;
    QDateTime parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toUTC();
}

}  // namespace vesk::ReferenceDate
