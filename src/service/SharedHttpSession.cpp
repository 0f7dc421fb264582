#include "service/SharedHttpSession.h"

#include "core/Cancellation.h"
#include "core/Error.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

namespace vesk::SharedHttpSession {

namespace {

struct Activity {
    Clock::Duration last;
    bool timedOut = false;
};

// Aborts the reply once it has been idle for `limit`; ends when `stop` is cancelled.
QCoro::Task<> watchIdle(QPointer<QNetworkReply> reply, std::shared_ptr<Activity> activity, Clock::Duration limit,
                        CancellationToken stop)
{
    while (reply && !reply->isFinished()) {
        const Clock::Duration remaining = activity->last + limit - Clock::shared().now();
        if (remaining <= Clock::Duration::zero()) {
            activity->timedOut = true;
            reply->abort();
            co_return;
        }
        const bool slept = co_await Clock::shared().sleepFor(remaining, stop);
        if (!slept)
            co_return;
    }
}

}  // namespace

QNetworkAccessManager& manager()
{
    static QNetworkAccessManager* const session = [] {
        auto* network = new QNetworkAccessManager;
        if (QCoreApplication* app = QCoreApplication::instance()) {
            network->moveToThread(app->thread());
            network->setParent(app);
        }
        return network;
    }();
    return *session;
}

QCoro::Task<Reply> send(QNetworkRequest request, QByteArray method, QByteArray body, Clock::Duration idleTimeout)
{
    request.setTransferTimeout(0);  // the limit is kept below, on the shared clock
    Reply reply(manager().sendCustomRequest(request, method, body), [](QNetworkReply* r) { r->deleteLater(); });

    auto activity = std::make_shared<Activity>();
    activity->last = Clock::shared().now();
    const auto touch = [activity] { activity->last = Clock::shared().now(); };
    QObject::connect(reply.get(), &QNetworkReply::uploadProgress, reply.get(), touch);
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), touch);
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), touch);
    CancellationToken stopWatching;
    watchIdle(QPointer<QNetworkReply>(reply.get()), activity, idleTimeout, stopWatching);

    if (!reply->isFinished()) {
        // Awaited through a named pointer: GCC 12 mishandles a temporary wrapper inside an await expression.
        QNetworkReply* const pending = reply.get();
        co_await pending;
    }
    stopWatching.cancel();
    if (activity->timedOut)
        throw TimeoutError(QStringLiteral("The request timed out."));
    co_return reply;
}

}  // namespace vesk::SharedHttpSession
