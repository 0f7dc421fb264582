#include "core/FolderSwap.h"

#include <QDir>
#include <QFileInfo>

namespace vesk::FolderSwap {

Outcome install(const QString& fresh, const QString& target, const QString& aside,
                BetweenRenames betweenRenames)
{
    const bool replacing = QFileInfo::exists(target);
    if (replacing && !QDir().rename(target, aside))
        return Outcome::targetKept;
    if (replacing && betweenRenames)
        betweenRenames();
    if (!QDir().rename(fresh, target)) {
        if (replacing)
            QDir().rename(aside, target);
        return Outcome::notInstalled;
    }
    if (replacing)
        QDir(aside).removeRecursively();
    return Outcome::installed;
}

}  // namespace vesk::FolderSwap
