#pragma once

#include "EventLoop.h"
#include "FakeWebService.h"
#include "QtPrinters.h"
#include "TestHome.h"
#include "app/mainwindow/TodayStore.h"
#include "config/AppSettings.h"
#include "service/VeskRecorderAPI.h"
#include "service/VeskRecorderEndpoints.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <gtest/gtest.h>
#include <memory>

namespace vesk::test {

inline const QString todayTestToken = QStringLiteral("today-test-token-51c2");

// One task of a today answer: the required keys, with `extra` added or replacing them (a null removes nothing:
// it is sent as JSON null).
inline QJsonObject todayTask(const QString& id, const QString& status = QStringLiteral("todo"),
                             const QJsonObject& extra = {})
{
    QJsonObject task{{QStringLiteral("id"), id},
                     {QStringLiteral("title"), QStringLiteral("Task ") + id},
                     {QStringLiteral("status"), status},
                     {QStringLiteral("priority"), QStringLiteral("medium")},
                     {QStringLiteral("overdue"), false}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        task.insert(it.key(), it.value());
    return task;
}

// The sentence the service client gives an answer with this status and body.
inline QString clientSentence(int status, const QByteArray& body)
{
    try {
        VeskHTTPResponse response;
        response.statusCode = status;
        VeskRecorderAPI::checkStatus(response, body);
    } catch (const Error& error) {
        return error.description();
    }
    return {};
}

struct TodayLists {
    QJsonArray dueToday = {};
    QJsonArray overdue = {};
    QJsonArray allOpen = {};
};

inline QByteArray todayBody(const TodayLists& lists, const QString& date = QStringLiteral("2026-12-14"),
                            const QString& plannerPath = QStringLiteral("/app/planner/2026-12-14"),
                            const QString& tasksPath = QStringLiteral("/app/tasks"))
{
    const QJsonObject body{{QStringLiteral("date"), date},
                           {QStringLiteral("planner_day_path"), plannerPath},
                           {QStringLiteral("tasks_path"), tasksPath},
                           {QStringLiteral("tasks_due_today"), lists.dueToday},
                           {QStringLiteral("overdue_tasks"), lists.overdue},
                           {QStringLiteral("all_open_tasks"), lists.allOpen}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// The local fake web service as the stored service address, and a service client that reads the token from
// `storedToken` and the address from the settings, as the process's client does. Start it inside a test home.
struct TodayServiceRig {
    bool start()
    {
        if (!web.start())
            return false;
        AppSettings::setApiBaseURL(web.baseUrl().toString());
        return true;
    }

    void answer(const QByteArray& body, int status = 200)
    {
        web.respond("GET", VeskRecorderEndpoints::today, ScriptedResponse::json(status, body));
    }

    QList<RecordedRequest> requests() const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest& request : web.requests())
            if (request.path == QLatin1String(VeskRecorderEndpoints::today))
                found.append(request);
        return found;
    }

    static std::optional<VeskAPICredentials> credentials()
    {
        return VeskAPICredentials{AppSettings::apiBaseURL(), todayTestToken};
    }

    FakeWebService web;
    QNetworkAccessManager network;
    std::optional<QString> storedToken = todayTestToken;
    // The token is copied first (the await rule, core/Async.h: a member named in `co_return`).
    VeskRecorderAPI api{&network,
                        [this]() -> QCoro::Task<std::optional<QString>> {
                            const std::optional<QString> token = storedToken;
                            co_return token;
                        },
                        &AppSettings::apiBaseURL};
};

class TodayServiceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(rig.start()) << "the fake web service could not listen on 127.0.0.1"; }

    void answerToday(const QByteArray& body, int status = 200) { rig.answer(body, status); }
    QList<RecordedRequest> todayRequests() const { return rig.requests(); }
    static std::optional<VeskAPICredentials> credentials() { return TodayServiceRig::credentials(); }

    TestHome home;
    TodayServiceRig rig;
    FakeWebService& web = rig.web;
    VeskRecorderAPI& api = rig.api;
    std::optional<QString>& storedToken = rig.storedToken;
};

}  // namespace vesk::test
