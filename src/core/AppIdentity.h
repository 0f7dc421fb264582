#pragma once

#include <QString>

namespace vesk::AppIdentity {

// The program's identity on every desktop: bundle-style identifier (also the Secret Service item's service and
// the desktop-file id), the name users see, and the names of its folders.
inline constexpr auto bundleIdentifier = "zz.vesk.VeskAssistant";
inline constexpr auto displayName = "Vesk Assistant";
inline constexpr auto desktopFileName = "zz.vesk.VeskAssistant";
inline constexpr auto dataFolderName = "VeskAssistant";
inline constexpr auto modelsFolderName = "OnDeviceModels";
// The folder below "share/" that holds the data shipped with the program.
inline constexpr auto shippedDataFolderName = "vesk-assistant";
inline constexpr auto urlScheme = "veskassistant";
inline constexpr auto formerUrlScheme = "doviassistant";

}  // namespace vesk::AppIdentity
