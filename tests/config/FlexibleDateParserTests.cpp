#include "config/FlexibleDateParser.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <ctime>

using namespace vesk;

namespace {

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// Sets the process's time zone for one test and restores the former one afterwards.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_former(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_had)
            qputenv("TZ", m_former);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    QByteArray m_former;
};

}  // namespace

TEST(FlexibleDateParser, EachFormReads)
{
    const struct {
        const char* text;
        QDateTime expected;
    } cases[] = {
        {"2026-03-04T05:06:07.089Z", utc(2026, 3, 4, 5, 6, 7, 89)},
        {"2026-03-04T07:06:07.5+02:00", utc(2026, 3, 4, 5, 6, 7, 500)},
        {"2026-03-04T05:06:07.123456Z", utc(2026, 3, 4, 5, 6, 7, 123)},
        {"2026-03-04T05:06:07Z", utc(2026, 3, 4, 5, 6, 7)},
        {"2026-03-03T21:06:07-08:00", utc(2026, 3, 4, 5, 6, 7)},
        {"2026-03-04T10:36:07+05:30:00", utc(2026, 3, 4, 5, 6, 7)},
        {"2026-03-04T07:06:07+0200", utc(2026, 3, 4, 5, 6, 7)},
        {"2026-03-04 05:06:07 +0000", utc(2026, 3, 4, 5, 6, 7)},
        {"2026-03-04 00:06:07 -0500", utc(2026, 3, 4, 5, 6, 7)},
        {" \n 2026-03-04T05:06:07Z \t\n", utc(2026, 3, 4, 5, 6, 7)},
    };
    for (const auto& c : cases) {
        const std::optional<QDateTime> date = FlexibleDateParser::parse(c.text);
        ASSERT_TRUE(date.has_value()) << c.text;
        EXPECT_EQ(*date, c.expected) << c.text;
        EXPECT_EQ(date->time().msec(), c.expected.time().msec()) << c.text;
    }
}

TEST(FlexibleDateParser, TextsInNoFormGiveNothing)
{
    for (const char* text : {"", "   ", "\n", "2026/03/04", "04.03.2026", "2026-03-04T05:06:07", "2026-03-04T05:06Z",
                             "2026-13-04", "2026-02-30", "2026-03-04T25:00:00Z", "2026-03-04T05:06:07+2400",
                             "2026-03-04 05:06:07+0000", "2026-03-04T05:06:07.Z", "tomorrow", "2026-03-04x",
                             "\xF0\x9F\x98\x80", "9999999999-01-01"}) {
        EXPECT_FALSE(FlexibleDateParser::parse(QString::fromUtf8(text)).has_value()) << text;
    }
}

TEST(FlexibleDateParser, ADateAloneIsMidnightInTheCurrentZone)
{
    std::optional<QDateTime> newYork;
    std::optional<QDateTime> tokyo;
    {
        ScopedTimeZone zone("America/New_York");
        newYork = FlexibleDateParser::parse("2026-01-15");
    }
    {
        ScopedTimeZone zone("Asia/Tokyo");
        tokyo = FlexibleDateParser::parse("2026-01-15");
    }
    ASSERT_TRUE(newYork && tokyo);
    EXPECT_EQ(*newYork, utc(2026, 1, 15, 5, 0, 0));
    EXPECT_EQ(*tokyo, utc(2026, 1, 14, 15, 0, 0));
}

TEST(FlexibleDateParser, ADayTheZoneSkippedBeginsWhereTheNextDayDoes)
{
    struct Case {
        const char* zone;
        const char* text;
        QDateTime expected;
    };
    const Case cases[] = {
        // Samoa moved across the date line: 2011-12-29 was followed by 2011-12-31.
        {"Pacific/Apia", "2011-12-30", utc(2011, 12, 30, 10, 0, 0)},
        {"Pacific/Apia", "2011-12-29", utc(2011, 12, 29, 10, 0, 0)},
        {"Pacific/Apia", "2011-12-31", utc(2011, 12, 30, 10, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<QDateTime> parsed;
        {
            ScopedTimeZone zone(c.zone);
            parsed = FlexibleDateParser::parse(c.text);
        }
        ASSERT_TRUE(parsed.has_value());
        EXPECT_TRUE(parsed->isValid());
        EXPECT_EQ(*parsed, c.expected);
    }
}
