#pragma once

#include "core/SerialExecutor.h"

#include <QObject>
#include <QString>
#include <mutex>
#include <vector>

typedef struct _XDisplay Display;
union _XEvent;

namespace vesk {

// Hears the root window's XInput 2 events of the types it was registered for, on the connection's reader thread,
// with the event's cookie data fetched (`xcookie.data`). It posts what it needs to the GUI thread.
class X11InputListener {
public:
    virtual void handleInputEvent(_XEvent& event) = 0;

protected:
    ~X11InputListener() = default;
};

// The process's one connection to the X server, shared by every X service (key monitor, synthetic keys, window
// activation). Opened on first use with Xlib's thread support, so that requests may come from any thread; its
// events are read on a thread of its own and handed to the registered listeners there. Never opened on a Wayland session: there an X client sees no other application's keys.
// The reader is one of the threads the program stops and joins on its way out (core/EngineShutdown.h); after that
// stop no connection is opened again.
class X11Connection {
public:
    static constexpr auto kReaderThreadName = "zz.vesk.x11.reader";

    static X11Connection& shared();

    // nullptr when no X server is reachable (the reason is in `error()`).
    Display* display();
    QString error();
    // True while the server answers.
    bool isAlive();

    // Why this server's XInput 2 events cannot be heard; empty when they can.
    QString xinput2Missing();
    // Hands `listener` the XInput 2 events of the given types (XI_RawKeyPress, XI_RawButtonPress, ...) on the root
    // window until it is removed. The root carries one selection per client, so the connection keeps it as the
    // union of every listener's types and selects again whenever a listener comes or goes: one listener never
    // silences another. False when XInput 2 is missing.
    bool addRootInputListener(X11InputListener& listener, std::vector<int> eventTypes);
    // Once this returns the listener is not called again, so it may be destroyed.
    void removeRootInputListener(X11InputListener& listener);

    // Switches on Xlib's thread support. Must come before any Xlib call of the process, including those libraries
    // make on their own (libatspi reads the accessibility bus address from the root window): call it before
    // starting such a library.
    static bool prepareThreads();

    // Whether this process runs in a Wayland session (where the X services report themselves unavailable).
    static bool isWaylandSession();

private:
    X11Connection() = default;
    ~X11Connection();
    bool openLocked();
    void readLoop(Display* display);
    bool isCurrent(Display* display);
    void dispatchInputEvent(_XEvent& event);
    void selectRootInputLocked();

    std::mutex m_mutex;
    Display* m_display = nullptr;
    QString m_error;
    SerialExecutor m_reader{QString::fromLatin1(kReaderThreadName), SerialExecutor::Role::engine};
    struct RootInputListener {
        X11InputListener* listener = nullptr;
        std::vector<int> eventTypes;
    };
    // The listeners and the extension's opcode, under their own mutex: taken before the display's, and held while
    // the reader hands an event out, so that a removed listener is never called afterwards.
    std::mutex m_listenersMutex;
    std::vector<RootInputListener> m_rootInputListeners;
    int m_xinputOpcode = -1;
};

}  // namespace vesk
