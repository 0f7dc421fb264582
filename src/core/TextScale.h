#pragma once

namespace vesk::TextScale {

// The one type ramp of every pane, window and panel that sizes text relative to the desktop's body font: the
// sizes named by role, as factors of the body size, in the proportions of the usual desktop type ramp. The
// floating dictation panels are the exception: they are laid out in pixels around fixed text sizes.
enum class Text { largeTitle, title2, title3, sectionTitle, headline, body, callout, subheadline, caption, caption2 };

constexpr double of(Text text)
{
    switch (text) {
    case Text::largeTitle:
        return 2.0;
    case Text::title2:
        return 1.6;
    case Text::title3:
        return 1.4;
    case Text::sectionTitle:
        return 1.1;
    case Text::headline:
    case Text::body:
        return 1.0;
    case Text::callout:
        return 0.96;
    case Text::subheadline:
        return 0.92;
    case Text::caption:
        return 0.85;
    case Text::caption2:
        return 0.78;
    }
    return 1.0;
}

}  // namespace vesk::TextScale
