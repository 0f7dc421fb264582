#pragma once

#include "FakeWebService.h"
#include "RecordingCompanions.h"
#include "SessionFixture.h"

#include <QStringList>
#include <memory>

namespace vesk::test {

inline constexpr auto sessionTestToken = "vesk_session_test_token";

// A session that talks to the local fake web service, with the companions' calls written to `calls`.
class SessionServiceTest : public SessionTest {
protected:
    void SetUp() override;
    // Stores the test token, creates the session and waits until it reads as signed in.
    TranscriptionSession& createSignedIn();
    // Links to `recorder`, which records each call by name in `calls`.
    SessionCompanions recordingCompanions() { return recorder.links(); }
    // Requests that reached the fake service for `path`.
    QList<RecordedRequest> requestsFor(const QString& path) const;

    FakeWebService web;
    QStringList calls;
    RecordingCompanions recorder{calls};
};

// Starts a task and keeps its outcome for the test to look at later.
struct PendingTask {
    bool done = false;
};
std::shared_ptr<PendingTask> startTask(QCoro::Task<> task);

}  // namespace vesk::test
