#include "SessionServiceFixture.h"

#include "config/AppSettings.h"
#include "config/Keychain.h"

#include <chrono>

namespace vesk::test {

void SessionServiceTest::SetUp()
{
    SessionTest::SetUp();
    ASSERT_TRUE(web.start()) << "the local web service could not start";
    AppSettings::setApiBaseURL(web.baseUrl().toString());
}

TranscriptionSession& SessionServiceTest::createSignedIn()
{
    test::runTask(Keychain::save(Keychain::apiTokenService, Keychain::apiTokenAccount, sessionTestToken));
    TranscriptionSession& s = create();
    EXPECT_TRUE(waitUntil([&] { return s.account().isSignedIn(); }, std::chrono::seconds(30)))
        << "the session never read the stored token";
    return s;
}

QList<RecordedRequest> SessionServiceTest::requestsFor(const QString& path) const
{
    return web.requestsTo(path);
}

std::shared_ptr<PendingTask> startTask(QCoro::Task<> task)
{
    auto pending = std::make_shared<PendingTask>();
    [](QCoro::Task<> t, std::shared_ptr<PendingTask> p) -> QCoro::Task<> {
        co_await t;
        p->done = true;
    }(std::move(task), pending);
    return pending;
}

}  // namespace vesk::test
