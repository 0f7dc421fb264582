#include "platform/linux/X11Connection.h"

#include "core/EngineShutdown.h"

#include <QLoggingCategory>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace vesk {

Q_LOGGING_CATEGORY(lcX11, "X11Connection", QtInfoMsg)

namespace {

// Set when Xlib reports the connection lost; Xlib would otherwise end the process.
std::atomic<bool> g_connectionLost{false};

int ignoreProtocolError(Display*, XErrorEvent* event)
{
    // A window that vanished between two requests is an ordinary race with other clients, not a fault of ours.
    qCDebug(lcX11) << "X protocol error" << event->error_code << "request" << event->request_code;
    return 0;
}

int noteConnectionLost(Display*)
{
    g_connectionLost = true;
    return 0;
}

void keepProcessOnConnectionLoss(Display*, void*)
{
    g_connectionLost = true;
}

// How often the reader looks at the event queue even without new bytes on the socket: requests made on other
// threads may read events into the queue while waiting for their replies.
constexpr int kReaderPollMs = 100;

}  // namespace

X11Connection& X11Connection::shared()
{
    // Never destroyed, and the display never closed: services made before it may still make requests while the
    // program leaves. Xlib keeps no thread of its own, so once the reader is joined nothing runs inside it.
    static X11Connection* connection = new X11Connection();
    return *connection;
}

X11Connection::~X11Connection() = default;

bool X11Connection::isWaylandSession()
{
    return qEnvironmentVariable("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0;
}

bool X11Connection::prepareThreads()
{
    static const bool ready = XInitThreads() != 0;
    return ready;
}

bool X11Connection::openLocked()
{
    if (m_display && !g_connectionLost)
        return true;
    if (m_display) {
        // The old connection is dead; its reader ends on its own. Leak it rather than close a socket Xlib may
        // still be reading.
        m_display = nullptr;
        g_connectionLost = false;
    }
    if (EngineShutdown::stopToken().stop_requested()) {
        // The program is leaving: a reader started now would outlive the join.
        m_error = QStringLiteral("The program is leaving.");
        return false;
    }
    if (isWaylandSession()) {
        m_error = QStringLiteral("This is a Wayland session, where an X client cannot see other applications' keys.");
        return false;
    }
    if (!prepareThreads()) {
        m_error = QStringLiteral("Xlib has no thread support.");
        return false;
    }
    XSetErrorHandler(ignoreProtocolError);
    XSetIOErrorHandler(noteConnectionLost);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        m_error = QStringLiteral("No X display is reachable (DISPLAY=%1).").arg(qEnvironmentVariable("DISPLAY"));
        return false;
    }
    XSetIOErrorExitHandler(display, keepProcessOnConnectionLoss, nullptr);
    m_display = display;
    m_error.clear();
    // A reader of a connection that was lost ends at its next look; this one runs after it on the same thread.
    m_reader.run([this, display] { readLoop(display); });
    return true;
}

Display* X11Connection::display()
{
    std::lock_guard lock(m_mutex);
    return openLocked() ? m_display : nullptr;
}

QString X11Connection::error()
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

bool X11Connection::isAlive()
{
    std::lock_guard lock(m_mutex);
    if (!m_display || g_connectionLost)
        return false;
    XSync(m_display, False);
    return !g_connectionLost;
}

QString X11Connection::xinput2Missing()
{
    Display* connection = display();
    if (!connection)
        return error();
    int opcode = -1;
    int event = 0;
    int errorBase = 0;
    if (!XQueryExtension(connection, "XInputExtension", &opcode, &event, &errorBase))
        return QStringLiteral("The X server offers no XInput extension, so keys and clicks of other windows cannot be heard.");
    int major = 2;
    int minor = 0;
    if (XIQueryVersion(connection, &major, &minor) != Success)
        return QStringLiteral("The X server's XInput extension is older than version 2.");
    std::lock_guard lock(m_listenersMutex);
    m_xinputOpcode = opcode;
    return {};
}

bool X11Connection::addRootInputListener(X11InputListener& listener, std::vector<int> eventTypes)
{
    if (!xinput2Missing().isEmpty())
        return false;
    std::lock_guard lock(m_listenersMutex);
    m_rootInputListeners.push_back({&listener, std::move(eventTypes)});
    selectRootInputLocked();
    return true;
}

void X11Connection::removeRootInputListener(X11InputListener& listener)
{
    std::lock_guard lock(m_listenersMutex);
    if (std::erase_if(m_rootInputListeners, [&](const RootInputListener& entry) { return entry.listener == &listener; })
        > 0)
        selectRootInputLocked();
}

void X11Connection::selectRootInputLocked()
{
    Display* connection = display();
    if (!connection)
        return;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    for (const RootInputListener& entry : m_rootInputListeners) {
        for (const int type : entry.eventTypes) {
            if (type >= 0 && type <= XI_LASTEVENT)
                XISetMask(bits, type);
        }
    }
    XIEventMask mask{XIAllMasterDevices, int(sizeof(bits)), bits};
    XISelectEvents(connection, DefaultRootWindow(connection), &mask, 1);
    // Selected before the caller goes on: an event right after start() is heard.
    XSync(connection, False);
}

void X11Connection::dispatchInputEvent(XEvent& event)
{
    std::lock_guard lock(m_listenersMutex);
    const XGenericEventCookie& cookie = event.xcookie;
    if (cookie.extension != m_xinputOpcode)
        return;
    for (const RootInputListener& entry : m_rootInputListeners) {
        if (std::ranges::find(entry.eventTypes, cookie.evtype) != entry.eventTypes.end())
            entry.listener->handleInputEvent(event);
    }
}

bool X11Connection::isCurrent(Display* display)
{
    // A connection found lost was replaced by a new one, whose reader waits for this one to end.
    std::lock_guard lock(m_mutex);
    return m_display == display;
}

void X11Connection::readLoop(Display* display)
{
    const std::stop_token leaving = EngineShutdown::stopToken();
    while (!g_connectionLost) {
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, kReaderPollMs);
        if (leaving.stop_requested() || !isCurrent(display))
            return;
        if (g_connectionLost)
            break;
        while (!g_connectionLost && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            // An extension event's data can be fetched once: fetched here for every listener, freed after them.
            if (event.type != GenericEvent || !XGetEventData(display, &event.xcookie))
                continue;
            dispatchInputEvent(event);
            XFreeEventData(display, &event.xcookie);
        }
    }
    qCWarning(lcX11) << "The connection to the X server was lost.";
}

}  // namespace vesk
