#include "CaptureRecorder.h"
#include "QtPrinters.h"
#include "EventLoop.h"
#include "FakeAudioSystem.h"
#include "FakeClock.h"

#include "audio/AudioCaptureError.h"
#include "audio/AudioCaptureService.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace vesk {
namespace {

using test::CaptureRecorder;
using test::FakeAudioSystem;
using test::runTask;
using test::waitUntil;

const QString processingQueue = QStringLiteral("zz.vesk.VeskAssistant.audio");
const QString engineQueue = QStringLiteral("zz.vesk.VeskAssistant.audio.engine");

QByteArray tone(qsizetype bytes, qint16 peak)
{
    QByteArray out(bytes, Qt::Uninitialized);
    for (qsizetype i = 0; i + 1 < bytes; i += 2)
        qToLittleEndian<qint16>(static_cast<qint16>((i / 2) % 2 == 0 ? peak : -peak / 2), out.data() + i);
    return out;
}

class AudioCaptureServiceTest : public ::testing::Test {
protected:
    void SetUp() override { system.inputFormat.channels = 2; }
    void TearDown() override
    {
        system.releaseHeld();
        owned.reset();
        // Deadlines still pending run out, and sleepers the service left behind resume, before the clock goes.
        clock.advance(std::chrono::hours(1));
        test::settle();
    }

    void wire()
    {
        service.setOnPCMChunk(recorder.chunkCallback());
        service.setOnAudioLevel(recorder.levelCallback());
        service.setOnCaptureLost(recorder.lostCallback());
    }
    // Delivers a buffer and waits until the processing queue measured it.
    void feed(const QByteArray& bytes)
    {
        const qsizetype before = recorder.levelCount();
        ASSERT_TRUE(system.deliver(bytes)) << "no tap installed";
        ASSERT_TRUE(waitUntil([&] { return recorder.levelCount() > before; }));
    }

