#include "service/VeskRecorderAPI.h"

#include "config/AppSettings.h"
#include "config/Keychain.h"
#include "core/Logging.h"
#include "core/NetworkSession.h"
#include "core/ReferenceDate.h"
#include "service/VeskRecorderEndpoints.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QCoroNetworkReply>
#include <memory>

VESK_DEFINE_LOG(lcRecorderAPI, "VeskRecorderAPI")

namespace vesk {

namespace {

const QByteArray getMethod = QByteArrayLiteral("GET");
// The largest answer of the service read: its longest lists (notes, meetings) stay far below it.
constexpr qint64 maxReplyBytes = 16 * 1024 * 1024;
const QByteArray postMethod = QByteArrayLiteral("POST");

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1StringView("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isWebScheme(const QString& scheme)
{
    return scheme == QLatin1StringView("https") || scheme == QLatin1StringView("http");
}

const QString httpsOnlyMessage =
    QStringLiteral("The API token is only sent over https://. Change the API base URL in Settings to an "
                   "https:// address (plain http:// works only for this computer).");

// Base URL + path, joined as they stand, checked before anything is sent.
QUrl requestURL(const QString& baseURL, const QString& path)
{
    const QUrl url(baseURL + path, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || !isWebScheme(scheme))
        throw VeskRecorderError::invalidResponse();
    // A path must not be able to move the token to another host (for example through "@" after the base).
    const QUrl base(baseURL, QUrl::StrictMode);
    if (base.scheme().toLower() != scheme || !VeskRecorderAPI::isServiceHost(url, baseURL))
        throw VeskRecorderError::invalidResponse();
    if (scheme == QLatin1StringView("http") && !isLoopbackHost(url.host()))
        throw VeskRecorderError::network(httpsOnlyMessage);
    return url;
}

// An HTTP answer of any status reached the service; a transport failure (a time-out included) did not. A transfer
// this program cancelled, neither for time nor for size, says nothing about the service, nor does a connection the
// server closed before answering a request that may not go out twice: that is the race of an idle kept-alive
// connection, not a way to the service that is gone.
void tellReachability(VeskServiceReachability* reachability, VeskServiceReachability::RequestNumber request,
                      const QNetworkReply& reply, const NetworkSession::TransferWatch& watch)
{
    if (!reachability)
        return;
    const QNetworkReply::NetworkError error = reply.error();
    if (reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() || watch.tooLarge())
        reachability->recordAnswer();
    else if (watch.timedOut() ||
             (NetworkSession::isTransportFailure(error) && error != QNetworkReply::OperationCanceledError &&
              error != QNetworkReply::ContentReSendError))
        reachability->recordTransportFailure(request);
}

}  // namespace

bool VeskRecorderAPI::isServiceHost(const QUrl& url, const QString& baseURL)
{
    const QUrl base(baseURL.trimmed(), QUrl::StrictMode);
    return base.isValid() && !base.host().isEmpty() && base.host().compare(url.host(), Qt::CaseInsensitive) == 0 &&
        base.port() == url.port();
}

std::optional<QString> VeskRecorderAPI::baseURLRefusal(const QString& baseURL)
{
    const QUrl url(baseURL.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || !isWebScheme(scheme) || url.hasQuery() || url.hasFragment())
        return QStringLiteral("The API base URL must be a web address that starts with https://.");
    if (scheme == QLatin1StringView("http") && !isLoopbackHost(url.host()))
        return httpsOnlyMessage;
    return std::nullopt;
}

VeskRecorderAPI::VeskRecorderAPI(QNetworkAccessManager* network, TokenSource tokenSource, BaseURLSource baseURLSource,
                                 Timeouts timeouts, VeskServiceReachability* reachability)
    : m_network(network),
      m_tokenSource(std::move(tokenSource)),
      m_baseURLSource(std::move(baseURLSource)),
      m_timeouts(timeouts),
      m_reachability(reachability)
{
}

VeskRecorderAPI& VeskRecorderAPI::shared()
{
    // Created once, on first use, and kept for the life of the process. The network session lives on the GUI
    // thread, where every caller awaits, and belongs to the application object so that it ends before Qt does.
    // The reachability lives as long: every view that shows the account follows it.
    static VeskRecorderAPI* const instance =
        new VeskRecorderAPI(&NetworkSession::manager(), &Keychain::loadAPIToken, &AppSettings::apiBaseURL, {},
                            new VeskServiceReachability(&NetworkSession::manager()));
    return *instance;
}

QCoro::Task<std::optional<VeskAPICredentials>> VeskRecorderAPI::apiCredentials() const
{
    // The sources are copied first: the client may be a temporary that ends while the token is read.
    const TokenSource tokenSource = m_tokenSource;
    const BaseURLSource baseURLSource = m_baseURLSource;
    const std::optional<QString> stored = co_await tokenSource();
    if (!stored)
        co_return std::nullopt;
    const QString token = stored->trimmed();
    if (token.isEmpty())
        co_return std::nullopt;
    // The base URL is read only when there is a token to send to it.
    co_return VeskAPICredentials{baseURLSource(), token};
}

QCoro::Task<VeskServiceReply> VeskRecorderAPI::sendRequest(QString path, QString baseURL, QString token,
                                                           QByteArray method, std::optional<QByteArray> body) const
{
    const QUrl url = requestURL(baseURL, path);
    if (!m_network)
        throw VeskRecorderError::network(QStringLiteral("The network session has ended."));

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(0);  // the limits are enforced below, on the shared clock
    request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8());
    if (body)
        request.setRawHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));

    // The client may be a temporary that ends while the request is under way.
    const QPointer<VeskServiceReachability> reachability = m_reachability;
    const VeskServiceReachability::RequestNumber requestNumber =
        reachability ? reachability->recordRequestStart() : VeskServiceReachability::RequestNumber{};
    const NetworkSession::OwnedReply reply(
        NetworkSession::sendOnce(*m_network, request, method, body.value_or(QByteArray())));
    NetworkSession::TransferWatch watch(
        reply.get(), {.idle = m_timeouts.dataIdle, .exchange = m_timeouts.exchange, .request = m_timeouts.request,
                      .replyBytes = maxReplyBytes});
    // Awaited through a named pointer (the await rule, core/Async.h).
    QNetworkReply* const pending = reply.get();
    co_await pending;
    watch.stop();
    tellReachability(reachability, requestNumber, *reply, watch);

    const QNetworkReply::NetworkError error = reply->error();
    if (watch.tooLarge())
        throw VeskRecorderError::invalidResponse();
    if (watch.timedOut() || error == QNetworkReply::TimeoutError)
        throw VeskRecorderError::serverUnavailable(504);
    // A connection that closed before the answer has a sentence of its own; every other transport failure means
    // the service could not be reached.
    if (error == QNetworkReply::ContentReSendError)
        throw VeskRecorderError::network(NetworkSession::transportFailureText(*reply));
    if (NetworkSession::isTransportFailure(error)) {
        qCInfo(lcRecorderAPI, "Vesk can't be reached: %s", qPrintable(NetworkSession::transportFailureText(*reply)));
        throw VeskRecorderError::unreachable();
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw VeskRecorderError::invalidResponse();

    VeskServiceReply result;
    result.body = reply->readAll();
    result.response.statusCode = status.toInt();
    result.response.url = reply->url();
    result.response.headers = reply->rawHeaderPairs();
    co_return result;
}

