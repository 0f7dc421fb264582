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
    EXPECT_TRUE(waitUntil([&] { return s.isSignedIn(); }, std::chrono::seconds(30)))
        << "the session never read the stored token";
    return s;
}

SessionCompanions SessionServiceTest::recordingCompanions()
{
    const auto note = [this](const char* name) { return [this, name] { calls << QString::fromLatin1(name); }; };
    const auto noteTask = [this](const char* name) {
        return [this, name]() -> QCoro::Task<> {
            calls << QString::fromLatin1(name);
            co_return;
        };
    };
    SessionCompanions companions;
    companions.refreshPendingNotesCount = note("refreshPendingNotesCount");
    companions.syncPendingNotes = noteTask("syncPendingNotes");
    companions.applyActivityTrackingState = note("applyActivityTrackingState");
    companions.disableActivityTracking = note("disableActivityTracking");
    companions.uploadActivity = noteTask("uploadActivity");
    companions.activateApplication = note("activateApplication");
    companions.showMainWindow = note("showMainWindow");
    companions.activateMeetingPrep = [this](const QString& key) { calls << "activateMeetingPrep " + key; };
    companions.prepForEvent = [this](const VeskCalendarEvent& event) { calls << "prepForEvent " + event.title; };
    companions.deleteMeetingPrep = [this](const QString& id) { calls << "deleteMeetingPrep " + id; };
    return companions;
}

QList<RecordedRequest> SessionServiceTest::requestsFor(const QString& path) const
{
    QList<RecordedRequest> matching;
    for (const RecordedRequest& request : web.requests())
        if (request.path == path)
            matching << request;
    return matching;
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
