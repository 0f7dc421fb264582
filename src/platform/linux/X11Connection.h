#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

typedef struct _XDisplay Display;
union _XEvent;

namespace vesk {

// The process's one connection to the X server, shared by every X service (key monitor, synthetic keys, window
// activation). Opened on first use with Xlib's thread support, so that requests may come from any thread; its
// events are read on a thread of its own and handed to the registered handlers there (handlers post what they
// need to the GUI thread). Never opened on a Wayland session: there an X client sees no other application's keys.
class X11Connection {
public:
    static X11Connection& shared();

    // nullptr when no X server is reachable (the reason is in `error()`).
    Display* display();
    QString error();
    // True while the server answers.
    bool isAlive();

    // Handlers see every event the connection reads, on the reader thread. Returns an id for `removeHandler`.
    int addHandler(std::function<void(_XEvent&)> handler);
    void removeHandler(int id);

    // Why this server's XInput 2 events cannot be heard; empty when they can.
    QString xinput2Missing();
    // Listens to XInput 2 events of the given types (XI_RawKeyPress, XI_RawButtonPress, ...) on the root window.
    // The root carries one selection per client, so the connection keeps it as the union of every listener's
    // types and selects again whenever a listener comes or goes: one listener never silences another. The
    // handler runs on the reader thread with the event's cookie data fetched (`xcookie.data`). Returns 0 when
    // XInput 2 is missing.
    int addRootInputListener(std::vector<int> eventTypes, std::function<void(_XEvent&)> handler);
    void removeRootInputListener(int id);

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
    void readLoop();
    void selectRootInputLocked();

    std::mutex m_mutex;
    Display* m_display = nullptr;
    QString m_error;
    bool m_tried = false;
    std::thread m_reader;
    int m_nextHandlerId = 1;
    std::vector<std::pair<int, std::function<void(_XEvent&)>>> m_handlers;
    std::mutex m_handlersMutex;
    // Event types of each root input listener, by handler id; under its own mutex, taken before the display's.
    std::mutex m_rootInputMutex;
    std::map<int, std::vector<int>> m_rootInputTypes;
    int m_xinputOpcode = -1;
};

}  // namespace vesk
