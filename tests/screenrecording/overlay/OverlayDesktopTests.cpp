// A take recorded through the overlay on a real X server with a window manager. The overlay, the session and the
// recorder run in a child of this program on the X server (this program itself runs offscreen); the test clicks
// with xdotool as a user would and decodes the take it saved.
#include "DecodedTake.h"
#include "EventLoop.h"
#include "LineCommands.h"
#include "LineProtocolProcess.h"
#include "ManagedDesktopTest.h"
#include "PulseAudioEnvironment.h"
#include "TestHome.h"
#include "ChildRole.h"
#include "platform/AudioSystem.h"
#include "platform/linux/FfmpegMediaFileProbe.h"
#include "platform/linux/X11ScreenCaptureRecorder.h"
#include "platform/linux/X11ScreenGrabber.h"
#include "screenrecording/ScreenRecordingSession.h"
#include "screenrecording/overlay/OverlayPanel.h"
#include "screenrecording/overlay/ScreenRecordingFloatingControlsView.h"
#include "screenrecording/overlay/ScreenRecordingOverlayController.h"
#include "widgets/FloatingPanel.h"
#include "screenrecording/widgets/WebcamBubble.h"
#include "LinuxBackends.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace vesk {
namespace {

[[maybe_unused]] const auto* const environment = test::PulseAudioEnvironment::install();

constexpr auto kOverlayTakeRole = "overlay-take";
// The window the take films: green, leaving a strip of the (blue) desktop along the left edge.
const QRect kPatternFrame(100, 0, 1180, 800);
const QColor kPatternColour(0, 255, 0);
const char* const kDesktopColour = "#0000ff";

QByteArray rectText(const QRect& rect)
{
    return QStringLiteral("%1,%2,%3,%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()).toLatin1();
}

QRect parseRect(const QByteArray& text)
{
    const QList<QByteArray> parts = text.split(',');
    return parts.size() == 4 ? QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt()) : QRect();
}

QPoint parsePoint(const QByteArray& text)
{
    const QList<QByteArray> parts = text.split(',');
    return parts.size() == 2 ? QPoint(parts[0].toInt(), parts[1].toInt()) : QPoint(-1, -1);
}

QByteArray pointText(const QPoint& point)
{
    return QStringLiteral("%1,%2").arg(point.x()).arg(point.y()).toLatin1();
}

// "r,g,b" of a grabbed pixel: mostly red.
bool reddish(const QByteArray& rgb)
{
    const QList<QByteArray> parts = rgb.split(',');
    return parts.size() == 3 && parts[0].toInt() > 150 && parts[1].toInt() < 100;
}

// The value after `key=` in an answer line.
QByteArray field(const QByteArray& line, const QByteArray& key)
{
    for (const QByteArray& part : line.split(' ')) {
        if (part.startsWith(key + '='))
            return part.mid(key.size() + 1);
    }
    return {};
}

// The filmed application: a plain coloured window counting the clicks that reach it.
class PatternWindow : public QWidget {
public:
    PatternWindow() { setWindowFlag(Qt::FramelessWindowHint); }
    int clicks = 0;
    QPoint lastClick;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kPatternColour); }
    void mousePressEvent(QMouseEvent* event) override
    {
        ++clicks;
        lastClick = event->globalPosition().toPoint();
    }
};

QByteArray centreOf(const QWidget* widget)
{
    return pointText(widget->mapToGlobal(widget->rect().center()));
}

// The overlay on a computer whose camera is there but gives no picture (none can be opened under Xvfb): the
// session asks for the bubble, which shows its sentence on black and is filmed with the take.
class OverlayWithSilentCamera final : public ScreenRecordingOverlay {
public:
    explicit OverlayWithSilentCamera(ScreenRecordingOverlayController& overlay) : m_overlay(overlay)
    {
        connect(&overlay, &ScreenRecordingOverlay::pauseResumeRequested, this,
                &ScreenRecordingOverlay::pauseResumeRequested);
        connect(&overlay, &ScreenRecordingOverlay::stopRequested, this, &ScreenRecordingOverlay::stopRequested);
    }
    void show(const CaptureDisplay& display, int elapsedSeconds, bool isPaused, bool withWebcam) override
    {
        m_overlay.show(display, elapsedSeconds, isPaused, withWebcam);
    }
    void updateControls(int elapsedSeconds, bool isPaused) override { m_overlay.updateControls(elapsedSeconds, isPaused); }
    void hideAll() override { m_overlay.hideAll(); }
    QList<quint32> excludedWindowNumbers() const override { return m_overlay.excludedWindowNumbers(); }
    bool hasCamera() const override { return true; }

private:
    ScreenRecordingOverlayController& m_overlay;
};

