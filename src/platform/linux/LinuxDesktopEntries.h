#pragma once

#include <QHash>
#include <QString>
#include <optional>

namespace vesk {

// The applications installed on this desktop, as their desktop files in the XDG data folders describe them: the
// file's id, its name and the window class its windows carry. Read once, on first use, from any thread.
class LinuxDesktopEntries {
public:
    struct Entry {
        QString id;    // "firefox-esr" for firefox-esr.desktop
        QString name;  // the untranslated Name=
        bool operator==(const Entry&) const = default;
    };

    static const LinuxDesktopEntries& installed();
    // Reads the desktop files of `applicationFolders` (earlier folders win, as in the XDG search order).
    explicit LinuxDesktopEntries(const QStringList& applicationFolders);

    // The entry whose id or StartupWMClass matches a window's class or instance name, without regard to case.
    std::optional<Entry> forWindow(const QString& desktopID, const QString& className,
                                   const QString& instanceName) const;
    bool contains(const QString& id) const { return m_byID.contains(id.toLower()); }

    // The parts of one desktop file that matter here; none for a file that is not an application entry.
    struct Parsed {
        Entry entry;
        QString windowClass;
    };
    static std::optional<Parsed> parse(const QString& id, const QByteArray& contents);

private:
    QHash<QString, Entry> m_byID;
    QHash<QString, Entry> m_byWindowClass;
};

}  // namespace vesk
