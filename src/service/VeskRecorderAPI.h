#pragma once

#include "service/VeskRecords.h"
#include "service/VeskRecorderError.h"
#include "service/VeskServiceReachability.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QCoroTask>
#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace vesk {


// Where the web service is and the token it accepts; absent while the user is not signed in.
struct VeskAPICredentials {
    QString baseURL;
    QString token;
    bool operator==(const VeskAPICredentials&) const = default;
};

// What callers read of an HTTP response.
struct VeskHTTPResponse {
    int statusCode = 0;
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
};

struct VeskServiceReply {
    QByteArray body;
    VeskHTTPResponse response;
};

// The limits of one request, on the shared clock; whichever is reached first ends it as a time-out.
struct VeskRequestTimeouts {
    std::chrono::milliseconds dataIdle{std::chrono::seconds(20)};  // longest wait for more data
    std::chrono::milliseconds exchange{std::chrono::seconds(25)};  // longest time for the whole exchange
    std::chrono::milliseconds request{std::chrono::seconds(60)};   // the request's own interval
};

// The client of the web service: every request that carries the API token goes through `sendRequest`, and
// every answer through `checkStatus` before its body is read. It keeps no state between requests: no cache,
// no queue, no retry; a failure is thrown once and the caller decides. Runs on the GUI thread.
//
// The token leaves the process only towards the base URL it was paired with: redirects are not followed (a
// redirect answer reaches `checkStatus` like any other status), a path cannot move the request to another host,
// and plain http:// is refused except towards this computer.
class VeskRecorderAPI {
public:
    using Timeouts = VeskRequestTimeouts;
    using TokenSource = std::function<QCoro::Task<std::optional<QString>>()>;
    using BaseURLSource = std::function<QString()>;

    // Every request that ends is told to `reachability`, when given.
    VeskRecorderAPI(QNetworkAccessManager* network, TokenSource tokenSource, BaseURLSource baseURLSource,
                    Timeouts timeouts = {}, VeskServiceReachability* reachability = nullptr);

    // The process's client: token from the Secret Service, base URL from the settings, one network session
    // created on first use and kept for the life of the process, and the process's reachability.
    static VeskRecorderAPI& shared();
    // What this client's last ended request said of the way to the service; null for a client without one.
    VeskServiceReachability* reachability() const { return m_reachability; }

    // The token, trimmed, and the base URL, read anew on every call (the token from the secret store, without
    // blocking); none without a non-blank token, and none when the store cannot be read.
    QCoro::Task<std::optional<VeskAPICredentials>> apiCredentials() const;

    // Sends `method` to base URL + path with the bearer token and, when given, a JSON body. Does not look at
    // the status. Fails with `VeskRecorderError`: `invalidResponse` for a URL that cannot be used (nothing is
    // sent), `serverUnavailable(504)` for a time-out, `network` for any other transport failure (`unreachable`
    // with the platform's words in the log, except a connection closed before it answered, which has its own).
    QCoro::Task<VeskServiceReply> sendRequest(QString path, QString baseURL, QString token, QByteArray method,
                                              std::optional<QByteArray> body = std::nullopt) const;

    // Whether `url` is on the host (and port) of the base URL.
    static bool isServiceHost(const QUrl& url, const QString& baseURL);
    // Why a base URL cannot be used for the token: not an http(s) address with a host, or plain http:// to
    // another computer; none when it can.
    static std::optional<QString> baseURLRefusal(const QString& baseURL);

    // Throws the `VeskRecorderError` of any status outside 200–299.
    static void checkStatus(const VeskHTTPResponse& response, const QByteArray& body);
    // A short, presentable message from an error body, or none.
    static std::optional<QString> serverMessage(const QByteArray& body);
    static QString cleanServerMessage(const QString& text);

    // The named operations: a pre-check, the request record, send, status, and the response record. A body that
    // does not read as the record fails with `VeskDecodingError`.
    QCoro::Task<VeskCreateTaskResponse> createTask(VeskCreateTaskPayload payload, QString baseURL, QString token) const;
    QCoro::Task<VeskNoteResponse> createNote(VeskNewNote note, QString baseURL, QString token) const;
    QCoro::Task<VeskSyncResponse> syncTranscript(VeskSyncPayload payload, QString baseURL, QString token) const;
    QCoro::Task<VeskCalendarEventResponse> fetchCalendarEvent(QString baseURL, QString token) const;
    QCoro::Task<VeskUsageSummary> fetchUsage(QString baseURL, QString token) const;
    QCoro::Task<VeskTodayPayload> fetchToday(QString baseURL, QString token) const;

    // The other endpoints, with the same send, status and reading steps and no pre-check.
    QCoro::Task<QList<VeskWorkspace>> fetchWorkspaces(QString baseURL, QString token) const;
    QCoro::Task<QList<VeskClientOption>> fetchClients(QString workspaceId, QString baseURL, QString token) const;
    // An empty workspace asks for the recent notes of every workspace.
    QCoro::Task<VeskNotesListResponse> fetchRecentNotes(QString workspaceId, QString baseURL, QString token) const;
    QCoro::Task<VeskDictationResponse> uploadDictation(VeskDictationPayload payload, QString baseURL,
                                                       QString token) const;
    QCoro::Task<VeskVideoAccessResponse> fetchVideoAccess(QString workspaceId, QString baseURL, QString token) const;
    QCoro::Task<VeskVideoCreateUploadResponse> createVideoUpload(VeskVideoCreateUploadPayload payload,
                                                                 QString baseURL, QString token) const;
    QCoro::Task<VeskMasterUploadResponse> requestMasterUpload(QString videoId, QJsonObject body, QString baseURL,
                                                              QString token) const;
    QCoro::Task<VeskVideoCompleteResponse> completeVideoUpload(QString videoId, QString baseURL, QString token) const;
    // Posts activity blocks (a JSON body the caller wrote) and answers the body of a 2xx answer. A 503 means
    // activity sync is not live on the service: `activitySyncUnavailable` with the service's message or
    // `activitySyncUnavailableMessage`, decided before the general status reading.
    QCoro::Task<QByteArray> uploadActivity(QByteArray body, QString baseURL, QString token) const;

    static const QString activitySyncUnavailableMessage;

private:
    // Send and status check; the body of a 2xx answer.
    QCoro::Task<QByteArray> checkedBody(QString path, QByteArray method, std::optional<QByteArray> body,
                                        QString baseURL, QString token) const;

    QPointer<QNetworkAccessManager> m_network;
    TokenSource m_tokenSource;
    BaseURLSource m_baseURLSource;
    Timeouts m_timeouts;
    QPointer<VeskServiceReachability> m_reachability;
};

}  // namespace vesk
