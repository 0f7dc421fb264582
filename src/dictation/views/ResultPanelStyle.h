#pragma once

#include <QString>

namespace vesk {

// How the result card presents its text: a recognised text to copy, a shortened preview of one, or a message.
enum class ResultPanelStyle { transcript, transcriptPreview, warning };

struct ResultPanelStyleTraits {
    QString buttonTitle;
    int buttonWidth = 0;
    bool copiesText = false;    // the button puts the text on the clipboard before dismissing
    bool showsPreview = false;  // the card shows the preview rather than the text
    int cardWidth = 0;          // the card's width; its height follows the text

    static ResultPanelStyleTraits of(ResultPanelStyle style);
};

}  // namespace vesk
