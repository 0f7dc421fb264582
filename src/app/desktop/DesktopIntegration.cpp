#include "app/desktop/DesktopIntegration.h"

#include "core/AppIdentity.h"
#include "core/AppPaths.h"
#include "core/Error.h"
#include "core/JsonFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QProcess>

namespace vesk {

namespace {

const QString defaultsSection = QStringLiteral("[Default Applications]");

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Desktop-entry Exec values quote arguments that hold blanks or reserved characters.
QString quotedExec(const QString& path)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needsQuotes = false;
    for (QChar c : path)
        needsQuotes = needsQuotes || reserved.contains(c);
    if (!needsQuotes)
        return path;
    QString escaped = path;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""))
        .replace(QLatin1Char('`'), QStringLiteral("\\`"))
        .replace(QLatin1Char('$'), QStringLiteral("\\$"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

}  // namespace

QStringList DesktopIntegration::urlSchemes()
{
    return {QString::fromLatin1(AppIdentity::urlScheme), QString::fromLatin1(AppIdentity::formerUrlScheme)};
}

QString DesktopIntegration::desktopFilePath()
{
    return AppPaths::genericDataRoot() + QStringLiteral("/applications/") + QLatin1String(AppIdentity::desktopFileName)
        + QStringLiteral(".desktop");
}

QString DesktopIntegration::mimeAppsPath()
{
    return AppPaths::configRoot() + QStringLiteral("/mimeapps.list");
}

QString DesktopIntegration::desktopEntry(const QString& executablePath)
{
    QStringList mimeTypes;
    for (const QString& scheme : urlSchemes())
        mimeTypes.append(QStringLiteral("x-scheme-handler/") + scheme);
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Comment=Meeting transcription, dictation and screen recording\n"
                          "Exec=%2 %u\n"
                          "Icon=%4\n"
                          "Terminal=false\n"
                          "Categories=Office;AudioVideo;\n"
                          "MimeType=%3;\n")
        .arg(QLatin1String(AppIdentity::displayName), quotedExec(executablePath), mimeTypes.join(QLatin1Char(';')),
             QLatin1String(AppIdentity::desktopFileName));
}

QString DesktopIntegration::withDefaultHandlers(const QString& mimeAppsList, const QString& desktopFileName,
                                                const QStringList& schemes)
{
    QStringList lines = mimeAppsList.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QStringList keys;
    for (const QString& scheme : schemes)
        keys.append(QStringLiteral("x-scheme-handler/") + scheme);

    qsizetype sectionStart = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed() == defaultsSection) {
            sectionStart = i;
            break;
        }
    }
    if (sectionStart < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QString());
        lines.append(defaultsSection);
        sectionStart = lines.size() - 1;
    }
    qsizetype sectionEnd = sectionStart + 1;
    while (sectionEnd < lines.size() && !lines[sectionEnd].trimmed().startsWith(QLatin1Char('[')))
        ++sectionEnd;
    // Drop our keys from the section, then add them right after its header.
    for (qsizetype i = sectionEnd - 1; i > sectionStart; --i) {
        const QString key = lines[i].section(QLatin1Char('='), 0, 0).trimmed();
        if (keys.contains(key))
            lines.removeAt(i);
    }
    qsizetype insertAt = sectionStart + 1;
    for (const QString& key : keys)
        lines.insert(insertAt++, key + QLatin1Char('=') + desktopFileName + QStringLiteral(".desktop;"));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString DesktopIntegration::execProgram(const QString& desktopEntryText)
{
    for (const QString& line : desktopEntryText.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("Exec=")))
            continue;
        const QString command = line.mid(5).trimmed();
        if (!command.startsWith(QLatin1Char('"')))
            return command.section(QLatin1Char(' '), 0, 0);
        QString program;
        for (qsizetype i = 1; i < command.size(); ++i) {
            if (command[i] == QLatin1Char('\\') && i + 1 < command.size())
                program += command[++i];
            else if (command[i] == QLatin1Char('"'))
                return program;
            else
                program += command[i];
        }
        return {};
    }
    return {};
}

QString DesktopIntegration::defaultHandler(const QString& mimeAppsList, const QString& scheme)
{
    const QString key = QStringLiteral("x-scheme-handler/") + scheme;
    bool inDefaults = false;
    for (const QString& rawLine : mimeAppsList.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inDefaults = line == defaultsSection;
        else if (inDefaults && line.section(QLatin1Char('='), 0, 0).trimmed() == key)
            return line.section(QLatin1Char('='), 1).section(QLatin1Char(';'), 0, 0).trimmed();
    }
    return {};
}

QString DesktopIntegration::liveDesktopFile(const QString& desktopFileName, bool includeUser)
{
    QStringList roots;
    if (includeUser)
        roots << AppPaths::genericDataRoot();
    roots << AppPaths::systemDataRoots();
    for (const QString& root : roots) {
        const QString path = root + QStringLiteral("/applications/") + desktopFileName;
        const QString program = execProgram(readText(path));
        if (program.isEmpty())
            continue;
        const bool exists = QDir::isAbsolutePath(program) ? QFileInfo(program).isExecutable()
                                                          : !QStandardPaths::findExecutable(program).isEmpty();
        if (exists)
            return path;
    }
    return {};
}

bool DesktopIntegration::install(const QString& executablePath)
{
    const QString ourFile = QLatin1String(AppIdentity::desktopFileName) + QStringLiteral(".desktop");
    bool entryChanged = false;
    QStringList schemesToSet;
    try {
        if (!liveDesktopFile(ourFile, false).isEmpty()) {
            // An installed entry serves; a per-user copy would hide it from the desktop.
            entryChanged = QFile::exists(desktopFilePath()) && QFile::remove(desktopFilePath());
        } else if (liveDesktopFile(ourFile).isEmpty()) {
            JsonFile::writeBytes(desktopFilePath(), desktopEntry(executablePath).toUtf8());
            entryChanged = true;
        }
        const QString current = readText(mimeAppsPath());
        for (const QString& scheme : urlSchemes()) {
            const QString handler = defaultHandler(current, scheme);
            if (handler.isEmpty() || liveDesktopFile(handler).isEmpty())
                schemesToSet << scheme;
        }
        if (!schemesToSet.isEmpty())
            JsonFile::writeSharedBytes(mimeAppsPath(),
                                       withDefaultHandlers(current, QLatin1String(AppIdentity::desktopFileName),
                                                           schemesToSet)
                                           .toUtf8());
    } catch (const Error& error) {
        qWarning("Could not register the URL schemes: %s", qPrintable(error.description()));
        return false;
    }
    // Refresh the desktop's cache of handlers when the tool is there; without it the mimeapps entry still holds.
    if (entryChanged || !schemesToSet.isEmpty())
        QProcess::startDetached(QStringLiteral("update-desktop-database"),
                                {AppPaths::genericDataRoot() + QStringLiteral("/applications")});
    return true;
}

}  // namespace vesk
