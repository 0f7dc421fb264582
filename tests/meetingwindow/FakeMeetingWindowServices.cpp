#include "FakeMeetingWindowServices.h"

#include "meeting/account/UpcomingMeetings.h"

#include <QCoroSignal>
#include <QDesktopServices>

namespace vesk::test {

UrlCatcher::UrlCatcher()
{
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
}

UrlCatcher::~UrlCatcher()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

QCoro::Task<QList<MeetingHistoryItem>> FakeMeetingWindowServices::loadHistoryEntries()
{
    calls.append(QStringLiteral("loadHistory"));
    QList<MeetingHistoryItem> entries = storedHistory;  // a copy: the answer is handed over by moving
    co_return entries;
}

void FakeMeetingWindowServices::setMeetingHistory(const QList<MeetingHistoryItem>& entries)
{
    history = entries;
    emit meetingHistoryChanged();
}

void FakeMeetingWindowServices::setDictationBusy(bool busy)
{
    dictationBusy = busy;
    emit dictationBusyChanged();
}

QCoro::Task<> FakeMeetingWindowServices::loadWorkspaces()
{
    calls.append(QStringLiteral("loadWorkspaces"));
    co_return;
}

QCoro::Task<> FakeMeetingWindowServices::reloadWorkspaces()
{
    calls.append(QStringLiteral("reloadWorkspaces"));
    co_return;
}

QCoro::Task<> FakeMeetingWindowServices::loadMeetingClients()
{
    calls.append(QStringLiteral("loadMeetingClients"));
    co_return;
}

QCoro::Task<> FakeMeetingWindowServices::reloadMeetingClients()
{
    calls.append(QStringLiteral("reloadMeetingClients"));
    co_return;
}

QCoro::Task<> FakeMeetingWindowServices::changeMeetingWorkspace(QString noClientPickerID)
{
    calls.append(QStringLiteral("changeMeetingWorkspace:") + noClientPickerID);
    co_return;
}

QCoro::Task<> FakeMeetingWindowServices::fetchCalendar()
{
    calls.append(QStringLiteral("fetchCalendar"));
    co_return;
}

QCoro::Task<> FakeMeetingWindowServices::startMeeting()
{
    calls.append(QStringLiteral("startMeeting"));
    if (onStartMeeting) {
        QCoro::Task<> start = onStartMeeting();
        co_await start;
    }
}

void FakeMeetingWindowServices::discardMeeting()
{
    calls.append(QStringLiteral("discardMeeting"));
}

void FakeMeetingWindowServices::leaveMeeting()
{
    calls.append(QStringLiteral("leaveMeeting"));
    if (onLeaveMeeting)
        onLeaveMeeting();
}

void FakeMeetingWindowServices::openHistoryMeeting(const QString& id)
{
    calls.append(QStringLiteral("open:") + id);
}

void FakeMeetingWindowServices::deleteHistoryMeeting(const QString& id)
{
    calls.append(QStringLiteral("delete:") + id);
    history.removeIf([&](const MeetingHistoryItem& item) { return item.id == id; });
    emit meetingHistoryChanged();
}

void FakeMeetingWindowServices::reapplyVocabularyCorrections()
{
    calls.append(QStringLiteral("reapplyVocabularyCorrections"));
}

QCoro::Task<> FakeMeetingWindowServices::syncTranscript(bool force)
{
    calls.append(force ? QStringLiteral("sync:force") : QStringLiteral("sync"));
    if (onSync)
        onSync(force);
    co_return;
}

std::optional<QUrl> FakeMeetingWindowServices::syncedRecordURL(const QString& apiBase) const
{
    (void)apiBase;
    return recordURL;
}

QCoro::Task<> FakeMeetingWindowServices::retranscribeSavedAudio()
{
    calls.append(QStringLiteral("retranscribeSavedAudio"));
    co_return;
}

std::optional<MeetingPrep> FakeMeetingWindowServices::findPrep(const QString& key) const
{
    if (!preps.contains(key))
        return std::nullopt;
    return preps.value(key);
}

MeetingPrep FakeMeetingWindowServices::prep(const QString& key, const QString& title, const QString& startRaw,
                                            int readiness)
{
    MeetingPrep sheet = MeetingPrep::create(key, title, startRaw, MeetingPrepTemplateID::blank,
                                            QDateTime::currentDateTimeUtc());
    if (readiness >= 1)
        sheet.notes = QStringLiteral("notes");
    if (readiness >= 2)
        sheet.links = {QStringLiteral("https://example.org")};
    return sheet;
}

MeetingPrep FakeMeetingWindowServices::prepForEvent(const VeskCalendarEvent& event)
{
    const QString key = UpcomingMeetings::prepKey(event);
    if (!preps.contains(key))
        preps.insert(key, prep(key, UpcomingMeetings::displayTitle(event), event.start, 0));
    calls.append(QStringLiteral("prepForEvent:") + key);
    return preps.value(key);
}

MeetingPrep FakeMeetingWindowServices::createBlankPrep(const QString& key, const QString& title,
                                                       const QString& startRaw)
{
    preps.insert(key, prep(key, title, startRaw, 0));
    calls.append(QStringLiteral("createBlankPrep:") + key);
    return preps.value(key);
}

void FakeMeetingWindowServices::deleteMeetingPrep(const QString& key)
{
    preps.remove(key);
    calls.append(QStringLiteral("deletePrep:") + key);
}

}  // namespace vesk::test
