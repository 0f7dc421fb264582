#include "meeting/history/MeetingHistoryRecorder.h"

#include "config/AppSettings.h"
#include "meeting/history/MeetingHistoryStore.h"
#include "meeting/base/MeetingID.h"
#include "meeting/account/UpcomingMeetings.h"

#include <algorithm>
#include <cmath>

namespace vesk::MeetingHistoryRecorder {

namespace {

std::optional<QString> nonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QString chosenMeetingID(const MeetingHistorySnapshot& session)
{
    if (session.meetingID)
        return *session.meetingID;
    if (session.viewingHistoryMeetingID)
        return *session.viewingHistoryMeetingID;
    return MeetingID::create();
}

// The stored entry's path is not looked up: the merge keeps it wherever the entry saved names none.
std::optional<QString> historyDetailPath(const MeetingHistorySnapshot& session,
                                         const std::optional<QString>& callerPath)
{
    if (callerPath)
        return callerPath;
    if (session.syncSuccessDetailPath)
        return *session.syncSuccessDetailPath;
    return std::nullopt;
}

}  // namespace

MeetingHistoryEntry buildEntry(const MeetingHistorySnapshot& session, const QString& meetingID, bool synced,
                               const std::optional<QString>& detailPath, const QDateTime& now)
{
    const QList<PersistedTranscriptSegment> persisted = PersistedTranscriptSegment::fromSegments(session.segments);
    MeetingHistoryEntry::Meeting meeting;
    meeting.id = meetingID;
    meeting.title = session.transcriptTitle.trimmed().isEmpty()
                        ? UpcomingMeetings::defaultMeetingTitle(session.sessionRecordedAt.value_or(now))
                        : session.transcriptTitle;
    meeting.startedAt = session.sessionRecordedAt ? *session.sessionRecordedAt
                                                  : (session.segments.isEmpty() ? now : session.segments.first().date);
    meeting.durationSeconds = session.durationSeconds
                                  ? std::max(session.accumulatedActiveDuration, double(*session.durationSeconds))
                                  : std::floor(session.accumulatedActiveDuration);
    meeting.workspaceID = nonEmpty(session.selectedWorkspacePickerID);
    meeting.clientID = nonEmpty(session.selectedClientPickerID.trimmed());
    meeting.recognisedLanguage = session.recognisedLanguage;
    meeting.meetingLanguage = session.meetingLanguage;
    meeting.audioAwaitsLanguage = session.audioAwaitsLanguage;
    MeetingHistoryEntry entry = MeetingHistoryEntry::of(meeting, persisted, now);
    entry.synced = synced;
    entry.detailPath = detailPath;
    return entry;
}

namespace {

std::optional<SavedHistoryEntry> saveEntry(const MeetingHistorySnapshot& session, bool synced,
                                           const std::optional<QString>& detailPath,
                                           const std::optional<SentLines>& sent, const QDateTime& now,
                                           MeetingHistoryStore::SyncedFlag syncedFlag)
{
    if (session.segments.isEmpty())
        return std::nullopt;
    const QString meetingID = chosenMeetingID(session);
    const std::optional<QString> path = historyDetailPath(session, detailPath);
    if (!MeetingHistoryStore::folder() || !MeetingID::isValid(meetingID))
        return std::nullopt;
    MeetingHistoryEntry entry = buildEntry(session, meetingID, synced, path, now);
    if (sent) {
        entry.syncedLinesDigest = sent->lines;
        entry.syncedTextDigest = sent->words;
    }
    using Written = MeetingHistoryStore::LinesThenEntry;
    const Written written = MeetingHistoryStore::writeLinesThenEntry(
        PersistedTranscriptSegment::fromSegments(session.segments), entry, now, syncedFlag);
    // The entry is merged even when its lines were refused, marked so: a later import finds its lines missing or
    // behind and lists the meeting's checkpoint again.
    if (written == Written::linesRefused) {
        entry.linesBehind = true;
        MeetingHistoryStore::mergeEntry(entry, now, syncedFlag);
    }
    return SavedHistoryEntry{meetingID, written == Written::written};
}

}  // namespace

std::optional<SavedHistoryEntry> save(const MeetingHistorySnapshot& session, bool synced, const std::optional<QString>& detailPath,
                            const QDateTime& now)
{
    return saveEntry(session, synced, detailPath, std::nullopt, now, MeetingHistoryStore::SyncedFlag::keptOnceSet);
}

std::optional<SavedHistoryEntry> saveAsShown(const MeetingHistorySnapshot& session, bool synced, const QDateTime& now)
{
    return saveEntry(session, synced, std::nullopt, std::nullopt, now, MeetingHistoryStore::SyncedFlag::asShown);
}

std::optional<SavedHistoryEntry> saveSynced(const MeetingHistorySnapshot& session, const SentLines& sent,
                                            const std::optional<QString>& detailPath, const QDateTime& now)
{
    return saveEntry(session, true, detailPath, sent, now, MeetingHistoryStore::SyncedFlag::keptOnceSet);
}

void recordSync(const MeetingHistoryEntry& stored, const SentLines& sent, const std::optional<QString>& detailPath,
                const QDateTime& now)
{
    MeetingHistoryEntry entry = stored;
    entry.syncedLinesDigest = sent.lines;
    entry.syncedTextDigest = sent.words;
    if (detailPath)
        entry.detailPath = detailPath;
    MeetingHistoryStore::mergeEntry(entry, now);
}

std::optional<QUrl> recordURL(const QString& detailPath, const QString& apiBase)
{
    const QString path = detailPath.trimmed();
    const QUrl parsed(path, QUrl::StrictMode);
    if (path.isEmpty() || !parsed.isValid() || !parsed.isRelative() || path.startsWith(QStringLiteral("//")) ||
        path.contains(QLatin1Char('\\')))
        return std::nullopt;
    const auto base = AppSettings::apiURL(QStringLiteral("/"), apiBase);
    const auto url = AppSettings::apiURL(path, apiBase);
    if (!base || !url || url->scheme() != base->scheme() || url->host() != base->host() || url->port() != base->port())
        return std::nullopt;
    return url;
}

std::optional<QUrl> syncedRecordURL(const std::optional<std::optional<QString>>& syncSuccessDetailPath,
                                    const std::optional<QString>& viewingHistoryMeetingID,
                                    const std::optional<QString>& meetingID, const QString& apiBase)
{
    if (syncSuccessDetailPath && *syncSuccessDetailPath)
        return recordURL(**syncSuccessDetailPath, apiBase);
    const std::optional<QString> id = viewingHistoryMeetingID ? viewingHistoryMeetingID : meetingID;
    if (!id)
        return std::nullopt;
    const auto stored = MeetingHistoryStore::entry(*id);
    if (!stored || !stored->detailPath)
        return std::nullopt;
    return recordURL(*stored->detailPath, apiBase);
}

}  // namespace vesk::MeetingHistoryRecorder
