#pragma once

#include "dictation/DictationDesktop.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>

namespace vesk {

class GlobalKeyMonitor;
class SystemWakeMonitor;
struct GlobalKeyEvent;

// Recognises presses of the dictation hotkey among the desktop's keys and tells its delegate once per press:
// the key toggles when it goes down, holding it does not repeat, and presses closer than the debounce interval
// to the last toggle are ignored. A 20-second health check re-creates the listening when the desktop connection
// was lost, and so does a wake from sleep; while the listening cannot be created, the health check keeps trying.
class DictationHotkeyMonitor final : public QObject, public DictationHotkeySource {
    Q_OBJECT
    // Empty while the hotkey works; otherwise why it does not, for the dictation settings.
    Q_PROPERTY(QString unavailableReason READ unavailableReason NOTIFY unavailableReasonChanged)
public:
    static constexpr std::chrono::milliseconds debounceInterval{450};
    static constexpr std::chrono::milliseconds healthCheckInterval{20000};

    // `afterHealthCheck` runs after every health tick and wake (the fn-key preference is re-applied there).
    DictationHotkeyMonitor(GlobalKeyMonitor& keys, SystemWakeMonitor& wake, std::function<void()> afterHealthCheck,
                           QObject* parent = nullptr);
    ~DictationHotkeyMonitor() override;

    void setDelegate(DictationHotkeyMonitorDelegate* delegate) override;
    void start(DictationHotkey hotkey) override;
    void stop() override;
    void performHealthCheck() override;

    DictationHotkey hotkey() const { return m_hotkey; }
    bool isActive() const { return m_listening; }
    QString unavailableReason() const { return m_unavailableReason; }

signals:
    void unavailableReasonChanged();

private:
    void handleKey(const GlobalKeyEvent& event);
    void handleWake();
    void fireToggle();
    void setUnavailableReason(const QString& reason);

    GlobalKeyMonitor& m_keys;
    SystemWakeMonitor& m_wake;
    std::function<void()> m_afterHealthCheck;
    DictationHotkeyMonitorDelegate* m_delegate = nullptr;
    DictationHotkey m_hotkey = DictationHotkey::rightOption;
    bool m_started = false;
    bool m_listening = false;
    bool m_isKeyHeld = false;
    std::optional<std::chrono::milliseconds> m_lastToggleTime;
    QTimer m_healthTimer;
    QMetaObject::Connection m_keyConnection;
    QMetaObject::Connection m_wakeConnection;
    QString m_unavailableReason;
};

}  // namespace vesk