QCoro::Task<> startTake(ScreenRecordingSession& session, ScreenRecordingOverlayController& overlay)
{
    co_await session.preparePermissions();
    co_await session.startRecording();
    QByteArray line = "started phase=" + QByteArray::number(int(session.phase().kind()));
    if (ScreenRecordingFloatingControlsView* controls = overlay.controls()) {
        line += " outline=" + rectText(overlay.outlinePanel()->geometry());
        line += " controls=" + rectText(overlay.controlsPanel()->geometry());
        line += " webcam=" + rectText(overlay.webcamPanel() ? overlay.webcamPanel()->geometry() : QRect());
        line += " pause=" + centreOf(controls->pauseResumeButton());
        line += " stop=" + centreOf(controls->stopButton());
        QByteArrayList ids;
        for (const quint32 id : overlay.excludedWindowNumbers())
            ids.append(QByteArray::number(id));
        line += " excluded=" + ids.join(',');
    } else {
        line += " message=" + session.phase().message().toUtf8().replace(' ', '_');
    }
    test::answer(line);
}

QByteArray colourText(const GrabbedPicture& picture, const QPoint& at)
{
    const uchar* pixel = picture.pixels + at.y() * picture.stride + at.x() * 4;
    return QStringLiteral("%1,%2,%3").arg(pixel[2]).arg(pixel[1]).arg(pixel[0]).toLatin1();
}

// What a grab of the screen shows at `at`, as the user sees it and with the overlay's windows left out.
QByteArray look(const QPoint& at, const QList<quint32>& excluded)
{
    const QRect screen(0, 0, 1280, 800);
    X11ScreenGrabber plain;
    X11ScreenGrabber composed;
    GrabbedPicture seen;
    GrabbedPicture recorded;
    if (!plain.open(screen) || !plain.grab(seen) || !composed.open(screen, excluded) || !composed.grab(recorded))
        return "look failed " + plain.error().toUtf8() + composed.error().toUtf8();
    return "look seen=" + colourText(seen, at) + " recorded=" + colourText(recorded, at);
}

const bool overlayTakeRegistered = test::registerChildRole(QString::fromLatin1(kOverlayTakeRole), [] {
    // The overlay's panels take their shape from the desktop's windows, which the program chooses as here.
    FloatingPanel::setDesktopWindows(&test::linuxWindows());
    FfmpegMediaFileProbe probe;
    X11ScreenCaptureRecorder recorder(test::linuxAudio(), probe);
    ScreenRecordingOverlayController overlay;
    overlay.setCameras({});
    OverlayWithSilentCamera withCamera(overlay);
    ScreenRecordingSession session(ScreenRecordingPlatform{&recorder, &probe, nullptr, &withCamera, nullptr, nullptr});
    session.setIncludeMicrophone(false);
    session.setVideoQuality(ScreenRecordingQuality::efficient);
    PatternWindow pattern;
    pattern.setGeometry(kPatternFrame);
    pattern.show();
    if (!QTest::qWaitForWindowExposed(&pattern, 30000))
        return 2;
    auto* app = QCoreApplication::instance();
    test::onEachInputLine(*app, [&](const QByteArray& line) {
        const QList<QByteArray> words = line.split(' ');
        const QByteArray verb = words.value(0);
        if (verb == "start") {
            startTake(session, overlay);
        } else if (verb == "phase") {
            test::answer("phase " + QByteArray::number(int(session.phase().kind())));
        } else if (verb == "clicks") {
            test::answer("clicks " + QByteArray::number(pattern.clicks) + ' ' + pointText(pattern.lastClick));
        } else if (verb == "controls") {
            ScreenRecordingFloatingControlsView* controls = overlay.controls();
            test::answer(controls ? "controls " + controls->timeLabel()->text().toUtf8() + ' '
                                        + controls->pauseResumeButton()->toolTip().toUtf8()
                                  : QByteArray("controls none"));
        } else if (verb == "look") {
            // Left out: the overlay's windows, or the windows named after the point.
            QList<quint32> excluded = overlay.excludedWindowNumbers();
            if (words.size() > 3)
                excluded = {words.value(3).toUInt()};
            test::answer(look(QPoint(words.value(1).toInt(), words.value(2).toInt()), excluded));
        } else if (verb == "draft") {
            test::answer("draft " + session.recordedFileURL().value_or(QString()).toUtf8());
        }
    });
    test::answer("ready pattern=" + rectText(pattern.geometry()) + " available="
                 + QByteArray(ScreenRecordingOverlayController::unavailableReason().isEmpty() ? "yes" : "no"));
    return QApplication::exec();
});

