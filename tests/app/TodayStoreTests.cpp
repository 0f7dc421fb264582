#include "TodayTestSupport.h"


#include <chrono>

namespace vesk::test {

namespace {

using LoadState = TodayStore::LoadState;
using namespace std::chrono_literals;

// Runs one load to its end, then marks it done.
QCoro::Task<> refreshAndMark(TodayStore& store, std::optional<VeskAPICredentials> credentials, bool& done)
{
    QCoro::Task<> load = store.refresh(std::move(credentials));
    co_await std::move(load);
    done = true;
}

class TodayStoreTest : public TodayServiceTest {
protected:
    TodayStore store{api};

    void loadOnce() { runTask(store.refresh(credentials())); }
};

TEST_F(TodayStoreTest, ALoadSendsTheBearerTokenAndPublishesTheRecordThenLoaded)
{
    answerToday(todayBody({{todayTask(QStringLiteral("a"))}, {}, {}}));
    QStringList order;
    QObject::connect(&store, &TodayStore::payloadChanged, [&] { order.append(QStringLiteral("payload")); });
    QObject::connect(&store, &TodayStore::lastLoadedAtChanged, [&] { order.append(QStringLiteral("lastLoadedAt")); });
    QObject::connect(&store, &TodayStore::loadStateChanged, [&] {
        order.append(store.loadState() == LoadState::loading() ? QStringLiteral("loading") : QStringLiteral("loaded"));
    });

    loadOnce();

    EXPECT_EQ(order, (QStringList{"loading", "payload", "lastLoadedAt", "loaded"}));
    ASSERT_TRUE(store.payload().has_value());
    EXPECT_EQ(store.payload()->tasks_due_today.size(), 1);
    EXPECT_EQ(store.payload()->tasks_due_today.at(0).id, QStringLiteral("a"));
    EXPECT_TRUE(store.lastLoadedAt().has_value());
    const QList<RecordedRequest> requests = todayRequests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.at(0).method, "GET");
    EXPECT_EQ(requests.at(0).header("Authorization"), "Bearer " + todayTestToken.toUtf8());
}

TEST_F(TodayStoreTest, ThreeEmptyListsLoadAndAMissingOrNullDueDateIsAbsent)
{
    answerToday(todayBody({{todayTask(QStringLiteral("n"), QStringLiteral("todo"), {{"due_date", QJsonValue()}})},
                           {},
                           {todayTask(QStringLiteral("m"))}}));
    loadOnce();
    ASSERT_EQ(store.loadState(), LoadState::loaded());
    EXPECT_FALSE(store.payload()->tasks_due_today.at(0).due_date.has_value());
    EXPECT_FALSE(store.payload()->all_open_tasks.at(0).due_date.has_value());

    answerToday(todayBody({}));
    loadOnce();
    EXPECT_EQ(store.loadState(), LoadState::loaded());
    EXPECT_TRUE(store.payload()->tasks_due_today.isEmpty());
}

TEST_F(TodayStoreTest, AFailedLoadKeepsTheEarlierRecordAndShowsTheClientsSentence)
{
    answerToday(todayBody({{todayTask(QStringLiteral("kept"))}, {}, {}}));
    loadOnce();
    const auto earlier = store.payload();
    ASSERT_TRUE(earlier.has_value());

    struct Case {
        int status;
        QByteArray body;
        QString message;
    };
    const Case cases[] = {
        // A refused token keeps the user signed in: the store only shows the client's sentence.
        {401, R"({"error":"nope"})", clientSentence(401, R"({"error":"nope"})")},
        {200, todayBody({{todayTask(QStringLiteral("x"))}}).replace("\"overdue\":false,", ""), QString()},
        {200, "not json", QString()},
    };
    for (const Case& c : cases) {
        answerToday(c.body, c.status);
        loadOnce();
        ASSERT_EQ(store.loadState().kind(), LoadState::Kind::failed) << c.status;
        EXPECT_FALSE(store.loadState().message().isEmpty());
        if (!c.message.isEmpty()) {
            EXPECT_EQ(store.loadState().message(), c.message);
        }
        EXPECT_EQ(store.payload(), earlier);
    }
}

TEST_F(TodayStoreTest, WithoutCredentialsTheStoreAsksForSignInAndDropsTheRecordWithoutARequest)
{
    answerToday(todayBody({{todayTask(QStringLiteral("a"))}, {}, {}}));
    loadOnce();
    const auto loadedAt = store.lastLoadedAt();
    web.clearRequests();

    runTask(store.refresh(std::nullopt));

    EXPECT_EQ(store.loadState(), LoadState::failed(QStringLiteral("Sign in to Vesk to load tasks.")));
    EXPECT_FALSE(store.payload().has_value());
    EXPECT_EQ(store.lastLoadedAt(), loadedAt);
    EXPECT_TRUE(todayRequests().isEmpty());
}

TEST_F(TodayStoreTest, ReloadUsesTheStoredTokenAndNoTokenMeansSignIn)
{
    answerToday(todayBody({{todayTask(QStringLiteral("a"))}, {}, {}}));
    runTask(store.reload());
    EXPECT_EQ(store.loadState(), LoadState::loaded());

    storedToken.reset();
    runTask(store.reload());
    EXPECT_EQ(store.loadState(), LoadState::failed(TodayStore::signInMessage));
    EXPECT_EQ(todayRequests().size(), 1);
}

TEST_F(TodayStoreTest, WhileALoadRunsTheStoreIsLoadingAndTheLoadThatFinishesLastDecides)
{
    int served = 0;
    // The first answer waits for the test: it comes after the second one however long either takes.
    web.setHandler([&](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        if (request.path != QLatin1String(VeskRecorderEndpoints::today))
            return std::nullopt;
        ScriptedResponse response = ScriptedResponse::json(
            200, todayBody({{todayTask(served == 0 ? QStringLiteral("first") : QStringLiteral("second"))}, {}, {}}));
        if (served++ == 0)
            response.held = true;
        return response;
    });

    bool firstDone = false;
    bool secondDone = false;
    refreshAndMark(store, credentials(), firstDone);
    ASSERT_TRUE(waitUntil([&] { return served == 1; }));
    EXPECT_EQ(store.loadState(), LoadState::loading());
    refreshAndMark(store, credentials(), secondDone);
    ASSERT_TRUE(waitUntil([&] { return secondDone; }, 20s));
    EXPECT_EQ(store.payload()->tasks_due_today.at(0).id, QStringLiteral("second"));
    web.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return firstDone; }, 20s));
    EXPECT_EQ(store.loadState(), LoadState::loaded());
    EXPECT_EQ(store.payload()->tasks_due_today.at(0).id, QStringLiteral("first"));
}

