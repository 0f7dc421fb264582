#include "ActivityTestSupport.h"
#include "EventLoop.h"
#include "FakeActivityChannels.h"
#include "FakeClock.h"
#include "FakeWebService.h"
#include "LogCapture.h"
#include "QtPrinters.h"
#include "TestHome.h"
#include "activity/ActivityBlockBuffer.h"
#include "activity/ActivityUploadBatch.h"
#include "activity/ActivityUploadRound.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "core/JsonFile.h"
#include "service/VeskRecorderEndpoints.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vesk {
namespace {

using ActivityData::Block;
using Kind = ActivityUploadOutcome::Kind;
using test::at;
using test::blockOf;
using test::resultOf;
using namespace std::chrono_literals;

const QString chrome = QStringLiteral("com.google.Chrome");
const QString slack = QStringLiteral("com.tinyspeck.slackmacgap");
const QString zoom = QStringLiteral("us.zoom.xos");
const QString token = QStringLiteral("activity-token-5d1");

QStringList idsOf(const QList<Block>& blocks)
{
    QStringList ids;
    for (const Block& block : blocks)
        ids.append(block.id);
    return ids;
}

TEST(ActivityUploadBatch, TakesCallTimeOutOfTheOtherBlocks)
{
    const Block call = blockOf(QStringLiteral("C"), zoom, at(10, 0, 0), at(10, 1, 0), QStringLiteral("zoom|1"));
    struct Case {
        const char* name;
        Block block;
        std::optional<std::pair<QDateTime, QDateTime>> sent;  // none: dropped
    };
    const Case cases[] = {
        {"around the call: sent whole", blockOf(QStringLiteral("A"), slack, at(9, 59, 0), at(10, 2, 0)),
         std::pair(at(9, 59, 0), at(10, 2, 0))},
        {"starts inside: starts at the call's end", blockOf(QStringLiteral("A"), slack, at(10, 0, 30), at(10, 1, 30)),
         std::pair(at(10, 1, 0), at(10, 1, 30))},
        {"ends inside: ends at the call's start", blockOf(QStringLiteral("A"), slack, at(9, 59, 50), at(10, 0, 20)),
         std::pair(at(9, 59, 50), at(10, 0, 0))},
        {"inside: dropped", blockOf(QStringLiteral("A"), slack, at(10, 0, 10), at(10, 0, 25)), std::nullopt},
        {"exactly the call's span: dropped", blockOf(QStringLiteral("A"), slack, at(10, 0, 0), at(10, 1, 0)), std::nullopt},
        {"touching the call: untouched", blockOf(QStringLiteral("A"), slack, at(10, 1, 0), at(10, 1, 15)),
         std::pair(at(10, 1, 0), at(10, 1, 15))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto prepared = ActivityUploadBatch::prepare({c.block, call});
        if (c.sent) {
            ASSERT_EQ(prepared.blocks.size(), 2);
            const Block& sent = prepared.blocks[prepared.blocks[0].id == QStringLiteral("A") ? 0 : 1];
            EXPECT_EQ(sent.id, QStringLiteral("A")) << "a trimmed block keeps its id";
            EXPECT_EQ(sent.startedAt, c.sent->first);
            EXPECT_EQ(sent.endedAt, c.sent->second);
            EXPECT_TRUE(prepared.droppedIDs.isEmpty());
        } else {
            EXPECT_EQ(idsOf(prepared.blocks), QStringList{QStringLiteral("C")});
            EXPECT_EQ(prepared.droppedIDs, QSet<QString>{QStringLiteral("A")});
        }
    }

    // Sorted by start, equal starts in batch order; a batch without a call is sent as it stands.
    const Block late = blockOf(QStringLiteral("L"), slack, at(10, 5, 0), at(10, 5, 15));
    const Block early = blockOf(QStringLiteral("E"), chrome, at(9, 0, 0), at(9, 0, 15));
    EXPECT_EQ(idsOf(ActivityUploadBatch::prepare({late, call, early}).blocks),
              (QStringList{QStringLiteral("E"), QStringLiteral("C"), QStringLiteral("L")}));
    EXPECT_EQ(idsOf(ActivityUploadBatch::prepare({late, early}).blocks), (QStringList{QStringLiteral("L"), QStringLiteral("E")}));
}

class ActivityUploadRoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << "the fake web service could not listen on 127.0.0.1";
        enableTracking();
        session.credentials = VeskAPICredentials{server.baseUrl().toString(), token};
    }

