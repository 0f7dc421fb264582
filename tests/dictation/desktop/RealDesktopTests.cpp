// Dictation's desktop side against the real components: an X server with a window manager, the AT-SPI bus, XTest
// keys and the X clipboard, and a window of text fields of our own.
#include "dictation/desktop/DesktopDictation.h"
#include "dictation/desktop/DictationHotkeyMonitor.h"
#include "platform/AccessibilityService.h"
#include "platform/DesktopWindows.h"
#include "platform/GlobalKeyMonitor.h"
#include "platform/SoundPlayer.h"
#include "platform/SystemWakeMonitor.h"

#include "AccessibleDesktopSession.h"
#include "EventLoop.h"
#include "LineProtocolProcess.h"
#include "TestFieldsWindow.h"
#include "LinuxBackends.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <iostream>

using namespace vesk;
using namespace vesk::test;
using namespace std::chrono_literals;

namespace {

const auto* const desktopSession = AccessibleDesktopSession::install();

// Real time passes; used only where the behaviour under test is measured in real time (the hotkey debounce).
void pause(std::chrono::milliseconds duration)
{
    waitUntil([] { return false; }, duration);
}

QJsonObject jsonOf(const std::optional<QByteArray>& answer)
{
    return answer ? QJsonDocument::fromJson(*answer).object() : QJsonObject();
}

QByteArray hex(const QString& text)
{
    return text.toUtf8().toHex();
}

// The keycodes the X server sees held down right now.
QList<int> keysHeldDown()
{
    QList<int> held;
    Display* display = XOpenDisplay(AccessibleDesktopSession::instance()->display().toLocal8Bit().constData());
    if (!display)
        return {-1};
    char keys[32] = {};
    XQueryKeymap(display, keys);
    for (int code = 0; code < 256; ++code) {
        if (keys[code / 8] & (1 << (code % 8)))
            held << code;
    }
    XCloseDisplay(display);
    return held;
}

struct CountingDelegate final : DictationHotkeyMonitorDelegate {
    int toggles = 0;
    void hotkeyMonitorDidToggle() override { ++toggles; }
};

class RealDesktop : public TestFieldsSuite {
protected:
    static QString focusedFieldName(qint64 pid) { return TestFieldsWindow::focusedFieldName(pid); }

    static void focus(LineProtocolProcess& app, const QString& field)
    {
        ASSERT_TRUE(app.request("focus " + field.toUtf8(), "focused")) << app.error().toStdString();
    }

    static QJsonObject values(LineProtocolProcess& app) { return jsonOf(app.request("values", "values")); }
    static QString valueOf(LineProtocolProcess& app, const QString& field)
    {
        return values(app).value(field).toString();
    }

    void SetUp() override { ASSERT_TRUE(fields->request("clear", "cleared")) << fields->error().toStdString(); }

};

TEST_F(RealDesktop, HotkeyTogglesOncePerPressOfItsOwnKeyOnly)
{
    XvfbServer& x = AccessibleDesktopSession::instance()->xserver();
    const auto press = [&x](int keycode) {
        const QString code = QString::number(keycode);
        x.run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), code, QStringLiteral("keyup"), code});
    };
    struct Case {
        DictationHotkey hotkey;
        int keycode;
        QList<int> otherKeys;  // left-hand and neighbouring keys that must not toggle
    };
    const Case cases[] = {{DictationHotkey::rightOption, 108, {64, 133, 37}},
                          {DictationHotkey::rightCommand, 134, {133, 64, 108}},
                          {DictationHotkey::capsLock, 66, {50, 64, 108}}};
    CountingDelegate delegate;
    DictationHotkeyMonitor monitor(test::linuxKeys(), test::linuxWakeMonitor(), [] {});
    monitor.setDelegate(&delegate);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hotkey.rawValue().toStdString());
        monitor.start(c.hotkey);
        ASSERT_TRUE(monitor.isActive()) << monitor.unavailableReason().toStdString();
        delegate.toggles = 0;
        for (const int other : c.otherKeys)
            press(other);
        press(c.keycode);
        // Events arrive in order: once the hotkey's toggle is in, the other keys have been seen too.
        ASSERT_TRUE(waitUntil([&] { return delegate.toggles >= 1; }, 15s));
        EXPECT_EQ(delegate.toggles, 1);
        pause(DictationHotkeyMonitor::debounceInterval + 150ms);
        press(c.keycode);
        ASSERT_TRUE(waitUntil([&] { return delegate.toggles >= 2; }, 15s));
        pause(300ms);
        EXPECT_EQ(delegate.toggles, 2);
        pause(DictationHotkeyMonitor::debounceInterval + 150ms);
    }
    // Two presses of Caps Lock left it as it was.
    monitor.stop();
}

