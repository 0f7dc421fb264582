#pragma once

#include <QString>
#include <QStringList>

namespace vesk {

// Registers the application with the desktop for the current user: a desktop entry that starts the program with
// a callback URL, and the default handler of the sign-in URL schemes.
class DesktopIntegration {
public:
    static QStringList urlSchemes();  // "veskassistant", "doviassistant"

    // The desktop entry's text for an executable path.
    static QString desktopEntry(const QString& executablePath);
    // Sets each scheme's default handler in a mimeapps.list text, keeping every other line as it was.
    static QString withDefaultHandlers(const QString& mimeAppsList, const QString& desktopFileName,
                                       const QStringList& schemes);

    // Writes the desktop entry (when missing or pointing elsewhere) and the default handlers into the XDG data
    // and config folders. Returns false when a file could not be written.
    static bool install(const QString& executablePath);
    static QString desktopFilePath();
    static QString mimeAppsPath();
};

}  // namespace vesk