class OverlayDesktop : public test::ManagedDesktopTest {
protected:
    void SetUp() override
    {
        test::ManagedDesktopTest::SetUp();
        ASSERT_TRUE(test::PulseAudioEnvironment::require());
        ASSERT_TRUE(overlayTakeRegistered);
        server->run(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QLatin1String(kDesktopColour)});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), server->display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("VESK_TEST_ROLE"), QString::fromLatin1(kOverlayTakeRole));
        const auto ready = child.start(QCoreApplication::applicationFilePath(), env, "ready", std::chrono::seconds(60));
        ASSERT_TRUE(ready.has_value()) << child.error().toStdString();
        ASSERT_EQ(parseRect(field(*ready, "pattern")), kPatternFrame) << "the window manager placed the window";
        EXPECT_EQ(field(*ready, "available"), "yes") << "the overlay works on X11";
    }

    static void click(const QPoint& at)
    {
        xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                 QStringLiteral("1")});
    }
    int phase() { return child.request("phase", "phase").value_or("-1").toInt(); }
    QByteArray controls() { return child.request("controls", "controls").value_or(QByteArray()); }
    bool phaseBecomes(ScreenRecordingPhase::Case kind)
    {
        return test::waitUntil([&] { return phase() == int(kind); }, std::chrono::seconds(60));
    }
    // Waits (real time) until the take has recorded `seconds`, as its controls show.
    bool recordedAtLeast(int seconds)
    {
        return test::waitUntil([&] {
            const QByteArray time = controls().split(' ').value(0);
            return time.size() == 5 && time.left(2).toInt() * 60 + time.mid(3).toInt() >= seconds;
        }, std::chrono::seconds(60));
    }

    test::TestHome home;
    test::LineProtocolProcess child;
};

using Case = ScreenRecordingPhase::Case;

