#include "dictation/DictationHistoryStore.h"

#include "config/AppSettings.h"
#include "core/ReferenceDate.h"
#include "dictation/DictationMeetingSession.h"
#include "service/VeskDictationRecords.h"
#include "service/VeskRecorderAPI.h"

#include <QPointer>
#include <QUuid>

namespace vesk {

DictationHistoryStore::DictationHistoryStore(VeskRecorderAPI& api, SavingEnabled savingEnabled, QObject* parent)
    : QObject(parent), m_api(api), m_savingEnabled(savingEnabled ? std::move(savingEnabled) : &AppSettings::dictationSaveHistoryToVesk)
{
}

QList<DictationEntry> DictationHistoryStore::recentEntries() const
{
    return m_entries.mid(0, recentCount);
}

void DictationHistoryStore::add(const QString& text, DictationEntry::Delivery delivery,
                                std::shared_ptr<DictationMeetingSession> session)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    DictationEntry entry;
    entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    entry.text = trimmed;
    entry.createdAt = QDateTime::currentDateTimeUtc();
    entry.delivery = delivery;
    // Whether there is a token to upload with is known once the secret store answers: the entry waits as pending
    // until then and becomes skipped without one.
    const bool uploadDue = m_savingEnabled() && session;
    entry.syncStatus = uploadDue ? DictationEntry::SyncStatus::pending : DictationEntry::SyncStatus::skipped;
    m_entries.prepend(entry);
    if (m_entries.size() > maxEntries)
        m_entries.resize(maxEntries);
    emit entriesChanged();
    if (uploadDue)
        upload(entry.id, std::move(session));
}

QCoro::Task<> DictationHistoryStore::upload(QString id, std::shared_ptr<DictationMeetingSession> session)
{
    QPointer<DictationHistoryStore> self(this);
    const std::optional<VeskAPICredentials> credentials = co_await m_api.apiCredentials();
    if (!self)
        co_return;
    const DictationEntry* entry = find(id);
    if (!entry)
        co_return;
    if (!credentials) {
        setSyncStatus(id, DictationEntry::SyncStatus::skipped);
        co_return;
    }
    VeskDictationPayload payload;
    payload.text = entry->text.trimmed();
    payload.created_at = ReferenceDate::toIso8601(entry->createdAt, true);
    payload.account_id = session->selectedWorkspaceID();
    payload.paste_mode = entry->delivery == DictationEntry::Delivery::pasted;

    bool accepted = false;
    try {
        co_await m_api.uploadDictation(payload, credentials->baseURL, credentials->token);
        accepted = true;
    } catch (...) {
        // The history view shows the failure; nothing is retried.
    }
    if (self)
        setSyncStatus(id, accepted ? DictationEntry::SyncStatus::synced : DictationEntry::SyncStatus::failed);
}

void DictationHistoryStore::setSyncStatus(const QString& id, DictationEntry::SyncStatus status)
{
    for (DictationEntry& entry : m_entries) {
        if (entry.id == id) {
            if (entry.syncStatus != status) {
                entry.syncStatus = status;
                emit entriesChanged();
            }
            return;
        }
    }
}

const DictationEntry* DictationHistoryStore::find(const QString& id) const
{
    for (const DictationEntry& entry : m_entries) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

}  // namespace vesk
