#include "ChildRole.h"
#include "DecodedTake.h"
#include "EventLoop.h"
#include "PulseAudioEnvironment.h"
#include "QtPrinters.h"
#include "TestHome.h"
#include "XvfbServer.h"
#include "platform/AudioSystem.h"
#include "platform/linux/FfmpegMediaFileProbe.h"
#include "platform/linux/X11ScreenCaptureRecorder.h"
#include "screenrecording/ScreenRecordingTakeFolder.h"

#include <QFileInfo>
#include <QCoreApplication>
#include <QProcess>
#include <csignal>
#include <QTest>
#include <gtest/gtest.h>

namespace vesk {
namespace {

[[maybe_unused]] const auto* const environment = test::PulseAudioEnvironment::install();

constexpr double kToneAmplitude = 0.5;
constexpr auto kRecordingChild = "screen-recording-child";

// A program recording until it is killed: it names its file on its first line of output.
const bool childRegistered = test::registerChildRole(QString::fromLatin1(kRecordingChild), [] {
    FfmpegMediaFileProbe probe;
    X11ScreenCaptureRecorder recorder(AudioSystem::shared(), probe);
    const QList<CaptureDisplay> displays = test::runTask(recorder.shareableDisplays());
    CaptureSettings settings;
    settings.longEdge = 1280;
    settings.framesPerSecond = 10;
    settings.includeMicrophone = false;
    settings.outputFolder = ScreenRecordingTakeFolder::ensure();
    test::runTask(recorder.start(displays.first(), {}, settings));
    std::fprintf(stdout, "%s\n", qPrintable(recorder.outputURL().value_or(QString())));
    std::fflush(stdout);
    QTest::qWait(60000);
    return 1;
});

class ScreenCaptureRecorderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        xvfb = new test::XvfbServer();
        // The recorder opens its own connection to whatever DISPLAY names, as the program does.
        if (xvfb->start())
            qputenv("DISPLAY", xvfb->display().toLocal8Bit());
    }
    static void TearDownTestSuite()
    {
        delete xvfb;
        xvfb = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(xvfb->isRunning()) << qPrintable(xvfb->error());
        ASSERT_TRUE(test::PulseAudioEnvironment::require());
    }
    void paintDesktop(const char* colour) { xvfb->run(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QLatin1String(colour)}); }

    static test::XvfbServer* xvfb;
    test::TestHome home;
    FfmpegMediaFileProbe probe;
};

test::XvfbServer* ScreenCaptureRecorderTest::xvfb = nullptr;

TEST_F(ScreenCaptureRecorderTest, APausedStretchLeavesNothingInTheFileAndTheTakeOpensAsHevcWithAacSound)
{
    X11ScreenCaptureRecorder recorder(AudioSystem::shared(), probe);
    ASSERT_EQ(recorder.unavailableReason(), QString());
    const QList<CaptureDisplay> displays = test::runTask(recorder.shareableDisplays());
    ASSERT_FALSE(displays.isEmpty());
    EXPECT_EQ(displays.first().frame, QRect(0, 0, 1280, 800));

    test::PulseAudioServer* pulse = test::PulseAudioEnvironment::server();
    const QString tone = pulse->writeTone(QStringLiteral("take-tone"), 440.0, 12.0, kToneAmplitude);
    paintDesktop("#ff0000");
    CaptureSettings settings;
    settings.longEdge = 1280;
    settings.framesPerSecond = 10;
    settings.includeMicrophone = false;
    settings.outputFolder = ScreenRecordingTakeFolder::ensure();
    test::runTask(recorder.start(displays.first(), {}, settings));
    auto playing = pulse->startPlaying(tone, QString::fromLatin1(test::PulseAudioServer::speakersSink));

    QTest::qWait(4000);
    recorder.pause();
    paintDesktop("#00ff00");
    QTest::qWait(2000);
    paintDesktop("#0000ff");
    recorder.resume();
    QTest::qWait(2000);
    EXPECT_GT(recorder.healthSnapshot().videoFrameCount, 0);
    EXPECT_GT(recorder.healthSnapshot().systemSampleCount, 0);
    const ScreenRecordingOutputs outputs = test::runTask(recorder.stop());
    playing->kill();
    playing->waitForFinished();

    EXPECT_TRUE(outputs.hasPlayableVideo);
    EXPECT_TRUE(outputs.videoURL.startsWith(settings.outputFolder));
    const auto media = probe.inspect(outputs.videoURL);
    ASSERT_TRUE(media.has_value());
    EXPECT_EQ(media->videoCodec, "hevc");
    EXPECT_EQ(media->audioCodec, "aac");
    EXPECT_NEAR(media->durationSeconds, 6.0, 0.5);

    const test::DecodedTake decoded = test::decodeTake(outputs.videoURL);
    ASSERT_TRUE(decoded.opened);
    EXPECT_EQ(decoded.pictures.count(test::CentreColour::green), 0) << "nothing of the paused stretch is in the file";
    EXPECT_GT(decoded.pictures.count(test::CentreColour::red), 0);
    EXPECT_GT(decoded.pictures.count(test::CentreColour::blue), 0);
    EXPECT_GT(decoded.soundRms, 0.1) << "the tone played into the speakers is in the take";
    EXPECT_NEAR(decoded.soundSeconds, 6.0, 0.75);
}

TEST_F(ScreenCaptureRecorderTest, ATakeKilledWithoutWarningLeavesAFileThatOpens)
{
    ASSERT_TRUE(childRegistered);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VESK_TEST_ROLE"), QString::fromLatin1(kRecordingChild));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(test::waitUntil([&] { return child.canReadLine() || child.state() == QProcess::NotRunning; },
                                std::chrono::seconds(60)));
    const QString file = QString::fromLocal8Bit(child.readLine()).trimmed();
    ASSERT_FALSE(file.isEmpty()) << child.readAllStandardError().constData();
    // Killed only once the growing file already holds a second of pictures, however slowly the machine records.
    ASSERT_TRUE(test::waitUntil([&] { return test::decodeTake(file).pictures.size() >= 10; },
                                std::chrono::seconds(60)))
        << "the take wrote no second of pictures";
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished();

    const auto media = probe.inspect(file);
    ASSERT_TRUE(media.has_value()) << "the fragments written before the kill open";
    EXPECT_EQ(media->videoTracks, 1);
    const test::DecodedTake decoded = test::decodeTake(file);
    EXPECT_GE(decoded.pictures.size(), 10) << "at least the first second's pictures are in the file";
}

TEST_F(ScreenCaptureRecorderTest, AStopWithoutATakeIsRefused)
{
    X11ScreenCaptureRecorder recorder(AudioSystem::shared(), probe);
    EXPECT_THROW(test::runTask(recorder.stop()), ScreenCaptureRecorderError);
}

TEST(ScreenCaptureRecorderWaylandTest, AWaylandSessionIsReportedInOneSentenceInsteadOfRecordingBlack)
{
    const QByteArray previous = qgetenv("XDG_SESSION_TYPE");
    qputenv("XDG_SESSION_TYPE", "wayland");
    FfmpegMediaFileProbe probe;
    X11ScreenCaptureRecorder recorder(AudioSystem::shared(), probe);
    const QString reason = recorder.unavailableReason();
    EXPECT_TRUE(reason.startsWith("Screen recording needs an X11 session: ")) << qPrintable(reason);
    EXPECT_THROW(test::runTask(recorder.start({}, {}, {})), Error);
    qputenv("XDG_SESSION_TYPE", previous);
}

}  // namespace
}  // namespace vesk
