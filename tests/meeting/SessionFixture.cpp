#include "SessionFixture.h"

#include "EventLoop.h"

#include "config/Keychain.h"
#include "LinuxBackends.h"
#include "SecretServiceKeychain.h"

namespace vesk::test {

namespace {
[[maybe_unused]] SecretServiceSession* const secretService = SecretServiceSession::install();
[[maybe_unused]] SecretServiceStore* const secretServiceKeychain = useSecretServiceKeychain();
}  // namespace

void SessionTest::SetUp()
{
    ASSERT_TRUE(secretService && secretService->isRunning()) << "no Secret Service for the test";
    runTask(Keychain::remove(Keychain::apiTokenService, Keychain::apiTokenAccount));
    runTask(Keychain::removeFormerAPITokens());
}

void SessionTest::TearDown()
{
    session.reset();
    runTask(Keychain::remove(Keychain::apiTokenService, Keychain::apiTokenAccount));
}

TranscriptionSession& SessionTest::create()
{
    // No recogniser or speaker model is needed: nothing here loads a model or starts a capture.
    session = std::make_unique<TranscriptionSession>(nullptr, nullptr, test::linuxAudio(), test::linuxSleepInhibitor());
    return *session;
}

}  // namespace vesk::test
