#pragma once

#include "PulseAudioServer.h"

#include <QString>
#include <gtest/gtest.h>

namespace vesk::test {

// One private PulseAudio daemon for a whole test program, started as a gtest environment. A daemon that cannot
// start leaves `server()` empty and `error()` saying why; each test that needs it asserts `require()`, so it
// fails loudly while tests that need no audio still run.
class PulseAudioEnvironment : public ::testing::Environment {
public:
    static PulseAudioEnvironment* install();
    static PulseAudioServer* server();
    static QString error();
    // Success with the running server, or a failure with the reason it is not running.
    static ::testing::AssertionResult require();

    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<PulseAudioServer> m_server;
    QString m_error;
};

}  // namespace vesk::test
