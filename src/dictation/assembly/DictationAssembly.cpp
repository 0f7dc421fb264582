#include "dictation/assembly/DictationAssembly.h"

#include "dictation/DictationMessages.h"
#include "dictation/assembly/DictationHistoryBinding.h"
#include "dictation/desktop/DictationHotkeyKeys.h"
#include "dictation/desktop/DictationTypingNudgeController.h"
#include "dictation/views/DictationHistoryView.h"
#include "platform/AccessibilityService.h"
#include "platform/AudioSystem.h"
#include "platform/DesktopWindows.h"
#include "platform/GlobalKeyMonitor.h"
#include "platform/KeyboardPreferences.h"
#include "platform/SoundPlayer.h"
#include "platform/SystemWakeMonitor.h"

#include <QPointer>

namespace vesk {

DictationAssembly::DictationAssembly(VeskRecorderAPI& api, Platform platform, QObject* parent)
    : QObject(parent),
      m_cues(platform.sounds),
      m_desktop(platform.accessibility, platform.windows, platform.keys, m_cues),
      m_fnKeyBehavior(platform.keyboard),
      m_hotkeyMonitor(platform.keys, platform.wake, [this] { m_fnKeyBehavior.apply(); }),
      m_panels(m_indicator, m_resultPanel),
      m_microphone(platform.audio),
      m_history(api),
      m_nudgeMonitor(platform.keys, platform.accessibility, platform.windows, platform.nudgePanel,
                     DictationTypingNudgeMonitor::Service{[this] { return m_service.isBusy(); },
                                                          [this] { m_service.toggleDictation(); },
                                                          [this] { return hotkeyDisplayName(); }}),
      m_nudge(m_nudgeMonitor, platform.nudgePanel),
      m_service(DictationService::Parts{m_desktop, m_hotkeyMonitor, m_panels, m_microphone, m_history, &m_nudge}),
      m_appliedHotkey(m_service.dictationHotkey())
{
    m_indicator.setHotkeyName(hotkeyDisplayName());
    m_resultPanel.setAccessibilityOffer({DictationMessages::allowAccessibility,
                                         DictationMessages::accessibilitySwitchedOn,
                                         DictationMessages::accessibilityNotSwitchedOn,
                                         [this] { return switchOnAccessibility(); }});
    m_fnKeyBehavior.apply();
    connect(&m_service, &DictationService::dictationHotkeyChanged, this, &DictationAssembly::hotkeyChanged);
}

DictationAssembly::~DictationAssembly()
{
    // The service may still be mid-dictation; it must not reach the panels or monitors as they go.
    m_hotkeyMonitor.setDelegate(nullptr);
    m_hotkeyMonitor.stop();
    m_nudgeMonitor.stop();
}

QString DictationAssembly::hotkeyDisplayName() const
{
    return DictationHotkeyKeys::displayName(m_service.dictationHotkey());
}

DictationHistoryBinding* DictationAssembly::bindHistoryView(DictationHistoryView& view)
{
    return new DictationHistoryBinding(m_history, view, &view);
}

void DictationAssembly::restoreFnKeyBehavior()
{
    m_fnKeyBehavior.restore();
}

QCoro::Task<bool> DictationAssembly::switchOnAccessibility()
{
    QPointer<DictationAssembly> self(this);
    QCoro::Task<bool> switching = m_desktop.switchOnAccessibility();
    const bool switchedOn = co_await std::move(switching);
    if (self) {
        QCoro::Task<> refreshing = m_service.refreshPermissions();
        co_await std::move(refreshing);
    }
    co_return switchedOn;
}

void DictationAssembly::hotkeyChanged()
{
    const DictationHotkey hotkey = m_service.dictationHotkey();
    // The stored setting already holds the new key, which is what `apply` reads.
    if (m_appliedHotkey == DictationHotkey::fn && hotkey != DictationHotkey::fn)
        m_fnKeyBehavior.restore();
    else if (hotkey == DictationHotkey::fn)
        m_fnKeyBehavior.apply();
    m_appliedHotkey = hotkey;
    m_indicator.setHotkeyName(hotkeyDisplayName());
}

}  // namespace vesk
