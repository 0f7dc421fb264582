#pragma once

#include <QDateTime>
#include <QString>

namespace vesk {

// One dictation that produced text, as the history keeps it for the life of the process.
struct DictationEntry {
    // How the text reached the user.
    enum class Delivery { pasted, panel };
    // Where the upload stands; only this field changes after the entry is made.
    enum class SyncStatus { pending, synced, skipped, failed };

    QString id;  // a random UUID, 36 characters
    QString text;
    QDateTime createdAt;
    Delivery delivery = Delivery::panel;
    SyncStatus syncStatus = SyncStatus::pending;

    bool operator==(const DictationEntry&) const = default;

    static QString rawValue(Delivery delivery);
    static QString rawValue(SyncStatus status);
};

}  // namespace vesk
