#include "CaptureRecorder.h"
#include "EventLoop.h"
#include "GuiHeartbeat.h"
#include "LogCapture.h"
#include "PulseAudioEnvironment.h"
#include "QtPrinters.h"

#include "audio/AudioCaptureError.h"
#include "audio/AudioCaptureService.h"
#include "audio/MixedAudioCaptureService.h"
#include "audio/PcmChunker.h"
#include "audio/SystemAudioCaptureError.h"
#include "audio/SystemAudioCaptureService.h"
#include "audio/PcmConverter.h"
#include "platform/linux/PulseAudioSystem.h"
#include "LinuxBackends.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTimer>
#include <mutex>
#include <gtest/gtest.h>

// Captures real audio from a private PulseAudio daemon: what is played into its sinks with paplay must come back
// through the capture services, whole, in order and in the chunk contract.

namespace vesk {
namespace {

using test::CaptureRecorder;
using test::GuiHeartbeat;
using test::PulseAudioServer;
using test::runTask;
using test::waitUntil;
namespace pcm = test::pcm;

constexpr int rate = 16000;
constexpr double toneSeconds = 2.0;
constexpr double toneAmplitude = 0.5;
constexpr double onsetThreshold = 0.05;
constexpr double voiceThreshold = 0.02;

// How long the voice in a recording lasts, from the first to the last clearly audible sample.
double voicedSeconds(const QList<qint16>& samples, int sampleRate)
{
    return static_cast<double>(pcm::lastAbove(samples, voiceThreshold) - pcm::firstAbove(samples, voiceThreshold)) /
           sampleRate;
}

[[maybe_unused]] const auto* const environment = test::PulseAudioEnvironment::install();

struct ToneCheck {
    double seconds = 0.0;
    double frequency = 0.0;
    double rms = 0.0;
};

// Where a played tone sits in captured audio: its length, pitch and strength.
ToneCheck measureTone(const QByteArray& bytes)
{
    const QList<qint16> samples = pcm::samples(bytes);
    const qsizetype first = pcm::firstAbove(samples, onsetThreshold);
    const qsizetype last = pcm::lastAbove(samples, onsetThreshold);
    if (first < 0 || last <= first)
        return {};
    // Pitch and strength from the middle, away from the fades of resampling at the edges.
    const qsizetype margin = (last - first) / 10;
    return ToneCheck{static_cast<double>(last - first + 1) / rate,
                     pcm::frequency(samples, first + margin, last - margin, rate),
                     pcm::rms(samples, first + margin, last - margin)};
}

void expectTone(const QByteArray& captured, double frequency)
{
    const ToneCheck tone = measureTone(captured);
    EXPECT_NEAR(tone.seconds, toneSeconds, toneSeconds * 0.05) << "the tone's length came back within 5 %";
    EXPECT_NEAR(tone.frequency, frequency, frequency * 0.03);
    EXPECT_NEAR(tone.rms, toneAmplitude / std::sqrt(2.0), 0.1);
}

void expectChunkContract(const QList<QByteArray>& chunks)
{
    ASSERT_FALSE(chunks.isEmpty());
    for (const QByteArray& chunk : chunks) {
        EXPECT_GE(chunk.size(), PcmChunker::minChunkBytes);
        EXPECT_LE(chunk.size(), PcmChunker::maxChunkBytes);
        EXPECT_EQ(chunk.size() % 2, 0);
    }
}

class PulseAudioCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::PulseAudioEnvironment::require());
        server = test::PulseAudioEnvironment::server();
        tone440 = server->writeTone(QStringLiteral("tone440.wav"), 440.0, toneSeconds, toneAmplitude);
        tone880 = server->writeTone(QStringLiteral("tone880.wav"), 880.0, toneSeconds, toneAmplitude);
        ASSERT_FALSE(tone440.isEmpty());
    }
    void TearDown() override
    {
        // Tests that take the server down bring it back for the next one.
        if (server && !server->isRunning()) {
            ASSERT_TRUE(server->start()) << server->error().toStdString();
        }
    }

    // Speaks `text` into a file in the server's folder; `spoken` is how long the voice in it lasts.
    void writeSpeech(const QString& name, const QString& text, QString& path, double& spoken)
    {
        path = server->writeSpeech(name, text);
        ASSERT_FALSE(path.isEmpty()) << server->error().toStdString();
        QList<qint16> original;
        int originalRate = 0;
        ASSERT_TRUE(pcm::readWav(path, original, originalRate));
        spoken = voicedSeconds(original, originalRate);
        ASSERT_GT(spoken, 1.0);
    }

    // Waits until `recorder` has received at least `seconds` of audio.
    static bool receivedSeconds(const CaptureRecorder& recorder, double seconds)
    {
        return waitUntil([&] { return recorder.joined().size() >= seconds * rate * 2; }, std::chrono::seconds(20));
    }

    PulseAudioServer* server = nullptr;
    QString tone440;
    QString tone880;
    QString speakers = QLatin1String(PulseAudioServer::speakersSink);
    QString microphone = QLatin1String(PulseAudioServer::microphoneSink);
};

