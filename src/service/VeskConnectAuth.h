#pragma once

#include "core/Error.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QUrl>
#include <optional>

namespace vesk {

// A failed browser sign-in. The description is the sentence the sign-in status line shows.
class VeskConnectError : public Error {
public:
    enum class Kind { exchangeFailed, invalidURL, missingParameters, stateMismatch, noBrowser };

    // The service's own message (or one of ours about its answer), shown unchanged.
    static VeskConnectError exchangeFailed(const QString& message);
    static VeskConnectError invalidURL();          // "Invalid Vesk connect URL."
    static VeskConnectError missingParameters();   // "Vesk did not return connect credentials."
    static VeskConnectError stateMismatch();       // "Sign-in session mismatch. Try signing in again from the app."
    // The desktop opened no browser for the connect page: the user opens its address by hand.
    static VeskConnectError noBrowser();

    Kind kind() const { return m_kind; }

private:
    VeskConnectError(Kind kind, const QString& description);
    Kind m_kind;
};

// Sign-in without typing a token: the service's connect page opens in the browser, the signed-in web application
// calls the program back with a one-time code and the state it was given, and the code is exchanged for the API
// token. Only the callback of the latest sign-in that this program began is accepted, once. Main thread.
namespace VeskConnectAuth {

// "veskassistant" and the former identity's "doviassistant", compared with the callback's scheme in lower case.
const QSet<QString>& callbackSchemes();

// Stores a new random state as the pending sign-in (replacing any earlier one) and opens
// <base>/connect/desktop-recorder?state=<state> in the default browser. A text that is no URL opens nothing.
// Says whether the desktop opened the page, and its address, so that the caller can offer the address when no
// browser could be opened.
struct SignInPage {
    std::optional<QUrl> address;  // none: the base address formed no URL
    bool opened = false;
};
SignInPage beginSignIn(const QString& baseURL);

// Checks a callback URL (scheme, host "connect", "code" and "state", the pending state) and exchanges the code
// for the token at the configured base URL. On success the pending state is used up. Fails with
// VeskConnectError, TimeoutError for a service that does not answer, or an Error with the network's own
// description for a failed transport; the pending state then stays, so the same sign-in can still complete.
QCoro::Task<QString> handleCallback(QUrl url);

// POSTs {"code", "state"} to <base>/api/recorder/connect/exchange and returns the trimmed token, which must begin
// with "vesk_" or "dovi_". A status other than 200 fails with the service's "error" text or "Could not complete
// sign-in."; an answer without a "token" text fails with an Error saying so.
QCoro::Task<QString> exchange(QString code, QString state, QString baseURL);

}  // namespace VeskConnectAuth
}  // namespace vesk
