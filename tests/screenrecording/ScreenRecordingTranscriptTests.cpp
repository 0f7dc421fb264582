#include "EventLoop.h"
#include "FakeClock.h"
#include "PulseAudioServer.h"
#include "QtPrinters.h"
#include "ScriptedRecognizer.h"
#include "TakeMaker.h"
#include "TestHome.h"
#include "TinyWhisperCheckpoint.h"
#include "WrappedWhisperFactory.h"
#include "platform/TakeAudioDecoder.h"
#include "screenrecording/ScreenRecordingTranscriptService.h"
#include "speech/SpeechEngines.h"
#include "speech/models/ModelPaths.h"
#include "speech/whisper/WhisperRecognizer.h"
#include "LinuxBackends.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>

namespace vesk {
namespace {

using namespace std::chrono_literals;

constexpr int kRate = TakeAudioDecoder::sampleRate;

// Takes made once for the program: a spoken sentence, and the same sentence followed by two and a half minutes
// of silence.
struct SpokenTakes {
    QTemporaryDir folder;
    QList<qint16> speech;
    int speechRate = 0;
    QString shortTake;
    QString longTake;
    QString error;

    SpokenTakes()
    {
        test::PulseAudioServer voice;
        const QString wav = voice.writeSpeech("speech.wav", "Alpha bravo charlie delta echo foxtrot.");
        if (wav.isEmpty() || !test::pcm::readWav(wav, speech, speechRate)) {
            error = "espeak-ng could not speak: " + voice.error();
            return;
        }
        test::TakeContent content;
        content.sound = speech;
        content.soundRate = speechRate;
        content.framesPerSecond = 2;
        content.seconds = double(speech.size()) / speechRate + 0.5;
        shortTake = test::writeTake(folder.filePath("short.mp4"), content);
        content.framesPerSecond = 1;
        content.seconds = 150.0;
        longTake = test::writeTake(folder.filePath("long.mp4"), content);
    }

    static SpokenTakes& shared()
    {
        static SpokenTakes takes;
        return takes;
    }
};

void installDictationModelFolder()
{
    const QString folder = ModelPaths::defaultSpeechModelFolder(QLatin1String(ModelPaths::dictationVariant));
    for (const QString& component : ModelPaths::speechModelComponents())
        QDir().mkpath(folder + "/" + component + ".mlmodelc");
}

// Runs a transcription to its end without blocking the test's own steps in between.
struct Transcription {
    bool done = false;
    QString text;
    QString error;
    bool cancelled = false;

    void start(ScreenRecordingTranscriptService& service, const QString& file)
    {
        [](ScreenRecordingTranscriptService& s, QString path, Transcription& out) -> QCoro::Task<> {
            try {
                auto job = s.transcribe(path);
                out.text = co_await job;
            } catch (const CancelledError&) {
                out.cancelled = true;
            } catch (const Error& e) {
                out.error = e.description();
            }
            out.done = true;
        }(service, file, *this);
    }
};

class ScreenRecordingTranscriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SpokenTakes::shared().error.isEmpty()) << SpokenTakes::shared().error.toStdString();
        ASSERT_FALSE(SpokenTakes::shared().longTake.isEmpty());
        SpeechEngines::install({factory, nullptr, [] { return std::optional<qint64>(); }});
        QObject::connect(&service, &ScreenRecordingTranscriptService::transcriptChanged,
                         [this] { published.append(service.transcript()); });
    }
    void TearDown() override
    {
        service.cancel();
        // Recogniser calls a test left waiting on the fake clock end now, so that nothing stays suspended.
        clock.advance(2h);
        test::settle();
        SpeechEngines::install({});
    }

    std::shared_ptr<test::RecognizerScript> script() { return factory->script(); }

    test::TestHome home;
    test::FakeClock clock;
    std::shared_ptr<test::ScriptedRecognizerFactory> factory = std::make_shared<test::ScriptedRecognizerFactory>();
    ScreenRecordingTranscriptService service{test::linuxTakeDecoder()};
    QStringList published;
};