TEST_F(OverlayDesktop, ATakeFilmsTheDesktopTheWindowsAndTheBubbleButNeverTheOutlineOrTheControls)
{
    const auto started = child.request("start", "started", std::chrono::seconds(60));
    ASSERT_TRUE(started.has_value()) << child.error().toStdString();
    ASSERT_EQ(field(*started, "phase").toInt(), int(Case::recording)) << started->constData();
    EXPECT_EQ(parseRect(field(*started, "outline")), QRect(0, 0, 1280, 800)) << "the outline frames the display";
    EXPECT_EQ(parseRect(field(*started, "controls")), QRect(540, 20, 200, 48));
    const QRect webcam = parseRect(field(*started, "webcam"));
    EXPECT_EQ(webcam, QRect(1280 - 168 - 28, 800 - 168 - 28, 168, 168));
    EXPECT_EQ(field(*started, "excluded").split(',').size(), 2);

    // The user sees the outline, the controls and the bubble (once the window manager has mapped them); a picture
    // of the screen without the outline and the controls shows what is beneath them, and still the bubble.
    auto lookOnceShown = [&](const QPoint& at, const std::function<bool(const QByteArray&)>& shown) {
        QByteArray line;
        test::waitUntil([&] {
            line = child.request(QStringLiteral("look %1 %2").arg(at.x()).arg(at.y()).toLatin1(), "look").value_or("");
            return shown(field(line, "seen"));
        }, std::chrono::seconds(30));
        return line;
    };
    const QByteArray outlineLook = lookOnceShown(QPoint(2, 400), reddish);
    EXPECT_TRUE(reddish(field(outlineLook, "seen"))) << outlineLook.constData() << ": a red outline";
    EXPECT_EQ(field(outlineLook, "recorded"), "0,0,255") << outlineLook.constData() << ": the desktop beneath";
    const QByteArray controlsLook = lookOnceShown(QPoint(600, 44), [](const QByteArray& seen) { return seen != "0,255,0"; });
    EXPECT_NE(field(controlsLook, "seen"), "0,255,0") << controlsLook.constData() << ": the controls are on screen";
    EXPECT_EQ(field(controlsLook, "recorded"), "0,255,0") << controlsLook.constData() << ": the window beneath";
    // The bubble's face above its sentence.
    const QPoint bubbleFace(webcam.center().x(), webcam.y() + 40);
    const QByteArray bubbleLook = lookOnceShown(bubbleFace, [](const QByteArray& seen) { return seen == "0,0,0"; });
    EXPECT_EQ(field(bubbleLook, "seen"), "0,0,0") << bubbleLook.constData() << ": the bubble's face";
    EXPECT_EQ(field(bubbleLook, "recorded"), "0,0,0") << bubbleLook.constData() << ": the bubble is recorded";

    // A window that no longer exists leaves the picture as it is.
    const QByteArray goneLook = child.request("look 2 400 4194303", "look").value_or(QByteArray());
    EXPECT_TRUE(reddish(field(goneLook, "recorded"))) << goneLook.constData();

    // A click on the outline goes through to the window beneath it.
    click(QPoint(1000, 2));
    EXPECT_TRUE(test::waitUntil([&] { return child.request("clicks", "clicks").value_or("") == "1 1000,2"; }))
        << child.request("clicks", "clicks").value_or("").constData();

    // The controls pause, resume and stop the take.
    ASSERT_TRUE(recordedAtLeast(2)) << controls().constData();
    click(parsePoint(field(*started, "pause")));
    ASSERT_TRUE(phaseBecomes(Case::paused));
    EXPECT_TRUE(controls().endsWith("Resume")) << controls().constData();
    const QByteArray pausedAt = controls().split(' ').value(0);
    click(parsePoint(field(*started, "pause")));
    ASSERT_TRUE(phaseBecomes(Case::recording));
    EXPECT_TRUE(controls().endsWith("Pause")) << controls().constData();
    const int before = pausedAt.left(2).toInt() * 60 + pausedAt.mid(3).toInt();
    ASSERT_TRUE(recordedAtLeast(before + 1)) << "the clock goes on after resuming";
    click(parsePoint(field(*started, "stop")));
    ASSERT_TRUE(phaseBecomes(Case::trimming)) << "the take was saved";
    const QString draft = QString::fromUtf8(child.request("draft", "draft").value_or(QByteArray()));
    ASSERT_FALSE(draft.isEmpty());

    // Every picture: the desktop under the outline's left edge, the window under its top edge and under the
    // controls, the window in the middle, and the bubble's black face.
    const QList<QPoint> probes{QPoint(2, 400), QPoint(700, 2), QPoint(600, 44), QPoint(900, 300),
                               bubbleFace};
    const test::DecodedTake take = test::decodeTake(draft, probes);
    ASSERT_TRUE(take.opened);
    ASSERT_GE(take.probed.size(), 5);
    qsizetype bubbleFrom = -1;
    qsizetype bubbleShown = 0;
    for (qsizetype i = 0; i < take.probed.size(); ++i) {
        const QList<test::CentreColour>& at = take.probed[i];
        EXPECT_EQ(at[0], test::CentreColour::blue) << "picture " << i << ": outline over the desktop";
        EXPECT_EQ(at[1], test::CentreColour::green) << "picture " << i << ": outline over the window";
        EXPECT_EQ(at[2], test::CentreColour::green) << "picture " << i << ": controls over the window";
        EXPECT_EQ(at[3], test::CentreColour::green) << "picture " << i << ": the window";
        if (at[4] == test::CentreColour::black) {
            bubbleFrom = bubbleFrom < 0 ? i : bubbleFrom;
            ++bubbleShown;
        }
    }
    // On screen from before the pause until Stop hides it (just before the recorder stops).
    EXPECT_GE(bubbleFrom, 0) << "the bubble is in the take";
    EXPECT_LT(bubbleFrom, take.probed.size() / 2);
    EXPECT_GE(bubbleShown * 2, take.probed.size());
}

}  // namespace
}  // namespace vesk
