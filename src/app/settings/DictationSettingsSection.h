#pragma once

#include "widgets/RebuildingPane.h"

#include <QCoroTask>
#include <QString>
#include <functional>

namespace vesk {

class DictationService;

// The settings' "Dictation" rows: the hotkey picker, the three dictation switches with their help lines, the two
// desktop permissions dictation needs with how to get them on this desktop, and the five-minute hint. Everything
// is read from the dictation service, which also holds the choices; the switches write their settings keys too.
//
// On this desktop "Input Monitoring" is whether the hotkey can be heard at all (an X11 session with XInput2), so
// its row is shown for every hotkey, not only for fn.
class DictationSettingsSection : public RebuildingPane {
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

protected:
    void build(QWidget* content, QVBoxLayout* layout) override;

private:
    void addSwitches(QWidget* content, QVBoxLayout* layout);
    void addPermissions(QWidget* content, QVBoxLayout* layout);

    DictationService& m_dictation;
    Desktop m_desktop;
};

}  // namespace vesk
