#pragma once

#include "companion/MeetingCoachContext.h"
#include "companion/MeetingCoachEntry.h"
#include "companion/MeetingCoachOnDeviceGenerator.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <gtest/gtest.h>
#include <ctime>

namespace vesk::test {

inline const QDateTime coachMeetingStart = QDateTime(QDate(2026, 3, 4), QTime(9, 5), Qt::UTC);

// A meeting line `minutes` into the meeting.
inline MeetingCoachEntry line(const QString& label, const QString& text, int minutes = 0)
{
    return {label, text, coachMeetingStart.addSecs(qint64(minutes) * 60)};
}

inline MeetingCoachContext coachContext(QStringList counterparts = {}, const QString& title = {},
                                        std::optional<QString> client = std::nullopt)
{
    return {title, client, QStringLiteral("You"), counterparts};
}

// Times of day are shown in the local zone; the tests of a file that reads them pin it (nine hours east of UTC,
// without daylight saving).
class PinnedTimeZone : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_zone = qgetenv("TZ");
        qputenv("TZ", "Asia/Tokyo");
        tzset();
    }
    void TearDown() override
    {
        qputenv("TZ", m_zone);
        tzset();
    }

private:
    QByteArray m_zone;
};

// A language model that answers as the test says and counts its requests.
class ScriptedCoachModel : public MeetingCoachLanguageModel {
public:
    bool available = true;
    Response answer;
    int requests = 0;
    QString lastInstructions;
    QString lastPrompt;

    QCoro::Task<std::optional<MeetingCoachRecap::ModelNotUsed>> whyUnavailable(CancellationToken) override
    {
        co_return available ? std::nullopt : std::optional(MeetingCoachRecap::ModelNotUsed::unreachable);
    }
    QCoro::Task<Response> respond(QString instructions, QString prompt, CancellationToken) override
    {
        ++requests;
        lastInstructions = instructions;
        lastPrompt = prompt;
        co_return answer;
    }
};

}  // namespace vesk::test
