#pragma once

#include "dictation/DictationDesktop.h"
#include "dictation/desktop/DictationSoundCues.h"

#include <QMimeData>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace vesk {

class AccessibilityService;
class AccessibleElement;
class DesktopWindows;
class GlobalKeyMonitor;
class DictationFieldTarget;

// Dictation's view of the desktop: who has the focus, the capture of the focused text field, and the delivery
// of the final text, first by writing it into the field through the accessibility layer and reading it back,
// otherwise by pasting it from the clipboard with a synthetic Ctrl+V. Text never goes into a password field,
// nor into a window other than the one captured at the start; the user's clipboard is always put back.
class DesktopDictation final : public DictationDesktop {
public:
    // Bounds of the waits on other applications and the pauses of delivery.
    static constexpr std::chrono::milliseconds callLimit{3000};
    static constexpr std::chrono::milliseconds activationPause{200};
    static constexpr std::chrono::milliseconds pastePreparePause{150};
    static constexpr std::chrono::milliseconds selectionPause{40};
    static constexpr std::chrono::milliseconds pasteSettlePause{450};
    // A clipboard format that came back empty is read this many times in all, this far apart, before the paste
    // goes on without it.
    static constexpr int clipboardReads = 3;
    static constexpr std::chrono::milliseconds clipboardRereadPause{100};

    DesktopDictation(AccessibilityService& accessibility, DesktopWindows& windows, GlobalKeyMonitor& keys,
                     DictationSoundCues& cues);

    QCoro::Task<std::optional<qint64>> focusedApplicationPID() override;
    QCoro::Task<std::shared_ptr<const DictationTarget>> captureFocusedTarget(std::optional<qint64> pidHint) override;
    QCoro::Task<bool> deliverText(QString text, std::optional<DictationHostContext> context,
                                  std::shared_ptr<const DictationTarget> target,
                                  CancellationToken cancellation) override;
    QCoro::Task<bool> isAccessibilityAllowed() override;
    QCoro::Task<bool> isInputMonitoringAllowed() override;
    void playStartCue() override;
    void playStopCue() override;

    // Switches the desktop's accessibility on, for the one-time prompt; applications started afterwards expose
    // their fields. True when the desktop accepted.
    QCoro::Task<bool> switchOnAccessibility();

    // The texts the dictation settings show: empty when delivery can paste here, else why not.
    QString pasteUnavailableReason() const;

private:
    QCoro::Task<std::optional<qint64>> resolveTargetPID(std::optional<DictationHostContext> context);
    QCoro::Task<bool> insertIntoTarget(QString text, std::shared_ptr<const DictationFieldTarget> target,
                                       CancellationToken cancellation);
    QCoro::Task<bool> pasteViaClipboard(QString text, qint64 pid, std::shared_ptr<const DictationFieldTarget> target,
                                        CancellationToken cancellation);
    QCoro::Task<bool> pasteWhenSafe(qint64 pid, std::shared_ptr<AccessibleElement> element,
                                    CancellationToken cancellation);

    template <typename T>
    QCoro::Task<std::optional<T>> onAccessibility(std::function<T()> call);
    template <typename T>
    QCoro::Task<std::optional<T>> onWindows(std::function<T()> call);

    AccessibilityService& m_accessibility;
    DesktopWindows& m_windows;
    GlobalKeyMonitor& m_keys;
    DictationSoundCues& m_cues;
};

}  // namespace vesk