QCoro::Task<QByteArray> VeskRecorderAPI::checkedBody(QString path, QByteArray method, std::optional<QByteArray> body,
                                                     QString baseURL, QString token) const
{
    const VeskServiceReply reply = co_await sendRequest(path, baseURL, token, method, std::move(body));
    checkStatus(reply.response, reply.body);
    co_return reply.body;
}

QCoro::Task<VeskCreateTaskResponse> VeskRecorderAPI::createTask(VeskCreateTaskPayload payload, QString baseURL,
                                                                QString token) const
{
    payload.title = payload.title.trimmed();
    if (payload.title.isEmpty())
        throw VeskRecorderError::validation(QStringLiteral("Task title is required."));
    // Blank notes are left out; notes with text keep their blanks as typed.
    if (payload.notes && payload.notes->trimmed().isEmpty())
        payload.notes.reset();
    const QByteArray body = VeskJsonWriter::bytes(payload.toJsonObject());
    const QByteArray answer = co_await checkedBody(VeskRecorderEndpoints::tasks, postMethod, body, baseURL, token);
    co_return VeskJsonReader::readBody<VeskCreateTaskResponse>(answer);
}

QCoro::Task<VeskNoteResponse> VeskRecorderAPI::createNote(VeskNewNote note, QString baseURL, QString token) const
{
    VeskNotePayload payload;
    payload.content = note.content.trimmed();
    if (payload.content.isEmpty())
        throw VeskRecorderError::emptyContent();
    payload.client_id = note.clientId;
    payload.project_id = note.projectId;
    payload.source = note.source == VeskNewNote::Source::spoken ? QStringLiteral("spoken") : QStringLiteral("typed");
    payload.created_at = ReferenceDate::toIso8601(note.createdAt, true);
    payload.account_id = note.accountId;
    const QByteArray body = VeskJsonWriter::bytes(payload.toJsonObject());
    const QByteArray answer = co_await checkedBody(VeskRecorderEndpoints::notes, postMethod, body, baseURL, token);
    co_return VeskJsonReader::readBody<VeskNoteResponse>(answer);
}

