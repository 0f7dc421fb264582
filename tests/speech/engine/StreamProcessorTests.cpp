#include "EventLoop.h"
#include "QtPrinters.h"
#include "FakeClock.h"
#include "LogCapture.h"
#include "ScriptedRecognizer.h"
#include "TestHome.h"
#include "speech/WhisperStreamProcessor.h"
#include "speech/WhisperTranscriptionEngine.h"

#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>

using namespace vesk;
using namespace std::chrono_literals;
using test::ScriptedAnswer;
using Preset = WhisperStreamProcessor::Preset;

namespace {

constexpr int kFrame = WhisperStreamProcessor::frameSamples;

// PCM frames of a square wave whose RMS is `amplitude` (in sample units of 1/32768).
QByteArray frames(int count, qint16 amplitude)
{
    QByteArray bytes;
    bytes.reserve(count * kFrame * 2);
    for (int i = 0; i < count * kFrame; ++i) {
        const qint16 v = (i % 2) ? amplitude : qint16(-amplitude);
        bytes.append(char(v & 0xff));
        bytes.append(char((v >> 8) & 0xff));
    }
    return bytes;
}

constexpr qint16 kSpeech = 3277;  // RMS 0.1
constexpr std::chrono::seconds kSlowRecognition{60};
constexpr qint16 kPause = 0;

QStringList emitted(const QStringList& lines)
{
    return lines.filter(QStringLiteral("chunk_emit"));
}

// Real speech, spoken by espeak-ng and converted to 16 kHz mono 16-bit PCM by sox. Made once per program; a
// machine without either tool fails the test that needs it.
QByteArray spokenPcm(const QString& sentence)
{
    static QMap<QString, QByteArray> cache;
    static QTemporaryDir dir;
    if (cache.contains(sentence))
        return cache.value(sentence);
    const QString name = QString::number(cache.size());
    const QString wav = dir.filePath(name + QStringLiteral(".wav"));
    const QString raw = dir.filePath(name + QStringLiteral(".raw"));
    QProcess speak;
    speak.start(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), wav, sentence});
    if (!speak.waitForFinished(30000) || speak.exitStatus() != QProcess::NormalExit || speak.exitCode() != 0) {
        ADD_FAILURE() << "espeak-ng could not speak: " << speak.errorString().toStdString();
        return {};
    }
    QProcess convert;
    convert.start(QStringLiteral("sox"), {wav, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"), QStringLiteral("1"),
                                          QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"), QStringLiteral("signed-integer"),
                                          QStringLiteral("-t"), QStringLiteral("raw"), raw});
    if (!convert.waitForFinished(30000) || convert.exitStatus() != QProcess::NormalExit || convert.exitCode() != 0) {
        ADD_FAILURE() << "sox could not convert: " << convert.errorString().toStdString();
        return {};
    }
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no converted speech";
        return {};
    }
    cache.insert(sentence, file.readAll());
    return cache.value(sentence);
}

class StreamProcessorTest : public ::testing::Test {
protected:
    StreamProcessorTest()
    {
        test::runTask(engine.load());
        script->standing = ScriptedAnswer::text(QStringLiteral("words"));
    }

    std::unique_ptr<WhisperStreamProcessor> makeProcessor(const Preset& preset, const QString& label = QStringLiteral("Me"))
    {
        return makeProcessor(WhisperStreamProcessor::Configuration::forStream(label, engine, preset));
    }

    std::unique_ptr<WhisperStreamProcessor> makeProcessor(WhisperStreamProcessor::Configuration configuration)
    {
        WhisperStreamProcessor::Callbacks callbacks;
        callbacks.onTranscriptionStarted = [this]() -> QCoro::Task<> {
            events << QStringLiteral("started");
            co_return;
        };
        callbacks.onTranscriptionFinished = [this]() -> QCoro::Task<> {
            events << QStringLiteral("finished");
            co_return;
        };
        callbacks.onError = [this](QString message) -> QCoro::Task<> {
            events << QStringLiteral("error: ") + message;
            co_return;
        };
        callbacks.onResult = [this](QString text, QVector<float> samples, QDateTime, QString) -> QCoro::Task<> {
            events << QStringLiteral("result: ") + text;
            results << samples;
            co_return;
        };
        return std::make_unique<WhisperStreamProcessor>(std::move(configuration), std::move(callbacks),
                                                        [this](const QString& line) { diagnostics << line; });
    }

