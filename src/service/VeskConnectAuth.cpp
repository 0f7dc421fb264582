#include "service/VeskConnectAuth.h"

#include "config/AppSettings.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "core/AppIdentity.h"
#include "core/NetworkSession.h"
#include "service/SharedHttpSession.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QUrlQuery>
#include <QUuid>

namespace vesk {

VeskConnectError::VeskConnectError(Kind kind, const QString& description) : Error(description), m_kind(kind) {}

VeskConnectError VeskConnectError::exchangeFailed(const QString& message)
{
    return VeskConnectError(Kind::exchangeFailed, message);
}

VeskConnectError VeskConnectError::invalidURL()
{
    return VeskConnectError(Kind::invalidURL, QStringLiteral("Invalid Vesk connect URL."));
}

VeskConnectError VeskConnectError::missingParameters()
{
    return VeskConnectError(Kind::missingParameters, QStringLiteral("Vesk did not return connect credentials."));
}

VeskConnectError VeskConnectError::noBrowser()
{
    return VeskConnectError(Kind::noBrowser,
                            QStringLiteral("No web browser could be opened. To sign in, open this address in a "
                                           "browser:"));
}

VeskConnectError VeskConnectError::stateMismatch()
{
    return VeskConnectError(Kind::stateMismatch,
                            QStringLiteral("Sign-in session mismatch. Try signing in again from the app."));
}

namespace VeskConnectAuth {

namespace {

const QString kCallbackHost = QStringLiteral("connect");
const QString kConnectPath = QStringLiteral("/connect/desktop-recorder?state=");
const QString kExchangePath = QStringLiteral("/api/recorder/connect/exchange");
// The exchange answers with a token: a short answer that comes soon or not at all.
constexpr SharedHttpSession::Limits kExchangeLimits{
    .idle = SharedHttpSession::kRequestTimeout, .total = std::chrono::minutes(2), .replyBytes = 64 * 1024};
const QString kCodeItem = QStringLiteral("code");
const QString kStateItem = QStringLiteral("state");
// Tokens of the service begin with the product word, or the former product word, and an underscore.
const QStringList kTokenPrefixes{QStringLiteral("vesk_"), QStringLiteral("dovi_")};

std::optional<QString> pendingState()
{
    return SettingsStore::stringValue(SettingsKeys::connectPendingState);
}

// The value of the first item with exactly this name; none when absent or written without "=".
std::optional<QString> firstQueryValue(const QUrl& url, const QString& name)
{
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString& pair : query.split(QLatin1Char('&'))) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        const QString key = QUrl::fromPercentEncoding((equals < 0 ? pair : pair.left(equals)).toUtf8());
        if (key != name)
            continue;
        if (equals < 0)
            return std::nullopt;
        return QUrl::fromPercentEncoding(pair.mid(equals + 1).toUtf8());
    }
    return std::nullopt;
}

}  // namespace

const QSet<QString>& callbackSchemes()
{
    static const QSet<QString> schemes{QString::fromLatin1(AppIdentity::urlScheme),
                                       QString::fromLatin1(AppIdentity::formerUrlScheme)};
    return schemes;
}

SignInPage beginSignIn(const QString& baseURL)
{
    const QString state = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    SettingsStore::setValue(SettingsKeys::connectPendingState, state);
    const QString text = baseURL.trimmed() + kConnectPath + QString::fromLatin1(QUrl::toPercentEncoding(state));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return {};
    return {url, QDesktopServices::openUrl(url)};
}

QCoro::Task<QString> handleCallback(QUrl url)
{
    if (!callbackSchemes().contains(url.scheme().toLower()))
        throw VeskConnectError::invalidURL();
    if (url.host().isEmpty() || url.host().toLower() != kCallbackHost)
        throw VeskConnectError::invalidURL();
    if (!url.hasQuery() || url.query().isEmpty())
        throw VeskConnectError::missingParameters();
    const std::optional<QString> code = firstQueryValue(url, kCodeItem);
    const std::optional<QString> state = firstQueryValue(url, kStateItem);
    if (!code || !state || code->isEmpty() || state->isEmpty())
        throw VeskConnectError::missingParameters();
    if (pendingState() != *state)
        throw VeskConnectError::stateMismatch();

    const QString token = co_await exchange(*code, *state, AppSettings::apiBaseURL());

    // The state is good for one token: when another callback of the same sign-in completed first, or a new
    // sign-in began while this exchange ran, this answer belongs to a sign-in that is over.
    if (pendingState() != *state)
        throw VeskConnectError::stateMismatch();
    SettingsStore::remove(SettingsKeys::connectPendingState);
    co_return token;
}

QCoro::Task<QString> exchange(QString code, QString state, QString baseURL)
{
    const QUrl url(baseURL + kExchangePath, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        throw VeskConnectError::invalidURL();

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QByteArray body = QJsonDocument(QJsonObject{{kCodeItem, code}, {kStateItem, state}}).toJson(QJsonDocument::Compact);
    const SharedHttpSession::Reply reply =
        co_await SharedHttpSession::send(request, QByteArrayLiteral("POST"), body, kExchangeLimits);

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        if (reply->error() != QNetworkReply::NoError)
            throw Error(NetworkSession::transportFailureText(*reply));
        throw VeskConnectError::exchangeFailed(QStringLiteral("Invalid response from Vesk."));
    }
    const QByteArray answer = reply->readAll();
    const QJsonObject object = QJsonDocument::fromJson(answer).object();
    if (status.toInt() != 200) {
        const QJsonValue message = object.value(QStringLiteral("error"));
        throw VeskConnectError::exchangeFailed(message.isString() ? message.toString()
                                                                  : QStringLiteral("Could not complete sign-in."));
    }
    const QJsonValue tokenValue = object.value(QStringLiteral("token"));
    if (!tokenValue.isString())
        throw Error(QStringLiteral("The sign-in answer from Vesk could not be read: it holds no token."));
    const QString token = tokenValue.toString().trimmed();
    const bool wellFormed = std::any_of(kTokenPrefixes.begin(), kTokenPrefixes.end(),
                                        [&](const QString& prefix) { return token.startsWith(prefix); });
    if (!wellFormed)
        throw VeskConnectError::exchangeFailed(QStringLiteral("Vesk returned an invalid token."));
    co_return token;
}

}  // namespace VeskConnectAuth
}  // namespace vesk
