#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace vesk {

class DictationTypingNudgePanel;

// The small dark panel at the bottom of the screen that suggests dictating instead of typing. Built on the first
// show and kept; it floats above other windows on every desktop and never takes the keyboard focus.
class DictationTypingNudgeController {
public:
    static DictationTypingNudgeController& shared();
    ~DictationTypingNudgeController();

    static QString labelText(const QString& hotkeyDisplayName);

    void show(const QString& hotkeyDisplayName, std::function<void()> onDictate, std::function<void()> onDismiss);
    void hidePanel();

    bool isShowing() const;
    QWidget* panel() const;
    // The button actions.
    void dictateTapped();
    void dismissTapped();

private:
    void configurePanel(const QString& hotkeyDisplayName);

    QPointer<DictationTypingNudgePanel> m_panel;
    std::function<void()> m_onDictate;
    std::function<void()> m_onDismiss;
};

}  // namespace vesk