TEST_F(RealDesktop, DeliversIntoThePlainAndThePlaceholderFieldThroughAccessibility)
{
    DictationSoundCues cues(test::linuxSounds());
    DesktopDictation desktop(test::linuxAccessibility(), test::linuxWindows(), test::linuxKeys(), cues);
    ASSERT_TRUE(runTask(desktop.isAccessibilityAllowed()));
    EXPECT_TRUE(runTask(desktop.isInputMonitoringAllowed()));  // the X server offers XInput 2
    const qint64 pid = fields->processId();
    for (const QString& name : {QStringLiteral("plain"), QStringLiteral("hinted")}) {
        SCOPED_TRACE(name.toStdString());
        focus(*fields, name);
        ASSERT_TRUE(waitUntil([&] { return focusedFieldName(pid) == name; }, 15s));
        const auto target = runTask(desktop.captureFocusedTarget(pid));
        ASSERT_TRUE(target);
        const QString text = QStringLiteral("Dictated into %1 – ünïcödé 👍").arg(name);
        EXPECT_TRUE(runTask(desktop.deliverText(QStringLiteral("  ") + text + QStringLiteral("\n"),
                                                DictationHostContext{pid, pid}, target, {})));
        EXPECT_EQ(valueOf(*fields, name).toStdString(), text.toStdString());
        // Read back through the accessibility layer as well.
        EXPECT_EQ(TestFieldsWindow::focusedElementText(pid, &AccessibleElement::value), text);
    }
    EXPECT_EQ(valueOf(*fields, QStringLiteral("secret")).toStdString(), "");
}

TEST_F(RealDesktop, ReplacesTheSelectionOrInsertsAtTheCaretOfAFieldWithText)
{
    struct Case {
        const char* before;
        int start;
        int length;
        const char* expected;
    };
    const Case cases[] = {{"Hello old world", 6, 3, "Hello new text world"},
                          {"Hello world", 5, 0, "Hellonew text world"},
                          {"Grüße 👋 und", 9, 3, "Grüße 👋 new text"}};
    DictationSoundCues cues(test::linuxSounds());
    DesktopDictation desktop(test::linuxAccessibility(), test::linuxWindows(), test::linuxKeys(), cues);
    const qint64 pid = fields->processId();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        focus(*fields, QStringLiteral("plain"));
        ASSERT_TRUE(waitUntil([&] { return focusedFieldName(pid) == QStringLiteral("plain"); }, 15s));
        ASSERT_TRUE(fields->request("set plain " + hex(QString::fromUtf8(c.before)) + ' ' + QByteArray::number(c.start)
                                        + ' ' + QByteArray::number(c.length),
                                    "set"));
        const auto target = runTask(desktop.captureFocusedTarget(pid));
        ASSERT_TRUE(target);
        EXPECT_TRUE(runTask(desktop.deliverText(QStringLiteral("new text"), DictationHostContext{pid, pid}, target, {})));
        EXPECT_EQ(valueOf(*fields, QStringLiteral("plain")).toStdString(), std::string(c.expected));
    }
}

TEST_F(RealDesktop, APasswordFieldNeverReceivesText)
{
    LineProtocolProcess probe;
    QProcessEnvironment env = AccessibleDesktopSession::instance()->environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    ASSERT_TRUE(probe.start(QStringLiteral(VESK_DESKTOP_PROBE), env, "ready")) << probe.error().toStdString();
    focus(*fields, QStringLiteral("secret"));
    ASSERT_TRUE(waitUntil([&] { return focusedFieldName(fields->processId()) == QStringLiteral("secret"); }, 15s));

    const auto captured = probe.request("capture", "captured");
    ASSERT_TRUE(captured) << probe.error().toStdString();
    EXPECT_TRUE(captured->endsWith(" 0")) << "a password field was captured as a target: " << captured->constData();
    const auto delivered = probe.request("deliver " + QByteArray::number(fields->processId()) + ' ' + hex(QStringLiteral("hunter2 secret")), "delivered");
    ASSERT_TRUE(delivered) << probe.error().toStdString();
    EXPECT_EQ(*delivered, "0");
    EXPECT_EQ(valueOf(*fields, QStringLiteral("secret")).toStdString(), "");
}

