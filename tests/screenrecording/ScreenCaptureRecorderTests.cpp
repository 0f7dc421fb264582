#include "ChildRole.h"
#include "DecodedTake.h"
#include "EventLoop.h"
#include "PulseAudioEnvironment.h"
#include "QtPrinters.h"
#include "ScopedEnvironmentVariable.h"
#include "TestHome.h"
#include "XvfbServer.h"
#include "platform/AudioSystem.h"
#include "platform/linux/FfmpegMediaFileProbe.h"
#include "platform/linux/PulseAudioSoundPlayer.h"
#include "platform/linux/X11ScreenCaptureRecorder.h"
#include "screenrecording/ScreenRecordingTakeFolder.h"
#include "LinuxBackends.h"

#include <QFileInfo>
#include <QMutex>
#include <QCoreApplication>
#include <QProcess>
#include <csignal>
#include <QTest>
#include <gtest/gtest.h>

namespace vesk {
namespace {

[[maybe_unused]] const auto* const environment = test::PulseAudioEnvironment::install();

constexpr double kToneAmplitude = 0.5;
constexpr double kSampleRate = 48000.0;
constexpr auto kRecordingChild = "screen-recording-child";

// A take of the whole test display at a low rate, without the microphone.
CaptureSettings smallTake()
{
    CaptureSettings settings;
    settings.longEdge = 1280;
    settings.framesPerSecond = 10;
    settings.includeMicrophone = false;
    settings.outputFolder = ScreenRecordingTakeFolder::ensure();
    return settings;
}

// A program recording until it is killed: it names its file on its first line of output.
const bool childRegistered = test::registerChildRole(QString::fromLatin1(kRecordingChild), [] {
    FfmpegMediaFileProbe probe;
    X11ScreenCaptureRecorder recorder(test::linuxAudio(), probe);
    const QList<CaptureDisplay> displays = test::runTask(recorder.shareableDisplays());
    const CaptureSettings settings = smallTake();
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
            display = new test::ScopedEnvironmentVariable("DISPLAY", xvfb->display().toLocal8Bit());
    }
    static void TearDownTestSuite()
    {
        delete display;
        display = nullptr;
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
    static inline test::ScopedEnvironmentVariable* display = nullptr;
    test::TestHome home;
    FfmpegMediaFileProbe probe;
};

test::XvfbServer* ScreenCaptureRecorderTest::xvfb = nullptr;

TEST_F(ScreenCaptureRecorderTest, APausedStretchLeavesNothingInTheFileAndTheTakeOpensAsHevcWithAacSound)
{
    X11ScreenCaptureRecorder recorder(test::linuxAudio(), probe);
    ASSERT_EQ(recorder.unavailableReason(), QString());
    const QList<CaptureDisplay> displays = test::runTask(recorder.shareableDisplays());
    ASSERT_FALSE(displays.isEmpty());
    EXPECT_EQ(displays.first().frame, QRect(0, 0, 1280, 800));

    test::PulseAudioServer* pulse = test::PulseAudioEnvironment::server();
    const QString tone = pulse->writeTone(QStringLiteral("take-tone"), 440.0, 12.0, kToneAmplitude);
    paintDesktop("#ff0000");
    const CaptureSettings settings = smallTake();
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

// Everything the speakers play, as a listener in the room hears it: the whole monitor, left channel.
class SpeakerListener {
public:
    SpeakerListener()
    {
        AudioStreamFormat format;
        format.sampleRate = kSampleRate;
        format.channels = 2;
        format.encoding = AudioSampleEncoding::float32;
        const AudioQuery<quint32> speakers = test::linuxAudio().defaultOutputDevice();
        if (!speakers.value)
            return;
        auto stream = test::linuxAudio().createOutputCaptureStream(*speakers.value, format);
        if (!stream.value)
            return;
        m_stream = std::move(*stream.value);
        m_stream->installTap(
            [this](AudioInputBuffer buffer) {
                const QMutexLocker locker(&m_mutex);
                const auto* samples = reinterpret_cast<const float*>(buffer.bytes.constData());
                for (qsizetype i = 0; i + 1 < buffer.bytes.size() / qsizetype(sizeof(float)); i += 2)
                    m_left.append(samples[i]);
            },
            960);
        m_stream->start();
    }
    bool isListening() const { return m_stream != nullptr; }
    // The amplitude of the sine of `frequency` over the last second heard.
    double recentAmplitude(double frequency)
    {
        const QMutexLocker locker(&m_mutex);
        const qsizetype second = qsizetype(kSampleRate);
        if (m_left.size() < second)
            return 0.0;
        return test::sineAmplitude(m_left.constData() + m_left.size() - second, second, 1, frequency, kSampleRate);
    }

private:
    QMutex m_mutex;
    QList<float> m_left;
    std::unique_ptr<AudioCaptureStream> m_stream;
};

TEST_F(ScreenCaptureRecorderTest, OurOwnCuesAreHeardButStayOutOfTheTakeWhileOtherSoundsGoIn)
{
    constexpr double kOtherFrequency = 440.0;
    constexpr double kCueFrequency = 1250.0;
    constexpr double kPresent = 0.1;
    constexpr double kAbsent = 0.05;
    test::PulseAudioServer* pulse = test::PulseAudioEnvironment::server();
    const QString tone = pulse->writeTone(QStringLiteral("other-tone"), kOtherFrequency, 30.0, kToneAmplitude);
    const QString cue = pulse->writeTone(QStringLiteral("own-cue"), kCueFrequency, 20.0, kToneAmplitude);
    SpeakerListener listener;
    ASSERT_TRUE(listener.isListening());
    // The other program already plays when the take starts; the cue starts during it.
    auto playing = pulse->startPlaying(tone, QString::fromLatin1(test::PulseAudioServer::speakersSink));
    ASSERT_TRUE(test::waitUntil([&] { return listener.recentAmplitude(kOtherFrequency) > kPresent; },
                                std::chrono::seconds(30)));

    X11ScreenCaptureRecorder recorder(test::linuxAudio(), probe);
    const QList<CaptureDisplay> displays = test::runTask(recorder.shareableDisplays());
    ASSERT_FALSE(displays.isEmpty());
    const CaptureSettings settings = smallTake();
    test::runTask(recorder.start(displays.first(), {}, settings));
    QTest::qWait(1000);
    PulseAudioSoundPlayer cues(PulseAudioConnection::shared());
    cues.play(0, cue, 1.0);
    // However slowly the machine runs, the cue has sounded for a while in the room before the take ends.
    ASSERT_TRUE(test::waitUntil([&] { return listener.recentAmplitude(kCueFrequency) > kPresent; },
                                std::chrono::seconds(30)))
        << "the cue never reached the speakers";
    QTest::qWait(2000);
    const ScreenRecordingOutputs outputs = test::runTask(recorder.stop());
    playing->kill();
    playing->waitForFinished();

    const test::DecodedTake decoded = test::decodeTake(outputs.videoURL);
    ASSERT_TRUE(decoded.opened);
    // Judged in tenths of a second, after the first half second in which the mix gathers its cushion.
    const qsizetype window = qsizetype(kSampleRate / 10);
    const qsizetype from = qsizetype(kSampleRate / 2);
    ASSERT_GT(decoded.leftSound.size(), from + 20 * window);
    int windows = 0;
    int withOther = 0;
    double loudestCue = 0.0;
    for (qsizetype at = from; at + window <= decoded.leftSound.size(); at += window, ++windows) {
        const float* samples = decoded.leftSound.constData() + at;
        withOther += test::sineAmplitude(samples, window, 1, kOtherFrequency, kSampleRate) > kPresent ? 1 : 0;
        loudestCue = std::max(loudestCue, test::sineAmplitude(samples, window, 1, kCueFrequency, kSampleRate));
    }
    EXPECT_GE(withOther, windows * 8 / 10) << "the other program's sound is in the take";
    EXPECT_LT(loudestCue, kAbsent) << "our own cue is not";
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
    X11ScreenCaptureRecorder recorder(test::linuxAudio(), probe);
    EXPECT_THROW(test::runTask(recorder.stop()), ScreenCaptureRecorderError);
}

TEST(ScreenCaptureRecorderWaylandTest, AWaylandSessionIsReportedInOneSentenceInsteadOfRecordingBlack)
{
    const QByteArray previous = qgetenv("XDG_SESSION_TYPE");
    qputenv("XDG_SESSION_TYPE", "wayland");
    FfmpegMediaFileProbe probe;
    X11ScreenCaptureRecorder recorder(test::linuxAudio(), probe);
    const QString reason = recorder.unavailableReason();
    EXPECT_TRUE(reason.startsWith("Screen recording needs an X11 session: ")) << qPrintable(reason);
    EXPECT_THROW(test::runTask(recorder.start({}, {}, {})), Error);
    qputenv("XDG_SESSION_TYPE", previous);
}

}  // namespace
}  // namespace vesk
