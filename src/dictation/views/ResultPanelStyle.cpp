#include "dictation/views/ResultPanelStyle.h"

namespace vesk {

ResultPanelStyleTraits ResultPanelStyleTraits::of(ResultPanelStyle style)
{
    switch (style) {
    case ResultPanelStyle::transcript:
        return {QStringLiteral("Copy"), 72, true, false, 280};
    case ResultPanelStyle::transcriptPreview:
        return {QStringLiteral("Copy all"), 80, true, true, 280};
    case ResultPanelStyle::warning:
        return {QStringLiteral("Dismiss"), 80, false, false, 300};
    case ResultPanelStyle::transcriptAccessibilityOff:
        // As wide as a warning: the note is one, and the row holds a second button.
        return {QStringLiteral("Copy"), 72, true, false, 300, true};
    }
    return of(ResultPanelStyle::warning);
}

}  // namespace vesk
