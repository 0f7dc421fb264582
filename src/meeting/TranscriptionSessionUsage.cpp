#include "meeting/TranscriptionSession.h"

#include "config/AppSettings.h"
#include "config/Keychain.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "service/VeskRecorderAPI.h"

#include <QPointer>

namespace vesk {

namespace {

constexpr qint64 secondsPerMinute = 60;
constexpr qint64 recentTranscriptSeconds = 172800;  // 48 hours

}  // namespace

// The four items the token has been kept under: the current one, then the former identity's three.
QCoro::Task<> TranscriptionSession::removeStoredAPITokens()
{
    co_await Keychain::remove(QString::fromLatin1(Keychain::apiTokenService),
                              QString::fromLatin1(Keychain::apiTokenAccount));
    co_await Keychain::removeFormerAPITokens();
}

QCoro::Task<> TranscriptionSession::signOut()
{
    SettingsStore::remove(SettingsKeys::connectPendingState);
    QPointer<TranscriptionSession> self(this);
    // The items go first and the generation is raised after: a token read started before they were gone must
    // not sign the user in again.
    co_await removeStoredAPITokens();
    if (!self)
        co_return;
    ++m_signInGeneration;
    setVeskTokenDraft(QString());
    setIsSignedIn(false);
    setUsageSummary(std::nullopt);
    setConnectState(LoadState::idle());
    if (m_companions.disableActivityTracking)
        m_companions.disableActivityTracking();
}

// Scheme, host and port: what a token is bound to.
bool TranscriptionSession::isSameService(const QString& baseURL, const QString& otherBaseURL)
{
    const QUrl url(AppSettings::migrateLegacyDomain(baseURL.trimmed()), QUrl::StrictMode);
    const QUrl other(AppSettings::migrateLegacyDomain(otherBaseURL.trimmed()), QUrl::StrictMode);
    return url.scheme().compare(other.scheme(), Qt::CaseInsensitive) == 0 &&
        VeskRecorderAPI::isServiceHost(url, other.toString());
}

QCoro::Task<> TranscriptionSession::saveSettings()
{
    const QString token = m_veskTokenDraft.trimmed();
    const QString draftURL = m_apiBaseURLDraft.trimmed();
    const QString baseURL = draftURL.isEmpty() ? AppSettings::defaultAPIBaseURL() : draftURL;
    // An address that cannot carry the token is never stored; the settings form says why before it saves.
    if (VeskRecorderAPI::baseURLRefusal(AppSettings::migrateLegacyDomain(baseURL)))
        co_return;
    QPointer<TranscriptionSession> self(this);
    if (!isSameService(baseURL, AppSettings::apiBaseURL())) {
        // The token was issued by the former service: it is removed before the new address is stored, so that no
        // request pairs the two, and the user signs in again with the new service.
        co_await signOut();
        if (!self)
            co_return;
        storeApiBaseURL(baseURL);
        co_return;
    }
    std::optional<QString> failure;
    if (!token.isEmpty()) {
        try {
            co_await Keychain::save(QString::fromLatin1(Keychain::apiTokenService),
                                    QString::fromLatin1(Keychain::apiTokenAccount), token);
            co_await Keychain::removeFormerAPITokens();
        } catch (const Error& error) {
            failure = error.description();
        }
        if (!self)
            co_return;
        if (failure) {
            setStatus(Status::error(*failure));
            co_return;
        }
        setVeskTokenDraft(token);
    }
    storeApiBaseURL(baseURL);
}

void TranscriptionSession::storeApiBaseURL(const QString& baseURL)
{
    AppSettings::setApiBaseURL(baseURL);
    setApiBaseURLDraft(AppSettings::apiBaseURL());
    // The usage line follows on its own: saving is done once the settings are stored.
    const QPointer<TranscriptionSession> self(this);
    [](QPointer<TranscriptionSession> session) -> QCoro::Task<> {
        if (session)
            co_await session->refreshUsage();
    }(self);
}

QCoro::Task<> TranscriptionSession::refreshUsage()
{
    if (isRecording() || m_status.kind() == Status::Kind::processing)
        co_return;
    QPointer<TranscriptionSession> self(this);
    VeskRecorderAPI& api = VeskRecorderAPI::shared();
    const auto credentials = co_await api.apiCredentials();
    if (!self)
        co_return;
    if (!credentials)
        co_return;
    try {
        const VeskUsageSummary usage = co_await api.fetchUsage(credentials->baseURL, credentials->token);
        if (self)
            self->setUsageSummary(usage);
    } catch (const Error&) {
        // The previous figures stay; the line is informative only.
    }
}

QString TranscriptionSession::usageLine(const VeskUsageSummary& usage)
{
    const qint64 used = usage.duration_seconds / secondsPerMinute;
    const qint64 left = std::max<qint64>(0, usage.remaining.duration_seconds / secondsPerMinute);
    const qint64 cap = usage.limits.max_duration_seconds_per_month / secondsPerMinute;
    return QString::number(used) + QString::fromUtf8(" min used \u00B7 ") + QString::number(left)
        + QStringLiteral(" min left (cap ") + QString::number(cap) + QStringLiteral(" min/month)");
}

std::optional<QString> TranscriptionSession::usageSummaryText() const
{
    if (!m_usageSummary)
        return std::nullopt;
    return usageLine(*m_usageSummary);
}

void TranscriptionSession::setLaunchAtLogin(bool enabled)
{
    setLaunchAtLoginError(std::nullopt);
    std::optional<QString> failure;
    if (m_companions.launchAtLogin)
        failure = m_companions.launchAtLogin->setEnabled(enabled);
    refreshLaunchAtLoginState();
    if (failure)
        setLaunchAtLoginError(failure);
}

void TranscriptionSession::refreshLaunchAtLoginState()
{
    using LoginStatus = LaunchAtLoginControl::Status;
    const LoginStatus status =
        m_companions.launchAtLogin ? m_companions.launchAtLogin->status() : LoginStatus::notRegistered;
    setLaunchAtLoginEnabled(status == LoginStatus::enabled);
    setLaunchAtLoginRequiresApproval(status == LoginStatus::requiresApproval);
    setLaunchAtLoginError(std::nullopt);
}

QCoro::Task<> TranscriptionSession::switchMeetingReminders(bool enabled)
{
    SettingsStore::setValue(SettingsKeys::meetingRemindersEnabled, enabled);
    setMeetingRemindersEnabled(enabled);
    QPointer<TranscriptionSession> self(this);
    if (!enabled) {
        if (m_companions.scheduleMeetingReminders)
            co_await m_companions.scheduleMeetingReminders({});
        co_return;
    }
    bool granted = false;
    if (ReminderNotificationPermission* permission = m_companions.reminderPermission)
        granted = co_await permission->requestAuthorization();
    if (!self)
        co_return;
    setMeetingRemindersAuthorized(granted);
    co_await fetchCalendar();
}

QCoro::Task<> TranscriptionSession::refreshMeetingRemindersState()
{
    setMeetingRemindersEnabled(AppSettings::meetingRemindersEnabled());
    QPointer<TranscriptionSession> self(this);
    bool authorized = false;
    if (ReminderNotificationPermission* permission = m_companions.reminderPermission)
        authorized = co_await permission->isAuthorized();
    if (self)
        self->setMeetingRemindersAuthorized(authorized);
}

bool TranscriptionSession::hasUnsyncedRecentTranscript(const QDateTime& now) const
{
    if (segments().isEmpty() || m_hasSyncedThisTranscript)
        return false;
    const QDateTime recordedAt = m_sessionRecordedAt.value_or(now);
    return recordedAt.msecsTo(now) <= recentTranscriptSeconds * 1000;
}

}  // namespace vesk
