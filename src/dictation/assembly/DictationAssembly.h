#pragma once

#include "audio/AudioCaptureService.h"
#include "config/DictationHotkey.h"
#include "dictation/DictationHistoryStore.h"
#include "dictation/DictationService.h"
#include "dictation/assembly/DictationFloatingPanels.h"
#include "dictation/assembly/DictationNudgeControl.h"
#include "dictation/desktop/DesktopDictation.h"
#include "dictation/desktop/DictationHotkeyMonitor.h"
#include "dictation/desktop/DictationSoundCues.h"
#include "dictation/desktop/DictationTypingNudgeMonitor.h"
#include "dictation/desktop/FnKeyBehavior.h"
#include "dictation/views/DictationListeningIndicatorController.h"
#include "dictation/views/DictationResultPanelController.h"

#include <QObject>

namespace vesk {

class AccessibilityService;
class AudioSystem;
class DesktopWindows;
class DictationHistoryBinding;
class DictationHistoryView;
class DictationTypingNudgeController;
class GlobalKeyMonitor;
class KeyboardPreferences;
class SoundPlayer;
class SystemWakeMonitor;
class VeskRecorderAPI;

// The whole dictation feature of this desktop, built from the process's shared platform objects: the service,
// its desktop side (hotkey, delivery, cues, typing nudge, fn-key preference), its floating panels and its
// history. One instance lives for the process, on the GUI thread; every platform object outlives it.
class DictationAssembly final : public QObject {
    Q_OBJECT
public:
    struct Platform {
        AccessibilityService& accessibility;
        DesktopWindows& windows;
        GlobalKeyMonitor& keys;
        SystemWakeMonitor& wake;
        SoundPlayer& sounds;
        KeyboardPreferences& keyboard;
        AudioSystem& audio;
        DictationTypingNudgeController& nudgePanel;
    };

    DictationAssembly(VeskRecorderAPI& api, Platform platform, QObject* parent = nullptr);
    ~DictationAssembly() override;

    DictationService& service() { return m_service; }
    DictationHistoryStore& history() { return m_history; }
    // For the dictation settings: `unavailableReason` of the hotkey, `pasteUnavailableReason` and
    // `switchOnAccessibility` of the desktop.
    DictationHotkeyMonitor& hotkeyMonitor() { return m_hotkeyMonitor; }
    DesktopDictation& desktop() { return m_desktop; }
    DictationListeningIndicatorController& indicator() { return m_indicator; }
    DictationResultPanelController& resultPanel() { return m_resultPanel; }

    // The name the panels and the nudge give the configured hotkey.
    QString hotkeyDisplayName() const;

    // Keeps `view` showing the history; the binding belongs to the view and goes with it. Connect the sign-in
    // state and a changed base address to the returned binding.
    DictationHistoryBinding* bindHistoryView(DictationHistoryView& view);

    // Puts the desktop's fn-key preference back; called once when the application quits.
    void restoreFnKeyBehavior();

    // Switches the desktop's accessibility on, as the dictation settings' row does, and reads the permissions
    // again; true when the desktop accepted. The result card's offer runs it.
    QCoro::Task<bool> switchOnAccessibility();

private:
    void hotkeyChanged();

    DictationSoundCues m_cues;
    DesktopDictation m_desktop;
    FnKeyBehavior m_fnKeyBehavior;
    DictationHotkeyMonitor m_hotkeyMonitor;
    DictationListeningIndicatorController m_indicator;
    DictationResultPanelController m_resultPanel;
    DictationFloatingPanels m_panels;
    AudioCaptureService m_microphone;
    DictationHistoryStore m_history;
    DictationTypingNudgeMonitor m_nudgeMonitor;
    DictationNudgeControl m_nudge;
    DictationService m_service;
    DictationHotkey m_appliedHotkey;
};

}  // namespace vesk