TEST_F(PulseAudioCaptureTest, SystemAudioCarriesAPlayedToneInTheChunkContract)
{
    SystemAudioCaptureService capture(test::linuxAudio(), [](const QString&) {});
    CaptureRecorder recorder;
    capture.setOnPCMChunk(recorder.chunkCallback());
    capture.setOnAudioLevel(recorder.levelCallback());
    runTask(capture.start());
    ASSERT_TRUE(receivedSeconds(recorder, 0.3)) << "the monitor delivers audio while nothing plays";
    ASSERT_TRUE(server->play(tone440, speakers)) << server->error().toStdString();
    ASSERT_TRUE(receivedSeconds(recorder, recorder.joined().size() / 2.0 / rate + 0.5));
    runTask(capture.stop());

    expectChunkContract(recorder.chunks());
    expectTone(recorder.joined(), 440.0);
    const QList<float> levels = recorder.levels();
    EXPECT_GT(*std::max_element(levels.begin(), levels.end()), 0.4f);
    EXPECT_EQ(levels.first(), 0.0f) << "silence before the tone reads as level 0";
}

TEST_F(PulseAudioCaptureTest, TheServerWakesUpForSeveralBuffersThatArriveOneTapLengthEach)
{
    // The server hands over fragments of several tap buffers; the tap still receives buffers of its own length,
    // so that a level is read per 2,048 frames however large the server's fragments are.
    std::unique_ptr<AudioCaptureStream> stream = test::linuxAudio().createInputStream(PcmConverter::targetFormat());
    std::mutex lock;
    QList<qsizetype> sizes;
    stream->installTap(
        [&](AudioInputBuffer buffer) {
            std::lock_guard guard(lock);
            sizes << buffer.bytes.size();
        },
        AudioCaptureService::tapBufferFrames);
    stream->start();
    const auto buffers = [&] {
        std::lock_guard guard(lock);
        return sizes.size();
    };
    ASSERT_TRUE(waitUntil([&] { return buffers() >= 3 * PulseAudioSystem::defaultSlicesPerFragment; },
                          std::chrono::seconds(20)));
    stream->stop();
    std::lock_guard guard(lock);
    for (qsizetype size : sizes)
        EXPECT_EQ(size, AudioCaptureService::tapBufferFrames * 2);
}

TEST_F(PulseAudioCaptureTest, MicrophoneStreamsWhatTheDefaultSourceHears)
{
    AudioCaptureService capture{test::linuxAudio()};
    CaptureRecorder recorder;
    capture.setOnPCMChunk(recorder.chunkCallback());
    capture.setOnAudioLevel(recorder.levelCallback());
    runTask(capture.start(false));
    EXPECT_TRUE(runTask(capture.isRunning()));
    ASSERT_TRUE(receivedSeconds(recorder, 0.3));
    ASSERT_TRUE(server->play(tone440, microphone)) << server->error().toStdString();
    ASSERT_TRUE(receivedSeconds(recorder, recorder.joined().size() / 2.0 / rate + 0.5));
    runTask(capture.stop());
    EXPECT_FALSE(runTask(capture.isRunning()));

    expectChunkContract(recorder.chunks());
    expectTone(recorder.joined(), 440.0);
    // A level per 2,048-frame buffer: the chunks hold the buffers' audio but for what waits for the next chunk.
    const qsizetype bufferBytes = AudioCaptureService::tapBufferFrames * 2;
    EXPECT_GE(recorder.levelCount() * bufferBytes, recorder.joined().size());
    EXPECT_LT(recorder.levelCount() * bufferBytes, recorder.joined().size() + PcmChunker::maxChunkBytes);
}

