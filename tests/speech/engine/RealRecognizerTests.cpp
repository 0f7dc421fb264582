#include "EventLoop.h"
#include "QtPrinters.h"
#include "TestHome.h"
#include "TinyWhisperCheckpoint.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "speech/SpeechEngines.h"
#include "speech/WhisperTranscriptionEngine.h"
#include "speech/models/ModelPaths.h"
#include "speech/whisper/WhisperRecognizerFactory.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>

using namespace vesk;

namespace {

QByteArray toneBurstPcm(int samples)
{
    QByteArray pcm;
    for (int i = 0; i < samples; ++i) {
        const qint16 v = qint16(std::lround(8000.0 * std::sin(2 * M_PI * 220.0 * i / 16000.0)));
        pcm.append(char(v & 0xff));
        pcm.append(char((v >> 8) & 0xff));
    }
    return pcm;
}

}  // namespace

// The shared engines over the real recogniser, on a tiny random model laid out where a download puts it. The
// model's decoder is fixed to end every text at once, so what is checked is the way from the installed folder
// through loading and the windows of long audio to the recogniser and back.
TEST(RealRecognizer, DictationAndLongAudioThroughTheSharedEngines)
{
    test::TestHome home;
    QTemporaryDir scratch;
    const test::TinyWhisperCheckpoint checkpoint;
    const QString folder = checkpoint.writeVariantEndingAtOnce(
        scratch.filePath(QStringLiteral("checkpoint")), ModelPaths::speechRepositoryFolder(), QLatin1String(ModelPaths::dictationVariant));
    SpeechEngines::install({std::make_shared<WhisperRecognizerFactory>(), nullptr, [] { return std::optional<qint64>(); }});

    ASSERT_TRUE(SpeechEngines::isDictationModelInstalled());
    test::runTask(SpeechEngines::ensureDictationModelLoaded());
    EXPECT_TRUE(SpeechEngines::dictationEngine().isLoaded());
    EXPECT_EQ(SettingsStore::stringValue(SettingsKeys::dictationWhisperModelFolder), folder);

    EXPECT_EQ(test::runTask(SpeechEngines::transcribeDictationPCM(toneBurstPcm(16000))), QString());
    // 26 s: two overlapping windows.
    QVector<float> longAudio(26 * 16000, 0.01f);
    EXPECT_EQ(test::runTask(SpeechEngines::dictationEngine().transcribe(longAudio, false)), QString());
    SpeechEngines::install({});
}
