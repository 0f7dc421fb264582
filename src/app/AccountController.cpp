#include "app/AccountController.h"

#include "config/AppSettings.h"
#include "config/Keychain.h"
#include "core/Logging.h"
#include "service/VeskConnectAuth.h"

VESK_DECLARE_LOG(lcAccount)
VESK_DEFINE_LOG(lcAccount, "Account")

namespace vesk {

AccountController::AccountController(QObject* parent) : QObject(parent)
{
    refresh();
}

void AccountController::refresh()
{
    const auto token = Keychain::loadAPIToken();
    setSignedIn(token && !token->trimmed().isEmpty());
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
    try {
        Keychain::save(QString::fromLatin1(Keychain::apiTokenService), QString::fromLatin1(Keychain::apiTokenAccount), token);
        Keychain::removeFormerAPITokens();
        setStatusMessage(tr("Signed in to Vesk."));
    } catch (const Error& error) {
        // The token stays in this process's memory, so the program works until it quits; the user learns that it
        // was not stored and can sign in again once the secret store is back.
        setStatusMessage(error.description());
    }
    setSignedIn(true);
}

void AccountController::setSignedIn(bool value)
{
    if (m_isSignedIn == value)
        return;
    m_isSignedIn = value;
    emit isSignedInChanged(value);
}

void AccountController::setStatusMessage(const QString& message)
{
    if (m_statusMessage == message)
        return;
    m_statusMessage = message;
    emit statusMessageChanged(message);
}

}  // namespace vesk
