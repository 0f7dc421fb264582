#include "platform/linux/XdgAutostartEntry.h"

#include "core/AppIdentity.h"
#include "core/AppPaths.h"
#include "core/JsonFile.h"

#include <QFile>
#include <QFileInfo>

namespace vesk {

namespace {

// The entry's main group; keys of other groups (actions) do not decide whether it starts.
const QString kMainGroup = QStringLiteral("[Desktop Entry]");

bool isTrue(const QString& value)
{
    return value.trimmed().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
}

bool isFalse(const QString& value)
{
    return value.trimmed().compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0;
}

// Whether the desktop would start this entry at login.
bool startsAtLogin(const QString& text)
{
    bool inMain = false;
    bool hasExec = false;
    for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMain = line == kMainGroup;
            continue;
        }
        if (!inMain || line.startsWith(QLatin1Char('#')))
            continue;
        const QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
        const QString value = line.section(QLatin1Char('='), 1);
        if (key == QLatin1String("Hidden") && isTrue(value))
            return false;
        if (key == QLatin1String("X-GNOME-Autostart-enabled") && isFalse(value))
            return false;
        if (key == QLatin1String("Exec") && !value.trimmed().isEmpty())
            hasExec = true;
    }
    return hasExec;
}

}  // namespace

XdgAutostartEntry::XdgAutostartEntry(QString entryText, QString path)
    : m_entryText(std::move(entryText)), m_path(std::move(path))
{
}

QString XdgAutostartEntry::defaultPath()
{
    return AppPaths::configRoot() + QStringLiteral("/autostart/") + QLatin1String(AppIdentity::desktopFileName)
        + QStringLiteral(".desktop");
}

void XdgAutostartEntry::setEnabled(bool enabled)
{
    if (enabled) {
        try {
            JsonFile::writeBytes(m_path, m_entryText.toUtf8());
        } catch (const JsonFileError& error) {
            throw LaunchAtLoginError::registrationFailed(error.description());
        }
        return;
    }
    QFile file(m_path);
    if (QFileInfo::exists(m_path) && !file.remove())
        throw LaunchAtLoginError::registrationFailed(
            QStringLiteral("Could not remove %1: %2").arg(QFileInfo(m_path).fileName(), file.errorString()));
}

LaunchAtLoginService::Status XdgAutostartEntry::status() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return Status::notRegistered;
    return startsAtLogin(QString::fromUtf8(file.readAll())) ? Status::enabled : Status::notRegistered;
}

}  // namespace vesk
