#pragma once

#include "DictationStage.h"
#include "DictationTestSupport.h"
#include "EventLoop.h"
#include "SecretServiceSession.h"
#include "app/ApplicationWork.h"
#include "app/QuitGuard.h"
#include "meeting/session/TranscriptionSession.h"
#include "platform/AudioSystem.h"
#include "speech/SpeechEngines.h"
#include "TranscriptionSessionTestAccess.h"
#include "LinuxBackends.h"
#include "SecretServiceKeychain.h"

#include <gtest/gtest.h>
#include <memory>

namespace vesk::test {

// Registered while the program starts, before any test runs.
inline SecretServiceSession* const wiringSecretService = SecretServiceSession::install();
inline SecretServiceStore* const wiringSecretServiceKeychain = useSecretServiceKeychain();

// A real meeting session (signed out, no meeting model) beside a dictation service over the dictation fakes, with
// the work the quit guard waits for, on the fake clock in a temporary home with the real Secret Service.
class ApplicationWiringTest : public ::testing::Test, protected DictationStage {
protected:
    static constexpr qsizetype bufferBytes = 3200;  // 0.1 s of 16 kHz 16-bit audio

    void SetUp() override
    {
        ASSERT_TRUE(wiringSecretService && wiringSecretService->isRunning()) << "no Secret Service for the test";
        SpeechEngines::install({scripted, nullptr, [] { return std::optional<qint64>(); }});
        installDictationVariant();
        session = std::make_unique<TranscriptionSession>(nullptr, nullptr,
                                                         test::linuxAudio(), test::linuxSleepInhibitor());
        runTask(session->account().refreshSignInState());
        rig = std::make_unique<DictationRig>(microphone);
        // The engines of this test program are left running: a quit that gives up is counted instead.
        work = std::make_unique<ApplicationWork>(*session, rig->service, engines);
        guard = std::make_unique<QuitGuard>(*work, [this] { ++quits; });
        settle();
    }
    void TearDown() override
    {
        // A capture stop a test's meeting started ends before the session goes.
        if (session)
            runTask(session->liveCapture().captureIdle());
        guard.reset();
        work.reset();
        rig.reset();
        session.reset();
        audio.releaseHeld();
        // Sleepers left behind resume and end before the clock goes.
        clock.advance(std::chrono::hours(2));
        settle();
        SpeechEngines::install({});
    }

    void advance(std::chrono::milliseconds by)
    {
        clock.advance(by);
        settle();
    }
    void setStatus(const SessionStatus& status)
    {
        TranscriptionSessionTestAccess::setStatus(*session, status);
        settle();
    }
    // Starts a dictation through its hotkey and speaks `buffers` tenths of a second into it.
    void dictate(int buffers)
    {
        rig->attach();
        runTask(SpeechEngines::ensureDictationModelLoaded());
        rig->service.toggleDictation();
        // Listening starts before the microphone does; the indicator says when it records.
        ASSERT_TRUE(waitUntil([&] { return rig->panels.events.contains(QStringLiteral("indicator:listening")); }))
            << rig->panels.events.join(QLatin1Char('|')).toStdString();
        const QByteArray take = loudPcm(buffers * bufferBytes);
        for (qsizetype at = 0; at < take.size(); at += bufferBytes) {
            const int before = rig->panels.levels;
            ASSERT_TRUE(audio.deliver(take.mid(at, bufferBytes))) << "the microphone is not recording";
            ASSERT_TRUE(waitUntil([&] { return rig->panels.levels > before; }));
        }
    }

    std::unique_ptr<TranscriptionSession> session;
    std::unique_ptr<DictationRig> rig;
    std::unique_ptr<ApplicationWork> work;
    std::unique_ptr<QuitGuard> guard;
    int quits = 0;
    // The engines' stop of a quit that gives up, counted.
    struct CountedEngineStop final : EngineStop {
        int requests = 0;
        void requestStop() override { ++requests; }
    } engines;
};

}  // namespace vesk::test
