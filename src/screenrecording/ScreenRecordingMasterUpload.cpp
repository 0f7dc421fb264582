#include "screenrecording/ScreenRecordingMasterUpload.h"

#include "core/Error.h"
#include "service/SharedHttpSession.h"
#include "service/VeskRecorderError.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QNetworkReply>
#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk::ScreenRecordingMasterUpload {

namespace {

constexpr int kNoHTTPResponse = -1;
constexpr double kMillisecondsPerSecond = 1000.0;
constexpr qint64 kShortestDurationMs = 1000;

bool isThisComputer(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

}  // namespace

qint64 countedMilliseconds(double seconds)
{
    // A length read from a draft or from the file can be anything: one that is not a number, or too large, would
    // turn into a nonsense count (converting it is undefined). 2^63 is exact as a double, so the bounds are too.
    constexpr double countLimit = -double(std::numeric_limits<qint64>::min());
    const double milliseconds = std::trunc(seconds * kMillisecondsPerSecond);
    if (!std::isfinite(milliseconds) || milliseconds >= countLimit || milliseconds < -countLimit)
        throw Error(QString::fromUtf8(unreadableLengthMessage));
    return qint64(milliseconds);
}

QJsonObject body(const ScreenRecordingMasterTake& take)
{
    const qint64 durationMs = std::max(countedMilliseconds(take.duration), kShortestDurationMs);
    QJsonArray clicks;
    for (const ScreenRecordingClickEvent& click : take.clicks)
        clicks.append(QJsonObject{{QStringLiteral("tMs"), click.tMs}, {QStringLiteral("x"), click.x}, {QStringLiteral("y"), click.y}});
    QJsonObject object{
        {QStringLiteral("contentType"), QLatin1String(videoContentType)},
        {QStringLiteral("durationMs"), durationMs},
        {QStringLiteral("includeMicAudio"), take.micAudio.has_value()},
        {QStringLiteral("includeSystemAudio"), take.systemAudio.has_value()},
        {QStringLiteral("clicks"), clicks},
    };
    const QFileInfo recording(take.recording);
    if (recording.isFile())
        object.insert(QStringLiteral("byteSize"), recording.size());
    const QString transcript = take.transcriptText.trimmed();
    if (!transcript.isEmpty() && !transcript.startsWith(QLatin1String(unavailableTranscriptPrefix)))
        object.insert(QStringLiteral("transcriptPlainText"), transcript);
    return object;
}

QUrl signedURL(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool secure = scheme == QLatin1String("https");
    const bool local = scheme == QLatin1String("http") && isThisComputer(url.host());
    if (!url.isValid() || url.host().isEmpty() || !(secure || local))
        throw VeskRecorderError::invalidResponse();
    return url;
}

QCoro::Task<> put(QUrl url, QString file, QByteArray contentType)
{
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("The file for the master upload could not be read: %1").arg(source.errorString()));
    const QByteArray bytes = source.readAll();
    if (bytes.size() != source.size())
        throw Error(QStringLiteral("The file for the master upload could not be read: %1").arg(source.errorString()));
    source.close();
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    auto send = SharedHttpSession::send(request, QByteArrayLiteral("PUT"), bytes);
    const SharedHttpSession::Reply reply = co_await send;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int code = status.isValid() ? status.toInt() : kNoHTTPResponse;
    if (code < 200 || code > 299)
        throw VeskRecorderError::server(code, QLatin1String(failedTransferMessage));
}

}  // namespace vesk::ScreenRecordingMasterUpload
