#include "service/BunnyTUSUploader.h"

#include "core/NetworkSession.h"
#include "core/TextShortening.h"
#include "service/SharedHttpSession.h"

#include <QFile>
#include <QNetworkReply>

namespace vesk::BunnyTUSUploader {

UploadError::UploadError(Kind kind, int status, QString body, const QString& description)
    : Error(description), m_kind(kind), m_status(status), m_body(std::move(body))
{
}

UploadError UploadError::badStatus(int status, const QString& body)
{
    constexpr qsizetype kShownBodyLength = 200;
    return UploadError(Kind::badStatus, status, body,
                       QStringLiteral("Upload failed (%1): %2").arg(status).arg(TextShortening::first(body, kShownBodyLength)));
}

UploadError UploadError::invalidURL()
{
    return UploadError(Kind::invalidURL, 0, {}, QStringLiteral("Invalid Bunny upload endpoint."));
}

UploadError UploadError::missingLocation()
{
    return UploadError(Kind::missingLocation, 0, {}, QStringLiteral("Bunny did not return an upload URL."));
}

namespace {

const QByteArray kProtocolVersion = QByteArrayLiteral("1.0.0");
const QByteArray kChunkContentType = QByteArrayLiteral("application/offset+octet-stream");
const QByteArray kFileType = QByteArrayLiteral("video/mp4");
constexpr int kNoHTTPResponse = -1;

struct Authorization {
    QString videoID;
    QString libraryID;
    QString signature;
    qint64 expiry;
};

QNetworkRequest tusRequest(const QUrl& url, const Authorization& authorization)
{
    QNetworkRequest request(url);
    request.setRawHeader("Tus-Resumable", kProtocolVersion);
    request.setRawHeader("AuthorizationSignature", authorization.signature.toUtf8());
    request.setRawHeader("AuthorizationExpire", QByteArray::number(authorization.expiry));
    request.setRawHeader("VideoId", authorization.videoID.toUtf8());
    request.setRawHeader("LibraryId", authorization.libraryID.toUtf8());
    return request;
}

// The HTTP status, or a failure: a transport error is passed on with the network's description.
std::optional<int> statusOf(QNetworkReply& reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        return status.toInt();
    if (reply.error() != QNetworkReply::NoError)
        throw Error(NetworkSession::transportFailureText(reply));
    return std::nullopt;
}

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    const auto defaultPort = [](const QUrl& url) { return url.scheme().toLower() == QLatin1String("https") ? 443 : 80; };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort(a)) == b.port(defaultPort(b));
}

// The address the data go to: the creation answer's "Location", relative to the endpoint. It must stay with
// the endpoint's host: the upload's signature goes along with every slice.
QUrl uploadURLFrom(QNetworkReply& reply, const QUrl& endpoint)
{
    if (!reply.hasRawHeader("Location"))
        throw UploadError::missingLocation();
    const QUrl location(QString::fromUtf8(reply.rawHeader("Location")), QUrl::StrictMode);
    if (!location.isValid())
        throw UploadError::missingLocation();
    const QUrl resolved = endpoint.resolved(location);
    if (!resolved.isValid() || resolved.isRelative() || !sameOrigin(resolved, endpoint))
        throw UploadError::missingLocation();
    return resolved;
}

// Queued, so that the upload does not wait for the receiver; dropped when the context is gone by then.
void reportProgress(const ProgressReceiver& progress, const QPointer<QObject>& context, double fraction)
{
    if (!progress || !context)
        return;
    QMetaObject::invokeMethod(context.data(), [progress, fraction] { progress(fraction); }, Qt::QueuedConnection);
}

}  // namespace

QCoro::Task<> upload(QUrl file, QString endpoint, QString videoID, QString libraryID, QString signature,
                     qint64 expiry, QString fileName, ProgressReceiver progress, QPointer<QObject> progressContext)
{
    const QUrl endpointURL(endpoint, QUrl::StrictMode);
    const QString scheme = endpointURL.scheme().toLower();
    if (!endpointURL.isValid() || endpointURL.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        throw UploadError::invalidURL();

    QFile video(file.toLocalFile());
    if (!file.isLocalFile() || !video.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("The video file could not be read: %1").arg(video.errorString()));
    const qint64 size = video.size();
    const Authorization authorization{videoID, libraryID, signature, expiry};

    QNetworkRequest creation = tusRequest(endpointURL, authorization);
    creation.setHeader(QNetworkRequest::ContentLengthHeader, 0);
    creation.setRawHeader("Upload-Length", QByteArray::number(size));
    creation.setRawHeader("Upload-Metadata", "filename " + fileName.toUtf8().toBase64() + ",filetype " +
                                                 kFileType.toBase64());
    const SharedHttpSession::Reply created = co_await SharedHttpSession::send(creation, QByteArrayLiteral("POST"));
    const std::optional<int> creationStatus = statusOf(*created);
    if (!creationStatus)
        throw UploadError::badStatus(kNoHTTPResponse, QStringLiteral("No response"));
    if (!isSuccess(*creationStatus))
        throw UploadError::badStatus(*creationStatus, {});
    const QUrl uploadURL = uploadURLFrom(*created, endpointURL);

    for (qint64 offset = 0; offset < size; offset += chunkSize) {
        const qint64 end = std::min(offset + chunkSize, size);
        const QByteArray slice = video.read(end - offset);
        if (slice.size() != end - offset)
            throw Error(QStringLiteral("The video file could not be read: %1").arg(video.errorString()));

        QNetworkRequest data = tusRequest(uploadURL, authorization);
        data.setHeader(QNetworkRequest::ContentTypeHeader, kChunkContentType);
        data.setHeader(QNetworkRequest::ContentLengthHeader, end - offset);
        data.setRawHeader("Upload-Offset", QByteArray::number(offset));
        const SharedHttpSession::Reply sent = co_await SharedHttpSession::send(data, QByteArrayLiteral("PATCH"), slice);
        const std::optional<int> status = statusOf(*sent);
        if (!status)
            throw UploadError::badStatus(kNoHTTPResponse, {});
        if (!isSuccess(*status))
            throw UploadError::badStatus(*status, {});
        // The host says how much it holds; when that is not where this slice ended, the file on the host is not
        // the file on disk, and sending on would only build on the damage.
        if (sent->hasRawHeader("Upload-Offset") && sent->rawHeader("Upload-Offset") != QByteArray::number(end))
            throw UploadError::badStatus(*status, QStringLiteral("The host holds %1 bytes where %2 were sent.")
                                                      .arg(QString::fromLatin1(sent->rawHeader("Upload-Offset")))
                                                      .arg(end));
        reportProgress(progress, progressContext, static_cast<double>(end) / static_cast<double>(size));
    }
}

}  // namespace vesk::BunnyTUSUploader
