#include "app/AccountController.h"

#include "config/AppSettings.h"
#include "config/Keychain.h"
#include "core/Logging.h"
#include "service/VeskConnectAuth.h"

#include <QPointer>

VESK_DECLARE_LOG(lcAccount)
VESK_DEFINE_LOG(lcAccount, "Account")

namespace vesk {

AccountController::AccountController(QObject* parent) : QObject(parent)
{
    refresh();
}

QCoro::Task<> AccountController::refresh()
{
    QPointer<AccountController> self(this);
    const quint64 generation = m_signInGeneration;
    ++m_pendingReads;
    setChecking(true);
    const std::optional<QString> token = co_await Keychain::loadAPIToken();
    if (!self)
        co_return;
    if (generation == m_signInGeneration)
        setSignedIn(token && !token->trimmed().isEmpty());
    if (--m_pendingReads == 0)
        setChecking(false);
}

void AccountController::startBrowserSignIn()
{
    setStatusMessage(tr("Finish signing in in your browser."));
    VeskConnectAuth::beginSignIn(AppSettings::apiBaseURL());
}

QCoro::Task<> AccountController::handleCallback(QUrl url)
{
    QPointer<AccountController> self(this);
    QString token;
    try {
        token = co_await VeskConnectAuth::handleCallback(url);
    } catch (const Error& error) {
        qCInfo(lcAccount, "Sign-in callback refused: %s", qPrintable(error.description()));
        if (self)
            self->setStatusMessage(error.description());
        co_return;
    }
    if (!self)
        co_return;
    ++m_signInGeneration;
    std::optional<QString> failure;
    try {
        co_await Keychain::save(QString::fromLatin1(Keychain::apiTokenService),
                                QString::fromLatin1(Keychain::apiTokenAccount), token);
        co_await Keychain::removeFormerAPITokens();
    } catch (const Error& error) {
        // The token stays in this process's memory, so the program works until it quits; the user learns that it
        // was not stored and can sign in again once the secret store is back.
        failure = error.description();
    }
    if (!self)
        co_return;
    ++m_signInGeneration;
    setStatusMessage(failure.value_or(tr("Signed in to Vesk.")));
    setSignedIn(true);
}

void AccountController::setSignedIn(bool value)
{
    if (m_isSignedIn == value)
        return;
    m_isSignedIn = value;
    emit isSignedInChanged(value);
}

void AccountController::setChecking(bool value)
{
    if (m_isChecking == value)
        return;
    m_isChecking = value;
    emit isCheckingChanged(value);
}

void AccountController::setStatusMessage(const QString& message)
{
    if (m_statusMessage == message)
        return;
    m_statusMessage = message;
    emit statusMessageChanged(message);
}

}  // namespace vesk