TEST_F(ScreenRecordingTranscriptTest, OnlyTheFirstTwoMinutesAreRecognisedAndTheTextGrowsStretchByStretch)
{
    installDictationModelFolder();
    script()->answers = {test::ScriptedAnswer::text("alpha one"), test::ScriptedAnswer::text("bravo two"),
                         test::ScriptedAnswer::text("charlie three"), test::ScriptedAnswer::text("delta four"),
                         test::ScriptedAnswer::text("echo five"), test::ScriptedAnswer::text("foxtrot six")};
    const QString text = test::runTask(service.transcribe(SpokenTakes::shared().longTake));

    // Joined as one text that begins a sentence.
    EXPECT_EQ(text, "Alpha one bravo two charlie three delta four echo five foxtrot six");
    EXPECT_EQ(published, (QStringList{"Alpha one", "Alpha one bravo two", "Alpha one bravo two charlie three",
                                      "Alpha one bravo two charlie three delta four",
                                      "Alpha one bravo two charlie three delta four echo five", text}));
    // Stretches of 25 s, each starting 22 s after the one before, up to 120 s of the 150.
    ASSERT_EQ(script()->calls.size(), 6);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(script()->calls[i].sampleCount, 25 * kRate) << "stretch " << i;
    EXPECT_EQ(script()->calls[5].sampleCount, (120 - 110) * kRate) << "the last stretch ends at two minutes";
    EXPECT_FALSE(service.isRunning());
    EXPECT_EQ(service.lastError(), std::nullopt);
}

TEST_F(ScreenRecordingTranscriptTest, WithNoSpeechModelRecognitionIsUnavailable)
{
    EXPECT_THROW(
        {
            try {
                test::runTask(service.transcribe(SpokenTakes::shared().shortTake));
            } catch (const ScreenRecordingTranscriptService::TranscriptError& e) {
                EXPECT_EQ(e.description(), "Speech recognition is unavailable right now.");
                EXPECT_EQ(e.kind(), ScreenRecordingTranscriptService::TranscriptError::Kind::unavailable);
                throw;
            }
        },
        ScreenRecordingTranscriptService::TranscriptError);
    EXPECT_TRUE(script()->calls.isEmpty());
    EXPECT_FALSE(service.isRunning());
    EXPECT_EQ(service.transcript(), "");
}

TEST_F(ScreenRecordingTranscriptTest, AFailureAfterSomeWordsReturnsThemAndAFailureBeforeAnyThrows)
{
    installDictationModelFolder();
    script()->answers = {test::ScriptedAnswer::text("alpha one"), test::ScriptedAnswer::failure("The recogniser broke.")};
    EXPECT_EQ(test::runTask(service.transcribe(SpokenTakes::shared().longTake)), "Alpha one");
    EXPECT_EQ(service.lastError(), std::optional<QString>("The recogniser broke."));

    script()->answers = {test::ScriptedAnswer::text("   "), test::ScriptedAnswer::failure("Broke again.")};
    Transcription second;
    second.start(service, SpokenTakes::shared().longTake);
    ASSERT_TRUE(test::waitUntil([&] { return second.done; }, 60s));
    EXPECT_EQ(second.error, "Broke again.") << "white space is no words";
    EXPECT_EQ(service.lastError(), std::optional<QString>("Broke again."));
    EXPECT_FALSE(service.isRunning());
}

