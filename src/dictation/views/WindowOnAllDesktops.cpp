#include "dictation/views/WindowOnAllDesktops.h"

#include <QGuiApplication>
#include <QWidget>
#include <algorithm>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vesk {

namespace {

constexpr unsigned long allDesktops = 0xFFFFFFFFul;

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
        const bool present = format == 32 && std::find(reinterpret_cast<Atom*>(data),
                                                       reinterpret_cast<Atom*>(data) + count, state)
                                                 != reinterpret_cast<Atom*>(data) + count;
        XFree(data);
        if (present)
            return;
    }
    XChangeProperty(display, window, property, XA_ATOM, 32, PropModeAppend, reinterpret_cast<unsigned char*>(&state), 1);
}

}  // namespace

void showOnAllDesktops(QWidget* window)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display())
        return;
    Display* display = x11->display();
    const Window id = static_cast<Window>(window->winId());
    unsigned long desktop = allDesktops;
    XChangeProperty(display, id, XInternAtom(display, "_NET_WM_DESKTOP", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&desktop), 1);
    addState(display, id, XInternAtom(display, "_NET_WM_STATE_STICKY", False));
    XFlush(display);
}

}  // namespace vesk
