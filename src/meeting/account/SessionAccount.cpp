#include "meeting/account/SessionAccount.h"

#include "config/AppSettings.h"
#include "config/Keychain.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "core/Logging.h"
#include "meeting/base/PublishedValue.h"
#include "service/VeskConnectAuth.h"

#include <QPointer>

VESK_DECLARE_LOG(lcAccount)
VESK_DEFINE_LOG(lcAccount, "TranscriptionSession")

namespace vesk {

namespace {

constexpr qint64 secondsPerMinute = 60;

bool isNonBlankToken(const std::optional<QString>& token)
{
    return token && !token->trimmed().isEmpty();
}

}  // namespace

SessionAccount::SessionAccount(const SessionStatus& meetingStatus, QObject* parent)
    : QObject(parent), m_meetingStatus(meetingStatus), m_apiBaseURLDraft(AppSettings::apiBaseURL())
{
    if (const VeskServiceReachability* reachability = VeskRecorderAPI::shared().reachability())
        connect(reachability, &VeskServiceReachability::isUnreachableChanged, this,
                &SessionAccount::serviceUnreachableChanged);
}

void SessionAccount::setApiBaseURLDraft(const QString& value)
{
    assignPublished(*this, m_apiBaseURLDraft, value, &SessionAccount::apiBaseURLDraftChanged);
}

void SessionAccount::setVeskTokenDraft(const QString& value)
{
    assignPublished(*this, m_veskTokenDraft, value, &SessionAccount::veskTokenDraftChanged);
}

void SessionAccount::setIsSignedIn(bool value)
{
    assignPublished(*this, m_isSignedIn, value, &SessionAccount::isSignedInChanged);
}

void SessionAccount::setConnectState(const LoadState& value)
{
    assignPublished(*this, m_connectState, value, &SessionAccount::connectStateChanged);
}

void SessionAccount::setUsageSummary(const std::optional<VeskUsageSummary>& value)
{
    assignPublished(*this, m_usageSummary, value, &SessionAccount::usageSummaryChanged);
}

bool SessionAccount::meetingBusy() const
{
    const auto kind = m_meetingStatus.kind();
    return kind == SessionStatus::Kind::loadingModel || kind == SessionStatus::Kind::recording
        || kind == SessionStatus::Kind::processing;
}

// ---- Token reads ----

QCoro::Task<std::optional<QString>> SessionAccount::loadStoredAPIToken()
{
    co_return co_await Keychain::loadAPIToken();
}

QCoro::Task<std::optional<VeskAPICredentials>> SessionAccount::apiCredentials()
{
    co_return co_await VeskRecorderAPI::shared().apiCredentials();
}

QCoro::Task<std::optional<QString>> SessionAccount::readTokenCounted()
{
    QPointer<SessionAccount> self(this);
    if (++m_pendingTokenReads == 1)
        emit isCheckingSignInChanged();
    // The store answers every read, with none when it cannot be reached.
    const std::optional<QString> token = co_await loadStoredAPIToken();
    if (self && --self->m_pendingTokenReads == 0)
        emit self->isCheckingSignInChanged();
    co_return token;
}

void SessionAccount::startInitialTokenRead()
{
    [](QPointer<SessionAccount> self, quint64 generation) -> QCoro::Task<> {
        const std::optional<QString> token = co_await self->readTokenCounted();
        // A sign-in or sign-out that finished first has the newer answer.
        if (!self || self->m_signInGeneration != generation)
            co_return;
        self->setVeskTokenDraft(token.value_or(QString()));
        self->applySignInToken(token);
    }(this, m_signInGeneration);
}

void SessionAccount::applySignInToken(const std::optional<QString>& token)
{
    ++m_signInGeneration;
    setIsSignedIn(isNonBlankToken(token));
}

QCoro::Task<> SessionAccount::refreshSignInState()
{
    QPointer<SessionAccount> self(this);
    const quint64 generation = m_signInGeneration;
    const std::optional<QString> token = co_await readTokenCounted();
    if (self && self->m_signInGeneration == generation)
        self->applySignInToken(token);
}

// ---- Browser sign-in ----

void SessionAccount::startBrowserSignIn()
{
    m_signInAddress.reset();
    setConnectState(LoadState::loading());
    // No callback can come for a page that never opened: an empty or unusable base address would otherwise
    // leave every sign-in button waiting for ever. When only the browser is missing, the page's address is kept
    // for the user to open by hand; its callback is accepted as usual.
    const VeskConnectAuth::SignInPage page = VeskConnectAuth::beginSignIn(AppSettings::apiBaseURL());
    // The address is kept either way: while the browser has it the views show it with Copy, for a browser that
    // opened somewhere the user does not see.
    m_signInAddress = page.address;
    if (!page.address) {
        setConnectState(LoadState::failed(VeskConnectError::invalidURL().description()));
    } else if (!page.opened) {
        setConnectState(LoadState::failed(VeskConnectError::noBrowser().description()));
    } else {
        emit connectStateChanged();  // the address came with the loading state the views already show
    }
}

void SessionAccount::cancelBrowserSignIn()
{
    // A callback that still arrives for the abandoned page no longer matches a pending sign-in.
    SettingsStore::remove(SettingsKeys::connectPendingState);
    m_signInAddress.reset();
    setConnectState(LoadState::idle());
}

void SessionAccount::handleConnectURL(const QUrl& url)
{
    if (!url.isValid() || url.isEmpty())
        return;
    completeConnect(url);
}

QCoro::Task<> SessionAccount::completeConnect(QUrl url)
{
    QPointer<SessionAccount> self(this);
    setConnectState(LoadState::loading());
    QString token;
    try {
        // Checks the callback against the pending sign-in's state and uses that state up on success.
        token = co_await VeskConnectAuth::handleCallback(url);
    } catch (const Error& error) {
        qCInfo(lcAccount, "Sign-in callback refused: %s", qPrintable(error.description()));
        if (self)
            self->setConnectState(LoadState::failed(error.description()));
        co_return;
    }
    if (!self)
        co_return;
    std::optional<QString> failure;
    try {
        co_await Keychain::save(QString::fromLatin1(Keychain::apiTokenService),
                                QString::fromLatin1(Keychain::apiTokenAccount), token);
    } catch (const Error& error) {
        failure = error.description();
    }
    if (!self)
        co_return;
    if (failure) {
        setConnectState(LoadState::failed(*failure));
        co_return;
    }
    co_await Keychain::removeFormerAPITokens();
    if (!self)
        co_return;
    setVeskTokenDraft(token);
    applySignInToken(token);
    m_signInAddress.reset();
    setConnectState(LoadState::loaded());
    co_await refreshUsage();
    if (self)
        emit self->signedIn();
}

// ---- Sign-out and settings ----

// The four items the token has been kept under: the current one, then the former identity's three. 0 when all
// are gone; a keyring that failed on the current one (each failure may be a whole time-out) is not asked more.
QCoro::Task<qint32> SessionAccount::removeStoredAPITokens()
{
    const qint32 current = co_await Keychain::remove(QString::fromLatin1(Keychain::apiTokenService),
                                                     QString::fromLatin1(Keychain::apiTokenAccount));
    if (current != 0)
        co_return current;
    co_return co_await Keychain::removeFormerAPITokens();
}

QCoro::Task<> SessionAccount::signOut()
{
    SettingsStore::remove(SettingsKeys::connectPendingState);
    QPointer<SessionAccount> self(this);
    // The items go first and the generation is raised after: a token read started before they were gone must
    // not sign the user in again.
    co_await removeStoredAPITokens();
    if (self)
        forgetSignIn();
}

void SessionAccount::forgetSignIn()
{
    ++m_signInGeneration;
    setVeskTokenDraft(QString());
    setIsSignedIn(false);
    setUsageSummary(std::nullopt);
    setConnectState(LoadState::idle());
    emit signedOut();
}

// Scheme, host and port: what a token is bound to.
bool SessionAccount::isSameService(const QString& baseURL, const QString& otherBaseURL)
{
    const QUrl url(AppSettings::migrateLegacyDomain(baseURL.trimmed()), QUrl::StrictMode);
    const QUrl other(AppSettings::migrateLegacyDomain(otherBaseURL.trimmed()), QUrl::StrictMode);
    return url.scheme().compare(other.scheme(), Qt::CaseInsensitive) == 0 &&
        VeskRecorderAPI::isServiceHost(url, other.toString());
}

QCoro::Task<> SessionAccount::saveSettings()
{
    const QString token = m_veskTokenDraft.trimmed();
    const QString draftURL = m_apiBaseURLDraft.trimmed();
    const QString baseURL = draftURL.isEmpty() ? AppSettings::defaultAPIBaseURL() : draftURL;
    // An address that cannot carry the token is never stored; the settings form says why before it saves.
    if (VeskRecorderAPI::baseURLRefusal(AppSettings::migrateLegacyDomain(baseURL)))
        co_return;
    QPointer<SessionAccount> self(this);
    if (!isSameService(baseURL, AppSettings::apiBaseURL())) {
        // The token was issued by the former service: it is removed before the new address is stored, so that no
        // request pairs the two, and the user signs in again with the new service. A keyring that keeps the token
        // (locked, not answering) would hand it to the new address at the next launch: then nothing changes and
        // the form says why.
        SettingsStore::remove(SettingsKeys::connectPendingState);
        const bool wasSignedIn = isSignedIn();
        const qint32 status = co_await removeStoredAPITokens();
        if (!self)
            co_return;
        if (status != 0) {
            emit settingsSaveFailed(KeychainError::removeFailed(status).description());
            co_return;
        }
        forgetSignIn();
        storeApiBaseURL(baseURL);
        if (wasSignedIn)
            emit signedOutForAnotherService();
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
            emit settingsSaveFailed(*failure);
            co_return;
        }
        setVeskTokenDraft(token);
    }
    storeApiBaseURL(baseURL);
}

