#pragma once

#include "dictation/desktop/TypingNudgeWordCounter.h"

#include <QObject>
#include <QCoroTask>
#include <QQueue>
#include <functional>
#include <optional>

namespace vesk {

class AccessibilityService;
class DesktopWindows;
class DictationTypingNudgeController;
class GlobalKeyMonitor;
struct GlobalKeyEvent;

// Watches the keys typed by hand into other applications' text fields and, at the third complete word in one
// field, suggests dictating instead. Answering the suggestion either way silences it for the rest of the run;
// it also stays silent while a dictation is under way. Keys are classified (letter, blank, delete) and
// forgotten: none is stored or logged.
class DictationTypingNudgeMonitor final : public QObject {
    Q_OBJECT
public:
    // What the nudge needs of the dictation service.
    struct Service {
        std::function<bool()> isBusy;
        std::function<void()> toggleDictation;
        std::function<QString()> hotkeyDisplayName;
    };

    DictationTypingNudgeMonitor(GlobalKeyMonitor& keys, AccessibilityService& accessibility, DesktopWindows& windows,
                                DictationTypingNudgeController& controller, Service service,
                                QObject* parent = nullptr);

    void start();
    void stop();
    bool isWatching() const { return bool(m_connection); }

    bool suppressedForSession() const { return m_suppressedForSession; }
    void setSuppressedForSession(bool suppressed) { m_suppressedForSession = suppressed; }
    bool nudgeVisible() const { return m_nudgeVisible; }
    void setNudgeVisible(bool visible) { m_nudgeVisible = visible; }

private:
    struct TypedKey {
        QString text;
        bool isDelete = false;
    };
    void handleKeyDown(const GlobalKeyEvent& event);
    QCoro::Task<> drainQueue();
    QCoro::Task<std::optional<QString>> focusedFieldFingerprint();
    void showNudge();
    bool isSilenced() const;

    GlobalKeyMonitor& m_keys;
    AccessibilityService& m_accessibility;
    DesktopWindows& m_windows;
    DictationTypingNudgeController& m_controller;
    Service m_service;
    QMetaObject::Connection m_connection;
    bool m_suppressedForSession = false;
    bool m_nudgeVisible = false;
    TypingNudgeWordCounter m_counter;
    QQueue<TypedKey> m_queue;
    bool m_draining = false;
};

}  // namespace vesk
