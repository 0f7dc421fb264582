#include "MenuBarFixture.h"

#include "EventLoop.h"
#include "platform/AudioSystem.h"
#include "LinuxBackends.h"
#include "SecretServiceKeychain.h"

namespace vesk::test {

namespace {
[[maybe_unused]] SecretServiceSession* const secretService = SecretServiceSession::install();
[[maybe_unused]] SecretServiceStore* const secretServiceKeychain = useSecretServiceKeychain();
}  // namespace

void MenuBarTest::SetUp()
{
    ASSERT_TRUE(secretService && secretService->isRunning()) << "no Secret Service for the test";
    session = std::make_unique<TranscriptionSession>(nullptr, nullptr, test::linuxAudio(), test::linuxSleepInhibitor());
    // The start-up token read and this one answer in order over one bus: after it, nothing overrides the test's
    // sign-in state.
    runTask(session->account().refreshSignInState());
    settle();
}

void MenuBarTest::TearDown()
{
    session.reset();
    settle();
}

MenuBarServices MenuBarTest::services()
{
    MenuBarServices s;
    s.pendingNotesCount = [this] { return pendingNotes; };
    s.notesChanges = &notesChanges;
    s.isTrackingActive = [this] { return trackingActive; };
    s.trackingChanges = &trackingChanges;
    s.attachToDictation = [this] { calls << QStringLiteral("attachToDictation"); };
    s.stopMeeting = [this] { calls << QStringLiteral("stopMeeting"); };
    s.startMeeting = [this]() -> QCoro::Task<> {
        calls << QStringLiteral("startMeeting");
        co_return;
    };
    s.presentNote = [this] { calls << QStringLiteral("presentNote"); };
    s.beginSignIn = [this] { calls << QStringLiteral("beginSignIn"); };
    s.openMainWindow = [this](const std::optional<QString>& section) { openedSections << section; };
    s.quit = [this] { calls << QStringLiteral("quit"); };
    return s;
}

void MenuBarTest::setStatus(const SessionStatus& status)
{
    session->setStatus(status);
    settle();
}

}  // namespace vesk::test
