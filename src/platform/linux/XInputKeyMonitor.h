#pragma once

#include "platform/GlobalKeyMonitor.h"

#include <QHash>
#include <array>
#include <atomic>
#include <mutex>

namespace vesk {

// The desktop's keys through XInput2 raw events on the root window: every key of every application, listen-only,
// including keys typed through XTest. Keys are told apart by their XKB key names (RALT, RWIN, CAPS), which name
// the physical key whatever the layout; with no names the evdev keycodes stand in.
class XInputKeyMonitor final : public GlobalKeyMonitor {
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
    void handleRawEvent(int keycode, bool pressed, bool autoRepeat);
    bool loadKeyTable();

    int m_handlerId = 0;
    int m_xinputOpcode = -1;
    mutable QString m_reason;
    std::atomic<bool> m_listening{false};
    // Filled on the GUI thread at start, read on the reader thread.
    std::mutex m_tableMutex;
    std::shared_ptr<const KeyTable> m_table;
    // Modifier keys currently held, keyed by keycode; touched on the reader thread only.
    QHash<int, bool> m_heldModifiers;
};

}  // namespace vesk
