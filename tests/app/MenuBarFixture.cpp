#include "MenuBarFixture.h"

#include "EventLoop.h"
#include "platform/AudioSystem.h"
#include "TranscriptionSessionTestAccess.h"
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
    s.launch = &ports;
    s.meeting = &ports;
    s.commands = &ports;
    s.notes = &notes;
    s.tracking = &tracking;
    return s;
}

void MenuBarTest::setStatus(const SessionStatus& status)
{
    TranscriptionSessionTestAccess::setStatus(*session, status);
    settle();
}

}  // namespace vesk::test
