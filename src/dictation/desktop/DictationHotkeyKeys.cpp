#include "dictation/desktop/DictationHotkeyKeys.h"

namespace vesk::DictationHotkeyKeys {

std::optional<PhysicalKey> physicalKey(DictationHotkey hotkey)
{
    switch (hotkey) {
    case DictationHotkey::rightOption:
        return PhysicalKey::rightAlt;
    case DictationHotkey::rightCommand:
        return PhysicalKey::rightSuper;
    case DictationHotkey::capsLock:
        return PhysicalKey::capsLock;
    case DictationHotkey::fn:
        break;
    }
    return std::nullopt;
}

QString displayName(DictationHotkey hotkey)
{
    // A PC keyboard has Alt and Super where the original names say Option and Command.
    switch (hotkey) {
    case DictationHotkey::rightOption:
        return QStringLiteral("Right Alt");
    case DictationHotkey::fn:
        return QStringLiteral("fn / Globe 🌐");
    case DictationHotkey::rightCommand:
        return QStringLiteral("Right Super");
    case DictationHotkey::capsLock:
        return QStringLiteral("Caps Lock");
    }
    return {};
}

QString unavailableReason(DictationHotkey hotkey)
{
    if (hotkey == DictationHotkey::fn)
        return QStringLiteral("The fn / Globe key is handled by the keyboard itself on this computer and never "
                              "reaches applications. Choose Right Alt, Right Super or Caps Lock as the hotkey.");
    return {};
}

}  // namespace vesk::DictationHotkeyKeys