QCoro::Task<VeskSyncResponse> VeskRecorderAPI::syncTranscript(VeskSyncPayload payload, QString baseURL,
                                                              QString token) const
{
    payload.content = payload.content.trimmed();
    if (payload.content.isEmpty())
        throw VeskRecorderError::emptyContent();
    const QByteArray body = VeskJsonWriter::bytes(payload.toJsonObject());
    const QByteArray answer = co_await checkedBody(VeskRecorderEndpoints::sync, postMethod, body, baseURL, token);
    co_return VeskJsonReader::readBody<VeskSyncResponse>(answer);
}

QCoro::Task<VeskCalendarEventResponse> VeskRecorderAPI::fetchCalendarEvent(QString baseURL, QString token) const
{
    const QByteArray answer = co_await checkedBody(VeskRecorderEndpoints::calendarEvent, getMethod, std::nullopt, baseURL, token);
    co_return VeskJsonReader::readBody<VeskCalendarEventResponse>(answer);
}

QCoro::Task<VeskUsageSummary> VeskRecorderAPI::fetchUsage(QString baseURL, QString token) const
{
    const QByteArray answer = co_await checkedBody(VeskRecorderEndpoints::usage, getMethod, std::nullopt, baseURL, token);
    co_return VeskJsonReader::readBody<VeskUsageSummary>(answer);
}

QCoro::Task<VeskTodayPayload> VeskRecorderAPI::fetchToday(QString baseURL, QString token) const
{
    const QByteArray answer = co_await checkedBody(VeskRecorderEndpoints::today, getMethod, std::nullopt, baseURL, token);
    co_return VeskJsonReader::readBody<VeskTodayPayload>(answer);
}

QCoro::Task<QList<VeskWorkspace>> VeskRecorderAPI::fetchWorkspaces(QString baseURL, QString token) const
{
    const QByteArray answer = co_await checkedBody(VeskRecorderEndpoints::workspaces, getMethod, std::nullopt, baseURL, token);
    co_return VeskJsonReader::readBodyList<VeskWorkspace>(answer);
}

