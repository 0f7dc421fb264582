#pragma once

#include "dictation/desktop/DictationFieldTarget.h"
#include "platform/AccessibleElement.h"

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Reading and writing another application's text field for delivery: finding the field, capturing where the
// text goes, writing it and checking the result. Every function talks to the other application and therefore
// runs on the accessibility service's thread. Offsets are UTF-16 units of the field's value throughout.
namespace vesk::DictationAccessibility {

// How many elements the search for a text field looks at: the element and its ancestors.
inline constexpr int maxAncestorWalk = 16;

bool isTextInputElement(AccessibleElement& element);
std::shared_ptr<AccessibleElement> nearestTextInputElement(std::shared_ptr<AccessibleElement> element);
std::shared_ptr<DictationFieldTarget> captureTarget(std::shared_ptr<AccessibleElement> element);

std::optional<QString> chromeStrippedValue(AccessibleElement& element, const std::optional<QString>& knownChrome);
std::optional<TextRange> currentSelection(AccessibleElement& element, const std::optional<QString>& knownChrome);
// The chrome shown right now, given what was known at capture.
std::optional<QString> currentChrome(AccessibleElement& element, const std::optional<QString>& knownChrome);

// What an insertion is checked against: the text, the field's content before it (without chrome), the chrome,
// and the range the text replaced.
struct InsertionCheck {
    QString text;
    QString before;
    std::optional<QString> chrome;
    int location = 0;
    int length = 0;
};

// Rule set shared by both delivery roads: does `value` (the field read back, chrome residue removed) show the
// text inserted as intended?
bool insertionConfirmed(const InsertionCheck& check, const QString& cleanedValue);

// Pauses of the write check; tests replace them.
using Pause = std::function<void(std::chrono::milliseconds)>;
void blockingPause(std::chrono::milliseconds duration);

// Writes `text` over the range (location, length) of the field, then confirms it by reading back.
bool insertViaAccessibility(const QString& text, AccessibleElement& element, int location, int length,
                            std::optional<QString> chrome, const Pause& pause = blockingPause);
// Removes hint text an application left glued to the inserted text.
void cleanUpChromeResidue(AccessibleElement& element, const QString& text, const std::optional<QString>& chrome);
void placeCaretAfterInsertion(AccessibleElement& element, const QString& text, int location,
                              const std::optional<QString>& chrome);
// Identifies the focused field for the typing nudge: process, role, title and geometry.
std::optional<QString> fieldFingerprint(AccessibleElement& element);

}  // namespace vesk::DictationAccessibility
