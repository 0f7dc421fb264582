#include "CaptureRecorder.h"
#include "EventLoop.h"
#include "FakeAudioSystem.h"
#include "FakeClock.h"
#include "QtPrinters.h"

#include "audio/AudioCaptureError.h"
#include "audio/MixedAudioCaptureService.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using test::CaptureRecorder;
using test::FakeAudioSystem;
using test::runTask;
using test::waitUntil;

class MixedAudioCaptureServiceTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        system.releaseHeld();
        owned.reset();
        clock.advance(std::chrono::hours(1));
    }
    void wire()
    {
        mixed.setOnMicPCMChunk(mic.chunkCallback());
        mixed.setOnMicLevel(mic.levelCallback());
        mixed.setOnSystemPCMChunk(them.chunkCallback());
        mixed.setOnSystemLevel(them.levelCallback());
    }

    test::FakeClock clock;
    FakeAudioSystem system;
    CaptureRecorder mic;
    CaptureRecorder them;
    std::unique_ptr<MixedAudioCaptureService> owned =
        std::make_unique<MixedAudioCaptureService>(system, [](const QString&) {});
    MixedAudioCaptureService& mixed = *owned;
};

TEST_F(MixedAudioCaptureServiceTest, BothStreamsReachTheirOwnCallbacksAndTheMicrophoneIsRemounted)
{
    wire();
    const int micStreamsBefore = system.inputStreamsCreated();
    EXPECT_TRUE(runTask(mixed.start()));
    EXPECT_TRUE(mixed.systemEnabled());
    EXPECT_FALSE(mixed.lastSystemStartError());
    EXPECT_EQ(system.inputStreamsCreated() - micStreamsBefore, 2) << "started before and after the system audio";
    EXPECT_EQ(system.outputStreamsCreated(), 1);
    ASSERT_TRUE(system.deliver(QByteArray(4000, '\x01')));        // microphone, on its remounted stream
    ASSERT_TRUE(system.deliver(QByteArray(4000, '\x02'), true));  // system audio
    ASSERT_TRUE(waitUntil([&] { return mic.chunkCount() == 1 && them.chunkCount() == 1; }));
    EXPECT_EQ(mic.chunks().first(), QByteArray(4000, '\x01'));
    EXPECT_EQ(them.chunks().first(), QByteArray(4000, '\x02'));
    // Every start begins from a clean pair: its stop cleared the level callbacks set before it.
    EXPECT_EQ(mic.levelCount() + them.levelCount(), 0);

    mixed.setOnMicLevel(mic.levelCallback());
    mixed.setOnSystemLevel(them.levelCallback());
    ASSERT_TRUE(system.deliver(QByteArray(1000, '\x01')));
    ASSERT_TRUE(system.deliver(QByteArray(1000, '\x02'), true));
    // The microphone's level forwarder, installed before the remount, is the one still delivering.
    ASSERT_TRUE(waitUntil([&] { return mic.levelCount() == 1 && them.levelCount() == 1; }));
    EXPECT_EQ(mic.threads().first(), QStringLiteral("zz.vesk.VeskAssistant.audio"));
    EXPECT_EQ(them.threads().first(), QStringLiteral("zz.vesk.VeskAssistant.systemaudio"));
}

TEST_F(MixedAudioCaptureServiceTest, WithoutSystemAudioTheMeetingGoesOnWithTheMicrophone)
{
    wire();
    system.permitted = false;
    EXPECT_FALSE(runTask(mixed.start()));
    EXPECT_FALSE(mixed.systemEnabled());
    EXPECT_EQ(mixed.lastSystemStartError(),
              QStringLiteral("Allow \u201cVesk Assistant\u201d under your desktop's sound settings (recording from the "
                             "monitor of the output device), then quit and reopen the app."));
    ASSERT_TRUE(system.deliver(QByteArray(3200, '\3')));
    EXPECT_FALSE(system.deliver(QByteArray(3200, '\4'), true)) << "no system-audio stream exists";
    ASSERT_TRUE(waitUntil([&] { return mic.chunkCount() == 1; }));
    EXPECT_EQ(them.chunkCount(), 0);

    // The next start clears the old reason before trying again.
    system.permitted = true;
    EXPECT_TRUE(runTask(mixed.start()));
    EXPECT_FALSE(mixed.lastSystemStartError());
}