    static void enableTracking()
    {
        SettingsStore::setValue(SettingsKeys::activityTrackingEnabled, true);
        SettingsStore::setValue(SettingsKeys::activityTrackingConsentCompleted, true);
    }

    QString bufferPath() const { return folder.filePath(QStringLiteral("pending-blocks.json")); }

    void writeBuffer(const QList<Block>& blocks)
    {
        JsonFile::writeBytes(bufferPath(), ActivityData::BufferSnapshot{std::nullopt, blocks, std::nullopt}.toJson());
    }

    ActivityUploadOutcome runRound(ActivityBlockBuffer& buffer)
    {
        ActivityUploadRound round(buffer, api, tabs);
        return test::runTask(round.run(&session));
    }

    QJsonArray sentBlocks() const
    {
        return QJsonDocument::fromJson(server.requests().last().body).object().value(QStringLiteral("blocks")).toArray();
    }

    test::TestHome home;
    QTemporaryDir folder;
    test::FakeWebService server;
    QNetworkAccessManager network;
    VeskRecorderAPI api{&network, [] () -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                        [] { return QString(); }};
    test::FakeBrowserTabDetector tabs;
    test::FakeActivitySession session;
};

TEST_F(ActivityUploadRoundTest, SendsTheTrimmedBatchAndRemovesEveryBlockItSettled)
{
    const Block call = blockOf(QStringLiteral("C"), zoom, at(10, 0, 0), at(10, 1, 0), QStringLiteral("zoom|29"));
    const Block inside = blockOf(QStringLiteral("S"), slack, at(10, 0, 10), at(10, 0, 25));
    const Block before = blockOf(QStringLiteral("G"), chrome, at(9, 59, 50), at(10, 0, 20));
    writeBuffer({call, inside, before});
    server.respond("POST", VeskRecorderEndpoints::activity, test::ScriptedResponse::json(200, R"({"inserted":2,"account_id":"x"})"));
    test::LogCapture log(QStringLiteral("ActivityTracking"));

    ActivityBlockBuffer buffer(bufferPath());
    const ActivityUploadOutcome outcome = runRound(buffer);

    EXPECT_EQ(outcome.kind, Kind::uploaded);
    EXPECT_EQ(outcome.notice, QStringLiteral("Uploaded 2 new."));
    ASSERT_EQ(server.requests().size(), 1);
    const test::RecordedRequest request = server.requests().first();
    EXPECT_EQ(request.method, QByteArray("POST"));
    EXPECT_EQ(request.path, QStringLiteral("/api/recorder/activity"));
    EXPECT_EQ(request.header("authorization"), QByteArray("Bearer ") + token.toUtf8());
    EXPECT_EQ(request.header("content-type"), QByteArray("application/json"));
    EXPECT_EQ(request.body,
              QByteArray(R"({"account_id":"ws-1","blocks":[)"
                         R"({"app_name":"Chrome","bundle_id":"com.google.Chrome","window_title":"Chrome window","started_at":"2026-03-02T09:59:50Z","ended_at":"2026-03-02T10:00:00Z","duration_seconds":10},)"
                         R"({"app_name":"xos","bundle_id":"us.zoom.xos","window_title":"xos window","started_at":"2026-03-02T10:00:00Z","ended_at":"2026-03-02T10:01:00Z","duration_seconds":60,"call_session_key":"zoom|29"}]})"));
    // The Slack block lay inside the call: it is settled with the batch, never sent whole later.
    EXPECT_EQ(outcome.bufferedBlockCount, 0);
    EXPECT_EQ(resultOf(buffer.blockCount()), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("Uploaded activity blocks: Uploaded 2 new."), QtInfoMsg));
}

