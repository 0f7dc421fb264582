// One note dictated through the real microphone path: a private PulseAudio daemon whose default source hears what
// is played into its microphone sink, a sentence spoken by espeak-ng, the real clock and a scripted recogniser.
#include "NoteSessionFixture.h"

#include "PulseAudioEnvironment.h"
#include "ScriptedRecognizer.h"
#include "platform/AudioSystem.h"
#include "speech/SpeechEngines.h"
#include "LinuxBackends.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

[[maybe_unused]] const auto* const pulseAudio = test::PulseAudioEnvironment::install();

TEST(NoteRealTakeTest, ASpokenNoteReachesTheTextThroughTheMicrophone)
{
    ASSERT_TRUE(test::PulseAudioEnvironment::require());
    test::PulseAudioServer* server = test::PulseAudioEnvironment::server();
    test::TestHome home;
    auto factory = std::make_shared<test::ScriptedRecognizerFactory>();
    factory->script()->standing = test::ScriptedAnswer::text(QStringLiteral("um pick up the keys at six"));
    SpeechEngines::install({factory, nullptr, [] { return std::optional<qint64>(); }});
    test::installDictationModel();

    QNetworkAccessManager network;
    VeskRecorderAPI api(&network, []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                        [] { return QString(); });
    test::FakeNoteMeeting meeting;
    meeting.modelReady = true;
    {
        NoteCaptureSession note(api, test::linuxAudio());
        note.setMeetingSession(&meeting);
        note.present();
        ASSERT_TRUE(test::waitUntil([&] { return note.isDictating() && !note.isLoadingModel(); }, 20s));

        const QString speech = server->writeSpeech(QStringLiteral("note.wav"), QStringLiteral("pick up the keys at six"));
        ASSERT_FALSE(speech.isEmpty()) << "espeak-ng failed: " << server->error().toStdString();
        ASSERT_TRUE(server->play(speech, QLatin1String(test::PulseAudioServer::microphoneSink))) << server->error().toStdString();
        EXPECT_TRUE(test::waitUntil([&] { return note.isReceivingAudio(); }, 10s)) << "the level callback heard the speech";
        test::runTask(note.stopDictation());

        ASSERT_EQ(factory->script()->calls.size(), 1);
        const double seconds = static_cast<double>(factory->script()->calls.first().sampleCount) / 16000.0;
        EXPECT_GT(seconds, 1.0) << "the whole spoken take reached the recogniser";
        EXPECT_EQ(note.content(), QStringLiteral("pick up the keys at six"));
        EXPECT_TRUE(note.usedSpokenInput());
        test::runTask(note.discard());
    }
    test::settle();
    SpeechEngines::install({});
}

}  // namespace