    // Each recognition takes a minute of the fake clock, so chunks pile up behind the one in flight.
    void makeRecognitionSlow() { script->standing = ScriptedAnswer::text(QStringLiteral("slow"), kSlowRecognition); }

    // Lets every waiting chunk through (fast from now on) and finishes the stream.
    void drain(WhisperStreamProcessor& processor, test::FakeClock& clock)
    {
        script->standing = ScriptedAnswer::text(QStringLiteral("quick"));
        clock.advance(kSlowRecognition * 20);
        test::runTask(processor.finish());
    }

    // Feeds PCM in capture-sized pieces (3200 to 8000 bytes).
    static void feedInPieces(WhisperStreamProcessor& processor, const QByteArray& pcm, int piece = 6400)
    {
        for (qsizetype at = 0; at < pcm.size(); at += piece)
            processor.feed(pcm.mid(at, piece));
    }

    test::TestHome home;
    std::shared_ptr<test::ScriptedRecognizerFactory> factory = std::make_shared<test::ScriptedRecognizerFactory>();
    std::shared_ptr<test::RecognizerScript> script = factory->script();
    WhisperTranscriptionEngine engine{QStringLiteral("small.en"), true,
                                      []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("/m"); },
                                      factory};
    QStringList diagnostics;
    QStringList events;
    QList<QVector<float>> results;
};

}  // namespace

TEST_F(StreamProcessorTest, FrameAtTheThresholdIsSpeechAndLeadingPausesAreDropped)
{
    WhisperStreamProcessor::Configuration configuration =
        WhisperStreamProcessor::Configuration::forStream(QStringLiteral("Me"), engine, Preset::small());
    configuration.energyThreshold = 256.0f / 32768.0f;
    auto processor = makeProcessor(configuration);
    processor->feed(frames(3, 255));
    EXPECT_EQ(processor->speechBufferSamples(), 0);
    processor->feed(frames(1, 256));
    EXPECT_EQ(processor->speechBufferSamples(), kFrame);
    processor->feed(frames(1, 255));
    EXPECT_EQ(processor->speechBufferSamples(), 2 * kFrame);
}

TEST_F(StreamProcessorTest, SilenceTriggeredEmitNeedsOneSecond)
{
    auto processor = makeProcessor(Preset::small());
    processor->feed(frames(3, kSpeech));
    for (int pause = 1; pause <= 6; ++pause) {
        processor->feed(frames(1, kPause));
        EXPECT_TRUE(emitted(diagnostics).isEmpty()) << "after pause frame " << pause;
    }
    processor->feed(frames(1, kPause));
    EXPECT_EQ(emitted(diagnostics),
              QStringList({QStringLiteral("chunk_emit label=Me reason=silence_triggered samples=16000 durationSeconds=1.00")}));
}

TEST_F(StreamProcessorTest, LargePresetSilenceEmitKeepsTheOverlap)
{
    auto processor = makeProcessor(Preset::large(), QStringLiteral("Them"));
    processor->feed(frames(40, kSpeech) + frames(5, kPause));
    EXPECT_EQ(emitted(diagnostics),
              QStringList({QStringLiteral("chunk_emit label=Them reason=silence_triggered samples=72000 durationSeconds=4.50")}));
    EXPECT_EQ(processor->speechBufferSamples(), 4000);
}

TEST_F(StreamProcessorTest, ContinuousSpeechIsForcedOutEveryThreeSeconds)
{
    auto processor = makeProcessor(Preset::small());
    feedInPieces(*processor, frames(30 + 28 + 28, kSpeech));
    EXPECT_EQ(emitted(diagnostics),
              QStringList({QStringLiteral("chunk_emit label=Me reason=forced_emit_threshold samples=48000 durationSeconds=3.00"),
                           QStringLiteral("chunk_emit label=Me reason=forced_emit_threshold samples=48800 durationSeconds=3.05"),
                           QStringLiteral("chunk_emit label=Me reason=forced_emit_threshold samples=48800 durationSeconds=3.05")}));
}

