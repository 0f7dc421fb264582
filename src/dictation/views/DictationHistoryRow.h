#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace vesk {

// One dictation as the history view shows it: what the history store keeps of an entry.
struct DictationHistoryRow {
    enum class Delivery { pasted, panel };
    enum class SyncStatus { pending, synced, skipped, failed };

    QString id;
    QString text;
    QDateTime createdAt;
    Delivery delivery = Delivery::pasted;
    SyncStatus syncStatus = SyncStatus::skipped;

    bool operator==(const DictationHistoryRow&) const = default;
};

using DictationHistoryRows = QList<DictationHistoryRow>;

}  // namespace vesk
