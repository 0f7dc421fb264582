#include "platform/linux/X11DesktopWindows.h"

#include "core/TextShortening.h"
#include "platform/linux/X11AllDesktopsHint.h"
#include "platform/linux/X11Connection.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QList>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/keysym.h>
#include <array>

namespace vesk {

namespace {

// EWMH: a source indication of 2 says the request comes from a pager-like tool acting for the user, which window
// managers honour where they would refuse an application's own request to take the focus.
constexpr long kSourcePager = 2;

// The value of a window property as the server sent it; freed when it goes. `data` is null when the window has no
// such property or the read failed.
struct PropertyValue {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned char* data = nullptr;

    PropertyValue() = default;
    PropertyValue(const PropertyValue&) = delete;
    PropertyValue& operator=(const PropertyValue&) = delete;
    ~PropertyValue()
    {
        if (data)
            XFree(data);
    }
    // The items of a property of 32-bit items (which Xlib hands over as longs).
    const unsigned long* longs() const { return format == 32 ? reinterpret_cast<const unsigned long*>(data) : nullptr; }
};

// Reads at most `maximumLongs` 32-bit units of the property `name` of type `type`.
void readProperty(Display* display, Window window, const char* name, Atom type, long maximumLongs, PropertyValue& value)
{
    unsigned long after = 0;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, maximumLongs, False, type,
                           &value.type, &value.format, &value.count, &after, &value.data) != Success
        && value.data) {
        XFree(value.data);
        value.data = nullptr;
    }
}

std::optional<unsigned long> windowProperty(Display* display, Window window, const char* name, Atom type)
{
    PropertyValue value;
    readProperty(display, window, name, type, 1, value);
    if (!value.longs() || value.count != 1)
        return std::nullopt;
    return value.longs()[0];
}

std::optional<Window> activeWindow(Display* display)
{
    const auto window = windowProperty(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (!window || *window == 0)
        return std::nullopt;
    return Window(*window);
}

// A window title longer than this (in bytes) is cut: no title bar shows more.
constexpr long kMaximumTitleBytes = 4096;

// A UTF-8 text property (`_NET_WM_NAME`, `_GTK_APPLICATION_ID`); empty when missing.
QString utf8Property(Display* display, Window window, const char* name)
{
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    PropertyValue value;
    readProperty(display, window, name, utf8, kMaximumTitleBytes / 4, value);
    if (!value.data || value.type != utf8 || value.format != 8)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(value.data), qsizetype(value.count));
}

// The legacy `WM_NAME`, in whichever encoding the window used.
QString legacyTitle(Display* display, Window window)
{
    XTextProperty property{};
    if (!XGetWMName(display, window, &property) || !property.value)
        return {};
    QString text;
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(display, &property, &list, &count) >= Success && list && count > 0)
        text = TextShortening::first(QString::fromUtf8(list[0]), kMaximumTitleBytes);
    if (list)
        XFreeStringList(list);
    XFree(property.value);
    return text;
}

bool isNormalWindow(Display* display, Window window)
{
    PropertyValue types;
    readProperty(display, window, "_NET_WM_WINDOW_TYPE", XA_ATOM, 16, types);
    // The first type the window names is the one it prefers; a window without one is a normal window.
    if (!types.longs() || types.count == 0)
        return true;
    return types.longs()[0] == XInternAtom(display, "_NET_WM_WINDOW_TYPE_NORMAL", False);
}

X11WindowInfo windowInfo(Display* display, Window window)
{
    X11WindowInfo info;
    info.window = window;
    if (const auto pid = windowProperty(display, window, "_NET_WM_PID", XA_CARDINAL))
        info.pid = qint64(*pid);
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint)) {
        info.className = QString::fromLocal8Bit(hint.res_class);
        info.instanceName = QString::fromLocal8Bit(hint.res_name);
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    info.applicationID = utf8Property(display, window, "_GTK_APPLICATION_ID");
    info.title = utf8Property(display, window, "_NET_WM_NAME");
    if (info.title.isEmpty())
        info.title = legacyTitle(display, window);
    info.normal = isNormalWindow(display, window);
    return info;
}

QList<Window> clientWindows(Display* display)
{
    PropertyValue list;
    readProperty(display, DefaultRootWindow(display), "_NET_CLIENT_LIST", XA_WINDOW,
                 X11DesktopWindows::maximumClientWindows, list);
    QList<Window> windows;
    for (unsigned long i = 0; list.longs() && i < list.count; ++i)
        windows.append(Window(list.longs()[i]));
    return windows;
}

}  // namespace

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

bool X11DesktopWindows::isCompositing()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return true;
    // A compositing manager announces itself by owning the selection _NET_WM_CM_S<screen> (EWMH); asked through
    // Qt's own connection, one short round trip.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.constData(), False);
    return selection != None && XGetSelectionOwner(display, selection) != None;
}

std::optional<X11WindowInfo> X11DesktopWindows::activeWindowInfo()
{
    Display* display = X11Connection::shared().display();
    if (!display)
        return std::nullopt;
    const auto window = activeWindow(display);
    if (!window)
        return std::nullopt;
    return windowInfo(display, *window);
}

QList<X11WindowInfo> X11DesktopWindows::clientWindowInfos()
{
    Display* display = X11Connection::shared().display();
    QList<X11WindowInfo> windows;
    if (!display)
        return windows;
    for (const Window window : clientWindows(display))
        windows.append(windowInfo(display, window));
    return windows;
}

std::optional<qint64> X11DesktopWindows::idleMilliseconds()
{
    Display* display = X11Connection::shared().display();
    int eventBase = 0, errorBase = 0;
    if (!display || !XScreenSaverQueryExtension(display, &eventBase, &errorBase))
        return std::nullopt;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (!info)
        return std::nullopt;
    std::optional<qint64> idle;
    if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info))
        idle = qint64(info->idle);
    XFree(info);
    return idle;
}

}  // namespace vesk
