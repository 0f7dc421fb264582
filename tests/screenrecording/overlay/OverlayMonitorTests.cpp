// The overlay on a desktop of two monitors, the second left of or above the primary one, on Xorg's dummy driver
// (Xvfb offers one screen only) with a window manager. The overlay and the recorder run in a child of this
// program on that server (this program itself runs offscreen); where the overlay's windows landed is asked of
// the X server from outside.
#include "ChildRole.h"
#include "EventLoop.h"
#include "LineCommands.h"
#include "LineProtocolProcess.h"
#include "OpenboxWindowManager.h"
#include "XWindowInfo.h"
#include "XorgDummyServer.h"
#include "platform/AudioSystem.h"
#include "platform/linux/FfmpegMediaFileProbe.h"
#include "platform/linux/X11ScreenCaptureRecorder.h"
#include "screenrecording/overlay/ScreenRecordingOverlayController.h"
#include "widgets/FloatingPanel.h"
#include "LinuxBackends.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>
#include <optional>

namespace vesk {
namespace {

using namespace std::chrono_literals;

constexpr auto kOverlayMonitorsRole = "overlay-monitors";

QByteArray rectText(const QRect& rect)
{
    return QStringLiteral("%1,%2,%3,%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()).toLatin1();
}

QByteArray rectsText(const QList<QRect>& rects)
{
    QByteArrayList texts;
    for (const QRect& rect : rects)
        texts.append(rectText(rect));
    return texts.join(';');
}

QList<QRect> parseRects(const QByteArray& text)
{
    QList<QRect> rects;
    for (const QByteArray& part : text.split(';')) {
        const QList<QByteArray> numbers = part.split(',');
        if (numbers.size() == 4)
            rects.append(QRect(numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt()));
    }
    return rects;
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

// Shows the overlay on the recorder's display number `index` (in the recorder's order: the primary first) and
// answers with that display's frame and the overlay's windows.
QCoro::Task<> showOn(X11ScreenCaptureRecorder& recorder, ScreenRecordingOverlayController& overlay, qsizetype index)
{
    const QList<CaptureDisplay> displays = co_await recorder.shareableDisplays();
    if (index < 0 || index >= displays.size()) {
        test::answer("shown none of " + QByteArray::number(displays.size()));
        co_return;
    }
    overlay.show(displays[index], 0, false, false);
    QByteArrayList ids;
    for (const quint32 id : overlay.excludedWindowNumbers())
        ids.append(QByteArray::number(id));
    test::answer("shown frame=" + rectText(displays[index].frame) + " outline=" + ids.value(0)
                 + " controls=" + ids.value(1) + " count=" + QByteArray::number(ids.size()));
}

const bool overlayMonitorsRegistered = test::registerChildRole(QString::fromLatin1(kOverlayMonitorsRole), [] {
    // The overlay's panels take their shape from the desktop's windows, which the program chooses as here.
    FloatingPanel::setDesktopWindows(&test::linuxWindows());
    FfmpegMediaFileProbe probe;
    X11ScreenCaptureRecorder recorder(test::linuxAudio(), probe);
    ScreenRecordingOverlayController overlay;
    overlay.setCameras({});
    auto* app = QCoreApplication::instance();
    test::onEachInputLine(*app, [&](const QByteArray& line) {
        const QList<QByteArray> words = line.split(' ');
        if (words.value(0) == "show") {
            showOn(recorder, overlay, words.value(1).toInt());
        } else if (words.value(0) == "hide") {
            overlay.hideAll();
            test::answer("hidden");
        }
    });
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screen->geometry());
    const QScreen* primary = QGuiApplication::primaryScreen();
    test::answer("ready screens=" + rectsText(screens) + " primary=" + rectText(primary ? primary->geometry() : QRect())
                 + " platform=" + QGuiApplication::platformName().toLatin1());
    return QApplication::exec();
});

// Where the X server shows window `id`, from outside the program that made it; none while it is not viewable.
std::optional<QRect> placeOnServer(const test::XorgDummyServer& server, quint32 id)
{
    const std::optional<test::XWindowInfo> info = test::XWindowInfo::read(server, QString::number(id));
    if (!info || !info->viewable)
        return std::nullopt;
    return info->area;
}

QRect placeOnceShown(const test::XorgDummyServer& server, quint32 id)
{
    std::optional<QRect> place;
    test::waitUntil([&] { return (place = placeOnServer(server, id)).has_value(); }, 30s);
    return place.value_or(QRect());
}

struct Layout {
    const char* name;
    QRect primary;
    QRect second;
};

TEST(OverlayMonitors, TheOutlineAndTheControlsAreOnTheChosenMonitorWhereverItLies)
{
    ASSERT_TRUE(overlayMonitorsRegistered);
    // Monitors of different sizes, so that a panel sized or placed for the other one shows.
    const Layout layouts[] = {
        {"second left of the primary", QRect(1024, 0, 1280, 720), QRect(0, 0, 1024, 768)},
        {"second above the primary", QRect(0, 768, 1280, 720), QRect(128, 0, 1024, 768)},
    };
    test::XorgDummyServer server;
    ASSERT_TRUE(server.start()) << qPrintable(server.error());
    // As on a desktop: the controls are a managed window, which the window manager could place elsewhere.
    test::OpenboxWindowManager windowManager(server);
    ASSERT_TRUE(windowManager.start()) << qPrintable(windowManager.error());
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        ASSERT_TRUE(server.layOutMonitors({layout.primary, layout.second})) << qPrintable(server.error());

        // A fresh child for each layout: it sees the monitors as a program started on this desktop does.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), server.display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("VESK_TEST_ROLE"), QString::fromLatin1(kOverlayMonitorsRole));
        test::LineProtocolProcess child;
        const auto ready = child.start(QCoreApplication::applicationFilePath(), env, "ready", 60s);
        ASSERT_TRUE(ready.has_value()) << child.error().toStdString();
        ASSERT_EQ(field(*ready, "platform"), "xcb");
        const QList<QRect> screens = parseRects(field(*ready, "screens"));
        ASSERT_EQ(screens.size(), 2) << ready->constData();
        EXPECT_TRUE(screens.contains(layout.primary)) << ready->constData();
        EXPECT_TRUE(screens.contains(layout.second)) << ready->constData();
        EXPECT_EQ(parseRects(field(*ready, "primary")).value(0), layout.primary) << ready->constData();

        // The recorder offers the primary monitor first; the second one is shown on first, then the primary.
        for (const auto& [index, frame] : {std::pair{1, layout.second}, std::pair{0, layout.primary}}) {
            SCOPED_TRACE(index == 0 ? "on the primary" : "on the second");
            const auto shown = child.request("show " + QByteArray::number(index), "shown", 60s);
            ASSERT_TRUE(shown.has_value()) << child.error().toStdString();
            ASSERT_EQ(parseRects(field(*shown, "frame")).value(0), frame) << shown->constData();
            ASSERT_EQ(field(*shown, "count"), "2") << shown->constData();

            const QRect outline = placeOnceShown(server, field(*shown, "outline").toUInt());
            EXPECT_EQ(outline, frame) << "the outline frames exactly the chosen monitor";
            const QRect controls = placeOnceShown(server, field(*shown, "controls").toUInt());
            EXPECT_FALSE(controls.isEmpty()) << "the controls are on screen";
            EXPECT_TRUE(frame.contains(controls)) << "controls at " << rectText(controls).constData();
            // Centred across the top of that monitor, not of the desktop.
            EXPECT_LE(std::abs(controls.center().x() - frame.center().x()), 1) << rectText(controls).constData();
            EXPECT_LT(controls.top() - frame.top(), controls.height()) << rectText(controls).constData();

            ASSERT_TRUE(child.request("hide", "hidden").has_value()) << child.error().toStdString();
        }
    }
}

}  // namespace
}  // namespace vesk
