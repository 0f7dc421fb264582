#include "platform/linux/LinuxApplicationIdentity.h"


namespace vesk::LinuxApplicationIdentity {

namespace {

// The one table from Linux application identities (desktop-file ids and WM_CLASS values, in lower case) to the
// identities of the activity tables. Browsers without a row there (Firefox, Chromium) get reverse-domain names
// of the same form.
struct Row {
    const char* linuxID;
    const char* bundleID;
    const char* name;
};

constexpr Row rows[] = {
    {"google-chrome", "com.google.Chrome", "Google Chrome"},
    {"com.google.chrome", "com.google.Chrome", "Google Chrome"},
    {"google-chrome-beta", "com.google.Chrome.beta", "Google Chrome Beta"},
    {"chromium", "org.chromium.Chromium", "Chromium"},
    {"chromium-browser", "org.chromium.Chromium", "Chromium"},
    {"org.chromium.chromium", "org.chromium.Chromium", "Chromium"},
    {"firefox", "org.mozilla.firefox", "Firefox"},
    {"firefox-esr", "org.mozilla.firefox", "Firefox"},
    {"org.mozilla.firefox", "org.mozilla.firefox", "Firefox"},
    {"brave-browser", "com.brave.Browser", "Brave"},
    {"com.brave.browser", "com.brave.Browser", "Brave"},
    {"microsoft-edge", "com.microsoft.edgemac", "Microsoft Edge"},
    {"com.microsoft.edge", "com.microsoft.edgemac", "Microsoft Edge"},
    {"code", "com.microsoft.VSCode", "Visual Studio Code"},
    {"com.visualstudio.code", "com.microsoft.VSCode", "Visual Studio Code"},
    {"code-insiders", "com.microsoft.VSCodeInsiders", "Visual Studio Code - Insiders"},
    {"codium", "com.vscodium", "VSCodium"},
    {"com.vscodium.codium", "com.vscodium", "VSCodium"},
    {"cursor", "com.todesktop.230313mzl4w4u92", "Cursor"},
    {"zoom", "us.zoom.xos", "zoom.us"},
    {"us.zoom.zoom", "us.zoom.xos", "zoom.us"},
    {"teams-for-linux", "com.microsoft.teams2", "Microsoft Teams"},
    {"slack", "com.tinyspeck.slackmacgap", "Slack"},
    {"com.slack.slack", "com.tinyspeck.slackmacgap", "Slack"},
    {"whatsapp-for-linux", "net.whatsapp.WhatsApp", "WhatsApp"},
};

const Row* rowFor(const QString& linuxID)
{
    const QString key = linuxID.trimmed().toLower();
    if (key.isEmpty())
        return nullptr;
    for (const Row& row : rows)
        if (key == QLatin1String(row.linuxID))
            return &row;
    return nullptr;
}

}  // namespace

QString bundleID(const WindowIdentity& window)
{
    for (const QString& candidate : {window.desktopID, window.className, window.instanceName})
        if (const Row* row = rowFor(candidate))
            return QString::fromLatin1(row->bundleID);
    if (!window.desktopID.trimmed().isEmpty())
        return window.desktopID.trimmed();
    return window.className.trimmed().toLower();
}

bool isInstalled(const QString& bundleID, const std::function<bool(const QString& desktopID)>& hasDesktopFile)
{
    if (bundleID.isEmpty())
        return false;
    for (const Row& row : rows)
        if (bundleID == QLatin1String(row.bundleID) && hasDesktopFile(QString::fromLatin1(row.linuxID)))
            return true;
    return hasDesktopFile(bundleID);
}

std::optional<QString> knownName(const QString& bundleID)
{
    for (const Row& row : rows)
        if (bundleID == QLatin1String(row.bundleID))
            return QString::fromLatin1(row.name);
    return std::nullopt;
}

}  // namespace vesk::LinuxApplicationIdentity
