#include "EventLoop.h"
#include "MeetingAudioFixtures.h"
#include "TestHome.h"
#include "TinyWhisperCheckpoint.h"
#include "core/ReferenceDate.h"
#include "meeting/base/MeetingID.h"
#include "meeting/finishing/SavedAudioPass.h"
#include "speech/SpeechEngines.h"
#include "speech/models/ModelPaths.h"
#include "speech/whisper/WhisperRecognizerFactory.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

// The pass's steps around the shared engines: recognition and model loading are the engines' own; the rest is
// counted or recorded.
struct EngineWork final : SavedAudioPassWork {
    QStringList lines;
    int commits = 0;
    bool wrappedUp = false;

    bool isCurrent() const override { return true; }
    QCoro::Task<QString> recognize(QByteArray pcm, std::stop_token stop) override
    {
        return SpeechEngines::transcribeArchivePCM(pcm, {}, SpeechEngines::meetingModelFor({}), stop);
    }
    QCoro::Task<> commit(QString, QList<float>, QDateTime, ArchivedPCMStream, bool, qint64) override
    {
        ++commits;
        co_return;
    }
    void windowHandled(ArchivedPCMStream, qint64) override {}
    void windowLost(ArchivedPCMStream) override {}
    void consolidate() override {}
    void finishRange() override {}
    void showProgress(const QString&) override {}
    void log(const QString& line) override { lines.append(line); }
    void logTranscript(const QString&, double, double) override {}
    QCoro::Task<MeetingModel> ensureModelLoaded() override { co_return co_await SpeechEngines::ensureArchiveModelLoaded({}); }
    bool dictationModelInstalled() const override { return SpeechEngines::isDictationModelInstalled(); }
    void resetChunkDiarizationSkip() override {}
    void suspendBackgroundModelLoad() override {}
    void setPerSegmentEchoSuppressed(bool) override {}
    void afterBatch() override {}
    void setStatusLine(const QString& line) override { lines.append(line); }
    void showMicOnlyNotice() override {}
    void wrapUp() override { wrappedUp = true; }
};

}  // namespace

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

    const auto work = std::make_shared<EngineWork>();
    const bool ok = test::runTask(SavedAudioPass::run(
        {persistence, true, true, true, ReferenceDate::fromSecondsSinceReference(790000000)},
        work));
    SpeechEngines::install({});

    EXPECT_TRUE(ok);
    EXPECT_TRUE(work->wrappedUp);
    EXPECT_EQ(work->commits, 0);
    ASSERT_EQ(work->lines.size(), 2);
    EXPECT_TRUE(work->lines[0].startsWith(QStringLiteral("empty_asr stream=me start=0.0s dur=20.0s rms=")));
    EXPECT_TRUE(work->lines[1].startsWith(QStringLiteral("skip_silent stream=me start=20.0s")));
}