QCoro::Task<QList<VeskClientOption>> VeskRecorderAPI::fetchClients(QString workspaceId, QString baseURL,
                                                                  QString token) const
{
    const QByteArray answer = co_await checkedBody(VeskRecorderEndpoints::clients(workspaceId), getMethod, std::nullopt, baseURL, token);
    co_return VeskJsonReader::readBodyList<VeskClientOption>(answer);
}

QCoro::Task<VeskNotesListResponse> VeskRecorderAPI::fetchRecentNotes(QString workspaceId, QString baseURL,
                                                                     QString token) const
{
    const QByteArray answer = co_await checkedBody(VeskRecorderEndpoints::recentNotes(workspaceId), getMethod, std::nullopt, baseURL, token);
    co_return VeskJsonReader::readBody<VeskNotesListResponse>(answer);
}

QCoro::Task<VeskDictationResponse> VeskRecorderAPI::uploadDictation(VeskDictationPayload payload, QString baseURL,
                                                                    QString token) const
{
    const QByteArray body = VeskJsonWriter::bytes(payload.toJsonObject());
    const QByteArray answer = co_await checkedBody(VeskRecorderEndpoints::dictation, postMethod, body, baseURL, token);
    co_return VeskJsonReader::readBody<VeskDictationResponse>(answer);
}

QCoro::Task<VeskVideoAccessResponse> VeskRecorderAPI::fetchVideoAccess(QString workspaceId, QString baseURL,
                                                                       QString token) const
{
    const QByteArray answer = co_await checkedBody(VeskRecorderEndpoints::videoAccess(workspaceId), getMethod, std::nullopt, baseURL, token);
    co_return VeskJsonReader::readBody<VeskVideoAccessResponse>(answer);
}

QCoro::Task<VeskVideoCreateUploadResponse> VeskRecorderAPI::createVideoUpload(VeskVideoCreateUploadPayload payload,
                                                                              QString baseURL, QString token) const
{
    const QByteArray body = VeskJsonWriter::bytes(payload.toJsonObject());
    const QByteArray answer = co_await checkedBody(VeskRecorderEndpoints::videosCreateUpload, postMethod, body, baseURL, token);
    co_return VeskJsonReader::readBody<VeskVideoCreateUploadResponse>(answer);
}

QCoro::Task<VeskMasterUploadResponse> VeskRecorderAPI::requestMasterUpload(QString videoId, QJsonObject body,
                                                                           QString baseURL, QString token) const
{
    const QByteArray answer = co_await checkedBody(VeskRecorderEndpoints::videoMaster(videoId), postMethod, VeskJsonWriter::bytes(body), baseURL, token);
    co_return VeskJsonReader::readBody<VeskMasterUploadResponse>(answer);
}

QCoro::Task<VeskVideoCompleteResponse> VeskRecorderAPI::completeVideoUpload(QString videoId, QString baseURL,
                                                                            QString token) const
{
    const QByteArray answer = co_await checkedBody(VeskRecorderEndpoints::videoComplete(videoId), postMethod, VeskJsonWriter::bytes(QJsonObject()), baseURL, token);
    co_return VeskJsonReader::readBody<VeskVideoCompleteResponse>(answer);
}

const QString VeskRecorderAPI::activitySyncUnavailableMessage =
    QStringLiteral("Activity sync isn't live on the server yet. Blocks are kept locally and will retry automatically.");

QCoro::Task<QByteArray> VeskRecorderAPI::uploadActivity(QByteArray body, QString baseURL, QString token) const
{
    constexpr int notLiveStatus = 503;
    const VeskServiceReply reply = co_await sendRequest(VeskRecorderEndpoints::activity, baseURL, token, postMethod,
                                                        std::move(body));
    if (reply.response.statusCode == notLiveStatus)
        throw VeskRecorderError::activitySyncUnavailable(serverMessage(reply.body).value_or(activitySyncUnavailableMessage));
    checkStatus(reply.response, reply.body);
    co_return reply.body;
}

}  // namespace vesk