    test::FakeClock clock;  // first: outlives everything that sleeps on it
    FakeAudioSystem system;
    CaptureRecorder recorder;
    std::unique_ptr<AudioCaptureService> owned = std::make_unique<AudioCaptureService>(system);
    AudioCaptureService& service = *owned;
};

TEST_F(AudioCaptureServiceTest, StreamsChunksAndALevelPerBufferOnTheProcessingQueue)
{
    wire();
    runTask(service.start(false));
    EXPECT_TRUE(runTask(service.isRunning()));

    const QByteArray first = tone(4096, 16384);
    const QByteArray second = tone(4096, 8192);
    feed(first);
    feed(second);
    feed(QByteArray(4096, '\0'));
    ASSERT_TRUE(waitUntil([&] { return recorder.chunkCount() == 3; }));

    EXPECT_EQ(recorder.levels(), (QList<float>{0.5f, 0.25f, 0.0f}));
    EXPECT_EQ(recorder.events(), (QStringList{"level", "chunk", "level", "chunk", "level", "chunk"}))
        << "a buffer's level comes before the chunks its bytes complete";
    EXPECT_EQ(recorder.joined(), first + second + QByteArray(4096, '\0'));
    for (const QString& thread : recorder.threads())
        EXPECT_EQ(thread, processingQueue);
}

TEST_F(AudioCaptureServiceTest, StopDiscardsTheRemainderAndClearsAllCallbacks)
{
    wire();
    runTask(service.start(false));
    feed(tone(3000, 1000));
    runTask(service.stop());
    EXPECT_FALSE(service.hasPCMChunkCallback());
    EXPECT_FALSE(service.onAudioLevel());
    EXPECT_FALSE(service.hasCaptureLostCallback());
    EXPECT_FALSE(system.deliver(tone(2048, 1))) << "the tap is gone";
    EXPECT_FALSE(runTask(service.isRunning()));

    // The 3,000 bytes did not survive: a new take starts from nothing.
    wire();
    runTask(service.start(false));
    feed(tone(200, 1000));
    EXPECT_EQ(runTask(service.takeAccumulatedPCM()).size(), 200);
    EXPECT_EQ(recorder.chunkCount(), 0);
}

TEST_F(AudioCaptureServiceTest, SecondStartRestartsOnAFreshStreamAndKeepsCallbacks)
{
    wire();
    runTask(service.start(false));
    runTask(service.start(false));
    EXPECT_EQ(system.inputStreamsCreated(), 3) << "one at construction, one per start";
    EXPECT_EQ(system.activeTaps(), 1);
    EXPECT_TRUE(service.hasPCMChunkCallback());
    EXPECT_TRUE(service.hasCaptureLostCallback());
    feed(tone(3200, 100));
    ASSERT_TRUE(waitUntil([&] { return recorder.chunkCount() == 1; }));
}

TEST_F(AudioCaptureServiceTest, AccumulationKeepsTheWholeTakeAndNeverEmitsChunks)
{
    wire();  // a chunk callback set before the start is cleared by it
    runTask(service.startAccumulating());
    EXPECT_FALSE(service.hasPCMChunkCallback());
    QByteArray expected;
    for (int i = 0; i < 5; ++i) {
        const QByteArray bytes = tone(2048 + 2 * i, static_cast<qint16>(100 * (i + 1)));
        expected += bytes;
        feed(bytes);
    }
    const AudioCaptureService::AccumulatedTake take = runTask(service.stopAccumulating());
    EXPECT_EQ(take.pcm, expected);
    EXPECT_FALSE(take.timedOutWithoutAudio);
    EXPECT_EQ(recorder.chunkCount(), 0);
    EXPECT_EQ(recorder.levelCount(), 5);
    EXPECT_FALSE(service.onAudioLevel()) << "stopAccumulating clears the level callback";
    EXPECT_TRUE(service.hasCaptureLostCallback()) << "and keeps the lost callback";
    EXPECT_EQ(system.activeTaps(), 0);
}

// Dictation watches the take while it is recorded: what the watcher saw is the take, in order, from its start.
TEST_F(AudioCaptureServiceTest, AWatcherOfTheTakeSeesItAsItGrows)
{
    wire();
    runTask(service.startAccumulating(recorder.chunkCallback()));
    QByteArray expected;
    for (int i = 0; i < 4; ++i) {
        const QByteArray bytes = tone(1000 + 400 * i, static_cast<qint16>(200 * (i + 1)));
        expected += bytes;
        feed(bytes);
        ASSERT_TRUE(waitUntil([&] { return recorder.joined() == expected; })) << "buffer " << i;
    }
    const AudioCaptureService::AccumulatedTake take = runTask(service.stopAccumulating());
    EXPECT_EQ(take.pcm, expected);
    EXPECT_EQ(recorder.joined(), take.pcm);
}

TEST_F(AudioCaptureServiceTest, StopAccumulatingRightAfterStartReturnsNothing)
{
    runTask(service.startAccumulating());
    const auto take = runTask(service.stopAccumulating());
    EXPECT_TRUE(take.pcm.isEmpty());
    EXPECT_FALSE(take.timedOutWithoutAudio);
}

TEST_F(AudioCaptureServiceTest, TakeAccumulatedPcmEndsAccumulation)
{
    wire();
    runTask(service.startAccumulating());
    feed(tone(5000, 10));
    EXPECT_EQ(runTask(service.takeAccumulatedPCM()).size(), 5000);
    EXPECT_TRUE(runTask(service.takeAccumulatedPCM()).isEmpty());
    // With accumulation over, further audio is streamed (to no one: the start cleared the chunk callback).
    service.setOnPCMChunk(recorder.chunkCallback());
    feed(tone(4000, 10));
    ASSERT_TRUE(waitUntil([&] { return recorder.chunkCount() == 1; }));
}

TEST_F(AudioCaptureServiceTest, UnusableInputFormatFailsWithoutATap)
{
    system.inputFormat.sampleRate = 0.0;
    try {
        runTask(service.start(false));
        FAIL() << "start succeeded without an input format";
    } catch (const AudioCaptureError& error) {
        EXPECT_EQ(error.kind(), AudioCaptureError::Kind::invalidInputFormat);
        EXPECT_EQ(error.description(),
                  QStringLiteral("The microphone input format is unavailable. Try changing your input device in System "
                                 "Settings, or disconnect Bluetooth headphones."));
    }
    system.inputFormat.sampleRate = 44100.0;
    system.inputFormat.channels = 0;
    EXPECT_THROW(runTask(service.startAccumulating()), AudioCaptureError);
    EXPECT_EQ(system.activeTaps(), 0);
}

TEST_F(AudioCaptureServiceTest, PlatformStartErrorPassesThroughAndTheNextStopReleasesTheTap)
{
    system.setStartError(6);
    try {
        runTask(service.start(false));
        FAIL() << "start succeeded";
    } catch (const AudioStreamError& error) {
        EXPECT_EQ(error.status(), 6);
        EXPECT_EQ(error.description(), QStringLiteral("Could not start audio capture (status 6)."));
    }
    EXPECT_EQ(system.activeTaps(), 1);
    runTask(service.stop());
    EXPECT_EQ(system.activeTaps(), 0);
}

TEST_F(AudioCaptureServiceTest, StartThatDoesNotFinishIn12SecondsTimesOutAndIsForcedDown)
{
    wire();
    system.holdStarts(true);
    bool finished = false;
    std::optional<AudioCaptureError::Kind> failure;
    auto attempt = test::launch([&]() -> QCoro::Task<> {
        try {
            co_await service.start(false);
        } catch (const AudioCaptureError& error) {
            failure = error.kind();
        }
        finished = true;
    });
    ASSERT_TRUE(waitUntil([&] { return system.isHoldingStart(); }));
    clock.advance(std::chrono::milliseconds(11999));
    test::settle();
    EXPECT_FALSE(finished);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(failure, AudioCaptureError::Kind::startTimedOut);
    EXPECT_EQ(AudioCaptureError::describe(AudioCaptureError::Kind::startTimedOut),
              QStringLiteral("The microphone did not start in time. Quit apps using the mic and try again."));

    // The forced stop runs once the stuck start lets go of the engine queue.
    system.holdStarts(false);
    EXPECT_FALSE(runTask(service.isRunning()));
    EXPECT_EQ(system.activeTaps(), 0);
    EXPECT_FALSE(service.hasPCMChunkCallback());
    EXPECT_FALSE(service.onAudioLevel());
    EXPECT_TRUE(service.hasCaptureLostCallback()) << "the forced stop keeps the lost callback";
}

TEST_F(AudioCaptureServiceTest, StopAndRunningQueryGiveUpOnAStuckEngineQueue)
{
    wire();
    runTask(service.start(false));
    system.holdStops(true);
    bool stopped = false;
    auto stopping = test::launch([&]() -> QCoro::Task<> {
        co_await service.stop();
        stopped = true;
    });
    ASSERT_TRUE(waitUntil([&] { return system.isHoldingStop(); }));

    std::optional<bool> running;
    auto query = test::launch([&]() -> QCoro::Task<> {
        const bool answer = co_await service.isRunning();
        running = answer;
    });
    clock.advance(std::chrono::milliseconds(400));
    ASSERT_TRUE(waitUntil([&] { return running.has_value(); }));
    EXPECT_FALSE(*running);

    clock.advance(std::chrono::milliseconds(2600));
    ASSERT_TRUE(waitUntil([&] { return stopped; })) << "stop returns after 3 s even though the queue is stuck";
    system.holdStops(false);
    EXPECT_FALSE(runTask(service.isRunning()));
    EXPECT_EQ(system.activeTaps(), 0);
}

TEST_F(AudioCaptureServiceTest, StopAccumulatingOnAStuckQueueSalvagesTheTake)
{
    wire();
    runTask(service.startAccumulating());
    const QByteArray audio = tone(6000, 300);
    feed(audio);
    system.holdStops(true);
    std::optional<AudioCaptureService::AccumulatedTake> take;
    auto stopping = test::launch([&]() -> QCoro::Task<> {
        AudioCaptureService::AccumulatedTake result = co_await service.stopAccumulating();
        take = result;
    });
    ASSERT_TRUE(waitUntil([&] { return system.isHoldingStop(); }));
    clock.advance(std::chrono::milliseconds(3000));
    ASSERT_TRUE(waitUntil([&] { return take.has_value(); }));
    // The stuck job took the take before it got stuck, so there is nothing left to salvage.
    EXPECT_TRUE(take->pcm.isEmpty());
    EXPECT_TRUE(take->timedOutWithoutAudio);
    system.holdStops(false);
    EXPECT_FALSE(runTask(service.isRunning()));
}

TEST_F(AudioCaptureServiceTest, StopAccumulatingSalvagesAudioThatArrivedBehindAStuckStart)
{
    wire();
    runTask(service.startAccumulating());
    const QByteArray audio = tone(6000, 300);
    feed(audio);
    // A restart that hangs keeps the engine queue busy; the take is still on the processing queue.
    system.holdStarts(true);
    auto restart = test::launch([&]() -> QCoro::Task<> {
        try {
            co_await service.start(false);
        } catch (const Error&) {
        }
    });
    ASSERT_TRUE(waitUntil([&] { return system.isHoldingStart(); }));
    std::optional<AudioCaptureService::AccumulatedTake> take;
    auto stopping = test::launch([&]() -> QCoro::Task<> {
        AudioCaptureService::AccumulatedTake result = co_await service.stopAccumulating();
        take = result;
    });
    clock.advance(std::chrono::milliseconds(3000));
    ASSERT_TRUE(waitUntil([&] { return take.has_value(); }));
    EXPECT_EQ(take->pcm, audio);
    EXPECT_FALSE(take->timedOutWithoutAudio);
    clock.advance(std::chrono::milliseconds(9000));
    system.holdStarts(false);
    EXPECT_FALSE(runTask(service.isRunning()));
}

TEST_F(AudioCaptureServiceTest, HealthCheckRestartsOrRebuildsAStreamThatStoppedCapturing)
{
    const struct {
        const char* what;
        bool stall;          // true: the stream stays connected but delivers nothing; false: it was stopped
        int newStreams;      // a stalled stream needs a rebuild, a stopped one only a restart
    } cases[] = {{"stopped", false, 0}, {"stalled", true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        wire();
        runTask(service.start(false));
        const int streamsBefore = system.inputStreamsCreated();
        if (c.stall)
            system.stallStreams();
        else
            system.stopStreamsFromOutside();
        EXPECT_FALSE(runTask(service.isRunning()));
        test::settle();  // the health timer starts from a posted event
        clock.advance(std::chrono::milliseconds(1000));
        // The check runs on the engine queue; a running query queued after it sees its outcome.
        EXPECT_TRUE(runTask(service.isRunning()));
        EXPECT_EQ(system.inputStreamsCreated() - streamsBefore, c.newStreams);
        EXPECT_EQ(recorder.lostCount(), 0);
        feed(tone(3200, 77));
        ASSERT_TRUE(waitUntil([&] { return recorder.chunkCount() > 0; })) << "audio flows again";
        runTask(service.stop());
    }
}

TEST_F(AudioCaptureServiceTest, HealthCheckReportsLossOnceAfterRestartAndRebuildFail)
{
    wire();
    runTask(service.startAccumulating());
    const QByteArray audio = tone(4000, 1234);
    feed(audio);
    const int streamsBefore = system.inputStreamsCreated();
    const int startsBefore = system.startCount();
    system.setStreamsRun(false);
    test::settle();  // the health timer starts from a posted event
    clock.advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(waitUntil([&] { return recorder.lostCount() == 1; }));
    EXPECT_EQ(system.startCount(), startsBefore + 2) << "one restart, one start of the rebuilt stream";
    EXPECT_EQ(system.inputStreamsCreated(), streamsBefore + 1) << "the rebuild made a fresh stream";
    EXPECT_EQ(recorder.threads().last(), engineQueue);
    EXPECT_EQ(system.activeTaps(), 0);
    EXPECT_FALSE(service.onAudioLevel());
    EXPECT_FALSE(service.hasCaptureLostCallback());

    // The timer is gone: more time brings no second report, and the audio so far is still there.
    clock.advance(std::chrono::milliseconds(5000));
    EXPECT_FALSE(runTask(service.isRunning()));
    EXPECT_EQ(recorder.lostCount(), 1);
    EXPECT_EQ(runTask(service.stopAccumulating()).pcm, audio);
}

TEST_F(AudioCaptureServiceTest, IdleServiceNeverChecksHealth)
{
    wire();
    system.setStreamsRun(false);
    clock.advance(std::chrono::milliseconds(10000));
    runTask(service.start(false));
    runTask(service.stop());
    wire();
    clock.advance(std::chrono::milliseconds(15000));
    EXPECT_FALSE(runTask(service.isRunning()));
    EXPECT_EQ(recorder.lostCount(), 0);
    clock.advance(std::chrono::milliseconds(1000));  // the last query's deadline
    EXPECT_EQ(clock.sleeperCount(), 0) << "no health timer is left behind";
}

}  // namespace
}  // namespace vesk