TEST_F(PulseAudioCaptureTest, AccumulatedTakeHoldsSpeechWhole)
{
    QString speech;
    double spoken = 0.0;
    writeSpeech(QStringLiteral("speech.wav"), QStringLiteral("Testing the microphone capture, one two three."), speech,
                spoken);
    ASSERT_FALSE(HasFatalFailure());

    AudioCaptureService capture{test::linuxAudio()};
    CaptureRecorder recorder;
    capture.setOnAudioLevel(recorder.levelCallback());
    runTask(capture.startAccumulating());
    ASSERT_TRUE(waitUntil([&] { return recorder.levelCount() > 2; }));
    ASSERT_TRUE(server->play(speech, microphone)) << server->error().toStdString();
    const qsizetype levelsAfterPlaying = recorder.levelCount();
    ASSERT_TRUE(waitUntil([&] { return recorder.levelCount() > levelsAfterPlaying + 3; }));
    const AudioCaptureService::AccumulatedTake take = runTask(capture.stopAccumulating());
    EXPECT_FALSE(take.timedOutWithoutAudio);

    const QList<qint16> captured = pcm::samples(take.pcm);
    EXPECT_NEAR(voicedSeconds(captured, rate), spoken, spoken * 0.05) << "the speech came back whole";
    EXPECT_GT(pcm::rms(captured, pcm::firstAbove(captured, voiceThreshold), pcm::lastAbove(captured, voiceThreshold)),
              voiceThreshold);
}

TEST_F(PulseAudioCaptureTest, SystemAudioCarriesSpeech)
{
    QString speech;
    double spoken = 0.0;
    writeSpeech(QStringLiteral("them.wav"), QStringLiteral("The other participants are speaking now."), speech, spoken);
    ASSERT_FALSE(HasFatalFailure());

    SystemAudioCaptureService capture(test::linuxAudio(), [](const QString&) {});
    CaptureRecorder recorder;
    capture.setOnPCMChunk(recorder.chunkCallback());
    runTask(capture.start());
    ASSERT_TRUE(receivedSeconds(recorder, 0.3));
    ASSERT_TRUE(server->play(speech, speakers)) << server->error().toStdString();
    ASSERT_TRUE(receivedSeconds(recorder, recorder.joined().size() / 2.0 / rate + 0.5));
    runTask(capture.stop());

    expectChunkContract(recorder.chunks());
    EXPECT_NEAR(voicedSeconds(pcm::samples(recorder.joined()), rate), spoken, spoken * 0.05);
}

TEST_F(PulseAudioCaptureTest, MixedCaptureKeepsMeAndThemApart)
{
    MixedAudioCaptureService mixed(test::linuxAudio(), [](const QString&) {});
    CaptureRecorder me;
    CaptureRecorder them;
    mixed.setOnMicPCMChunk(me.chunkCallback());
    mixed.setOnSystemPCMChunk(them.chunkCallback());
    ASSERT_TRUE(runTask(mixed.start())) << mixed.lastSystemStartError().value_or(QString()).toStdString();
    ASSERT_TRUE(receivedSeconds(me, 0.3));
    ASSERT_TRUE(receivedSeconds(them, 0.3));

    auto mePlaying = server->startPlaying(tone440, microphone);
    auto themPlaying = server->startPlaying(tone880, speakers);
    ASSERT_TRUE(waitUntil([&] { return mePlaying->state() == QProcess::NotRunning &&
                                       themPlaying->state() == QProcess::NotRunning; },
                          std::chrono::seconds(20)));
    ASSERT_TRUE(receivedSeconds(me, me.joined().size() / 2.0 / rate + 0.5));
    ASSERT_TRUE(receivedSeconds(them, them.joined().size() / 2.0 / rate + 0.5));
    runTask(mixed.stop());

    expectChunkContract(me.chunks());
    expectChunkContract(them.chunks());
    expectTone(me.joined(), 440.0);
    expectTone(them.joined(), 880.0);
}

