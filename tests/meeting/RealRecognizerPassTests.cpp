#include "EventLoop.h"
#include "MeetingAudioFixtures.h"
#include "TestHome.h"
#include "TinyWhisperCheckpoint.h"
#include "core/ReferenceDate.h"
#include "meeting/MeetingID.h"
#include "meeting/SavedAudioPass.h"
#include "speech/SpeechEngines.h"
#include "speech/models/ModelPaths.h"
#include "speech/whisper/WhisperRecognizerFactory.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vesk;

// The full pass over saved speech through the shared engines and the real recogniser, on a tiny random model
// whose decoder ends every text at once: what is proven is the way from the files through the archive model's
// loading and recognition back to the window loop, which reports each spoken window as recognised but empty.
TEST(RealRecognizerPass, SavedSpeechReachesTheRecogniser)
{
    test::TestHome home;
    QTemporaryDir scratch;
    const test::TinyWhisperCheckpoint checkpoint;
    checkpoint.writeVariantEndingAtOnce(scratch.filePath(QStringLiteral("checkpoint")),
                                        ModelPaths::speechRepositoryFolder(), QLatin1String(ModelPaths::dictationVariant));
    SpeechEngines::install({std::make_shared<WhisperRecognizerFactory>(), nullptr, [] { return std::optional<qint64>(); }});
    ASSERT_TRUE(SpeechEngines::isDictationModelInstalled());

    auto persistence = TranscriptPersistence::create(MeetingID::create());
    ASSERT_TRUE(persistence.has_value());
    test::SpeechSynthesizer synthesizer;
    const QByteArray speech = test::spokenPCM(synthesizer, QStringLiteral("the quarterly numbers look good"));
    test::writeBytes(persistence->micPCMPath(), speech + test::silencePCM(25));

    QStringList log;
    int commits = 0;
    bool wrappedUp = false;
    SavedAudioPassHooks hooks;
    hooks.stream.isCurrent = [] { return true; };
    hooks.stream.recognize = [](QByteArray pcm) { return SpeechEngines::transcribeArchivePCM(pcm); };
    hooks.stream.commit = [&commits](QString, QList<float>, QDateTime, ArchivedPCMStream, bool, qint64) -> QCoro::Task<> {
        ++commits;
        co_return;
    };
    hooks.stream.consolidate = [] {};
    hooks.stream.finishRange = [] {};
    hooks.stream.showProgress = [](const QString&) {};
    hooks.stream.log = [&log](const QString& line) { log.append(line); };
    hooks.stream.logTranscript = [](const QString&, double, double) {};
    hooks.ensureModelLoaded = [] { return SpeechEngines::ensureArchiveModelLoaded(); };
    hooks.resetChunkDiarizationSkip = [] {};
    hooks.suspendBackgroundModelLoad = [] {};
    hooks.setPerSegmentEchoSuppressed = [](bool) {};
    hooks.afterBatch = [] {};
    hooks.setStatusLine = [&log](const QString& line) { log.append(line); };
    hooks.showMicOnlyNotice = [] {};
    hooks.wrapUp = [&wrappedUp] { wrappedUp = true; };

    const bool ok = test::runTask(SavedAudioPass::run(
        {persistence, true, true, true, ReferenceDate::fromSecondsSinceReference(790000000),
         SavedStreamRecognition::limitSecondsWithDictationModel},
        hooks));
    SpeechEngines::install({});

    EXPECT_TRUE(ok);
    EXPECT_TRUE(wrappedUp);
    EXPECT_EQ(commits, 0);
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("empty_asr stream=me start=0.0s dur=20.0s rms=")));
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("skip_silent stream=me start=20.0s")));
}