TEST_F(ScreenRecordingTranscriptTest, CancelEndsTheTranscriptionAtOnceWithTheWordsSoFar)
{
    installDictationModelFolder();
    script()->answers = {test::ScriptedAnswer::text("alpha one"), test::ScriptedAnswer::text("never", 1h)};
    Transcription first;
    first.start(service, SpokenTakes::shared().longTake);
    ASSERT_TRUE(test::waitUntil([&] { return script()->calls.size() == 2; }, 60s));
    EXPECT_TRUE(service.isRunning());
    EXPECT_EQ(service.transcript(), "Alpha one");
    service.cancel();
    ASSERT_TRUE(test::waitUntil([&] { return first.done; }));
    EXPECT_EQ(first.text, "Alpha one");
    EXPECT_FALSE(service.isRunning());

    // Cancelled before any words: the call ends with the cancellation. A new transcription cancels it too.
    script()->answers = {test::ScriptedAnswer::text("never", 1h)};
    script()->standing = test::ScriptedAnswer::text("again");
    Transcription second;
    second.start(service, SpokenTakes::shared().shortTake);
    ASSERT_TRUE(test::waitUntil([&] { return script()->calls.size() == 3; }, 60s));
    const QString third = test::runTask(service.transcribe(SpokenTakes::shared().shortTake));
    ASSERT_TRUE(test::waitUntil([&] { return second.done; }));
    EXPECT_TRUE(second.cancelled);
    EXPECT_EQ(third, "Again");
}

// The real recogniser on a tiny random model that ends every text at once: the take's sound is decoded,
// resampled and reaches the model whole; nothing is recognised, which is a transcript, not a failure.
TEST_F(ScreenRecordingTranscriptTest, TheRealRecogniserHearsTheTakesSoundAt16kHz)
{
    QTemporaryDir scratch;
    const test::TinyWhisperCheckpoint checkpoint;
    checkpoint.writeVariantEndingAtOnce(scratch.filePath("checkpoint"), ModelPaths::speechRepositoryFolder(),
                                        QLatin1String(ModelPaths::dictationVariant));
    auto heard = std::make_shared<QList<QVector<float>>>();
    class Listening final : public SpeechRecognizer {
    public:
        Listening(std::shared_ptr<WhisperRecognizer> real, std::shared_ptr<QList<QVector<float>>> heard)
            : m_real(std::move(real)), m_heard(std::move(heard))
        {
        }
        QCoro::Task<QList<RecognitionResult>> transcribe(QVector<float> samples, RecognitionOptions options) override
        {
            m_heard->append(samples);
            auto running = m_real->transcribe(samples, options);
            const QList<RecognitionResult> results = co_await running;
            co_return results;
        }
        const SpeechTokenizer* tokenizer() const override { return m_real->tokenizer(); }

    private:
        std::shared_ptr<WhisperRecognizer> m_real;
        std::shared_ptr<QList<QVector<float>>> m_heard;
    };
    SpeechEngines::install({std::make_shared<test::WrappedWhisperFactory>(
                                [heard](std::shared_ptr<WhisperRecognizer> real) -> std::shared_ptr<SpeechRecognizer> {
                                    return std::make_shared<Listening>(std::move(real), heard);
                                },
                                2),
                            nullptr, [] { return std::optional<qint64>(); }});

    const SpokenTakes& takes = SpokenTakes::shared();
    Transcription run;
    run.start(service, takes.shortTake);
    // The tiny model's work runs on the recogniser's own threads; the fake clock does not hold it.
    ASSERT_TRUE(test::waitUntil([&] { return run.done; }, 120s));
    EXPECT_TRUE(run.error.isEmpty()) << run.error.toStdString();
    EXPECT_EQ(run.text, "");
    ASSERT_EQ(heard->size(), 1);
    const QVector<float>& samples = heard->first();
    const double takeSeconds = double(takes.speech.size()) / takes.speechRate + 0.5;
    EXPECT_NEAR(double(samples.size()) / kRate, takeSeconds, 0.1);
    // The speech begins where espeak-ng's file begins to speak.
    const double spokenAt = double(test::pcm::firstAbove(takes.speech, 0.1)) / takes.speechRate;
    qsizetype loud = -1;
    for (qsizetype i = 0; i < samples.size() && loud < 0; ++i)
        if (std::abs(samples[i]) >= 0.1f)
            loud = i;
    ASSERT_GE(loud, 0) << "the sound reached the recogniser";
    EXPECT_NEAR(double(loud) / kRate, spokenAt, 0.05);
}

}  // namespace
}  // namespace vesk
