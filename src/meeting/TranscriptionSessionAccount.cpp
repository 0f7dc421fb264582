#include "meeting/TranscriptionSession.h"

#include "config/AppSettings.h"
#include "config/Keychain.h"
#include "core/Logging.h"
#include "service/VeskConnectAuth.h"

#include <QPointer>

VESK_DECLARE_LOG(lcSession)
VESK_DEFINE_LOG(lcSession, "TranscriptionSession")

namespace vesk {

namespace {

bool isNonBlankToken(const std::optional<QString>& token)
{
    return token && !token->trimmed().isEmpty();
}

}  // namespace

QCoro::Task<std::optional<QString>> TranscriptionSession::loadStoredAPIToken()
{
    co_return co_await Keychain::loadAPIToken();
}

QCoro::Task<std::optional<QString>> TranscriptionSession::readTokenCounted()
{
    QPointer<TranscriptionSession> self(this);
    if (++m_pendingTokenReads == 1)
        emit isCheckingSignInChanged();
    // The store answers every read, with none when it cannot be reached.
    const std::optional<QString> token = co_await loadStoredAPIToken();
    if (self && --self->m_pendingTokenReads == 0)
        emit self->isCheckingSignInChanged();
    co_return token;
}

void TranscriptionSession::startInitialTokenRead()
{
    [](QPointer<TranscriptionSession> self, quint64 generation) -> QCoro::Task<> {
        const std::optional<QString> token = co_await self->readTokenCounted();
        // A sign-in or sign-out that finished first has the newer answer.
        if (!self || self->m_signInGeneration != generation)
            co_return;
        self->setVeskTokenDraft(token.value_or(QString()));
        self->applySignInToken(token);
    }(this, m_signInGeneration);
}

void TranscriptionSession::applySignInToken(const std::optional<QString>& token)
{
    ++m_signInGeneration;
    setIsSignedIn(isNonBlankToken(token));
}

QCoro::Task<> TranscriptionSession::refreshSignInState()
{
    QPointer<TranscriptionSession> self(this);
    const quint64 generation = m_signInGeneration;
    const std::optional<QString> token = co_await readTokenCounted();
    if (self && self->m_signInGeneration == generation)
        self->applySignInToken(token);
}

void TranscriptionSession::startBrowserSignIn()
{
    setConnectState(LoadState::loading());
    // No callback can come for a page that never opened: an empty or unusable base address would otherwise
    // leave every sign-in button waiting for ever.
    if (!VeskConnectAuth::beginSignIn(AppSettings::apiBaseURL()))
        setConnectState(LoadState::failed(VeskConnectError::invalidURL().description()));
}

void TranscriptionSession::handleConnectURL(const QUrl& url)
{
    if (!url.isValid() || url.isEmpty())
        return;
    completeConnect(url);
}

QCoro::Task<> TranscriptionSession::completeConnect(QUrl url)
{
    QPointer<TranscriptionSession> self(this);
    setConnectState(LoadState::loading());
    QString token;
    try {
        // Checks the callback against the pending sign-in's state and uses that state up on success.
        token = co_await VeskConnectAuth::handleCallback(url);
    } catch (const Error& error) {
        qCInfo(lcSession, "Sign-in callback refused: %s", qPrintable(error.description()));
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
    setConnectState(LoadState::loaded());
    co_await refreshUsage();
    if (self)
        co_await self->applyAccountFollowUps();
}

// After a sign-in: the notes queued while signed out go up, then the activity blocks, then tracking follows
// the new account's choice.
QCoro::Task<> TranscriptionSession::applyAccountFollowUps()
{
    QPointer<TranscriptionSession> self(this);
    if (m_companions.syncPendingNotes)
        co_await m_companions.syncPendingNotes();
    if (self && self->m_companions.uploadActivity)
        co_await self->m_companions.uploadActivity();
    if (self && self->m_companions.applyActivityTrackingState)
        self->m_companions.applyActivityTrackingState();
}

}  // namespace vesk
