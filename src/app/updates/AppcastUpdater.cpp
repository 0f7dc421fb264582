#include "app/updates/AppcastUpdater.h"

#include "app/updates/Appcast.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "core/Logging.h"
#include "core/NetworkSession.h"
#include "service/SharedHttpSession.h"

#include <QNetworkReply>
#include <QPointer>
#include <optional>

VESK_DEFINE_LOG(lcUpdates, "Updates")

namespace vesk {

namespace {

using namespace std::chrono_literals;

constexpr Clock::Duration kFeedTimeout = 30s;
constexpr Clock::Duration kFeedDeadline = 60s;
constexpr qint64 kMaxFeedBytes = 1024 * 1024;

UpdateCheckResult failed(const QString& sentence)
{
    return {UpdateCheckResult::Kind::failed, sentence, {}};
}

// The feed names the page the update check opens in the browser: only a secure page of the feed's own host, with
// no user name in front of the host that could make another host look like it.
bool isReleasePageOf(const QUrl& page, const QUrl& feedUrl)
{
    return page.isValid() && page.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && page.userInfo().isEmpty() && !page.host().isEmpty()
        && page.host().compare(feedUrl.host(), Qt::CaseInsensitive) == 0;
}

// What the finished feed request says about `runningVersion`.
UpdateCheckResult compare(QNetworkReply& reply, const QString& runningVersion, const QUrl& feedUrl)
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply.error() != QNetworkReply::NoError && status == 0)
        return failed(QStringLiteral("Could not reach the update server: %1").arg(reply.errorString()));
    if (status != 200)
        return failed(QStringLiteral("The update server answered with status %1.").arg(status));
    const QByteArray feed = reply.read(kMaxFeedBytes + 1);
    if (feed.size() > kMaxFeedBytes)
        return failed(QStringLiteral("The update feed is too large."));

    AppcastRelease newest;
    try {
        newest = Appcast::newestRelease(feed);
    } catch (const Error& error) {
        return failed(error.description());
    }
    qCInfo(lcUpdates, "The update feed's newest version is %s; running %s", qPrintable(newest.version),
           qPrintable(runningVersion));
    if (Appcast::compareVersions(newest.version, runningVersion) > 0) {
        return {UpdateCheckResult::Kind::updateAvailable,
                QStringLiteral("Vesk Assistant %1 is available. You have version %2.")
                    .arg(newest.displayVersion, runningVersion),
                isReleasePageOf(newest.pageUrl, feedUrl) ? newest.pageUrl : QUrl()};
    }
    return {UpdateCheckResult::Kind::upToDate,
            QStringLiteral("You're up to date: Vesk Assistant %1 is the newest version.").arg(runningVersion),
            {}};
}

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

}  // namespace

AppcastUpdater::AppcastUpdater(QString runningVersion, QObject* parent)
    : QObject(parent), m_runningVersion(std::move(runningVersion))
{
}

void AppcastUpdater::setCanCheck(bool canCheck)
{
    if (m_canCheck == canCheck)
        return;
    m_canCheck = canCheck;
    emit canCheckForUpdatesChanged(canCheck);
}

void AppcastUpdater::checkForUpdates()
{
    if (m_canCheck)
        runCheck();
}

QCoro::Task<> AppcastUpdater::runCheck()
{
    QPointer<AppcastUpdater> self(this);
    const UpdateCheckResult result = co_await check();
    if (self)
        emit self->checkFinished(result);
}

QCoro::Task<UpdateCheckResult> AppcastUpdater::check()
{
    setCanCheck(false);
    QPointer<AppcastUpdater> self(this);
    const QString address = SettingsStore::stringValue(SettingsKeys::updateFeedURL).value_or(QString()).trimmed();
    UpdateCheckResult result;
    if (address.isEmpty()) {
        result = {UpdateCheckResult::Kind::fromPackageManager,
                  QStringLiteral("Vesk Assistant is updated by your package manager. Use it to look for a newer "
                                 "version."),
                  {}};
    } else {
        const QUrl feedUrl(address, QUrl::StrictMode);
        if (isWebAddress(feedUrl)) {
            // Awaited as its own statement (the await rule, core/Async.h).
            UpdateCheckResult fetched = co_await fetchAndCompare(feedUrl);
            result = std::move(fetched);
        } else {
            result = failed(QStringLiteral("The update feed address is not a web address."));
        }
    }
    if (self)
        self->setCanCheck(true);
    co_return result;
}

QCoro::Task<UpdateCheckResult> AppcastUpdater::fetchAndCompare(QUrl feedUrl)
{
    const QString runningVersion = m_runningVersion;
    SharedHttpSession::Reply reply;
    std::optional<QString> transportFailure;
    try {
        reply = co_await SharedHttpSession::send(QNetworkRequest(feedUrl), QByteArrayLiteral("GET"), {},
                                                 {.idle = kFeedTimeout, .total = kFeedDeadline, .replyBytes = kMaxFeedBytes});
    } catch (const NetworkSession::ReplyTooLargeError&) {
        transportFailure = QStringLiteral("The update feed is too large.");
    } catch (const Error& error) {
        transportFailure = error.description();
    }
    const UpdateCheckResult result =
        transportFailure ? failed(*transportFailure) : compare(*reply, runningVersion, feedUrl);
    co_return result;
}

}  // namespace vesk