TEST_F(StreamProcessorTest, MaxLengthCutsInTheLongestPauseOfTheSecondHalf)
{
    // Large preset: no forced emit before 8 s. Frames 60-63 are a short pause (too short to end the chunk); the
    // cut lands in its middle: 64000 + 21 × 1600.
    auto processor = makeProcessor(Preset::large());
    feedInPieces(*processor, frames(60, kSpeech) + frames(4, kPause) + frames(16, kSpeech));
    ASSERT_EQ(emitted(diagnostics),
              QStringList({QStringLiteral("chunk_emit label=Me reason=max_length samples=97600 durationSeconds=6.10")}));
    EXPECT_EQ(processor->speechBufferSamples(), 4000 + (128000 - 97600));

    // Without a pause in the second half the cut is at exactly 8 s.
    diagnostics.clear();
    feedInPieces(*processor, frames(80, kSpeech));
    ASSERT_FALSE(emitted(diagnostics).isEmpty());
    EXPECT_EQ(emitted(diagnostics).first(),
              QStringLiteral("chunk_emit label=Me reason=max_length samples=128000 durationSeconds=8.00"));
}

TEST_F(StreamProcessorTest, PauseAfterAnEmitIsNeverSentAlone)
{
    const struct {
        Preset preset;
        int speechFrames;
    } cases[] = {
        {Preset::small(), 10},
        {Preset::large(), 45},
        // 7.6 s of speech reach 8 s with the pause and are cut inside it (at 124,800 samples, not on a frame
        // boundary): only pause lies beyond the cut.
        {Preset::large(), 76},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speechFrames);
        diagnostics.clear();
        auto processor = makeProcessor(c.preset);
        feedInPieces(*processor, frames(c.speechFrames, kSpeech) + frames(400, kPause));
        EXPECT_EQ(emitted(diagnostics).size(), 1) << emitted(diagnostics).join('\n').toStdString();
        EXPECT_EQ(processor->speechBufferSamples(), 0);
        test::runTask(processor->finish());
        EXPECT_EQ(emitted(diagnostics).size(), 1) << "finish sent the overlap again";
    }
}