// An answer for an account that has gone, or for a service address that is no longer the stored one, is not
// shown as the user's tasks.
TEST_F(TodayStoreTest, AnAnswerArrivingAfterSignOutOrAnAddressChangeIsDropped)
{
    struct Case {
        const char* name;
        std::function<void()> change;
        LoadState expected;
    };
    const Case cases[] = {
        {"sign-out", [this] { store.signedOut(); }, LoadState::failed(TodayStore::signInMessage)},
        {"load without credentials", [this] { runTask(store.refresh(std::nullopt)); },
         LoadState::failed(TodayStore::signInMessage)},
        {"address change", [] { AppSettings::setApiBaseURL(QStringLiteral("https://elsewhere.example")); },
         LoadState::failed(TodayStore::addressChangedMessage)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings::setApiBaseURL(web.baseUrl().toString());
        bool requested = false;
        web.setHandler([&](const RecordedRequest&) -> std::optional<ScriptedResponse> {
            requested = true;
            ScriptedResponse response = ScriptedResponse::json(200, todayBody({{todayTask(QStringLiteral("late"))}}));
            response.delay = 700ms;
            return response;
        });
        bool done = false;
        refreshAndMark(store, credentials(), done);
        ASSERT_TRUE(waitUntil([&] { return requested; }));
        c.change();
        ASSERT_TRUE(waitUntil([&] { return done; }, 20s));
        EXPECT_EQ(store.loadState(), c.expected);
        EXPECT_FALSE(store.payload().has_value());
    }
}

TEST_F(TodayStoreTest, WebLinksArePathsBelowTheBaseOrHttpsAddressesOnItsHost)
{
    const QString base = QStringLiteral("https://app.vesk.test");
    struct Case {
        QString path;
        std::optional<QString> url;
    };
    const Case cases[] = {
        {QStringLiteral("/app/planner/2026-12-14"), QStringLiteral("https://app.vesk.test/app/planner/2026-12-14")},
        {QStringLiteral("app/tasks"), QStringLiteral("https://app.vesk.test/app/tasks")},
        {QStringLiteral("  /app/tasks?open=1 "), QStringLiteral("https://app.vesk.test/app/tasks?open=1")},
        {QStringLiteral("https://app.vesk.test/app/tasks/9"), QStringLiteral("https://app.vesk.test/app/tasks/9")},
        {QStringLiteral("https://APP.vesk.test/app/tasks/9"), QStringLiteral("https://app.vesk.test/app/tasks/9")},
        {QStringLiteral("   "), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("http://app.vesk.test/app/tasks"), std::nullopt},
        {QStringLiteral("https://evil.example/app/tasks"), std::nullopt},
        {QStringLiteral("https://app.vesk.test.evil.example/x"), std::nullopt},
        {QStringLiteral("https://app.vesk.test:8443/app/tasks"), std::nullopt},
        {QStringLiteral("https://user@evil.example/app"), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QUrl> url = TodayStore::webURL(c.path, base);
        EXPECT_EQ(url.has_value(), c.url.has_value()) << c.path.toStdString();
        if (url && c.url) {
            EXPECT_EQ(url->toString(), *c.url) << c.path.toStdString();
        }
    }
}

TEST_F(TodayStoreTest, ThePlannerAndTaskListLinksNeedARecord)
{
    const QString base = AppSettings::apiBaseURL();
    EXPECT_FALSE(store.plannerDayURL(base).has_value());
    EXPECT_FALSE(store.allTasksURL(base).has_value());
    answerToday(todayBody({}, QStringLiteral("2026-12-14"), QStringLiteral("https://elsewhere.example/planner"),
                          QStringLiteral("/app/tasks")));
    loadOnce();
    EXPECT_FALSE(store.plannerDayURL(base).has_value());
    ASSERT_TRUE(store.allTasksURL(base).has_value());
    EXPECT_EQ(*store.allTasksURL(base), QUrl(base + QStringLiteral("/app/tasks")));
}

}  // namespace

}  // namespace vesk::test
