#pragma once

namespace vesk {

// Colours by role; the views map them to the palette (PaneStyle::colour).
enum class Tint { primary, secondary, accent, red, blue, orange, green };

}  // namespace vesk
