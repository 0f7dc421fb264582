#pragma once

#include "dictation/DictationEntry.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <functional>
#include <memory>

namespace vesk {

class DictationMeetingSession;
class VeskRecorderAPI;

// The dictations of this run, newest first, kept in memory only: nothing of a take or its text is written to
// disk, and the list is empty at every launch. When saving to the service is on and the user is signed in, each
// new entry is sent once and its sync status follows the outcome. GUI thread only.
class DictationHistoryStore : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maxEntries = 100;
    static constexpr qsizetype recentCount = 5;

    using SavingEnabled = std::function<bool()>;

    // `savingEnabled` reads the "Save history to Vesk" setting at every addition; by default the stored setting.
    explicit DictationHistoryStore(VeskRecorderAPI& api, SavingEnabled savingEnabled = {}, QObject* parent = nullptr);

    const QList<DictationEntry>& entries() const { return m_entries; }
    // The newest five entries, or all when there are fewer.
    QList<DictationEntry> recentEntries() const;

    // Records a dictation; a blank text makes no entry. The upload, when due, runs on its own and `add` returns
    // at once.
    void add(const QString& text, DictationEntry::Delivery delivery, std::shared_ptr<DictationMeetingSession> session);

signals:
    // Every change, a change of one entry's sync status included.
    void entriesChanged();

private:
    QCoro::Task<> upload(QString id, std::shared_ptr<DictationMeetingSession> session);
    void setSyncStatus(const QString& id, DictationEntry::SyncStatus status);
    const DictationEntry* find(const QString& id) const;

    VeskRecorderAPI& m_api;
    SavingEnabled m_savingEnabled;
    QList<DictationEntry> m_entries;
};

}  // namespace vesk
