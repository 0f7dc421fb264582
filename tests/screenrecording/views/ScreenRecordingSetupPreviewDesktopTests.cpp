#include "ChildRole.h"
#include "EventLoop.h"
#include "FakeClock.h"
#include "LineProtocolProcess.h"
#include "ScopedEnvironmentVariable.h"
#include "XvfbServer.h"
#include "platform/AudioSystem.h"
#include "platform/linux/FfmpegMediaFileProbe.h"
#include "platform/linux/X11ScreenCaptureRecorder.h"
#include "screenrecording/views/ScreenRecordingSetupPreviewController.h"
#include "screenrecording/views/ScreenSetupPreviewView.h"
#include "LinuxBackends.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <gtest/gtest.h>

namespace vesk::test {
namespace {

constexpr auto kPatternRole = "preview-pattern-window";
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;

// The test pattern: a window over the left half of the screen, red above and green below, on a blue desktop.
class PatternWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width(), height() / 2), Qt::red);
        painter.fillRect(QRect(0, height() / 2, width(), height() - height() / 2), Qt::green);
    }
};

// Shows the pattern window on the X server in DISPLAY, says "ready" once it is drawn, and stays until its input
// closes.
const bool patternRegistered = registerChildRole(QString::fromLatin1(kPatternRole), [] {
    PatternWindow window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setGeometry(0, 0, kScreenWidth / 2, kScreenHeight);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 2;
    window.repaint();
    QCoreApplication::processEvents();
    std::fprintf(stdout, "ready\n");
    std::fflush(stdout);
    char line[16];
    while (std::fgets(line, sizeof line, stdin))
        ;
    return 0;
});

class SetupPreviewDesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        xvfb = new XvfbServer();
        // The recorder grabs from whatever DISPLAY names, as the program does.
        if (xvfb->start(kScreenWidth, kScreenHeight))
            display = new test::ScopedEnvironmentVariable("DISPLAY", xvfb->display().toLocal8Bit());
    }
    static void TearDownTestSuite()
    {
        delete display;
        display = nullptr;
        delete xvfb;
        xvfb = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(xvfb->isRunning()) << qPrintable(xvfb->describe()); }

    static XvfbServer* xvfb;
    static inline test::ScopedEnvironmentVariable* display = nullptr;
};

XvfbServer* SetupPreviewDesktopTest::xvfb = nullptr;

TEST_F(SetupPreviewDesktopTest, TheStillShowsWhatIsOnTheDisplayScaledDownAndTheRightWayUp)
{
    xvfb->run(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("blue")});
    LineProtocolProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VESK_TEST_ROLE"), QString::fromLatin1(kPatternRole));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), xvfb->display());
    ASSERT_TRUE(window.start(QCoreApplication::applicationFilePath(), environment, "ready")) << qPrintable(window.error());

    FfmpegMediaFileProbe probe;
    X11ScreenCaptureRecorder recorder(test::linuxAudio(), probe);
    ASSERT_EQ(recorder.unavailableReason(), QString());
    const QList<CaptureDisplay> displays = runTask(recorder.shareableDisplays());
    ASSERT_FALSE(displays.isEmpty());
    ASSERT_EQ(displays.first().frame, QRect(0, 0, kScreenWidth, kScreenHeight));

    FakeClock clock;
    ScreenRecordingSetupPreviewController controller(recorder, clock);
    ScreenSetupPreviewView view(controller);
    runTask(controller.activate(displays.first(), false));
    const QImage still = view.snapshot();
    ASSERT_FALSE(still.isNull()) << "status: " << qPrintable(view.statusText());
    EXPECT_FALSE(view.isStatusShown());
    // X11 frames are in pixels, one pixel per point: 1280 x 800 fits into 960 x 600.
    EXPECT_EQ(still.size(), QSize(960, 600));

    const auto colourAt = [&](double x, double y) {
        return QColor(still.pixel(int(x * still.width()), int(y * still.height())));
    };
    // Away from the middle, where the pointer is drawn in.
    EXPECT_EQ(colourAt(0.2, 0.2), QColor(Qt::red));
    EXPECT_EQ(colourAt(0.2, 0.8), QColor(Qt::green));
    EXPECT_EQ(colourAt(0.8, 0.2), QColor(Qt::blue));
    EXPECT_EQ(colourAt(0.8, 0.8), QColor(Qt::blue));
}

TEST_F(SetupPreviewDesktopTest, AStillOfARegionOutsideTheScreenFailsAsUnavailable)
{
    FfmpegMediaFileProbe probe;
    X11ScreenCaptureRecorder recorder(test::linuxAudio(), probe);
    FakeClock clock;
    ScreenRecordingSetupPreviewController controller(recorder, clock);
    ScreenSetupPreviewView view(controller);
    const CaptureDisplay gone{99, QRect(5000, 5000, 800, 600), QStringLiteral("Gone")};
    runTask(controller.activate(gone, false));
    EXPECT_TRUE(view.snapshot().isNull());
    EXPECT_EQ(view.statusText(), ScreenRecordingSetupPreviewController::unavailableText);
}

}  // namespace
}  // namespace vesk::test
