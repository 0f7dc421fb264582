// A desktop of two monitors, the second left of or above the primary one, on Xorg's dummy driver: the displays
// the recorder offers and the places of clicks on each.
#include "EventLoop.h"
#include "XorgDummyServer.h"
#include "platform/AudioSystem.h"
#include "platform/linux/FfmpegMediaFileProbe.h"
#include "platform/linux/X11ScreenCaptureRecorder.h"
#include "platform/linux/XInputClickMonitor.h"
#include "screenrecording/ScreenRecordingClickCapture.h"
#include "LinuxBackends.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vesk {
namespace {

using namespace std::chrono_literals;

class MonitorLayoutTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (server)
            return;
        server = new test::XorgDummyServer();
        // The recorder and the shared connection open whatever DISPLAY names, as the program does.
        if (server->start())
            qputenv("DISPLAY", server->display().toLocal8Bit());
    }
    void SetUp() override { ASSERT_TRUE(server->isRunning()) << qPrintable(server->error()); }

    static inline test::XorgDummyServer* server = nullptr;
};

struct Layout {
    const char* name;
    QRect primary;
    QRect second;
};

TEST_F(MonitorLayoutTest, BothMonitorsAreOfferedAndAClickOnEachLandsWhereItWasMadeOnIt)
{
    const Layout layouts[] = {
        {"second left of the primary", QRect(800, 0, 1024, 768), QRect(0, 0, 800, 600)},
        {"second above the primary", QRect(0, 600, 1024, 768), QRect(100, 0, 800, 600)},
    };
    FfmpegMediaFileProbe probe;
    X11ScreenCaptureRecorder recorder(test::linuxAudio(), probe);
    XInputClickMonitor monitor;
    ASSERT_EQ(monitor.unavailableReason(), QString());
    QSignalSpy heard(&monitor, &PointerClickMonitor::clicked);
    ScreenRecordingClickCapture capture(&monitor);
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        ASSERT_TRUE(server->layOutMonitors({layout.primary, layout.second})) << qPrintable(server->error());

        const QList<CaptureDisplay> displays = test::runTask(recorder.shareableDisplays());
        ASSERT_EQ(displays.size(), 2);
        EXPECT_EQ(displays[0].frame, layout.primary) << "the primary monitor comes first";
        EXPECT_EQ(displays[1].frame, layout.second);
        EXPECT_NE(displays[0].displayID, displays[1].displayID);

        for (const CaptureDisplay& display : displays) {
            capture.start(display.frame);
            // A quarter across and three quarters down the recorded monitor, counted from its top left.
            const QPoint at = display.frame.topLeft()
                              + QPoint(display.frame.width() / 4, display.frame.height() * 3 / 4);
            const qsizetype before = heard.count();
            server->run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()),
                                                    QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
            ASSERT_TRUE(test::waitUntil([&] { return heard.count() > before; }, 20s));
            const QList<ScreenRecordingClickEvent> events = capture.stop();
            ASSERT_EQ(events.size(), 1);
            EXPECT_DOUBLE_EQ(events.first().x, 0.25) << qPrintable(display.name);
            EXPECT_DOUBLE_EQ(events.first().y, 0.75) << qPrintable(display.name);
        }
    }
}

}  // namespace
}  // namespace vesk
