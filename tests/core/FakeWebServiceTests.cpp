// The fake web service is what every client test leans on; these checks keep its script order and recording
// honest.
#include "EventLoop.h"
#include "FakeWebService.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

struct Answer {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

Answer send(QNetworkAccessManager& nam, const QByteArray& verb, const QUrl& url, const QByteArray& body = {},
            int timeoutMs = 5000)
{
    return runTask([&]() -> QCoro::Task<Answer> {
        QNetworkRequest request(url);
        request.setTransferTimeout(timeoutMs);
        request.setRawHeader("Authorization", "Bearer t0ken");
        QNetworkReply* reply = nam.sendCustomRequest(request, verb, body);
        co_await reply;
        Answer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(), reply->error()};
        reply->deleteLater();
        co_return a;
    }());
}

}  // namespace

TEST(FakeWebService, AnswersInScriptOrderAndRecordsRequests)
{
    FakeWebService service;
    ASSERT_TRUE(service.start()) << "the fake web service could not bind a loopback port";
    service.respond("GET", "/api/recorder/me", ScriptedResponse::json(200, R"({"ok":true})"));
    service.respondOnce("GET", "/api/recorder/me", ScriptedResponse::json(503, "{}"));
    QNetworkAccessManager nam;
    QUrl url = service.baseUrl();
    url.setPath("/api/recorder/me");
    url.setQuery("q=a%20b");

    EXPECT_EQ(send(nam, "GET", url).status, 503);  // the one-shot answer comes first
    const Answer second = send(nam, "GET", url);
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.body, R"({"ok":true})");
    url.setPath("/nowhere");
    EXPECT_EQ(send(nam, "POST", url, "payload").status, 404);

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/api/recorder/me");
    EXPECT_EQ(requests[0].query.queryItemValue("q"), "a b");
    EXPECT_EQ(requests[0].header("authorization"), "Bearer t0ken");
    EXPECT_EQ(requests[2].method, "POST");
    EXPECT_EQ(requests[2].body, "payload");
}

TEST(FakeWebService, StallsAndDropsForTimeOutAndFailureTests)
{
    FakeWebService service;
    ASSERT_TRUE(service.start());
    ScriptedResponse stall;
    stall.stall = true;
    service.respond("GET", "/stall", stall);
    ScriptedResponse drop;
    drop.closeWithoutAnswer = true;
    service.respond("GET", "/drop", drop);
    ScriptedResponse dynamic = ScriptedResponse::json(201, "{}");
    service.setHandler([&](const RecordedRequest& r) -> std::optional<ScriptedResponse> {
        if (r.path == "/dynamic")
            return dynamic;
        return std::nullopt;
    });
    QNetworkAccessManager nam;
    QUrl url = service.baseUrl();
    url.setPath("/stall");
    EXPECT_EQ(send(nam, "GET", url, {}, 200).error, QNetworkReply::OperationCanceledError);  // transfer time-out
    url.setPath("/drop");
    EXPECT_NE(send(nam, "GET", url).error, QNetworkReply::NoError);
    url.setPath("/dynamic");
    EXPECT_EQ(send(nam, "PUT", url).status, 201);
}
