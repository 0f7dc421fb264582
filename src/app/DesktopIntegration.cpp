#include "app/DesktopIntegration.h"

#include "core/AppIdentity.h"
#include "core/AppPaths.h"
#include "core/Error.h"
#include "core/JsonFile.h"

#include <QFile>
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
                          "Icon=audio-input-microphone\n"
                          "Terminal=false\n"
                          "Categories=Office;AudioVideo;\n"
                          "MimeType=%3;\n")
        .arg(QLatin1String(AppIdentity::displayName), quotedExec(executablePath), mimeTypes.join(QLatin1Char(';')));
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

bool DesktopIntegration::install(const QString& executablePath)
{
    try {
        const QString entry = desktopEntry(executablePath);
        if (readText(desktopFilePath()) != entry)
            JsonFile::writeBytes(desktopFilePath(), entry.toUtf8());
        const QString current = readText(mimeAppsPath());
        const QString updated =
            withDefaultHandlers(current, QString::fromLatin1(AppIdentity::desktopFileName), urlSchemes());
        if (updated != current)
            JsonFile::writeBytes(mimeAppsPath(), updated.toUtf8());
    } catch (const Error& error) {
        qWarning("Could not register the URL schemes: %s", qPrintable(error.description()));
        return false;
    }
    // Refresh the desktop's cache of handlers when the tool is there; without it the mimeapps entry still holds.
    QProcess::startDetached(QStringLiteral("update-desktop-database"),
                            {AppPaths::genericDataRoot() + QStringLiteral("/applications")});
    return true;
}

}  // namespace vesk
