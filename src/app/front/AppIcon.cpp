#include "app/front/AppIcon.h"

#include "core/AppIdentity.h"
#include "core/AppPaths.h"

#include <QFileInfo>

namespace vesk {

QIcon appIcon()
{
    // The icon file shipped beside the program's data ("<bin>/../share/icons/hicolor/scalable/apps"), the same file
    // the desktop entry names through the icon theme.
    const QString shipped = AppPaths::shippedDataFolder() + QStringLiteral("/../icons/hicolor/scalable/apps/")
        + QLatin1String(AppIdentity::desktopFileName) + QStringLiteral(".svg");
    if (QFileInfo::exists(shipped))
        return QIcon(shipped);
    return QIcon::fromTheme(QLatin1String(AppIdentity::desktopFileName), QIcon::fromTheme(QStringLiteral("audio-input-microphone")));
}

}  // namespace vesk
