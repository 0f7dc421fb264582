#pragma once

#include "platform/LaunchAtLoginService.h"

#include <QString>

namespace vesk {

// Launch at login as an XDG autostart entry, $XDG_CONFIG_HOME/autostart/<desktop id>.desktop. The file is the
// only record: registering writes it, unregistering removes it, and the status is read back from it. A file that
// the user (or the desktop's startup settings) marked Hidden=true or X-GNOME-Autostart-enabled=false counts as not
// registered. Nothing needs approval on Linux.
class XdgAutostartEntry final : public LaunchAtLoginService {
public:
    // `entryText` is the desktop entry written on registration (the application's own, with its Exec line).
    explicit XdgAutostartEntry(QString entryText, QString path = defaultPath());

    void setEnabled(bool enabled) override;
    Status status() const override;

    QString path() const { return m_path; }
    static QString defaultPath();

private:
    QString m_entryText;
    QString m_path;
};

}  // namespace vesk