TEST_F(RealDesktop, ClipboardRoadPastesIntoAWindowWithoutAccessibilityAndPutsTheClipboardBack)
{
    // A second window that does not expose itself over AT-SPI: only the paste can reach it.
    LineProtocolProcess hidden;
    QProcessEnvironment hiddenEnv = AccessibleDesktopSession::instance()->environment();
    hiddenEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    hiddenEnv.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    hiddenEnv.insert(QStringLiteral("AT_SPI_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/a11y"));
    ASSERT_TRUE(hidden.start(QStringLiteral(VESK_TEST_FIELDS_APP), hiddenEnv, "ready")) << hidden.error().toStdString();
    pause(1s);
    EXPECT_TRUE(focusedFieldName(hidden.processId()).isEmpty()) << "the second window is visible over AT-SPI";

    LineProtocolProcess probe;
    QProcessEnvironment env = AccessibleDesktopSession::instance()->environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    ASSERT_TRUE(probe.start(QStringLiteral(VESK_DESKTOP_PROBE), env, "ready")) << probe.error().toStdString();
    XvfbServer& x = AccessibleDesktopSession::instance()->xserver();
    const QString before = QStringLiteral("what was on the clipboard before");
    const QString pngFormat = QStringLiteral("image/png");

    // The image's owner answers its first reads with nothing, as one that does not answer in time does; one that
    // never gives it is pasted over without it, and the log says so.
    const struct {
        const char* name;
        int refusals;
        bool imageBack;
    } cases[] = {
        {"the image given at once", 0, true},
        {"the image refused to the first read", 1, true},
        {"the image never given", -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(hidden.request("clear", "cleared"));
        const auto imageHash = hidden.request("set-clipboard " + QByteArray::number(c.refusals), "clipboard-set");
        ASSERT_TRUE(imageHash) << hidden.error().toStdString();
        focus(hidden, QStringLiteral("plain"));

        // The hotkey (Right Alt) is still held when the paste comes: it must not turn Ctrl+V into Ctrl+Alt+V, and
        // no key may stay down afterwards.
        x.run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("108")});
        const QString text = QStringLiteral("Pasted by dictation");
        const auto delivered = probe.request("deliver " + QByteArray::number(hidden.processId()) + ' ' + hex(text), "delivered");
        ASSERT_TRUE(delivered) << probe.error().toStdString();
        EXPECT_EQ(*delivered, "1");
        EXPECT_EQ(valueOf(hidden, QStringLiteral("plain")).toStdString(), text.toStdString());
        EXPECT_EQ(keysHeldDown(), QList<int>());

        // The probe still runs (on X11 the clipboard lives with its owner): what it put back is what was there.
        // The window hears of the probe's last change of the clipboard on its own connection, maybe after the
        // answer above: until then it reads the formats of the clipboard it pasted from, which have no image.
        QJsonObject clipboard;
        const auto formats = [&] {
            QStringList offered;
            for (const QJsonValue& format : clipboard.value(QStringLiteral("formats")).toArray())
                offered.append(format.toString());
            return offered;
        };
        const bool settled = waitUntil([&] {
            clipboard = jsonOf(hidden.request("clipboard", "clipboard"));
            return !clipboard.value(QStringLiteral("owned")).toBool()
                   && clipboard.value(QStringLiteral("text")).toString() == before
                   && (!c.imageBack || formats().contains(pngFormat));
        }, 30s);
        std::cout << "[ clipboard ] " << c.name << ": formats read back " << formats().join(QStringLiteral(", ")).toStdString()
                  << std::endl;
        EXPECT_TRUE(settled) << "the clipboard was not put back: text \""
                             << clipboard.value(QStringLiteral("text")).toString().toStdString() << "\"";
        if (c.imageBack) {
            EXPECT_EQ(clipboard.value(QStringLiteral("png")).toString().toLatin1(), *imageHash);
        } else {
            const QString warnings = QString::fromUtf8(probe.request("warnings", "warnings").value_or(QByteArray()));
            EXPECT_TRUE(warnings.contains(pngFormat)) << "no warning names the image: " << warnings.toStdString();
        }
    }
}

TEST_F(RealDesktop, OnAWaylandSessionTheKeysAreUnavailableAndAccessibilityStillDelivers)
{
    LineProtocolProcess probe;
    QProcessEnvironment env = AccessibleDesktopSession::instance()->environment();
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("DISPLAY"));
    ASSERT_TRUE(probe.start(QStringLiteral(VESK_DESKTOP_PROBE), env, "ready")) << probe.error().toStdString();

    const QJsonObject status = jsonOf(probe.request("status", "status"));
    EXPECT_TRUE(status.value(QStringLiteral("hotkey")).toString().contains(QStringLiteral("Wayland")));
    EXPECT_TRUE(status.value(QStringLiteral("paste")).toString().contains(QStringLiteral("Wayland")));
    EXPECT_TRUE(status.value(QStringLiteral("accessibility")).toBool());
    EXPECT_FALSE(status.value(QStringLiteral("inputMonitoring")).toBool());

    // The focus is known only from the accessibility focus events the probe heard.
    focus(*fields, QStringLiteral("plain"));
    focus(*fields, QStringLiteral("hinted"));
    ASSERT_TRUE(waitUntil([&] { return focusedFieldName(fields->processId()) == QStringLiteral("hinted"); }, 15s));
    // The probe hears the focus event on its own connection, which a busy bus may bring after the test's read.
    const QByteArray expected = QByteArray::number(fields->processId()) + " 1";
    std::optional<QByteArray> captured;
    EXPECT_TRUE(waitUntil([&] {
        captured = probe.request("capture", "captured");
        return !captured || *captured == expected;
    }, 15s));
    ASSERT_TRUE(captured) << probe.error().toStdString();
    EXPECT_EQ(*captured, expected);
    const QString text = QStringLiteral("Delivered on Wayland");
    const auto delivered = probe.request("deliver - " + hex(text), "delivered");
    ASSERT_TRUE(delivered) << probe.error().toStdString();
    EXPECT_EQ(*delivered, "1");
    EXPECT_EQ(valueOf(*fields, QStringLiteral("hinted")).toStdString(), text.toStdString());
}

}  // namespace
