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

    // The program a desktop entry's Exec line starts, unquoted; empty when the entry has none.
    static QString execProgram(const QString& desktopEntryText);
    // The desktop file a mimeapps.list text names as the default handler of `scheme`; empty when none.
    static QString defaultHandler(const QString& mimeAppsList, const QString& scheme);
    // The path of `desktopFileName` (with ".desktop") among the user's applications, then the system's, when its
    // program exists; empty otherwise.
    static QString liveDesktopFile(const QString& desktopFileName, bool includeUser = true);

    // Registers the program with the desktop without overriding the user's choices. The per-user desktop entry is
    // written only when there is none whose program exists, and never beside an installed one (it would shadow
    // it: a per-user copy is removed then). A scheme's default handler is set only when none is set or the one
    // set no longer exists, so a handler the user chose later stays; the desktop's handler cache is refreshed
    // only after such a change. Returns false when a file could not be written.
    static bool install(const QString& executablePath);
    static QString desktopFilePath();
    static QString mimeAppsPath();
};

}  // namespace vesk