TEST_F(PulseAudioCaptureTest, MeetingGoesOnWithTheMicrophoneWhenNothingPlaysAnywhere)
{
    // A desktop with a microphone and no output device: the system audio has nothing to record.
    ASSERT_FALSE(server->pactl({QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                                QStringLiteral("source_name=vesk_lone_microphone")})
                     .isNull())
        << server->error().toStdString();
    ASSERT_FALSE(server->pactl({QStringLiteral("set-default-source"), QStringLiteral("vesk_lone_microphone")}).isNull());
    ASSERT_FALSE(server->pactl({QStringLiteral("unload-module"), QStringLiteral("module-null-sink")}).isNull());

    MixedAudioCaptureService mixed(test::linuxAudio(), [](const QString&) {});
    CaptureRecorder me;
    CaptureRecorder them;
    mixed.setOnMicPCMChunk(me.chunkCallback());
    mixed.setOnSystemPCMChunk(them.chunkCallback());
    EXPECT_FALSE(runTask(mixed.start()));
    EXPECT_EQ(mixed.lastSystemStartError(), QStringLiteral("Could not read the default output device (status 0)."));
    ASSERT_TRUE(receivedSeconds(me, 0.5)) << "the microphone runs alone";
    runTask(mixed.stop());
    expectChunkContract(me.chunks());
    EXPECT_EQ(them.chunkCount(), 0);

    server->kill();  // the next test gets the usual sinks back
}

TEST_F(PulseAudioCaptureTest, SustainedSilenceIsLoggedAndNoted)
{
    QLoggingCategory::setFilterRules(QStringLiteral("SystemAudioDiagnostics.debug=true"));
    test::LogCapture log("SystemAudioDiagnostics");
    std::mutex notesLock;
    QStringList notes;
    auto notesSoFar = [&] {
        std::lock_guard guard(notesLock);
        return notes;
    };
    SystemAudioCaptureService capture(test::linuxAudio(), [&](const QString& note) {
        std::lock_guard guard(notesLock);
        notes.append(note);
    });
    runTask(capture.start());
    // Five silent two-second windows.
    ASSERT_TRUE(waitUntil([&] { return !notesSoFar().isEmpty(); }, std::chrono::seconds(20)));
    EXPECT_EQ(notesSoFar(), QStringList{QStringLiteral("system_tap_sustained_silence_start windows=5")});
    const QStringList lines = log.texts().filter(QStringLiteral("IOProc alive: "));
    ASSERT_GE(lines.size(), 5);
    for (const QString& line : lines)
        EXPECT_TRUE(line.endsWith(QStringLiteral("windowMaxAbsSample=0.000000 -> SILENCE (all-zero)"))) << line.toStdString();
    EXPECT_TRUE(lines.first().contains(QStringLiteral("bufferFormat=int16, rawNonZeroBytes=0")));

    ASSERT_TRUE(server->play(tone440, speakers));
    ASSERT_TRUE(waitUntil([&] { return notesSoFar().size() == 2; }, std::chrono::seconds(10)));
    EXPECT_TRUE(notesSoFar().last().startsWith(QStringLiteral("system_tap_silence_ended afterWindows=")));
    runTask(capture.stop());
    QLoggingCategory::setFilterRules(QString());
}

TEST_F(PulseAudioCaptureTest, WithoutAServerCapturesFailWithTheirSentencesWithoutBlocking)
{
    server->kill();
    GuiHeartbeat heartbeat;

    AudioCaptureService microphone{test::linuxAudio()};
    try {
        runTask(microphone.start(false));
        ADD_FAILURE() << "the microphone started without a server";
    } catch (const AudioCaptureError& error) {
        EXPECT_EQ(error.kind(), AudioCaptureError::Kind::invalidInputFormat);
    }
    EXPECT_FALSE(runTask(microphone.isRunning()));

    SystemAudioCaptureService system(test::linuxAudio(), [](const QString&) {});
    try {
        runTask(system.start());
        ADD_FAILURE() << "the system audio started without a server";
    } catch (const SystemAudioCaptureError& error) {
        EXPECT_EQ(error.kind(), SystemAudioCaptureError::Kind::defaultOutputUnavailable);
        EXPECT_EQ(error.description(), QStringLiteral("Could not read the default output device (status 6)."))
            << "6: the connection was refused";
    }
    runTask(system.stop());

    MixedAudioCaptureService mixed(test::linuxAudio(), [](const QString&) {});
    EXPECT_THROW(runTask(mixed.start()), AudioCaptureError);
    EXPECT_FALSE(mixed.systemEnabled());

    EXPECT_LT(heartbeat.elapsedMs(), 12000);
    EXPECT_TRUE(heartbeat.keptBeating());
}

