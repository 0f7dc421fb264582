#pragma once

#include "platform/PointerClickMonitor.h"
#include "platform/linux/X11Connection.h"

#include <atomic>

namespace vesk {

// The desktop's mouse buttons through XInput2 raw button events on the root window, listen-only, on the shared
// connection beside the key monitor. Raw events carry no position, so the pointer is asked where it is at each
// press; that answer is in root-window pixels, which is the virtual desktop with its origin at the top left
// whatever monitor sits left of or above the primary one.
class XInputClickMonitor final : public PointerClickMonitor, private X11InputListener {
    Q_OBJECT
public:
    explicit XInputClickMonitor(QObject* parent = nullptr);
    ~XInputClickMonitor() override;

    QString unavailableReason() const override;
    bool start() override;
    void stop() override;

    // Whether a press of this X button is a click: buttons 4 to 7 are the wheel's four directions.
    static bool isClickButton(int button);

private:
    void handleInputEvent(_XEvent& event) override;
    void onPress(int button, void* display);

    bool m_registered = false;
    mutable QString m_reason;
};

}  // namespace vesk
