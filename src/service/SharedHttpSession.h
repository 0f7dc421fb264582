#pragma once

#include "core/Clock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkRequest>
#include <chrono>
#include <memory>

class QNetworkReply;

namespace vesk::SharedHttpSession {

// A finished reply; deleted (later) when the last owner lets go.
using Reply = std::shared_ptr<QNetworkReply>;

// How long a request may go without any bytes moving in either direction before it counts as timed out.
inline constexpr std::chrono::seconds kRequestTimeout{60};

// Sends a request that does not go through the web-service client (the sign-in code exchange, uploads to the
// video host) on the process's network session, and waits for its end. Redirects are not followed: these
// requests carry a one-time code or an upload signature, which must not travel to another host, and a redirect
// answer comes back like any other status. A request other than GET reaches the server at most once. When no
// bytes move for `idleTimeout` (on the shared clock) the request is aborted and TimeoutError("The request timed
// out.") thrown. Any other outcome, transport failures included, comes back as the finished reply.
QCoro::Task<Reply> send(QNetworkRequest request, QByteArray method, QByteArray body = {},
                        Clock::Duration idleTimeout = kRequestTimeout);

}  // namespace vesk::SharedHttpSession
