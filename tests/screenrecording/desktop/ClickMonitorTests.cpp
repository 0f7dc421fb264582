// Clicks of a take heard through the real X server: xdotool presses the buttons through XTest, which the server
// hands out as raw events the way it does a real mouse's.
#include "EventLoop.h"
#include "XvfbServer.h"
#include "platform/GlobalKeyMonitor.h"
#include "platform/linux/XInputClickMonitor.h"
#include "screenrecording/ScreenRecordingClickCapture.h"
#include "LinuxBackends.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vesk {
namespace {

using namespace std::chrono_literals;

constexpr int kRightAltKeycode = 108;

// One X server for the whole program: the shared connection opens whatever DISPLAY names at its first use.
class ClickDesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (server)
            return;
        server = new test::XvfbServer();
        if (server->start())
            qputenv("DISPLAY", server->display().toLocal8Bit());
    }
    void SetUp() override { ASSERT_TRUE(server->isRunning()) << qPrintable(server->describe()); }

    static void click(QPoint at, int button)
    {
        server->run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                                QStringLiteral("click"), QString::number(button)});
    }
    static void pressKey(int keycode)
    {
        const QString code = QString::number(keycode);
        server->run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), code, QStringLiteral("keyup"), code});
    }

    static inline test::XvfbServer* server = nullptr;
};

TEST(ClickButtonTest, TheWheelsFourDirectionsAreNoClicks)
{
    for (int button = 1; button <= 9; ++button)
        EXPECT_EQ(XInputClickMonitor::isClickButton(button), button < 4 || button > 7) << button;
    EXPECT_FALSE(XInputClickMonitor::isClickButton(0));
}

TEST_F(ClickDesktopTest, ClicksLandOnTheRecordedDisplayMeasuredFromItsTopLeftAndTheWheelIsLeftOut)
{
    XInputClickMonitor monitor;
    ASSERT_EQ(monitor.unavailableReason(), QString());
    QSignalSpy heard(&monitor, &PointerClickMonitor::clicked);
    ScreenRecordingClickCapture capture(&monitor);
    // A display that does not start at the desktop's origin, so that an offset left out shows.
    capture.start(QRect(200, 100, 800, 600));

    struct Case {
        QPoint at;
        int button;
        std::optional<QPointF> expected;
    };
    const Case cases[] = {
        {{200, 100}, 1, QPointF(0.0, 0.0)},     // the display's top left corner
        {{400, 250}, 3, QPointF(0.25, 0.25)},   // a quarter in, from the top: the rows of the video run that way
        {{600, 550}, 2, QPointF(0.5, 0.75)},
        {{1100, 750}, 4, std::nullopt},         // wheel up, down, left, right
        {{1100, 750}, 5, std::nullopt},
        {{1100, 750}, 6, std::nullopt},
        {{1100, 750}, 7, std::nullopt},
        {{1100, 750}, 1, QPointF(1.0, 1.0)},    // beyond the display: its nearest edge
        {{50, 20}, 1, QPointF(0.0, 0.0)},
    };
    QList<QPointF> expected;
    for (const Case& c : cases) {
        click(c.at, c.button);
        if (!c.expected)
            continue;
        expected << *c.expected;
        // The pointer is asked where it is once the press is read, so the next move waits for that. The wheel
        // turns stand where the next click does: were one taken for a click, its place would not tell.
        ASSERT_TRUE(test::waitUntil([&] { return heard.count() >= expected.size(); }, 20s)) << heard.count();
    }
    const QList<ScreenRecordingClickEvent> events = capture.stop();
    QList<QPointF> places;
    for (const ScreenRecordingClickEvent& event : events)
        places << QPointF(event.x, event.y);
    EXPECT_EQ(places, expected);
    EXPECT_EQ(heard.count(), expected.size()) << "a wheel turn was taken for a click";
}

TEST_F(ClickDesktopTest, TheDictationHotkeyIsHeardWhileATakesClicksAreCapturedAndEachOutlivesTheOther)
{
    GlobalKeyMonitor& keys = test::linuxKeys();
    int hotkeyPresses = 0;
    QObject guard;
    QObject::connect(&keys, &GlobalKeyMonitor::keyEvent, &guard, [&](const GlobalKeyEvent& event) {
        if (event.key == PhysicalKey::rightAlt && event.pressed)
            ++hotkeyPresses;
    });
    XInputClickMonitor clicks;
    QSignalSpy heardClicks(&clicks, &PointerClickMonitor::clicked);
    ScreenRecordingClickCapture capture(&clicks);
    const auto hotkeyHeard = [&](int presses) { return test::waitUntil([&] { return hotkeyPresses >= presses; }, 20s); };
    const auto clickHeard = [&](int count) { return test::waitUntil([&] { return heardClicks.count() >= count; }, 20s); };

    ASSERT_TRUE(keys.start()) << qPrintable(keys.unavailableReason());
    capture.start(QRect(0, 0, 1280, 800));  // the take's clicks start after the hotkey listens
    pressKey(kRightAltKeycode);
    ASSERT_TRUE(hotkeyHeard(1)) << "the click capture silenced the hotkey";
    click({640, 400}, 1);
    ASSERT_TRUE(clickHeard(1));

    EXPECT_EQ(capture.stop().size(), 1);  // the take ends; the hotkey stays
    pressKey(kRightAltKeycode);
    ASSERT_TRUE(hotkeyHeard(2)) << "ending the click capture silenced the hotkey";

    capture.start(QRect(0, 0, 1280, 800));
    keys.stop();  // dictation off during a take: the clicks stay
    click({320, 200}, 1);
    ASSERT_TRUE(clickHeard(2)) << "stopping the hotkey silenced the clicks";
    const QList<ScreenRecordingClickEvent> events = capture.stop();
    ASSERT_EQ(events.size(), 1);
    EXPECT_DOUBLE_EQ(events.first().x, 0.25);
    EXPECT_DOUBLE_EQ(events.first().y, 0.25);

    ASSERT_TRUE(keys.start());  // and the hotkey comes back with no click listener left
    pressKey(kRightAltKeycode);
    EXPECT_TRUE(hotkeyHeard(3));
    keys.stop();
}

}  // namespace
}  // namespace vesk
