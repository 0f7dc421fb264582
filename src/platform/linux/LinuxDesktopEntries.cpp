#include "platform/linux/LinuxDesktopEntries.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace vesk {

namespace {

// A desktop file larger than this is not read: no application entry comes near it.
constexpr qint64 maximumEntryBytes = 256 * 1024;
// Nor are more files than this read from one folder.
constexpr int maximumEntriesPerFolder = 5000;

}  // namespace

const LinuxDesktopEntries& LinuxDesktopEntries::installed()
{
    static const LinuxDesktopEntries entries(
        QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("applications"),
                                  QStandardPaths::LocateDirectory));
    return entries;
}

LinuxDesktopEntries::LinuxDesktopEntries(const QStringList& applicationFolders)
{
    for (const QString& folder : applicationFolders) {
        const QStringList files = QDir(folder).entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
        for (const QString& file : files.mid(0, maximumEntriesPerFolder)) {
            QFile desktopFile(QDir(folder).filePath(file));
            if (desktopFile.size() > maximumEntryBytes || !desktopFile.open(QIODevice::ReadOnly))
                continue;
            const QString id = file.chopped(int(qstrlen(".desktop")));
            const std::optional<Parsed> parsed = parse(id, desktopFile.readAll());
            if (!parsed || m_byID.contains(id.toLower()))
                continue;
            m_byID.insert(id.toLower(), parsed->entry);
            if (!parsed->windowClass.isEmpty() && !m_byWindowClass.contains(parsed->windowClass.toLower()))
                m_byWindowClass.insert(parsed->windowClass.toLower(), parsed->entry);
        }
    }
}

std::optional<LinuxDesktopEntries::Parsed> LinuxDesktopEntries::parse(const QString& id, const QByteArray& contents)
{
    Parsed parsed;
    parsed.entry.id = id;
    bool inMainGroup = false;
    bool isApplication = false;
    for (const QByteArray& rawLine : contents.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inMainGroup || equals <= 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QString value = QString::fromUtf8(line.mid(equals + 1)).trimmed();
        if (key == "Type")
            isApplication = value == QLatin1String("Application");
        else if (key == "Name")
            parsed.entry.name = value;
        else if (key == "StartupWMClass")
            parsed.windowClass = value;
    }
    if (!isApplication || parsed.entry.name.isEmpty())
        return std::nullopt;
    return parsed;
}

std::optional<LinuxDesktopEntries::Entry> LinuxDesktopEntries::forWindow(const QString& desktopID,
                                                                         const QString& className,
                                                                         const QString& instanceName) const
{
    if (!desktopID.isEmpty())
        if (const auto found = m_byID.constFind(desktopID.toLower()); found != m_byID.cend())
            return *found;
    for (const QString& name : {className, instanceName}) {
        if (name.isEmpty())
            continue;
        if (const auto found = m_byWindowClass.constFind(name.toLower()); found != m_byWindowClass.cend())
            return *found;
        if (const auto found = m_byID.constFind(name.toLower()); found != m_byID.cend())
            return *found;
    }
    return std::nullopt;
}

}  // namespace vesk