TEST_F(MixedAudioCaptureServiceTest, AfterStopNothingReachesTheOwner)
{
    wire();
    ASSERT_TRUE(runTask(mixed.start()));
    runTask(mixed.stop());
    EXPECT_FALSE(mixed.systemEnabled());
    EXPECT_EQ(system.activeTaps(), 0);
    EXPECT_FALSE(system.deliver(QByteArray(3200, '\1')));
    EXPECT_FALSE(system.deliver(QByteArray(3200, '\2'), true));
    EXPECT_FALSE(mixed.micCapture().hasPCMChunkCallback());
    EXPECT_EQ(mic.chunkCount() + them.chunkCount(), 0);
}

TEST_F(MixedAudioCaptureServiceTest, CallbacksSetAfterStartTakeEffectAtOnce)
{
    ASSERT_TRUE(runTask(mixed.start()));
    mixed.setOnMicLevel(mic.levelCallback());
    mixed.setOnSystemLevel(them.levelCallback());
    // A chunk with no owner callback is dropped; the level of the small buffer behind it shows it has gone.
    for (bool toSystem : {false, true}) {
        ASSERT_TRUE(system.deliver(QByteArray(3200, '\x01'), toSystem));
        ASSERT_TRUE(system.deliver(QByteArray(2, toSystem ? '\x08' : '\x07'), toSystem));
    }
    ASSERT_TRUE(waitUntil([&] { return mic.levelCount() == 2 && them.levelCount() == 2; }));
    mixed.setOnMicPCMChunk(mic.chunkCallback());
    mixed.setOnSystemPCMChunk(them.chunkCallback());
    ASSERT_TRUE(system.deliver(QByteArray(3198, '\x07')));
    ASSERT_TRUE(system.deliver(QByteArray(3198, '\x08'), true));
    ASSERT_TRUE(waitUntil([&] { return mic.chunkCount() == 1 && them.chunkCount() == 1; }));
    EXPECT_EQ(mic.chunks().first(), QByteArray(3200, '\x07'));
    EXPECT_EQ(them.chunks().first(), QByteArray(3200, '\x08'));
}

TEST_F(MixedAudioCaptureServiceTest, MicrophoneThatDoesNotStartFailsTheMeetingStart)
{
    wire();
    system.holdStarts(true);
    std::optional<AudioCaptureError::Kind> failure;
    bool done = false;
    auto attempt = test::launch([&]() -> QCoro::Task<> {
        try {
            co_await mixed.start();
        } catch (const AudioCaptureError& error) {
            failure = error.kind();
        }
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return system.isHoldingStart(); }));
    clock.advance(std::chrono::seconds(12));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(failure, AudioCaptureError::Kind::startTimedOut);
    EXPECT_FALSE(mixed.systemEnabled());
    EXPECT_EQ(system.outputStreamsCreated(), 0) << "the system audio is not tried";
}

TEST_F(MixedAudioCaptureServiceTest, RestartMicrophoneLeavesTheSystemAudioRunning)
{
    wire();
    ASSERT_TRUE(runTask(mixed.start()));
    mixed.setOnMicLevel(mic.levelCallback());
    const int micStreams = system.inputStreamsCreated();
    runTask(mixed.restartMicrophone());
    EXPECT_EQ(system.inputStreamsCreated(), micStreams + 1);
    EXPECT_EQ(system.outputStreamsCreated(), 1);
    ASSERT_TRUE(system.deliver(QByteArray(3200, '\1')));
    ASSERT_TRUE(system.deliver(QByteArray(3200, '\2'), true));
    ASSERT_TRUE(waitUntil([&] { return mic.chunkCount() == 1 && them.chunkCount() == 1 && mic.levelCount() == 1; }))
        << mic.chunkCount() << them.chunkCount() << mic.levelCount();

    // A remount that fails leaves the microphone without a chunk callback and the system audio untouched.
    system.setStartError(3);
    EXPECT_THROW(runTask(mixed.restartMicrophone()), AudioStreamError);
    EXPECT_FALSE(mixed.micCapture().hasPCMChunkCallback());
    ASSERT_TRUE(system.deliver(QByteArray(3200, '\3'), true));
    ASSERT_TRUE(waitUntil([&] { return them.chunkCount() == 2; }));
}

}  // namespace
}  // namespace vesk
