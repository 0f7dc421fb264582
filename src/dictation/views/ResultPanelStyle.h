#pragma once

#include <QString>

namespace vesk {

// How the result card presents its text: a recognised text to copy, a shortened preview of one, a message, or a
// recognised text that could not be typed because the desktop's accessibility is off (with why, and a button that
// switches it on).
enum class ResultPanelStyle { transcript, transcriptPreview, warning, transcriptAccessibilityOff };

struct ResultPanelStyleTraits {
    QString buttonTitle;
    int buttonWidth = 0;
    bool copiesText = false;    // the button puts the text on the clipboard before dismissing
    bool showsPreview = false;  // the card shows the preview rather than the text
    int cardWidth = 0;          // the card's width; its height follows the text
    bool offersAccessibility = false;  // a note above the text says why it was not typed, a second button helps

    static ResultPanelStyleTraits of(ResultPanelStyle style);
};

}  // namespace vesk