TEST_F(ActivityUploadRoundTest, SendsTheTwoHundredOldestAndKeepsTheRest)
{
    QList<Block> blocks;
    for (int i = 0; i < 250; ++i)
        blocks.append(blockOf(QStringLiteral("B%1").arg(i), i % 2 ? chrome : slack, at(8, 0, 0).addSecs(20 * i),
                              at(8, 0, 15).addSecs(20 * i)));
    writeBuffer(blocks);
    server.respond("POST", VeskRecorderEndpoints::activity, test::ScriptedResponse::json(200, R"({"matched":200})"));
    ActivityBlockBuffer buffer(bufferPath());

    const ActivityUploadOutcome outcome = runRound(buffer);
    EXPECT_EQ(outcome.notice, QStringLiteral("Uploaded 200 matched."));
    const QJsonArray sent = sentBlocks();
    ASSERT_EQ(sent.size(), 200);
    EXPECT_EQ(sent.first().toObject().value(QStringLiteral("started_at")).toString(), QStringLiteral("2026-03-02T08:00:00Z"));
    EXPECT_EQ(outcome.bufferedBlockCount, 50);
    const QList<Block> rest = resultOf(buffer.takeBatch(200, *session.identity));
    ASSERT_EQ(rest.size(), 50);
    EXPECT_EQ(rest.first().id, QStringLiteral("B200"));
}

TEST_F(ActivityUploadRoundTest, KeepsEveryBlockWhenTheServiceDoesNotAccept)
{
    QList<Block> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.append(blockOf(QStringLiteral("B%1").arg(i), slack, at(9, 0, 0).addSecs(30 * i), at(9, 0, 15).addSecs(30 * i)));
    struct Case {
        const char* name;
        test::ScriptedResponse response;
        Kind kind;
        QString notice;
        QString error;
    };
    test::ScriptedResponse stalled;
    stalled.stall = true;
    const Case cases[] = {
        {"503 without a message", test::ScriptedResponse::json(503, ""), Kind::unavailable,
         QStringLiteral("Activity sync isn't live on the server yet. Blocks are kept locally and will retry "
                        "automatically. 12 block(s) kept locally."),
         QString()},
        {"503 with the service's message", test::ScriptedResponse::json(503, R"({"error":"Activity is off for this team"})"),
         Kind::unavailable, QStringLiteral("Activity is off for this team 12 block(s) kept locally."), QString()},
        {"400 with a message", test::ScriptedResponse::json(400, R"({"error":"blocks[3].started_at is invalid"})"),
         Kind::failed, QString(), QStringLiteral("blocks[3].started_at is invalid")},
        {"401", test::ScriptedResponse::json(401, R"({"error":"Unauthorized"})"), Kind::failed, QString(),
         QStringLiteral("Invalid token — regenerate in Vesk personal settings (Desktop recorder).")},
        {"a 200 whose body is not an object", test::ScriptedResponse::json(200, "[]"), Kind::failed, QString(), QString()},
        {"no answer within the limits", stalled, Kind::failed, QString(),
         QStringLiteral("Vesk is temporarily unavailable (server timeout). This usually means the web app or database "
                        "is having issues — try again in a few minutes.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBuffer(twelve);
        server.clearRequests();
        server.respondOnce("POST", VeskRecorderEndpoints::activity, c.response);
        test::FakeClock clock;
        test::LogCapture log(QStringLiteral("ActivityTracking"));
        ActivityBlockBuffer buffer(bufferPath());
        ActivityUploadRound round(buffer, api, tabs);
        auto outcome = std::make_shared<std::optional<ActivityUploadOutcome>>();
        [](ActivityUploadRound& r, const ActivitySessionAccess* s,
           std::shared_ptr<std::optional<ActivityUploadOutcome>> o) -> QCoro::Task<> { *o = co_await r.run(s); }(
            round, &session, outcome);
        ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 1; }));
        if (c.response.stall)
            clock.advance(60s);
        ASSERT_TRUE(test::waitUntil([&] { return outcome->has_value(); }));
        EXPECT_EQ((*outcome)->kind, c.kind);
        EXPECT_EQ((*outcome)->notice, c.notice);
        if (!c.error.isEmpty()) {
            EXPECT_EQ((*outcome)->error, c.error);
        } else if (c.kind == Kind::failed) {
            EXPECT_FALSE((*outcome)->error.isEmpty());
        }
        EXPECT_FALSE((*outcome)->bufferedBlockCount.has_value());
        EXPECT_EQ(resultOf(buffer.blockCount()), 12) << "nothing leaves the buffer";
        if (c.kind == Kind::unavailable) {
            EXPECT_EQ(log.lines().last().type, QtWarningMsg);
        } else {
            EXPECT_EQ(log.errors().size(), 1);
        }
    }
}

