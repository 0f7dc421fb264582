#include "config/FlexibleDateParser.h"

#include <QRegularExpression>
#include <array>

namespace vesk::FlexibleDateParser {

namespace {

// The date and time fields every form with a time shares; the forms differ in the separator, the fraction and
// the way the zone is written.
constexpr auto kDate = R"((\d{4})-(\d{2})-(\d{2}))";
constexpr auto kTime = R"((\d{2}):(\d{2}):(\d{2}))";

struct Form {
    QRegularExpression pattern;
    bool hasTime;
};

QRegularExpression anchored(const QString& body)
{
    return QRegularExpression(QStringLiteral("\\A") + body + QStringLiteral("\\z"));
}

const std::array<Form, 6>& forms()
{
    const QString date = QLatin1String(kDate);
    const QString time = QLatin1String(kTime);
    const QString colonZone = QStringLiteral(R"((Z|[+-]\d{2}:\d{2}))");
    // The formatter's extended zone also takes seconds in the offset ("+05:30:00").
    const QString extendedZone = QStringLiteral(R"((Z|[+-]\d{2}:\d{2}(?::\d{2})?))");
    const QString plainOffset = QStringLiteral(R"(([+-]\d{4}))");
    static const std::array<Form, 6> list{{
        {anchored(date + QStringLiteral("T") + time + QStringLiteral(R"((\.\d+))") + colonZone), true},
        {anchored(date + QStringLiteral("T") + time + QStringLiteral("()") + colonZone), true},
        {anchored(date + QStringLiteral("T") + time + QStringLiteral("()") + extendedZone), true},
        {anchored(date + QStringLiteral("T") + time + QStringLiteral("()") + plainOffset), true},
        {anchored(date + QStringLiteral(" ") + time + QStringLiteral("() ") + plainOffset), true},
        {anchored(date), false},
    }};
    return list;
}

// "Z", "+02:00", "-0830" or "+05:30:00" as seconds east of UTC; none for an offset no zone can have.
std::optional<int> offsetSeconds(const QString& zone)
{
    if (zone == QLatin1String("Z"))
        return 0;
    const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
    const QString digits = QString(zone).remove(QLatin1Char(':')).mid(1);
    const int hours = digits.left(2).toInt();
    const int minutes = digits.mid(2, 2).toInt();
    const int seconds = digits.mid(4, 2).toInt();
    if (hours > 23 || minutes > 59 || seconds > 59)
        return std::nullopt;
    return sign * (hours * 3600 + minutes * 60 + seconds);
}

// Milliseconds from a fraction such as ".5" or ".123456"; digits beyond the millisecond are dropped.
int milliseconds(const QString& fraction)
{
    return fraction.isEmpty() ? 0 : fraction.mid(1).leftJustified(3, QLatin1Char('0')).left(3).toInt();
}

// Where the day begins in the current zone. A day the zone skipped entirely (Samoa left out 2011-12-30 when it
// moved across the date line) has no instant of its own: it is where the day would have begun, which is the first
// instant after it, the start of the next day that exists.
QDateTime startOfDay(QDate date)
{
    constexpr int kLongestSkip = 2;  // no zone has ever skipped more than a day at once
    for (int skipped = 0; skipped <= kLongestSkip; ++skipped) {
        const QDateTime start = date.addDays(skipped).startOfDay();
        if (start.isValid())
            return start.toUTC();
    }
    return {};
}

std::optional<QDateTime> read(const Form& form, const QString& text)
{
    const QRegularExpressionMatch match = form.pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    if (!form.hasTime)
        return startOfDay(date);
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(),
                     milliseconds(match.captured(7)));
    const std::optional<int> offset = offsetSeconds(match.captured(8));
    if (!time.isValid() || !offset)
        return std::nullopt;
    return QDateTime(date, time, Qt::OffsetFromUTC, *offset).toUTC();
}

}  // namespace

std::optional<QDateTime> parse(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    for (const Form& form : forms()) {
        if (std::optional<QDateTime> date = read(form, trimmed))
            return date;
    }
    return std::nullopt;
}

}  // namespace vesk::FlexibleDateParser
