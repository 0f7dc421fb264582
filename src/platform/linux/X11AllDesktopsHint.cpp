#include "platform/linux/X11AllDesktopsHint.h"

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vesk::X11AllDesktopsHint {

namespace {

constexpr unsigned long allDesktops = 0xFFFFFFFFul;
constexpr long stateAdd = 1;           // _NET_WM_STATE_ADD
constexpr long sourceApplication = 1;  // the request comes from a normal application

Display* x11Display()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

// Adds `state` to the window's _NET_WM_STATE list unless present; Qt merges the states it does not manage
// itself into the list it writes at mapping time.
void addState(Display* display, Window window, Atom state)
{
    const Atom property = XInternAtom(display, "_NET_WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 64, False, XA_ATOM, &type, &format, &count, &remaining,
                           &data) == Success && data) {
        const Atom* atoms = reinterpret_cast<Atom*>(data);
        const bool present = format == 32 && std::find(atoms, atoms + count, state) != atoms + count;
        XFree(data);
        if (present)
            return;
    }
    XChangeProperty(display, window, property, XA_ATOM, 32, PropModeAppend, reinterpret_cast<unsigned char*>(&state), 1);
}

void sendToRoot(Display* display, Window window, const char* messageType, long first, long second, long third)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, messageType, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    event.xclient.data.l[2] = third;
    event.xclient.data.l[3] = sourceApplication;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

}  // namespace

void mark(QWindow* window)
{
    Display* display = x11Display();
    if (!display || !window)
        return;
    const Window id = static_cast<Window>(window->winId());
    unsigned long desktop = allDesktops;
    XChangeProperty(display, id, XInternAtom(display, "_NET_WM_DESKTOP", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&desktop), 1);
    addState(display, id, XInternAtom(display, "_NET_WM_STATE_STICKY", False));
    XFlush(display);
}

void request(QWindow* window)
{
    Display* display = x11Display();
    if (!display || !window)
        return;
    const Window id = static_cast<Window>(window->winId());
    sendToRoot(display, id, "_NET_WM_DESKTOP", static_cast<long>(allDesktops), sourceApplication, 0);
    sendToRoot(display, id, "_NET_WM_STATE", stateAdd,
               static_cast<long>(XInternAtom(display, "_NET_WM_STATE_STICKY", False)), 0);
    XFlush(display);
}

}  // namespace vesk::X11AllDesktopsHint
