#include "DictationFakes.h"
#include "EventLoop.h"
#include "QtPrinters.h"
#include "FakeWebService.h"
#include "dictation/DictationHistoryStore.h"
#include "service/VeskRecorderAPI.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QUuid>
#include <gtest/gtest.h>

using namespace vesk;
using Delivery = DictationEntry::Delivery;
using SyncStatus = DictationEntry::SyncStatus;

namespace {

const QString dictationPath = QStringLiteral("/api/recorder/dictation");
const QByteArray acceptedBody = R"({"id":"d-1","created_at":"2026-12-12T10:00:00.000Z"})";

class DictationHistoryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(web.start()) << "the fake web service could not bind a port"; }

    std::shared_ptr<test::FakeMeetingSession> session = std::make_shared<test::FakeMeetingSession>();
    test::FakeWebService web;
    QNetworkAccessManager network;
    std::optional<QString> token = QStringLiteral("secret-token");
    bool savingEnabled = true;
    // Short limits, so that an answer that never comes fails the upload within the test's patience.
    // The token is copied before it is returned (the await rule, core/Async.h: a member named in `co_return`).
    VeskRecorderAPI api{&network,
                        [this]() -> QCoro::Task<std::optional<QString>> {
                            std::optional<QString> copy = token;
                            co_return copy;
                        },
                        [this] { return web.baseUrl().toString(); },
                        VeskRequestTimeouts{std::chrono::seconds(2), std::chrono::seconds(2), std::chrono::seconds(2)}};
    DictationHistoryStore store{api, [this] { return savingEnabled; }};

    QList<test::RecordedRequest> uploads() const
    {
        QList<test::RecordedRequest> out;
        for (const test::RecordedRequest& r : web.requests()) {
            if (r.path == dictationPath)
                out.append(r);
        }
        return out;
    }
    bool waitForStatus(SyncStatus status)
    {
        return test::waitUntil([&] { return !store.entries().isEmpty() && store.entries().first().syncStatus == status; });
    }
};

}  // namespace

TEST_F(DictationHistoryTest, EntriesAreTrimmedNewestFirstAndCapped)
{
    savingEnabled = false;
    int changes = 0;
    QObject::connect(&store, &DictationHistoryStore::entriesChanged, [&] { ++changes; });

    store.add(QStringLiteral(" \n\t "), Delivery::pasted, session);
    EXPECT_TRUE(store.entries().isEmpty()) << "a blank text makes no entry";
    EXPECT_EQ(changes, 0);

    const QDateTime before = QDateTime::currentDateTimeUtc();
    store.add(QStringLiteral("  Hello there.\n"), Delivery::panel, session);
    ASSERT_EQ(store.entries().size(), 1);
    const DictationEntry& entry = store.entries().first();
    EXPECT_EQ(entry.text, QStringLiteral("Hello there."));
    EXPECT_EQ(entry.delivery, Delivery::panel);
    EXPECT_EQ(entry.id.size(), 36);
    EXPECT_FALSE(QUuid::fromString(entry.id).isNull());
    EXPECT_GE(entry.createdAt, before);
    EXPECT_LE(entry.createdAt, QDateTime::currentDateTimeUtc());

    for (int i = 2; i <= 101; ++i)
        store.add(QStringLiteral("entry %1").arg(i), Delivery::pasted, session);
    ASSERT_EQ(store.entries().size(), 100);
    EXPECT_EQ(store.entries().first().text, QStringLiteral("entry 101"));
    EXPECT_EQ(store.entries().last().text, QStringLiteral("entry 2")) << "the oldest went";
    EXPECT_EQ(changes, 101);
}

TEST_F(DictationHistoryTest, RecentEntriesAreTheNewestFive)
{
    savingEnabled = false;
    const struct {
        int added;
        QStringList recent;
    } cases[] = {
        {0, {}},
        {3, {"3", "2", "1"}},
        {5, {"5", "4", "3", "2", "1"}},
        {6, {"6", "5", "4", "3", "2"}},
    };
    for (const auto& c : cases) {
        DictationHistoryStore fresh{api, [] { return false; }};
        for (int i = 1; i <= c.added; ++i)
            fresh.add(QString::number(i), Delivery::pasted, session);
        QStringList texts;
        for (const DictationEntry& e : fresh.recentEntries())
            texts.append(e.text);
        EXPECT_EQ(texts, c.recent) << c.added;
    }
}

