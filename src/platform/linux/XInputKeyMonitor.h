#pragma once

#include "platform/GlobalKeyMonitor.h"
#include "platform/linux/X11Connection.h"

#include <QHash>
#include <array>
#include <atomic>
#include <mutex>

namespace vesk {

// The desktop's keys through XInput2 raw events on the root window: every key of every application, listen-only,
// including keys typed through XTest. Keys are told apart by their XKB key names (RALT, RWIN, CAPS), which name
// the physical key whatever the layout; with no names the evdev keycodes stand in.
class XInputKeyMonitor final : public GlobalKeyMonitor, private X11InputListener {
    Q_OBJECT
public:
    explicit XInputKeyMonitor(QObject* parent = nullptr);
    ~XInputKeyMonitor() override;

    QString unavailableReason() const override;
    bool start() override;
    void stop() override;
    bool isListening() const override;

private:
    struct KeyTable;
    void handleInputEvent(_XEvent& event) override;
    void handleRawEvent(int keycode, bool pressed, bool autoRepeat);
    bool loadKeyTable();

    bool m_registered = false;
    mutable QString m_reason;
    std::atomic<bool> m_listening{false};
    // The key table is filled on the GUI thread at start and read on the reader thread, which also keeps the
    // modifier keys currently held (by keycode); both under the mutex.
    std::mutex m_tableMutex;
    std::shared_ptr<const KeyTable> m_table;
    QHash<int, bool> m_heldModifiers;
};

}  // namespace vesk
