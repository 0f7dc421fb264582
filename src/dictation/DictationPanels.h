#pragma once

#include <QString>
#include <functional>

namespace vesk {

// What the listening indicator shows.
enum class DictationIndicatorMode { preparingMic, listening, transcribing, loadingModel };

// How the result panel presents a text: a dictated text the user can copy, a warning, or a dictated text that could
// not be typed because the desktop's accessibility is off, shown with why and an offer to switch it on.
enum class DictationResultStyle { transcript, warning, transcriptAccessibilityOff };

// What dictation asks of its floating panels. Calls come on the GUI thread and return at once; a panel is shown
// without taking the keyboard focus from the application the user dictates into.
class DictationPanels {
public:
    virtual ~DictationPanels() = default;

    virtual void showIndicator(DictationIndicatorMode mode) = 0;
    virtual void hideIndicator() = 0;
    // The microphone's peak level, 0 to 1, for the indicator's waveform.
    virtual void updateIndicatorLevel(float level) = 0;
    // Called when the user clicks the indicator while it shows `listening`; replaces any earlier callback.
    virtual void setOnFinishListening(std::function<void()> callback) = 0;
    virtual void showResult(const QString& text, DictationResultStyle style) = 0;
};

// The typing nudge as the dictation service drives it.
class DictationTypingNudgeControl {
public:
    virtual ~DictationTypingNudgeControl() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    // A dictation began: no nudge for the rest of this typing session, and a visible one goes away.
    virtual void suppressForSession() = 0;
};

}  // namespace vesk
