#include "companion/MeetingPrepStore.h"

#include "core/RecordStoreFile.h"

#include <QDir>
#include <QJsonArray>
#include <algorithm>

namespace vesk::MeetingPrepStore {

namespace {

const QString fileName = QStringLiteral("preps.json");

std::optional<QString> filePath()
{
    const auto dir = folder();
    return dir ? std::optional(QDir(*dir).filePath(fileName)) : std::nullopt;
}

}  // namespace

std::optional<QString> folder()
{
    return RecordStoreFile::folder(QStringLiteral("MeetingPrep"));
}

// Saves and the editor's look-up of an earlier sheet write the list back: a bad file is kept aside first.
QList<MeetingPrep> loadAll()
{
    const auto path = filePath();
    return path ? RecordStoreFile::readArray<MeetingPrep>(*path, MeetingPrep::fromJson) : QList<MeetingPrep>();
}

void saveAll(const QList<MeetingPrep>& preps)
{
    const auto path = filePath();
    if (!path)
        return;
    QJsonArray array;
    for (const MeetingPrep& prep : preps)
        array.append(prep.toJson());
    RecordStoreFile::writeArray(*path, array);
}

std::optional<MeetingPrep> find(const QString& key)
{
    const QList<MeetingPrep> preps = loadAll();
    const auto it = std::find_if(preps.cbegin(), preps.cend(), [&](const MeetingPrep& p) { return p.id == key; });
    return it == preps.cend() ? std::nullopt : std::optional(*it);
}

void save(const MeetingPrep& prep, const QDateTime& now)
{
    QList<MeetingPrep> preps = loadAll();
    MeetingPrep stamped = prep;
    stamped.updatedAt = now;
    const auto it = std::find_if(preps.begin(), preps.end(), [&](const MeetingPrep& p) { return p.id == prep.id; });
    if (it != preps.end())
        *it = stamped;
    else
        preps.prepend(stamped);
    saveAll(prune(preps, now));
}

QList<MeetingPrep> prune(const QList<MeetingPrep>& preps, const QDateTime& now)
{
    const QDateTime cutoff = now.addSecs(-retentionSeconds);
    QList<MeetingPrep> kept;
    for (const MeetingPrep& prep : preps) {
        const bool expired = prep.updatedAt < cutoff && (!prep.meetingStart || *prep.meetingStart < cutoff);
        if (!expired)
            kept.append(prep);
    }
    return kept;
}

MeetingPrep prepForEvent(const VeskCalendarEvent& event, MeetingPrepTemplateID templateID, const QDateTime& now)
{
    const QString key = MeetingPrepEvent::prepKey(event);
    MeetingPrep prep;
    if (const std::optional<MeetingPrep> stored = find(key)) {
        prep = *stored;
    } else {
        prep = MeetingPrep::create(key, QString(), event.start, templateID, now);
    }
    prep.refreshFrom(event);
    save(prep, now);
    return prep;
}

std::optional<MeetingPrep> previousPrep(const QString& meetingTitle, const QString& excludeID, const QDateTime& now)
{
    const QString wanted = meetingTitle.trimmed().toLower();
    if (wanted.isEmpty())
        return std::nullopt;
    saveAll(prune(loadAll(), now));
    QList<MeetingPrep> preps = loadAll();
    // An absent start counts as the distant past; equal starts keep their file order.
    std::stable_sort(preps.begin(), preps.end(), [](const MeetingPrep& a, const MeetingPrep& b) {
        if (!b.meetingStart)
            return bool(a.meetingStart);
        return a.meetingStart && *a.meetingStart > *b.meetingStart;
    });
    for (const MeetingPrep& prep : preps) {
        if (prep.id != excludeID && prep.meetingTitle.trimmed().toLower() == wanted
            && (!prep.meetingStart || *prep.meetingStart < now))
            return prep;
    }
    return std::nullopt;
}

}  // namespace vesk::MeetingPrepStore
