#pragma once

#include "core/Clock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkRequest>
#include <chrono>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace vesk::SharedHttpSession {

// The process's general HTTP session, for the requests that do not go through the web-service client (the
// sign-in code exchange, uploads to the video host). Created on first use on the GUI thread; lives as long as
// the application object.
QNetworkAccessManager& manager();

// A finished reply; deleted (later) when the last owner lets go.
using Reply = std::shared_ptr<QNetworkReply>;

// How long a request may go without any bytes moving in either direction before it counts as timed out.
inline constexpr std::chrono::seconds kRequestTimeout{60};

// Sends the request and waits for its end. When no bytes move for `idleTimeout` (on the shared clock, so the
// limit holds across suspend and tests can run it instantly) the request is aborted and TimeoutError("The
// request timed out.") thrown. Any other outcome, transport failures included, comes back as the finished reply.
QCoro::Task<Reply> send(QNetworkRequest request, QByteArray method, QByteArray body = {},
                        Clock::Duration idleTimeout = kRequestTimeout);

}  // namespace vesk::SharedHttpSession
