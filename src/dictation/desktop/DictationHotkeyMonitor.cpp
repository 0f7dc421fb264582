#include "dictation/desktop/DictationHotkeyMonitor.h"

#include "core/Clock.h"
#include "dictation/desktop/DictationHotkeyKeys.h"
#include "platform/GlobalKeyMonitor.h"
#include "platform/SystemWakeMonitor.h"

#include <QLoggingCategory>

namespace vesk {

Q_LOGGING_CATEGORY(lcHotkey, "DictationHotkey", QtInfoMsg)

namespace {
// The timer may fire up to this much late, so the check need not wake an idle computer on its own.
constexpr std::chrono::milliseconds kHealthTolerance{5000};
}  // namespace

DictationHotkeyMonitor::DictationHotkeyMonitor(GlobalKeyMonitor& keys, SystemWakeMonitor& wake,
                                               std::function<void()> afterHealthCheck, QObject* parent)
    : QObject(parent), m_keys(keys), m_wake(wake), m_afterHealthCheck(std::move(afterHealthCheck))
{
    m_healthTimer.setInterval(healthCheckInterval);
    m_healthTimer.setTimerType(healthCheckInterval > kHealthTolerance ? Qt::VeryCoarseTimer : Qt::CoarseTimer);
    connect(&m_healthTimer, &QTimer::timeout, this, [this] {
        performHealthCheck();
        if (m_afterHealthCheck)
            m_afterHealthCheck();
    });
}

DictationHotkeyMonitor::~DictationHotkeyMonitor()
{
    stop();
}

void DictationHotkeyMonitor::setDelegate(DictationHotkeyMonitorDelegate* delegate)
{
    m_delegate = delegate;
}

void DictationHotkeyMonitor::start(DictationHotkey hotkey)
{
    stop();
    m_hotkey = hotkey;
    m_isKeyHeld = false;
    m_lastToggleTime.reset();
    m_started = true;

    // The health timer and the wake observer stay in place even when the listening cannot be created, so the
    // hotkey comes back by itself once the desktop allows it, without the user opening the settings.
    m_wakeConnection = connect(&m_wake, &SystemWakeMonitor::didWake, this, &DictationHotkeyMonitor::handleWake);
    m_healthTimer.start();

    if (const QString reason = DictationHotkeyKeys::unavailableReason(hotkey); !reason.isEmpty()) {
        qCWarning(lcHotkey).noquote() << "Dictation hotkey unavailable (hotkey=" + hotkey.rawValue() + "):" << reason;
        setUnavailableReason(reason);
        return;
    }
    if (!m_keys.start()) {
        qCCritical(lcHotkey, "Failed to create dictation hotkey event tap (consuming=%d).", 0);
        setUnavailableReason(m_keys.unavailableReason());
        return;
    }
    m_keyConnection = connect(&m_keys, &GlobalKeyMonitor::keyEvent, this, &DictationHotkeyMonitor::handleKey);
    m_listening = true;
    setUnavailableReason({});
    qCInfo(lcHotkey, "Dictation hotkey tap started (hotkey=%s, consuming=%d).", qPrintable(hotkey.rawValue()), 0);
}

void DictationHotkeyMonitor::stop()
{
    m_healthTimer.stop();
    disconnect(m_wakeConnection);
    // The key monitor is shared with the typing nudge: only this monitor's interest in it ends here.
    disconnect(m_keyConnection);
    m_listening = false;
    m_isKeyHeld = false;
    m_started = false;
}

void DictationHotkeyMonitor::performHealthCheck()
{
    if (!m_started)
        return;
    if (m_listening && m_keys.isListening())
        return;
    if (!DictationHotkeyKeys::unavailableReason(m_hotkey).isEmpty())
        return;
    qCCritical(lcHotkey, "Hotkey tap missing after %s; recreating.", "healthCheck");
    start(m_hotkey);
}

void DictationHotkeyMonitor::handleWake()
{
    qCInfo(lcHotkey, "System wake — refreshing dictation hotkey tap.");
    start(m_hotkey);
    if (m_afterHealthCheck)
        m_afterHealthCheck();
}

void DictationHotkeyMonitor::handleKey(const GlobalKeyEvent& event)
{
    const std::optional<PhysicalKey> key = DictationHotkeyKeys::physicalKey(m_hotkey);
    if (!key || event.key != *key)
        return;
    if (!event.pressed) {
        m_isKeyHeld = false;
        return;
    }
    if (m_isKeyHeld)
        return;  // held down: auto-repeat or a second press report without a release
    m_isKeyHeld = true;
    fireToggle();
}

void DictationHotkeyMonitor::fireToggle()
{
    const auto now = Clock::shared().now();
    if (m_lastToggleTime && now - *m_lastToggleTime < debounceInterval)
        return;
    m_lastToggleTime = now;
    if (m_delegate)
        m_delegate->hotkeyMonitorDidToggle();
}

void DictationHotkeyMonitor::setUnavailableReason(const QString& reason)
{
    if (m_unavailableReason == reason)
        return;
    m_unavailableReason = reason;
    emit unavailableReasonChanged();
}

}  // namespace vesk
