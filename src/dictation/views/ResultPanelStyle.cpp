#include "dictation/views/ResultPanelStyle.h"

namespace vesk {

ResultPanelStyleTraits ResultPanelStyleTraits::of(ResultPanelStyle style)
{
    switch (style) {
    case ResultPanelStyle::transcript:
        return {QStringLiteral("Copy"), 72, true, false, false};
    case ResultPanelStyle::transcriptPreview:
        return {QStringLiteral("Copy all"), 80, true, true, false};
    case ResultPanelStyle::warning:
        return {QStringLiteral("Dismiss"), 80, false, false, true};
    }
    return of(ResultPanelStyle::warning);
}

}  // namespace vesk
