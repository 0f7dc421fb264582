#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QVBoxLayout;

namespace vesk {

class DictationService;

// The settings' "Dictation" rows: the hotkey picker, the three dictation switches with their help lines, the two
// desktop permissions dictation needs with how to get them on this desktop, and the five-minute hint. Everything
// is read from the dictation service, which also holds the choices; the switches write their settings keys too.
//
// On this desktop "Input Monitoring" is whether the hotkey can be heard at all (an X11 session with XInput2), so
// its row is shown for every hotkey, not only for fn.
//
// The rows are made once and follow the service in place, so the focused switch or picker keeps its focus.
class DictationSettingsSection : public QWidget {
    Q_OBJECT
public:
    struct Desktop {
        // Empty while the hotkey can be heard; otherwise the sentence why not.
        std::function<QString()> hotkeyUnavailableReason;
        // Switches the desktop's accessibility support on; true when the desktop accepted.
        std::function<QCoro::Task<bool>()> switchOnAccessibility;
    };

    DictationSettingsSection(DictationService& dictation, Desktop desktop, QWidget* parent = nullptr);

    // The orange Accessibility row's action: switch the support on, then check the permissions again.
    void switchOnAccessibility();

private:
    void addSwitches(QVBoxLayout* layout);
    void addPermissions(QVBoxLayout* layout);
    void follow();

    DictationService& m_dictation;
    Desktop m_desktop;
    QComboBox* m_hotkey = nullptr;
    QList<QCheckBox*> m_switches;
    QLabel* m_pasteHelp = nullptr;
    QLabel* m_cleanUpHelp = nullptr;
    QWidget* m_accessibilityGranted = nullptr;
    QWidget* m_accessibilityMissing = nullptr;
    QWidget* m_inputMonitoringGranted = nullptr;
    QWidget* m_inputMonitoringMissing = nullptr;
    QLabel* m_hotkeyUnavailable = nullptr;
    QLabel* m_maxDurationHint = nullptr;
};

}  // namespace vesk
