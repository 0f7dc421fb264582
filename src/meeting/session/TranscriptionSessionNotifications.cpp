#include "meeting/session/TranscriptionSession.h"

#include "config/LegacyIdentityMigration.h"
#include "core/AppNotificationCenter.h"
#include "meeting/history/MeetingHistoryStore.h"
#include "speech/WhisperModelService.h"

#include <QPointer>

namespace vesk {

namespace {

// A text value of the user info, or none when the key is missing or holds something else.
std::optional<QString> userInfoText(const std::optional<QVariantMap>& userInfo, const char* key)
{
    if (!userInfo)
        return std::nullopt;
    const QVariant value = userInfo->value(QLatin1String(key));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// The key of a preparation sheet from a reminder's start and title: the start as sent, "|", the trimmed title.
std::optional<QString> prepKeyFromStartAndTitle(const std::optional<QVariantMap>& userInfo)
{
    const auto start = userInfoText(userInfo, AppNotificationCenter::meetingStartKey);
    const auto title = userInfoText(userInfo, AppNotificationCenter::meetingTitleKey);
    if (!start || !title)
        return std::nullopt;
    return *start + QLatin1Char('|') + title->trimmed();
}

}  // namespace

void TranscriptionSession::wire(Wiring wiring)
{
    if (wiring.isDictationBusy)
        m_isDictationBusy = std::move(wiring.isDictationBusy);
    if (wiring.diarization)
        m_committer->setDiarizationService(*wiring.diarization);
    if (wiring.companions)
        setCompanions(*wiring.companions);
}

void TranscriptionSession::setCompanions(SessionCompanions companions)
{
    m_companions = companions;
    m_calendarFeed->setReminders(*companions.reminders, *companions.reminderPermission);
    m_meetingPrep->setLink(*companions.preparation);
    m_coachReview->setLink(*companions.coach);
    // The login item's state is read as soon as the desktop's control is known.
    m_launchAtLogin->setControl(*companions.launchAtLogin);
}

void TranscriptionSession::installNotificationObservers()
{
    AppNotificationCenter& center = AppNotificationCenter::shared();
    connect(&center, &AppNotificationCenter::veskConnectURLReceived, this, [this](const QVariantMap& userInfo) {
        const QVariant url = userInfo.value(QLatin1String(AppNotificationCenter::urlKey));
        if (url.typeId() == QMetaType::QUrl)
            m_account->handleConnectURL(url.toUrl());
    });
    connect(&center, &AppNotificationCenter::veskStartRecordingFromNotification, this,
            [this](const std::optional<QVariantMap>& userInfo) { handleReminderNotification(userInfo, true); });
    connect(&center, &AppNotificationCenter::veskOpenMeetingPrep, this,
            [this](const std::optional<QVariantMap>& userInfo) { handleReminderNotification(userInfo, false); });
    connect(&center, &AppNotificationCenter::veskApplicationDidBecomeActive, this,
            &TranscriptionSession::handleAppBecameActive);
}

QCoro::Task<> TranscriptionSession::prepareOnAppear()
{
    LegacyIdentityMigration::runIfNeeded();
    QPointer<TranscriptionSession> self(this);
    co_await m_whisperModelService->refresh();
    if (!self)
        co_return;
    if (m_whisperModelService->state().kind() != WhisperModelService::State::ready)
        m_modelSetup->openModelSetup();
    startBackgroundServices();
}

void TranscriptionSession::startBackgroundServices()
{
    if (m_didStartBackgroundServices)
        return;
    m_didStartBackgroundServices = true;

    LegacyIdentityMigration::runIfNeeded();
    m_account->refreshSignInState();
    // A deletion of a meeting's files that a kill cut short is finished; a meeting started already keeps its own.
    TranscriptPersistence::finishCutShortDeletions(m_run->id());
    // A meeting that ended without Stop is listed from its checkpoint before recovery looks at the history.
    MeetingHistoryStore::importCheckpoints();
    m_finisher->reloadMeetingHistory();
    recoverInterruptedMeeting();
    discardStaleSession();
    m_calendarFeed->startCalendarPolling();
    m_finisher->keptAudio().startHourlyCheck();

    // Five first fetches, none waiting for another: three here, and the notes' and the activity's uploads that
    // start on the announcement (each after its own count or tracking state).
    m_account->refreshUsage();
    m_calendarFeed->refreshMeetingRemindersState();
    m_calendarFeed->fetchCalendar();
    m_account->announceBackgroundServicesStarted();
}

void TranscriptionSession::handleReminderNotification(const std::optional<QVariantMap>& userInfo,
                                                      bool startRecording)
{
    if (startRecording) {
        [](QPointer<TranscriptionSession> self, std::optional<QVariantMap> info) -> QCoro::Task<> {
            if (self)
                co_await self->startRecordingFromReminder(std::move(info));
        }(this, userInfo);
    } else {
        openPrepFromReminder(userInfo);
    }
}

QCoro::Task<> TranscriptionSession::startRecordingFromReminder(std::optional<QVariantMap> userInfo)
{
    if (!m_account->isSignedIn())
        co_return;
    const auto kind = m_status.kind();
    if (kind == Status::Kind::loadingModel || kind == Status::Kind::recording || kind == Status::Kind::processing)
        co_return;
    // An old reminder clicked in the desktop's list must not record a meeting that is over.
    const UpcomingMeetings::CalendarSnapshot& calendar = m_calendarFeed->snapshot();
    const std::optional<QString> start = userInfoText(userInfo, AppNotificationCenter::meetingStartKey);
    if (start && UpcomingMeetings::hasMeetingEnded(*start, calendar, QDateTime::currentDateTimeUtc()))
        co_return;
    std::optional<QString> title = userInfoText(userInfo, AppNotificationCenter::meetingTitleKey);
    if (title)
        title = title->trimmed();
    if (title && title->isEmpty())
        title.reset();

    std::optional<QString> prepKey = prepKeyFromStartAndTitle(userInfo);
    if (!prepKey)
        prepKey = UpcomingMeetings::nextMeetingPrepKey(calendar);
    m_companions.windows->activateApplication();
    // The title and the sheet change only when the start goes ahead (dictation, the model, the token or the
    // microphone may refuse it).
    co_await startMeeting(title, prepKey);
}

void TranscriptionSession::openPrepFromReminder(const std::optional<QVariantMap>& userInfo)
{
    std::optional<QString> key = userInfoText(userInfo, AppNotificationCenter::eventKeyKey);
    if (!key || key->isEmpty())
        key = prepKeyFromStartAndTitle(userInfo);
    m_companions.windows->activateApplication();
    m_windowRequests->askForMeetingSection();
    m_windowRequests->askForPrepSheet(key);
    m_companions.windows->showMainWindow();
}

void TranscriptionSession::handleAppBecameActive()
{
    [](QPointer<TranscriptionSession> self) -> QCoro::Task<> {
        if (self)
            co_await self->account().refreshUsage();
    }(this);
}

}  // namespace vesk
