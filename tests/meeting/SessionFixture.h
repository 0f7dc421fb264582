#pragma once

#include "EventLoop.h"
#include "SecretServiceSession.h"
#include "TestHome.h"
#include "meeting/session/TranscriptionSession.h"
#include "platform/AudioSystem.h"

#include <gtest/gtest.h>
#include <memory>

namespace vesk::test {

// A session in a temporary home with the real Secret Service of the test program. The session reads the token
// store when it is created, so a test sets the store and the settings up first and then calls `create`.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Creates the session; its start-up read of the token store may answer later.
    TranscriptionSession& create();

    TestHome home;
    std::unique_ptr<TranscriptionSession> session;
};

}  // namespace vesk::test