TEST_F(DictationHistoryTest, NothingIsSentWithoutSavingASessionOrSignIn)
{
    web.respond("POST", dictationPath, test::ScriptedResponse::json(201, acceptedBody));
    const struct {
        const char* name;
        bool saving;
        bool withSession;
        std::optional<QString> token;
    } cases[] = {
        {"saving off", false, true, QStringLiteral("secret-token")},
        {"no session", true, false, QStringLiteral("secret-token")},
        {"not signed in", true, true, std::nullopt},
        {"blank token", true, true, QStringLiteral("   ")},
    };
    for (const auto& c : cases) {
        savingEnabled = c.saving;
        token = c.token;
        store.add(QString::fromLatin1(c.name), Delivery::pasted, c.withSession ? session : nullptr);
        EXPECT_EQ(store.entries().first().syncStatus, SyncStatus::skipped) << c.name;
    }
    test::settle();
    EXPECT_TRUE(uploads().isEmpty());
}

TEST_F(DictationHistoryTest, UploadSendsTheEntryOnceAndMarksItSynced)
{
    web.respond("POST", dictationPath, test::ScriptedResponse::json(201, acceptedBody));
    const struct {
        Delivery delivery;
        std::optional<QString> workspace;
    } cases[] = {{Delivery::pasted, QStringLiteral("ws-42")}, {Delivery::panel, std::nullopt}};
    for (const auto& c : cases) {
        web.clearRequests();
        session->workspace = c.workspace;
        store.add(QStringLiteral("  Ship it on Friday. "), c.delivery, session);
        EXPECT_EQ(store.entries().first().syncStatus, SyncStatus::pending);
        ASSERT_TRUE(waitForStatus(SyncStatus::synced));
        test::settle();

        const QList<test::RecordedRequest> sent = uploads();
        ASSERT_EQ(sent.size(), 1) << "each entry is sent once";
        EXPECT_EQ(sent.first().method, QByteArray("POST"));
        EXPECT_EQ(sent.first().header("authorization"), QByteArray("Bearer secret-token"));
        const QJsonObject body = QJsonDocument::fromJson(sent.first().body).object();
        EXPECT_EQ(body.value(QStringLiteral("text")).toString(), QStringLiteral("Ship it on Friday."));
        EXPECT_EQ(body.value(QStringLiteral("paste_mode")).toBool(), c.delivery == Delivery::pasted);
        EXPECT_TRUE(body.value(QStringLiteral("paste_mode")).isBool());
        EXPECT_EQ(body.contains(QStringLiteral("account_id")), c.workspace.has_value()) << "absent, not null";
        EXPECT_EQ(body.value(QStringLiteral("account_id")).toString(), c.workspace.value_or(QString()));
        const QString createdAt = body.value(QStringLiteral("created_at")).toString();
        static const QRegularExpression internetDateTime(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}Z$"));
        EXPECT_TRUE(internetDateTime.match(createdAt).hasMatch()) << createdAt.toStdString();
        EXPECT_EQ(QDateTime::fromString(createdAt, Qt::ISODateWithMs), store.entries().first().createdAt);
    }
}

TEST_F(DictationHistoryTest, EveryKindOfFailureMarksTheEntryFailed)
{
    const struct {
        const char* name;
        test::ScriptedResponse response;
    } cases[] = {
        {"server error", test::ScriptedResponse::json(500, R"({"error":"boom"})")},
        {"unauthorised", test::ScriptedResponse::json(401, R"({"error":"no"})")},
        {"answer without id", test::ScriptedResponse::json(200, R"({"created_at":"2026-12-12T10:00:00.000Z"})")},
        {"answer without created_at", test::ScriptedResponse::json(200, R"({"id":"d-1"})")},
        {"not JSON", test::ScriptedResponse::json(200, "<html>")},
        {"no answer", [] {
             test::ScriptedResponse r;
             r.stall = true;
             return r;
         }()},
    };
    for (const auto& c : cases) {
        web.clearRequests();
        web.respondOnce("POST", dictationPath, c.response);
        store.add(QString::fromLatin1(c.name), Delivery::pasted, session);
        EXPECT_TRUE(waitForStatus(SyncStatus::failed)) << c.name;
        test::settle();
        EXPECT_EQ(uploads().size(), 1) << c.name << ": no retry";
    }
}