TEST_F(StreamProcessorTest, SpeechAfterACutInsideThePauseIsStillSent)
{
    // The cut of the 7.6 s stream falls inside its pause; speech that follows the pause is new and reaches the
    // recogniser, at the next pause or at finish.
    const struct {
        const char* name;
        QByteArray after;  // what follows 7.6 s of speech and 0.4 s of pause
        bool finish;
    } cases[] = {
        {"speech then a long pause", frames(20, kSpeech) + frames(40, kPause), false},
        {"speech cut short by finish", frames(20, kSpeech), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        diagnostics.clear();
        auto processor = makeProcessor(Preset::large());
        feedInPieces(*processor, frames(76, kSpeech) + frames(4, kPause));
        ASSERT_EQ(emitted(diagnostics),
                  QStringList({QStringLiteral("chunk_emit label=Me reason=max_length samples=124800 durationSeconds=7.80")}));
        feedInPieces(*processor, c.after);
        if (c.finish)
            test::runTask(processor->finish());
        ASSERT_EQ(emitted(diagnostics).size(), 2) << emitted(diagnostics).join('\n').toStdString();
        if (c.finish) {
            EXPECT_TRUE(emitted(diagnostics).last().contains("reason=finish_flush")) << emitted(diagnostics).last().toStdString();
        }
    }
}

TEST_F(StreamProcessorTest, FinishFlushesOnlyNewSpeech)
{
    const struct {
        const char* name;
        QByteArray pcm;
        QStringList expected;
    } cases[] = {
        {"a frame short of a frame", QByteArray(2 * 1599, '\0'), {}},
        {"20000 samples of speech",
         frames(12, kSpeech) + frames(1, kSpeech).left(2 * 800),
         {QStringLiteral("chunk_emit label=Me reason=finish_flush samples=19200 durationSeconds=1.20")}},
        {"a forced chunk and the rest",
         frames(40, kSpeech),
         {QStringLiteral("chunk_emit label=Me reason=forced_emit_threshold samples=48000 durationSeconds=3.00"),
          QStringLiteral("chunk_emit label=Me reason=finish_flush samples=20000 durationSeconds=1.25")}},
        {"a remainder below the flush size",
         frames(2, kSpeech),
         {QStringLiteral("chunk_emit label=Me reason=finish_flush_remainder samples=3200 durationSeconds=0.20")}},
    };
    for (const auto& c : cases) {
        diagnostics.clear();
        auto processor = makeProcessor(Preset::small());
        feedInPieces(*processor, c.pcm);
        test::runTask(processor->finish());
        EXPECT_EQ(emitted(diagnostics), c.expected) << c.name;
        EXPECT_EQ(processor->backlogSamples(), processor->frameQueueSamples() + processor->speechBufferSamples()) << c.name;
    }
}

TEST_F(StreamProcessorTest, RealSpeechIsCutIntoContiguousChunks)
{
    // A short greeting (ended by the pause after it) and a long question (forced out at 3 s, then ended by
    // its pause), with silence around them.
    const QByteArray greeting = spokenPcm(QStringLiteral("Good morning everyone."));
    const QByteArray question = spokenPcm(QStringLiteral(
        "Shall we begin with the weekly review of the project plan, and then look at the budget for the next quarter?"));
    ASSERT_FALSE(greeting.isEmpty());
    ASSERT_FALSE(question.isEmpty());
    const QByteArray silence(2 * 16000 * 2, '\0');
    const QByteArray stream = silence + greeting + silence + silence + question + silence;
    const QVector<float> all = WhisperStreamProcessor::pcm16ToFloatSamples(stream);

    auto processor = makeProcessor(Preset::small());
    for (qsizetype at = 0, i = 0; at < stream.size(); ++i) {
        const int piece = 3200 + int(i % 3) * 2400;  // 3200, 5600, 8000 bytes
        processor->feed(stream.mid(at, piece));
        at += piece;
    }
    test::runTask(processor->finish());

    const QStringList lines = emitted(diagnostics);
    ASSERT_GE(lines.size(), 2);
    static const QRegularExpression format(QStringLiteral(
        "^chunk_emit label=Me reason=(silence_triggered|forced_emit_threshold|max_length|finish_flush|finish_flush_remainder) "
        "samples=(\\d+) durationSeconds=(\\d+\\.\\d\\d)$"));
    for (const QString& line : lines) {
        const auto match = format.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        const int samples = match.captured(2).toInt();
        EXPECT_GE(samples, 16000);
        EXPECT_LE(samples, 128000 + kFrame);
        EXPECT_EQ(match.captured(3), QString::number(samples / 16000.0, 'f', 2));
    }

    // Every recognised chunk is a contiguous piece of the stream that starts with speech, never with the
    // leading silence; together they cover both utterances.
    ASSERT_EQ(results.size(), lines.size());
    const qsizetype second = (silence.size() + greeting.size() + 2 * silence.size()) / 2;
    bool coversFirst = false;
    bool coversSecond = false;
    qsizetype searchFrom = 0;
    for (const QVector<float>& chunk : results) {
        // Chunks come in stream order and share at most their overlap.
        const auto at = std::search(all.begin() + searchFrom, all.end(), chunk.begin(), chunk.begin() + kFrame);
        ASSERT_NE(at, all.end());
        const qsizetype start = at - all.begin();
        EXPECT_TRUE(std::equal(chunk.begin(), chunk.end(), all.begin() + start));
        EXPECT_GT(std::abs(chunk.first()) + std::abs(chunk[kFrame / 2]), 0.0f);
        coversFirst |= start < second;
        coversSecond |= start >= second;
        searchFrom = start + chunk.size() - WhisperStreamProcessor::chunkOverlapSamples;
    }
    EXPECT_TRUE(lines.first().contains(QStringLiteral("reason=silence_triggered"))) << lines.first().toStdString();
    EXPECT_FALSE(lines.filter(QStringLiteral("reason=forced_emit_threshold")).isEmpty());
    EXPECT_TRUE(coversFirst);
    EXPECT_TRUE(coversSecond);
    EXPECT_EQ(events.count(QStringLiteral("started")), lines.size());
    EXPECT_EQ(events.count(QStringLiteral("finished")), lines.size());
}

TEST_F(StreamProcessorTest, CallbacksInChunkOrder)
{
    script->answers = {ScriptedAnswer::text(QStringLiteral("One")), ScriptedAnswer::text(QStringLiteral("   ")),
                       ScriptedAnswer::failure(QStringLiteral("boom")), ScriptedAnswer::text(QStringLiteral("Four"))};
    test::LogCapture log(QStringLiteral("WhisperStreamProcessor"));
    auto processor = makeProcessor(Preset::small());
    feedInPieces(*processor, frames(30 + 28 + 28 + 28, kSpeech));
    test::runTask(processor->finish());
    EXPECT_EQ(events, QStringList({"started", "result: One", "finished", "started", "finished", "started",
                                   "error: boom", "finished", "started", "result: Four", "finished"}));
    EXPECT_EQ(log.errors(), QStringList({QStringLiteral("Transcription chunk failed (Me): boom")}));
    EXPECT_EQ(processor->completedSampleCount(), processor->submittedSampleCount());
}

TEST_F(StreamProcessorTest, QueueDropsTheOldestChunkAtEightPending)
{
    test::FakeClock clock;
    makeRecognitionSlow();
    auto processor = makeProcessor(Preset::small());
    // 1 chunk in flight, then 9 more: the ninth waiting chunk pushes the oldest out.
    feedInPieces(*processor, frames(30 + 28 * 9, kSpeech));
    test::settle();
    EXPECT_EQ(processor->pendingChunkCount(), 8);
    EXPECT_EQ(diagnostics.filter(QStringLiteral("live_chunk_dropped")),
              QStringList({QStringLiteral("live_chunk_dropped label=Me reason=backlog_cap pending=7 samples=48800 droppedTotal=48800")}));
    EXPECT_EQ(processor->droppedSampleCount(), 48800);
    drain(*processor, clock);
    // The second chunk, fresh from 48000, was dropped unrecognised: the stream counts as transcribed up to it only,
    // also once the processor is cancelled.
    EXPECT_EQ(processor->transcribedPosition(), 30 * kFrame);
    processor->cancel();
    EXPECT_EQ(processor->transcribedPosition(), 30 * kFrame);
}

TEST_F(StreamProcessorTest, QueueStaysWithinFortyFiveSeconds)
{
    test::FakeClock clock;
    makeRecognitionSlow();
    auto processor = makeProcessor(Preset::large());
    // A 72000-sample chunk in flight, another waiting, then 8 s chunks: five fit (712000 samples waiting), the
    // sixth needs two drops to stay within 45 s.
    feedInPieces(*processor, frames(40, kSpeech) + frames(20, kPause) + frames(40, kSpeech) + frames(20, kPause));
    test::settle();
    ASSERT_EQ(processor->pendingChunkCount(), 1);
    int fed = 0;
    while (diagnostics.filter(QStringLiteral("live_chunk_dropped")).isEmpty() && fed < 1000) {
        processor->feed(frames(1, kSpeech));
        ++fed;
    }
    EXPECT_EQ(emitted(diagnostics).filter(QStringLiteral("max_length samples=128000")).size(), 6);
    EXPECT_EQ(diagnostics.filter(QStringLiteral("live_chunk_dropped")),
              QStringList({QStringLiteral("live_chunk_dropped label=Me reason=backlog_cap pending=5 samples=72000 droppedTotal=72000"),
                           QStringLiteral("live_chunk_dropped label=Me reason=backlog_cap pending=4 samples=128000 droppedTotal=200000")}));
    EXPECT_EQ(processor->pendingChunkCount(), 5);
    const qint64 waiting = processor->backlogSamples() - processor->frameQueueSamples() - processor->speechBufferSamples() - 72000;
    EXPECT_LE(waiting, WhisperStreamProcessor::maxPendingSamples);
    drain(*processor, clock);
}

// The transcribed position is a place in the fed audio: pauses count as done, the overlap a chunk repeats is
// not counted twice, and audio in flight, waiting or dropped holds it back.
TEST_F(StreamProcessorTest, TranscribedPositionIsAPlaceInTheFedAudio)
{
    test::FakeClock clock;
    makeRecognitionSlow();
    auto processor = makeProcessor(Preset::small());
    processor->feed(frames(10, kPause));
    EXPECT_EQ(processor->transcribedPosition(), 10 * kFrame);
    processor->feed(frames(30, kSpeech));  // forced out at 48000 samples: [16000, 64000) goes to the recogniser
    test::settle();
    EXPECT_EQ(processor->transcribedPosition(), 10 * kFrame);
    clock.advance(kSlowRecognition);
    test::settle();
    EXPECT_EQ(processor->transcribedPosition(), 40 * kFrame);
    processor->feed(frames(5, kPause));
    EXPECT_EQ(processor->transcribedPosition(), 45 * kFrame);
    // The sample count is no position: it counts what the recogniser heard, not where the stream is.
    EXPECT_EQ(processor->completedSampleCount(), 30 * kFrame);
    // Half a frame waits in the queue; new speech behind the overlap holds the position at its start.
    processor->feed(frames(1, kSpeech).left(kFrame));
    EXPECT_EQ(processor->transcribedPosition(), 45 * kFrame);
    processor->feed(frames(1, kSpeech).mid(kFrame) + frames(3, kSpeech));
    EXPECT_EQ(processor->transcribedPosition(), 45 * kFrame);
    drain(*processor, clock);
    EXPECT_EQ(processor->transcribedPosition(), 49 * kFrame);
}

TEST_F(StreamProcessorTest, BacklogCountsTheChunkInFlightOnce)
{
    test::FakeClock clock;
    makeRecognitionSlow();
    auto processor = makeProcessor(Preset::small());
    feedInPieces(*processor, frames(30 + 28 + 28, kSpeech) + frames(3, kSpeech).left(2 * 1000));
    test::settle();
    // 48000 in flight, two chunks of 48800 waiting, the 4000-sample overlap buffered, 1000 samples in the frame queue.
    EXPECT_EQ(processor->pendingChunkCount(), 2);
    EXPECT_EQ(processor->speechBufferSamples(), 4000);
    EXPECT_EQ(processor->frameQueueSamples(), 1000);
    EXPECT_EQ(processor->backlogSamples(), 48000 + 2 * 48800 + 4000 + 1000);

    clock.advance(kSlowRecognition);
    test::settle();
    EXPECT_EQ(processor->backlogSamples(), 48800 + 48800 + 4000 + 1000);
    drain(*processor, clock);
    EXPECT_EQ(processor->backlogSamples(), 1000 + processor->speechBufferSamples());
}

TEST_F(StreamProcessorTest, CancelDropsEverythingAndSilencesCallbacks)
{
    test::FakeClock clock;
    script->standing = ScriptedAnswer::text(QStringLiteral("late"), 10s);
    auto processor = makeProcessor(Preset::small());
    feedInPieces(*processor, frames(30 + 28, kSpeech));
    test::settle();
    EXPECT_EQ(events, QStringList({QStringLiteral("started")}));
    ASSERT_EQ(script->calls.size(), 1);
    EXPECT_FALSE(script->calls[0].options.stop.stop_requested());
    processor->cancel();
    // The chunk in flight is stopped too, so the recogniser is free for what is asked of it next.
    EXPECT_TRUE(script->calls[0].options.stop.stop_requested());
    EXPECT_EQ(processor->backlogSamples(), 0);
    processor->feed(frames(40, kSpeech));
    EXPECT_EQ(processor->backlogSamples(), 0);
    clock.advance(10s);
    test::settle();
    test::runTask(processor->finish());
    EXPECT_EQ(events, QStringList({QStringLiteral("started")}));
    EXPECT_EQ(processor->submittedSampleCount(), 0);
}
