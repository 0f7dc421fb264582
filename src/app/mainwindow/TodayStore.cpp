#include "app/mainwindow/TodayStore.h"

#include "config/AppSettings.h"
#include "core/Error.h"
#include "meeting/session/TranscriptionSession.h"

#include <QPointer>

namespace vesk {

namespace {

bool isAbsoluteWebAddress(const QString& text)
{
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

}  // namespace

const QString TodayStore::signInMessage = QStringLiteral("Sign in to Vesk to load tasks.");
const QString TodayStore::addressChangedMessage =
    QStringLiteral("The service address changed while tasks were loading. Try again.");

TodayStore::TodayStore(QObject* parent) : TodayStore(VeskRecorderAPI::shared(), parent) {}

TodayStore::TodayStore(const VeskRecorderAPI& api, QObject* parent) : QObject(parent), m_api(api) {}

void TodayStore::attachTo(TranscriptionSession& session)
{
    connect(&session.account(), &SessionAccount::isSignedInChanged, this, [this, &session] {
        if (!session.account().isSignedIn())
            signedOut();
    });
}

void TodayStore::setLoadState(const LoadState& state)
{
    if (m_loadState == state)
        return;
    m_loadState = state;
    emit loadStateChanged();
}

void TodayStore::setPayload(const std::optional<VeskTodayPayload>& payload)
{
    if (m_payload == payload)
        return;
    m_payload = payload;
    emit payloadChanged();
}

void TodayStore::signedOut()
{
    ++m_accountGeneration;
    setLoadState(LoadState::failed(signInMessage));
    setPayload(std::nullopt);
}

QCoro::Task<> TodayStore::refresh(std::optional<VeskAPICredentials> credentials)
{
    if (!credentials) {
        signedOut();
        co_return;
    }
    setLoadState(LoadState::loading());
    const quint64 generation = m_accountGeneration;
    const QString baseURL = credentials->baseURL;
    const QString token = credentials->token;
    ++m_loadsUnderWay;
    QPointer<TodayStore> self(this);
    std::optional<VeskTodayPayload> loaded;
    std::optional<QString> failure;
    try {
        QCoro::Task<VeskTodayPayload> fetch = m_api.fetchToday(baseURL, token);
        loaded = co_await std::move(fetch);
    } catch (const Error& error) {
        failure = error.description();
    }
    if (!self)
        co_return;
    --m_loadsUnderWay;
    if (generation != m_accountGeneration)
        co_return;  // the account has gone since; its signed-out state stands
    if (AppSettings::apiBaseURL() != baseURL) {
        // Tasks of another service address are not this account's; a load still under way decides instead.
        if (m_loadsUnderWay == 0 && m_loadState == LoadState::loading())
            setLoadState(LoadState::failed(addressChangedMessage));
        co_return;
    }
    if (failure) {
        setLoadState(LoadState::failed(*failure));
        co_return;
    }
    setPayload(loaded);
    m_lastLoadedAt = QDateTime::currentDateTimeUtc();
    emit lastLoadedAtChanged();
    setLoadState(LoadState::loaded());
}

QCoro::Task<> TodayStore::reload()
{
    QPointer<TodayStore> self(this);
    const std::optional<VeskAPICredentials> credentials = co_await m_api.apiCredentials();
    if (!self)
        co_return;
    QCoro::Task<> load = refresh(credentials);
    co_await std::move(load);
}

std::optional<QUrl> TodayStore::webURL(const QString& pathOrURL, const std::optional<QString>& base)
{
    const QString text = pathOrURL.trimmed();
    const std::optional<QUrl> url = AppSettings::apiURL(text, base);
    const QString baseURL = base.value_or(AppSettings::defaultAPIBaseURL());
    if (!url || !url->isValid() || !VeskRecorderAPI::isServiceHost(*url, AppSettings::migrateLegacyDomain(baseURL)))
        return std::nullopt;
    // An address the service hands over whole is followed only over https, on the service's own host.
    if (isAbsoluteWebAddress(text) && url->scheme() != QLatin1String("https"))
        return std::nullopt;
    return url;
}

std::optional<QUrl> TodayStore::plannerDayURL(const std::optional<QString>& base) const
{
    if (!m_payload)
        return std::nullopt;
    return webURL(m_payload->planner_day_path, base);
}

std::optional<QUrl> TodayStore::allTasksURL(const std::optional<QString>& base) const
{
    if (!m_payload)
        return std::nullopt;
    return webURL(m_payload->tasks_path, base);
}

}  // namespace vesk
