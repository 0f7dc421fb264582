#include "platform/linux/X11DesktopWindows.h"

#include "platform/linux/X11AllDesktopsHint.h"
#include "platform/linux/X11Connection.h"

#include <QList>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <array>

namespace vesk {

namespace {

// EWMH: a source indication of 2 says the request comes from a pager-like tool acting for the user, which window
// managers honour where they would refuse an application's own request to take the focus.
constexpr long kSourcePager = 2;

std::optional<unsigned long> windowProperty(Display* display, Window window, const char* name, Atom type)
{
    const Atom property = XInternAtom(display, name, False);
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actualType, &format, &count, &after, &data)
            != Success
        || !data)
        return std::nullopt;
    std::optional<unsigned long> value;
    if (count == 1 && format == 32)
        value = *reinterpret_cast<unsigned long*>(data);
    XFree(data);
    return value;
}

std::optional<Window> activeWindow(Display* display)
{
    const auto window = windowProperty(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (!window || *window == 0)
        return std::nullopt;
    return Window(*window);
}

QList<Window> clientWindows(Display* display)
{
    const Atom property = XInternAtom(display, "_NET_CLIENT_LIST", False);
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    QList<Window> windows;
    if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 4096, False, XA_WINDOW, &actualType,
                           &format, &count, &after, &data) == Success && data) {
        const auto* ids = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i)
            windows.append(Window(ids[i]));
        XFree(data);
    }
    return windows;
}

}  // namespace

DesktopWindows& DesktopWindows::shared()
{
    static X11DesktopWindows windows;
    return windows;
}

QString X11DesktopWindows::unavailableReason()
{
    if (X11Connection::isWaylandSession())
        return QStringLiteral("Pasting into other windows needs an X11 session: on Wayland this desktop does not let "
                              "applications press keys in other windows.");
    if (!X11Connection::shared().display())
        return X11Connection::shared().error();
    return {};
}

std::optional<qint64> X11DesktopWindows::activeWindowProcess()
{
    Display* display = X11Connection::shared().display();
    if (!display)
        return std::nullopt;
    const auto window = activeWindow(display);
    if (!window)
        return std::nullopt;
    const auto pid = windowProperty(display, *window, "_NET_WM_PID", XA_CARDINAL);
    if (!pid || *pid == 0)
        return std::nullopt;
    return qint64(*pid);
}

QString X11DesktopWindows::activeWindowClass()
{
    Display* display = X11Connection::shared().display();
    if (!display)
        return {};
    const auto window = activeWindow(display);
    XClassHint hint{};
    if (!window || !XGetClassHint(display, *window, &hint))
        return {};
    const QString name = QString::fromLocal8Bit(hint.res_class);
    XFree(hint.res_name);
    XFree(hint.res_class);
    return name;
}

bool X11DesktopWindows::activateProcessWindow(qint64 pid)
{
    Display* display = X11Connection::shared().display();
    if (!display)
        return false;
    for (const Window window : clientWindows(display)) {
        const auto owner = windowProperty(display, window, "_NET_WM_PID", XA_CARDINAL);
        if (!owner || qint64(*owner) != pid)
            continue;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = kSourcePager;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        XSync(display, False);
        return true;
    }
    return false;
}

bool X11DesktopWindows::sendPasteKeystroke(bool terminalStyle)
{
    Display* display = X11Connection::shared().display();
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!display || !XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor))
        return false;
    // Release every modifier key the server sees down, so the hotkey still held does not turn Ctrl+V into
    // something else; it is not pressed again afterwards, because a key pressed again by us stays down for
    // good if the user let go of it in between.
    std::array<char, 32> keys{};
    XQueryKeymap(display, keys.data());
    XModifierKeymap* modifiers = XGetModifierMapping(display);
    if (modifiers) {
        for (int i = 0; i < 8 * modifiers->max_keypermod; ++i) {
            const KeyCode code = modifiers->modifiermap[i];
            if (code != 0 && (keys[code / 8] & (1 << (code % 8))) && i / modifiers->max_keypermod != LockMapIndex)
                XTestFakeKeyEvent(display, code, False, CurrentTime);
        }
        XFreeModifiermap(modifiers);
    }
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    const KeyCode v = XKeysymToKeycode(display, XK_v);
    if (control == 0 || v == 0 || (terminalStyle && shift == 0))
        return false;
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    if (terminalStyle)
        XTestFakeKeyEvent(display, shift, True, CurrentTime);
    XTestFakeKeyEvent(display, v, True, CurrentTime);
    XTestFakeKeyEvent(display, v, False, CurrentTime);
    if (terminalStyle)
        XTestFakeKeyEvent(display, shift, False, CurrentTime);
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    XSync(display, False);
    return true;
}

void X11DesktopWindows::markForAllDesktops(QWindow* window)
{
    X11AllDesktopsHint::mark(window);
}

void X11DesktopWindows::requestAllDesktops(QWindow* window)
{
    X11AllDesktopsHint::request(window);
}

}  // namespace vesk
