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
    }
    return of(ResultPanelStyle::warning);
}

}  // namespace vesk