TEST_F(ActivityUploadRoundTest, SendsNothingAndTouchesNoBlockUnlessEveryConditionHolds)
{
    struct Case {
        const char* name;
        std::function<void(test::FakeActivitySession&)> change;
    };
    const Case cases[] = {
        {"tracking switched off", [](auto&) { SettingsStore::setValue(SettingsKeys::activityTrackingEnabled, false); }},
        {"no consent recorded", [](auto&) { SettingsStore::setValue(SettingsKeys::activityTrackingConsentCompleted, false); }},
        {"no token", [](auto& s) { s.credentials.reset(); }},
        {"no account identity", [](auto& s) { s.identity.reset(); }},
        {"a meeting is recording", [](auto& s) { s.busy = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enableTracking();
        test::FakeActivitySession changed = session;
        c.change(changed);
        server.clearRequests();
        ActivityBlockBuffer buffer(QString{});
        resultOf(buffer.ingest(test::sampleOf(slack, at(10, 0, 0)), *session.identity, 15s));
        ActivityUploadRound round(buffer, api, tabs);
        const ActivityUploadOutcome outcome = test::runTask(round.run(&changed));
        EXPECT_EQ(outcome.kind, Kind::skipped);
        EXPECT_TRUE(server.requests().isEmpty());
        // The open block is still open: the next sample of its key extends it.
        EXPECT_EQ(resultOf(buffer.ingest(test::sampleOf(slack, at(10, 0, 15)), *session.identity, 15s)), 1);
    }
    enableTracking();
    ActivityBlockBuffer buffer(QString{});
    ActivityUploadRound round(buffer, api, tabs);
    EXPECT_TRUE(test::runTask(round.run(nullptr)).kind == Kind::skipped) << "no session";
}

TEST_F(ActivityUploadRoundTest, AnEmptyBufferOnlyPublishesItsCount)
{
    ActivityBlockBuffer buffer(QString{});
    const ActivityUploadOutcome outcome = runRound(buffer);
    EXPECT_EQ(outcome.kind, Kind::emptyBatch);
    EXPECT_EQ(outcome.bufferedBlockCount, 0);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ActivityUploadRoundTest, PostsToTheSelectedWorkspaceElseTheLastOneElseNone)
{
    server.respond("POST", VeskRecorderEndpoints::activity, test::ScriptedResponse::json(200, "{}"));
    struct Case {
        std::optional<QString> selected, last;
        std::optional<QString> sent;
    };
    const Case cases[] = {
        {QStringLiteral("ws-sel"), QStringLiteral("ws-last"), QStringLiteral("ws-sel")},
        {std::nullopt, QStringLiteral("ws-last"), QStringLiteral("ws-last")},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        session.workspace = c.selected;
        if (c.last)
            SettingsStore::setValue(SettingsKeys::lastWorkspaceID, *c.last);
        else
            SettingsStore::remove(SettingsKeys::lastWorkspaceID);
        ActivityBlockBuffer buffer(QString{});
        resultOf(buffer.ingest(test::sampleOf(slack, at(10, 0, 0)), *session.identity, 15s));
        EXPECT_EQ(runRound(buffer).notice, QStringLiteral("Upload completed — no new blocks."));
        const QJsonObject body = QJsonDocument::fromJson(server.requests().last().body).object();
        EXPECT_EQ(body.contains(QStringLiteral("account_id")), c.sent.has_value());
        if (c.sent) {
            EXPECT_EQ(body.value(QStringLiteral("account_id")).toString(), *c.sent);
        }
    }
}

TEST_F(ActivityUploadRoundTest, ThePreviewLineKeepsTitlesPrivate)
{
    Block mail = blockOf(QStringLiteral("M"), chrome, at(10, 0, 0), at(10, 0, 15));
    mail.pageTitle = QStringLiteral("Re: salary review - alice@example.com");
    ActivityData::IDEContext context;
    context.workspaceName = QStringLiteral("secret-project");
    context.documentName = QStringLiteral("layoffs.md");
    mail.ideContext = context;
    writeBuffer({mail});
    server.respond("POST", VeskRecorderEndpoints::activity, test::ScriptedResponse::json(200, "{}"));
    test::LogCapture log(QStringLiteral("ActivityTracking"));
    ActivityBlockBuffer buffer(bufferPath());
    runRound(buffer);
    const QString all = log.texts().join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("Activity upload preview app=Chrome domain=nil title=<private>")));
    for (const char* secret : {"salary", "alice@", "secret-project", "layoffs"})
        EXPECT_FALSE(all.contains(QString::fromLatin1(secret))) << secret;
}

}  // namespace
}  // namespace vesk
