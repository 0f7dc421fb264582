#include "dictation/DictationEntry.h"

namespace vesk {

QString DictationEntry::rawValue(Delivery delivery)
{
    switch (delivery) {
    case Delivery::pasted:
        return QStringLiteral("pasted");
    case Delivery::panel:
        break;
    }
    return QStringLiteral("panel");
}

QString DictationEntry::rawValue(SyncStatus status)
{
    switch (status) {
    case SyncStatus::pending:
        return QStringLiteral("pending");
    case SyncStatus::synced:
        return QStringLiteral("synced");
    case SyncStatus::skipped:
        return QStringLiteral("skipped");
    case SyncStatus::failed:
        break;
    }
    return QStringLiteral("failed");
}

}  // namespace vesk
