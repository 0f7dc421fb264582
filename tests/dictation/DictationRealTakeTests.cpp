// Dictation with the real microphone path: a private PulseAudio daemon whose default source hears what is played
// into its microphone sink, spoken sentences from espeak-ng, and the real clock.
#include "DictationTestSupport.h"
#include "QtPrinters.h"
#include "EventLoop.h"
#include "LinuxBackends.h"
#include "PulseAudioEnvironment.h"
#include "ScriptedRecognizer.h"
#include "TestHome.h"
#include "TinyWhisperCheckpoint.h"
#include "audio/AudioCaptureService.h"
#include "dictation/DictationLimits.h"
#include "dictation/DictationMessages.h"
#include "speech/SpeechEngines.h"
#include "speech/models/ModelPaths.h"
#include "speech/whisper/WhisperRecognizerFactory.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

[[maybe_unused]] const auto* const pulseAudio = test::PulseAudioEnvironment::install();

class DictationRealTakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::PulseAudioEnvironment::require());
        server = test::PulseAudioEnvironment::server();
    }
    void TearDown() override
    {
        rig.reset();
        test::settle();
        SpeechEngines::install({});
    }

    // Speaks `text` into the microphone while the service listens; returns the seconds from the moment the
    // indicator showed `listening` to the stop.
    double dictateSpeech(const QString& text)
    {
        const QString speech = server->writeSpeech(QStringLiteral("dictation.wav"), text);
        EXPECT_FALSE(speech.isEmpty()) << "espeak-ng failed: " << server->error().toStdString();
        if (speech.isEmpty())
            return 0.0;
        rig->service.toggleDictation();
        EXPECT_TRUE(test::waitUntil([&] { return rig->panels.has(QStringLiteral("indicator:listening")); }, 15s));
        EXPECT_TRUE(server->play(speech, QLatin1String(test::PulseAudioServer::microphoneSink))) << server->error().toStdString();
        test::waitUntil([] { return false; }, 300ms);  // a short pause after the speech
        const double seconds = static_cast<double>(rig->panels.sinceListening.elapsed()) / 1000.0;
        rig->service.toggleDictation();
        EXPECT_TRUE(test::waitUntil([&] { return !rig->service.isBusy(); }, 60s));
        return seconds;
    }

    test::PulseAudioServer* server = nullptr;
    test::TestHome home;
    std::unique_ptr<AudioCaptureService> microphone = std::make_unique<AudioCaptureService>(test::linuxAudio());
    std::unique_ptr<test::DictationRig> rig;
};

}  // namespace

TEST_F(DictationRealTakeTest, RecogniserReceivesTheWholeSpokenTake)
{
    auto factory = std::make_shared<test::ScriptedRecognizerFactory>();
    factory->script()->standing = test::ScriptedAnswer::text(QStringLiteral("uh send the report to the team"));
    SpeechEngines::install({factory, nullptr, [] { return std::optional<qint64>(); }});
    test::installDictationVariant();
    test::runTask(SpeechEngines::ensureDictationModelLoaded());
    rig = std::make_unique<test::DictationRig>(*microphone);
    rig->attach();

    const double listened = dictateSpeech(QStringLiteral("Please send the quarterly report to the whole team today."));
    ASSERT_FALSE(HasFailure());

    ASSERT_EQ(factory->script()->calls.size(), 1);
    const double received =
        static_cast<double>(factory->script()->calls.first().sampleCount - SpeechEngines::trailingSilenceSamples) / 16000.0;
    const double expected = listened + std::chrono::duration<double>(DictationLimits::microphoneStopPause).count();
    EXPECT_NEAR(received, expected, expected * 0.05) << "from listening to the stop, plus the pause before the microphone stops";
    ASSERT_EQ(rig->desktop.deliveries.size(), 1);
    EXPECT_EQ(rig->desktop.deliveries.first().text, QStringLiteral("send the report to the team"));
    EXPECT_EQ(rig->historyTexts(), QStringList{QStringLiteral("pasted:send the report to the team")});
    EXPECT_TRUE(rig->panels.warnings().isEmpty()) << rig->panels.warnings().join(QLatin1Char('|')).toStdString();
}

