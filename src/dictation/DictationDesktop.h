#pragma once

#include "config/DictationHotkey.h"
#include "core/Cancellation.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace vesk {

// The applications in front when listening started and when it stopped.
struct DictationHostContext {
    std::optional<qint64> startPID;
    std::optional<qint64> stopPID;
};

// The text field captured when listening started; what it holds is the desktop implementation's own business.
class DictationTarget {
public:
    virtual ~DictationTarget() = default;
};

// What dictation asks of the desktop it runs on: the focus at start and stop, and the delivery of the final
// text into the captured field. Every call may suspend; none blocks the GUI thread.
class DictationDesktop {
public:
    virtual ~DictationDesktop() = default;

    virtual QCoro::Task<std::optional<qint64>> focusedApplicationPID() = 0;
    virtual QCoro::Task<std::shared_ptr<const DictationTarget>> captureFocusedTarget(std::optional<qint64> pidHint) = 0;
    // True when the text was delivered. The cancellation is checked right before every write and before the
    // paste keystroke, so a delivery that lost its race against a time-out never writes later.
    virtual QCoro::Task<bool> deliverText(QString text, std::optional<DictationHostContext> context,
                                          std::shared_ptr<const DictationTarget> target,
                                          CancellationToken cancellation) = 0;
    // "Accessibility allowed" and "Input Monitoring allowed" as this desktop defines them.
    virtual QCoro::Task<bool> isAccessibilityAllowed() = 0;
    virtual QCoro::Task<bool> isInputMonitoringAllowed() = 0;
    // The short start and stop cues.
    virtual void playStartCue() = 0;
    virtual void playStopCue() = 0;
};

// Receives one call per recognised press of the hotkey, on the GUI thread.
class DictationHotkeyMonitorDelegate {
public:
    virtual ~DictationHotkeyMonitorDelegate() = default;
    virtual void hotkeyMonitorDidToggle() = 0;
};

// The global hotkey as the dictation service drives it.
class DictationHotkeySource {
public:
    virtual ~DictationHotkeySource() = default;
    virtual void setDelegate(DictationHotkeyMonitorDelegate* delegate) = 0;
    virtual void start(DictationHotkey hotkey) = 0;
    virtual void stop() = 0;
    virtual void performHealthCheck() = 0;
};

}  // namespace vesk
