// The overlay's views and panels on the offscreen platform: texts, states, placement, the windows it asks to leave
// out, and its buttons driving a session.
#include "EventLoop.h"
#include "FakeClock.h"
#include "FakeScreenCapture.h"
#include "PhasePrinter.h"
#include "QtPrinters.h"
#include "TestHome.h"
#include "widgets/PulsingDot.h"
#include "screenrecording/ScreenRecordingSession.h"
#include "screenrecording/overlay/OverlayPanel.h"
#include "screenrecording/overlay/ScreenOutlineView.h"
#include "screenrecording/overlay/ScreenRecordingFloatingControlsView.h"
#include "screenrecording/overlay/ScreenRecordingOverlayController.h"
#include "screenrecording/overlay/ScreenRecordingOverlayLayout.h"
#include "screenrecording/widgets/WebcamBubble.h"

#include <QCamera>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace vesk {
namespace {

namespace Layout = ScreenRecordingOverlayLayout;
using namespace std::chrono_literals;

const CaptureDisplay kDisplay{1, QRect(0, 0, 800, 600), QStringLiteral("Primary")};

QScreen* screen()
{
    return QGuiApplication::primaryScreen();
}

TEST(ScreenRecordingFloatingControlsView, TheTimeIsMinutesAndSecondsWithoutWrappingIntoHours)
{
    const std::pair<int, const char*> cases[] = {{0, "00:00"}, {59, "00:59"}, {60, "01:00"}, {3725, "62:05"},
                                                 {6000, "100:00"}};
    ScreenRecordingFloatingControlsView view;
    for (const auto& [seconds, text] : cases) {
        view.setElapsedSeconds(seconds);
        EXPECT_EQ(view.timeLabel()->text(), QString::fromLatin1(text)) << seconds;
    }
}

TEST(ScreenRecordingFloatingControlsView, PausedShowsResumeAndASteadyOrangeDotRunningShowsPauseAndAPulsingRedOne)
{
    ScreenRecordingFloatingControlsView view;
    EXPECT_EQ(view.pauseResumeButton()->toolTip(), "Pause");
    EXPECT_EQ(view.stopButton()->toolTip(), "Stop");
    EXPECT_TRUE(view.statusDot()->isPulsing());
    EXPECT_EQ(view.statusDot()->colour(), QColor(255, 59, 48));
    const QImage runningSymbol = view.pauseResumeButton()->icon().pixmap(11).toImage();

    view.setPaused(true);
    EXPECT_EQ(view.pauseResumeButton()->toolTip(), "Resume");
    EXPECT_FALSE(view.statusDot()->isPulsing());
    EXPECT_EQ(view.statusDot()->colour(), QColor(255, 149, 0));
    EXPECT_NE(view.pauseResumeButton()->icon().pixmap(11).toImage(), runningSymbol) << "the symbol changes to play";

    view.setPaused(false);
    EXPECT_EQ(view.pauseResumeButton()->toolTip(), "Pause");
    EXPECT_TRUE(view.statusDot()->isPulsing());
    EXPECT_EQ(view.pauseResumeButton()->icon().pixmap(11).toImage(), runningSymbol);
}

TEST(ScreenRecordingOverlayLayout, TheScreenOfADisplayIsFoundByNameElseByPlace)
{
    const QList<Layout::ScreenEntry> screens{{QStringLiteral("DP-1"), QRect(0, 0, 1920, 1080)},
                                             {QStringLiteral("HDMI-1"), QRect(1920, 0, 1280, 1024)}};
    struct Case {
        CaptureDisplay display;
        int index;
    };
    const Case cases[] = {
        {{7, QRect(0, 0, 1, 1), QStringLiteral("HDMI-1")}, 1},
        {{7, QRect(1920, 0, 1280, 1024), QStringLiteral("monitor-2")}, 1},
        {{7, QRect(0, 0, 1920, 1080), QString()}, 0},
        {{7, QRect(0, 0, 800, 600), QStringLiteral("VGA-1")}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Layout::screenIndexForDisplay(screens, c.display), c.index) << c.display.name.toStdString();
}

TEST(ScreenRecordingOverlayLayout, ControlsSitAtTheTopCentreAndTheBubbleInTheBottomRightCornerOfTheUsableArea)
{
    // A screen right of another, with a panel of 30 pixels along its top.
    const QRect available(1920, 30, 1280, 994);
    EXPECT_EQ(Layout::controlsRect(available), QRect(1920 + 640 - 100, 30 + 20, 200, 48));
    EXPECT_EQ(Layout::webcamRect(available), QRect(1920 + 1280 - 168 - 28, 30 + 994 - 168 - 28, 168, 168));
    const QRegion ring = Layout::outlineRing(QSize(1280, 1024), 4);
    for (const QPoint inside : {QPoint(0, 0), QPoint(3, 500), QPoint(1279, 1023), QPoint(640, 1020)})
        EXPECT_TRUE(ring.contains(inside)) << inside.x() << "," << inside.y();
    for (const QPoint outside : {QPoint(4, 500), QPoint(640, 512), QPoint(1275, 4)})
        EXPECT_FALSE(ring.contains(outside)) << outside.x() << "," << outside.y();
}

class ScreenRecordingOverlayControllerTest : public ::testing::Test {
protected:
    ScreenRecordingOverlayControllerTest() { overlay.setCameras({}); }
    ScreenRecordingOverlayController overlay;
};

TEST_F(ScreenRecordingOverlayControllerTest, TheOutlineFramesTheWholeScreenAndLetsClicksThrough)
{
    ASSERT_NE(screen(), nullptr);
    overlay.show(kDisplay, 0, false, false);
    OverlayPanel* outline = overlay.outlinePanel();
    ASSERT_NE(outline, nullptr);
    EXPECT_TRUE(outline->isVisible());
    EXPECT_EQ(outline->geometry(), screen()->geometry());
    EXPECT_TRUE(outline->windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(outline->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(outline->mask(), Layout::outlineRing(screen()->geometry().size(), 4)) << "only the frame is the window";

    // The frame is drawn in red along every edge, and nothing inside it.
    const QImage drawn = outline->content()->grab().toImage();
    EXPECT_GT(drawn.pixelColor(1, drawn.height() / 2).red(), 240);
    EXPECT_LT(drawn.pixelColor(1, drawn.height() / 2).green(), 80);
    EXPECT_GT(drawn.pixelColor(drawn.width() / 2, drawn.height() - 2).red(), 240);
    EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2).alpha(), 0);

    const QRect controls = overlay.controlsPanel()->geometry();
    EXPECT_EQ(controls, Layout::controlsRect(screen()->availableGeometry()));
    EXPECT_FALSE(overlay.controlsPanel()->windowFlags().testFlag(Qt::WindowTransparentForInput));
    // Cut to its rounded bar: a corner pixel is not part of the window.
    EXPECT_FALSE(overlay.controlsPanel()->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(overlay.controlsPanel()->mask().contains(QPoint(100, 24)));
    EXPECT_TRUE(overlay.controlsPanel()->mask().contains(QPoint(12, 1)));
}

TEST_F(ScreenRecordingOverlayControllerTest, OnlyTheVisibleOutlineAndControlsAreLeftOutOfTheRecordingOutlineFirst)
{
    EXPECT_TRUE(overlay.excludedWindowNumbers().isEmpty()) << "nothing shown yet";
    overlay.show(kDisplay, 0, false, true);
    ASSERT_NE(overlay.webcamPanel(), nullptr);
    const QList<quint32> numbers = overlay.excludedWindowNumbers();
    ASSERT_EQ(numbers.size(), 2);
    EXPECT_EQ(numbers[0], quint32(overlay.outlinePanel()->winId()));
    EXPECT_EQ(numbers[1], quint32(overlay.controlsPanel()->winId()));
    EXPECT_FALSE(numbers.contains(quint32(overlay.webcamPanel()->winId()))) << "the bubble is recorded";

    overlay.hideAll();
    EXPECT_EQ(overlay.outlinePanel(), nullptr);
    EXPECT_EQ(overlay.controlsPanel(), nullptr);
    EXPECT_EQ(overlay.webcamPanel(), nullptr);
    EXPECT_TRUE(overlay.excludedWindowNumbers().isEmpty());
}

TEST_F(ScreenRecordingOverlayControllerTest, TheButtonsReportAndAfterHideAllANewTakeGetsNewPanelsWithoutTheOldOnes)
{
    QSignalSpy pauses(&overlay, &ScreenRecordingOverlay::pauseResumeRequested);
    QSignalSpy stops(&overlay, &ScreenRecordingOverlay::stopRequested);
    overlay.show(kDisplay, 12, false, false);
    EXPECT_EQ(overlay.controls()->timeLabel()->text(), "00:12");
    QPointer<ScreenRecordingFloatingControlsView> first = overlay.controls();
    QTest::mouseClick(first->pauseResumeButton(), Qt::LeftButton);
    QTest::mouseClick(first->stopButton(), Qt::LeftButton);
    EXPECT_EQ(pauses.count(), 1);
    EXPECT_EQ(stops.count(), 1);

    overlay.hideAll();
    EXPECT_TRUE(first.isNull()) << "the last take's controls are gone with their buttons";
    overlay.show(kDisplay, 0, true, false);
    ASSERT_NE(overlay.controls(), nullptr);
    EXPECT_EQ(overlay.controls()->timeLabel()->text(), "00:00");
    EXPECT_EQ(overlay.controls()->pauseResumeButton()->toolTip(), "Resume");
    QTest::mouseClick(overlay.controls()->stopButton(), Qt::LeftButton);
    EXPECT_EQ(stops.count(), 2);
}

TEST_F(ScreenRecordingOverlayControllerTest, TheControlsAreDraggedByTheirBackground)
{
    overlay.show(kDisplay, 0, false, false);
    QWidget* view = overlay.controls();
    const QPoint start = overlay.controlsPanel()->pos();
    const QPoint grip = view->mapToGlobal(QPoint(4, 4));
    const QPoint delta(30, 20);
    auto send = [&](QEvent::Type type, const QPoint& global, Qt::MouseButtons buttons) {
        QMouseEvent event(type, view->mapFromGlobal(global), global, Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &event);
    };
    send(QEvent::MouseButtonPress, grip, Qt::LeftButton);
    send(QEvent::MouseMove, grip + delta, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, grip + delta, Qt::NoButton);
    EXPECT_EQ(overlay.controlsPanel()->pos(), start + delta);
    // A move without the button held does not drag.
    send(QEvent::MouseMove, grip + delta * 2, Qt::NoButton);
    EXPECT_EQ(overlay.controlsPanel()->pos(), start + delta);
}

TEST_F(ScreenRecordingOverlayControllerTest, WithoutACameraTheBubbleSaysSoInWhiteOnBlackInTheBottomRightCorner)
{
    overlay.show(kDisplay, 0, false, true);
    WebcamBubble* bubble = overlay.webcam();
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->message(), "No camera found");
    EXPECT_FALSE(bubble->hasCameraSession());
    EXPECT_EQ(overlay.webcamPanel()->geometry(), Layout::webcamRect(screen()->availableGeometry()));
    EXPECT_EQ(overlay.webcamPanel()->mask(), QRegion(QRect(0, 0, 168, 168), QRegion::Ellipse)) << "a round window";

    const QImage drawn = bubble->grab().toImage();
    EXPECT_EQ(drawn.pixelColor(30, 84), QColor(Qt::black));
    int white = 0;
    for (int y = 74; y < 95; ++y) {
        for (int x = 20; x < 148; ++x)
            white += drawn.pixelColor(x, y).lightness() > 200 ? 1 : 0;
    }
    EXPECT_GT(white, 0) << "the sentence is written across the middle";

    // Shown again, the bubble stays one and goes back to its corner.
    overlay.webcamPanel()->move(10, 10);
    overlay.show(kDisplay, 0, false, true);
    EXPECT_EQ(overlay.webcam(), bubble);
    EXPECT_EQ(overlay.webcamPanel()->geometry(), Layout::webcamRect(screen()->availableGeometry()));

    // Without the camera in the take, no bubble.
    overlay.show(kDisplay, 0, false, false);
    EXPECT_EQ(overlay.webcamPanel(), nullptr);
}

TEST(WebcamBubble, TellsACameraStillStartingFromOneThatCannotBeOpenedFromNoneAtAll)
{
    using State = WebcamBubble::CameraState;
    const struct {
        const char* name;
        bool found;
        QCamera::Error error;
        bool active;
        State state;
    } cases[] = {
        {"no camera", false, QCamera::NoError, false, State::none},
        {"no camera, and Qt reports an error for the missing one", false, QCamera::CameraError, false, State::none},
        {"opened and asked to start", true, QCamera::NoError, false, State::starting},
        {"delivering pictures", true, QCamera::NoError, true, State::running},
        {"busy or refused", true, QCamera::CameraError, false, State::unavailable},
        {"failing while it ran", true, QCamera::CameraError, true, State::unavailable},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebcamBubble::stateOf(c.found, c.error, c.active), c.state) << c.name;

    WebcamBubble bubble(168, 2.0);
    bubble.setMessages({QStringLiteral("Waiting for camera\u2026"), QStringLiteral("Camera could not be opened"),
                        QStringLiteral("No camera found")});
    EXPECT_FALSE(bubble.start(std::optional<QCameraDevice>()));
    EXPECT_EQ(bubble.message(), "No camera found");

    // A camera object Qt Multimedia made for a device it cannot open (this machine has none to open): the bubble
    // says the camera could not be opened, not that there is none, and keeps no session.
    auto camera = std::make_unique<QCamera>();
    ASSERT_NE(camera->error(), QCamera::NoError) << "a camera opened here: this case needs a machine without one";
    EXPECT_FALSE(bubble.start(std::move(camera)));
    EXPECT_EQ(bubble.cameraState(), State::unavailable);
    EXPECT_EQ(bubble.message(), "Camera could not be opened");
    EXPECT_FALSE(bubble.hasCameraSession());
    const QImage drawn = bubble.grab().toImage();
    int white = 0;
    for (int y = 74; y < 95; ++y) {
        for (int x = 20; x < 148; ++x)
            white += drawn.pixelColor(x, y).lightness() > 200 ? 1 : 0;
    }
    EXPECT_GT(white, 0) << "the sentence is written across the middle";
}

TEST(ScreenRecordingOverlayController, OffX11TheOverlaySaysItCannotWorkSoTheProgramShowsNone)
{
    ASSERT_NE(QGuiApplication::platformName(), "xcb");
    EXPECT_FALSE(ScreenRecordingOverlayController::unavailableReason().isEmpty());
}

TEST(WebcamBubble, NoCameraIsChosenFromNone)
{
    EXPECT_FALSE(WebcamBubble::chooseCamera({}).has_value());
}

// The controls' buttons on a session whose recorder is a stand-in: pause, resume and stop reach it, and the
// controls follow its clock and phase.
class OverlayDrivenSessionTest : public ::testing::Test {
protected:
    OverlayDrivenSessionTest()
    {
        overlay.setCameras({});
        session = std::make_unique<ScreenRecordingSession>(
            ScreenRecordingPlatform{&recorder, &probe, nullptr, &overlay, nullptr, nullptr});
        test::runTask(session->preparePermissions());
    }
    void pass(std::chrono::milliseconds span)
    {
        for (auto done = 0ms; done < span; done += 50ms) {
            clock.advance(50ms);
            test::settle();
        }
    }

    test::TestHome home;
    test::FakeClock clock;
    test::FakeScreenCaptureRecorder recorder;
    test::FakeMediaFileProbe probe;
    ScreenRecordingOverlayController overlay;
    std::unique_ptr<ScreenRecordingSession> session;
};

TEST_F(OverlayDrivenSessionTest, TheControlsPauseResumeAndStopTheTakeAndShowItsTime)
{
    session->startRecording();
    test::settle();
    ASSERT_EQ(session->phase(), ScreenRecordingPhase::recording());
    ASSERT_NE(overlay.controls(), nullptr);
    EXPECT_EQ(recorder.startedExcluding, overlay.excludedWindowNumbers()) << "the recorder leaves the panels out";
    EXPECT_EQ(recorder.startedExcluding.size(), 2);

    pass(3s);
    EXPECT_EQ(overlay.controls()->timeLabel()->text(), "00:03");
    QTest::mouseClick(overlay.controls()->pauseResumeButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::paused());
    EXPECT_EQ(recorder.pauseCount, 1);
    EXPECT_EQ(overlay.controls()->pauseResumeButton()->toolTip(), "Resume");
    EXPECT_FALSE(overlay.controls()->statusDot()->isPulsing());

    pass(5s);
    EXPECT_EQ(overlay.controls()->timeLabel()->text(), "00:03") << "paused time is not counted";
    QTest::mouseClick(overlay.controls()->pauseResumeButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::recording());
    EXPECT_EQ(overlay.controls()->pauseResumeButton()->toolTip(), "Pause");
    pass(2s);
    EXPECT_EQ(overlay.controls()->timeLabel()->text(), "00:05");

    QTest::mouseClick(overlay.controls()->stopButton(), Qt::LeftButton);
    pass(ScreenRecordingSession::pauseBeforeStop);
    test::settle();
    EXPECT_EQ(recorder.stopCount, 1);
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::trimming());
    EXPECT_EQ(session->drafts().size(), 1);
    EXPECT_EQ(overlay.outlinePanel(), nullptr) << "the overlay is gone with the take";
    EXPECT_EQ(overlay.controlsPanel(), nullptr);
}

}  // namespace
}  // namespace vesk