// A long spoken passage and a short sentence with a breath between them: the passage, long enough that recognising
// it apart spares the release a window, is recognised while the user still speaks, the release recognises the
// sentence, and together the calls received the whole take exactly once.
TEST_F(DictationRealTakeTest, SpokenSentencesAreRecognisedInStretches)
{
    auto factory = std::make_shared<test::ScriptedRecognizerFactory>();
    factory->script()->answers = {test::ScriptedAnswer::text(QStringLiteral("Please send the quarterly report.")),
                                  test::ScriptedAnswer::text(QStringLiteral("Then call the whole team."))};
    SpeechEngines::install({factory, nullptr, [] { return std::optional<qint64>(); }});
    test::installDictationVariant();
    test::runTask(SpeechEngines::ensureDictationModelLoaded());
    rig = std::make_unique<test::DictationRig>(*microphone);
    rig->attach();
    const QString first = server->writeSpeech(
        QStringLiteral("first.wav"),
        QStringLiteral("Please send the quarterly report to the whole team today, and make sure that the numbers for "
                       "the northern region are checked against the figures from last year, because the board will "
                       "want to see how the new shops did over the summer, whether the extra staff we hired in the "
                       "spring were worth what they cost us in the end, and what we should plan for the coming year "
                       "in the same region"));
    const QString second = server->writeSpeech(QStringLiteral("second.wav"), QStringLiteral("Then call them."));
    ASSERT_FALSE(first.isEmpty() || second.isEmpty()) << "espeak-ng failed: " << server->error().toStdString();

    rig->service.toggleDictation();
    ASSERT_TRUE(test::waitUntil([&] { return rig->panels.has(QStringLiteral("indicator:listening")); }, 15s));
    ASSERT_TRUE(server->play(first, QLatin1String(test::PulseAudioServer::microphoneSink))) << server->error().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return factory->script()->calls.size() == 1; }, 15s))
        << "the passage was not recognised during the pause after it";
    EXPECT_TRUE(rig->service.isListening());
    ASSERT_TRUE(server->play(second, QLatin1String(test::PulseAudioServer::microphoneSink))) << server->error().toStdString();
    test::waitUntil([] { return false; }, 300ms);
    const double listened = static_cast<double>(rig->panels.sinceListening.elapsed()) / 1000.0;
    rig->service.toggleDictation();
    ASSERT_TRUE(test::waitUntil([&] { return !rig->service.isBusy(); }, 60s));

    const auto& calls = factory->script()->calls;
    ASSERT_EQ(calls.size(), 2);
    const double received =
        static_cast<double>(calls[0].sampleCount + calls[1].sampleCount - 2 * SpeechEngines::trailingSilenceSamples) / 16000.0;
    const double expected = listened + std::chrono::duration<double>(DictationLimits::microphoneStopPause).count();
    EXPECT_NEAR(received, expected, expected * 0.05) << "the stretch and the rest are the take";
    ASSERT_EQ(rig->desktop.deliveries.size(), 1);
    EXPECT_EQ(rig->desktop.deliveries.first().text, QStringLiteral("Please send the quarterly report. Then call the whole team"));
    EXPECT_TRUE(rig->panels.warnings().isEmpty()) << rig->panels.warnings().join(QLatin1Char('|')).toStdString();
}

// The real recogniser on a tiny random model whose decoder ends every text at once: the take goes from the
// microphone through the installed model's load and the recogniser, and the empty text comes back as the
// "couldn't make out" warning.
TEST_F(DictationRealTakeTest, RealRecogniserOnATinyModel)
{
    QTemporaryDir scratch;
    const test::TinyWhisperCheckpoint checkpoint;
    checkpoint.writeVariantEndingAtOnce(scratch.filePath(QStringLiteral("checkpoint")),
                                        ModelPaths::speechRepositoryFolder(), QLatin1String(ModelPaths::dictationVariant));
    SpeechEngines::install({std::make_shared<WhisperRecognizerFactory>(), nullptr, [] { return std::optional<qint64>(); }});
    ASSERT_TRUE(SpeechEngines::isDictationModelInstalled());
    rig = std::make_unique<test::DictationRig>(*microphone);
    rig->attach();

    dictateSpeech(QStringLiteral("Testing the real recogniser."));
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(SpeechEngines::flags().dictationModelLoaded) << "the cold load ran while listening";
    EXPECT_EQ(rig->panels.warnings(), QStringList{DictationMessages::couldNotMakeOut});
    EXPECT_TRUE(rig->desktop.deliveries.isEmpty());
    EXPECT_TRUE(rig->history.entries().isEmpty());
}
