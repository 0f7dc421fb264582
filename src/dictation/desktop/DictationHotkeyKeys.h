#pragma once

#include "config/DictationHotkey.h"
#include "platform/GlobalKeyMonitor.h"

#include <QString>
#include <optional>

namespace vesk {

// What each dictation hotkey is on this desktop: the physical key that stands for it (none for fn/Globe, which
// never reaches applications here) and the name shown to the user.
namespace DictationHotkeyKeys {

std::optional<PhysicalKey> physicalKey(DictationHotkey hotkey);
QString displayName(DictationHotkey hotkey);
// Empty when the hotkey can work on this desktop; otherwise the sentence the settings show.
QString unavailableReason(DictationHotkey hotkey);

}  // namespace DictationHotkeyKeys

}  // namespace vesk