void SessionAccount::storeApiBaseURL(const QString& baseURL)
{
    AppSettings::setApiBaseURL(baseURL);
    setApiBaseURLDraft(AppSettings::apiBaseURL());
    // The usage line follows on its own: saving is done once the settings are stored.
    const QPointer<SessionAccount> self(this);
    [](QPointer<SessionAccount> account) -> QCoro::Task<> {
        if (account)
            co_await account->refreshUsage();
    }(self);
}

// ---- Usage ----

QCoro::Task<> SessionAccount::refreshUsage()
{
    if (meetingBusy())
        co_return;
    QPointer<SessionAccount> self(this);
    const auto credentials = co_await apiCredentials();
    if (!self)
        co_return;
    if (!credentials)
        co_return;
    try {
        const VeskUsageSummary usage =
            co_await VeskRecorderAPI::shared().fetchUsage(credentials->baseURL, credentials->token);
        if (self)
            self->setUsageSummary(usage);
    } catch (const Error& error) {
        // The previous figures stay; the line is informative only. Whether the service could be reached at all
        // is the reachability's to say, for every request alike.
        qCInfo(lcAccount, "Usage fetch failed: %s", qPrintable(error.description()));
    }
}

bool SessionAccount::serviceUnreachable() const
{
    const VeskServiceReachability* reachability = VeskRecorderAPI::shared().reachability();
    return reachability && reachability->isUnreachable();
}

QString SessionAccount::unreachableLine()
{
    return QStringLiteral("Signed in \u2014 ") + VeskRecorderError::unreachableSentence();
}

QString SessionAccount::usageLine(const VeskUsageSummary& usage)
{
    const qint64 used = usage.duration_seconds / secondsPerMinute;
    const qint64 left = std::max<qint64>(0, usage.remaining.duration_seconds / secondsPerMinute);
    const qint64 cap = usage.limits.max_duration_seconds_per_month / secondsPerMinute;
    return QString::number(used) + QString::fromUtf8(" min used \u00B7 ") + QString::number(left)
        + QStringLiteral(" min left (cap ") + QString::number(cap) + QStringLiteral(" min/month)");
}

std::optional<QString> SessionAccount::usageSummaryText() const
{
    if (!m_usageSummary)
        return std::nullopt;
    return usageLine(*m_usageSummary);
}

}  // namespace vesk