TEST_F(PulseAudioCaptureTest, ServerThatVanishesMidTakeIsReportedLostAndTheTakeSoFarKept)
{
    AudioCaptureService capture{test::linuxAudio()};
    CaptureRecorder recorder;
    capture.setOnCaptureLost(recorder.lostCallback());
    capture.setOnAudioLevel(recorder.levelCallback());
    runTask(capture.startAccumulating());
    ASSERT_TRUE(server->play(tone440, microphone));
    const qsizetype levels = recorder.levelCount();
    ASSERT_TRUE(waitUntil([&] { return recorder.levelCount() > levels + 2; }));

    GuiHeartbeat heartbeat;
    server->kill();
    ASSERT_TRUE(waitUntil([&] { return recorder.lostCount() == 1; }, std::chrono::seconds(10)))
        << "the health check gave the stream up";
    EXPECT_EQ(recorder.threads().last(), QStringLiteral("zz.vesk.VeskAssistant.audio.engine"));
    EXPECT_TRUE(heartbeat.keptBeating());
    EXPECT_FALSE(runTask(capture.isRunning()));

    const AudioCaptureService::AccumulatedTake take = runTask(capture.stopAccumulating());
    EXPECT_FALSE(take.timedOutWithoutAudio);
    expectTone(take.pcm, 440.0);
    EXPECT_EQ(recorder.lostCount(), 1);

    // The next start after the server is back captures again on a fresh connection.
    ASSERT_TRUE(server->start()) << server->error().toStdString();
    runTask(capture.start(false));
    EXPECT_TRUE(runTask(capture.isRunning()));
    runTask(capture.stop());
}

TEST_F(PulseAudioCaptureTest, SourceThatStopsDeliveringIsRebuiltThenReportedLost)
{
    AudioCaptureService capture{test::linuxAudio()};
    CaptureRecorder recorder;
    capture.setOnCaptureLost(recorder.lostCallback());
    capture.setOnPCMChunk(recorder.chunkCallback());
    runTask(capture.start(false));
    ASSERT_TRUE(receivedSeconds(recorder, 0.5));

    // A suspended source keeps its streams but delivers nothing: restart and rebuild cannot help.
    ASSERT_TRUE(server->suspendSink(microphone, true)) << server->error().toStdString();
    GuiHeartbeat heartbeat;
    ASSERT_TRUE(waitUntil([&] { return recorder.lostCount() == 1; }, std::chrono::seconds(15)));
    EXPECT_TRUE(heartbeat.keptBeating());
    const qsizetype chunks = recorder.chunkCount();
    ASSERT_TRUE(server->suspendSink(microphone, false));
    EXPECT_FALSE(runTask(capture.isRunning()));
    EXPECT_EQ(recorder.chunkCount(), chunks) << "a lost capture delivers nothing more";
    runTask(capture.stop());
}

TEST_F(PulseAudioCaptureTest, FrozenServerTimesTheStartOutWithoutBlockingTheGui)
{
    server->pause();
    GuiHeartbeat heartbeat;
    AudioCaptureService capture{test::linuxAudio()};
    EXPECT_THROW(runTask(capture.start(false)), AudioCaptureError);
    // The start's own time-out ends the wait; the margin is for a loaded machine, not a second time-out.
    const qint64 startTimeoutMs = std::chrono::milliseconds(AudioCaptureService::startTimeout).count();
    EXPECT_LT(heartbeat.elapsedMs(), startTimeoutMs + 10000) << "the start's time-out ended the wait";
    EXPECT_TRUE(heartbeat.keptBeating());
    server->resume();
}

}  // namespace
}  // namespace vesk
