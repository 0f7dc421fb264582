#pragma once

#include "platform/AccessibleElement.h"

#include <QFuture>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace vesk {

// The desktop's accessibility layer: who has the keyboard focus, and the elements of other applications. One
// connection for the process, served by a thread of its own; element calls run there through `run`, so a slow
// or hung application never holds the GUI thread.
class AccessibilityService {
public:
    virtual ~AccessibilityService() = default;

    // Whether other applications expose their interface: the accessibility bus is reachable and switched on.
    // Blocks briefly; call through `run`.
    virtual bool isEnabled() = 0;
    // Switches the desktop's accessibility on (applications started afterwards expose their interface).
    virtual bool enable() = 0;
    // The element with the keyboard focus, as last announced by the desktop's focus events; none when the
    // focus is unknown or has left every accessible application.
    virtual std::shared_ptr<AccessibleElement> focusedElement() = 0;
    // The focused element of one application.
    virtual std::shared_ptr<AccessibleElement> focusedElement(qint64 pid) = 0;
    // The root element of one application (its windows are its children); none when the process shows nothing
    // on the accessibility layer.
    virtual std::shared_ptr<AccessibleElement> application(qint64 /*pid*/) { return nullptr; }

    // Runs `work` on the service's thread; the future finishes with its result.
    virtual QFuture<void> run(std::function<void()> work) = 0;
};

}  // namespace vesk
