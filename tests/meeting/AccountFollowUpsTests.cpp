#include "SessionFixture.h"
#include "meeting/AccountFollowUps.h"
#include "meeting/SessionAccount.h"

#include <QCoroFuture>
#include <QPromise>

using namespace vesk;
using test::SessionTest;

namespace {

// Notes whose upload waits until the test opens the gate; every call is written to `calls`.
class GatedNotes final : public NotesSyncLink {
public:
    explicit GatedNotes(QStringList& calls) : m_calls(calls) { gate.start(); }
    void refreshPendingNotesCount() override { m_calls << QStringLiteral("refreshPendingNotesCount"); }
    QCoro::Task<> syncPendingNotes() override
    {
        m_calls << QStringLiteral("syncPendingNotes");
        QFuture<void> opened = gate.future();
        co_await opened;
        m_calls << QStringLiteral("notesSynced");
    }
    QPromise<void> gate;

private:
    QStringList& m_calls;
};

class RecordingActivity final : public ActivityTrackingLink {
public:
    explicit RecordingActivity(QStringList& calls) : m_calls(calls) {}
    void applyActivityTrackingState() override { m_calls << QStringLiteral("applyActivityTrackingState"); }
    void disableActivityTracking() override { m_calls << QStringLiteral("disableActivityTracking"); }
    QCoro::Task<> uploadActivity() override
    {
        m_calls << QStringLiteral("uploadActivity");
        co_return;
    }

private:
    QStringList& m_calls;
};

// The account and its follow-ups with recording companions.
class AccountFollowUpsTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        followUps.setCompanions(notes, activity);
    }

    const SessionStatus status = SessionStatus::idle();
    SessionAccount account{status};
    AccountFollowUps followUps{account};
    QStringList calls;
    GatedNotes notes{calls};
    RecordingActivity activity{calls};
};

}  // namespace

// After a sign-in the activity blocks go up only once the notes queued while signed out have, and tracking
// follows last; a sign-out only switches tracking off.
TEST_F(AccountFollowUpsTest, SignInFollowUpsRunOneAfterAnother)
{
    emit account.signedIn();
    test::settle();
    EXPECT_EQ(calls, QStringList{"syncPendingNotes"});
    notes.gate.finish();
    ASSERT_TRUE(test::waitUntil([&] { return calls.size() == 4; }, std::chrono::seconds(30)));
    EXPECT_EQ(calls, (QStringList{"syncPendingNotes", "notesSynced", "uploadActivity", "applyActivityTrackingState"}));

    calls.clear();
    emit account.signedOut();
    EXPECT_EQ(calls, QStringList{"disableActivityTracking"});
}

// The background start waits for neither upload: both begin at once, after the count and the tracking state.
TEST_F(AccountFollowUpsTest, BackgroundStartFollowUpsDoNotWaitForTheNotes)
{
    account.announceBackgroundServicesStarted();
    EXPECT_EQ(calls, (QStringList{"refreshPendingNotesCount", "applyActivityTrackingState", "syncPendingNotes",
                                  "uploadActivity"}));
    notes.gate.finish();
    ASSERT_TRUE(test::waitUntil([&] { return calls.contains("notesSynced"); }, std::chrono::seconds(30)));
}
