#include "screenrecording/ScreenRecordingUpload.h"

#include "config/AppSettings.h"
#include "core/Error.h"
#include "screenrecording/ScreenRecordingTrimmedExport.h"
#include "service/BunnyTUSUploader.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <cmath>

namespace vesk {

Q_LOGGING_CATEGORY(lcUpload, "ScreenRecordingUpload", QtInfoMsg)

namespace {

const QString kDefaultTitle = QStringLiteral("Screen recording");
const QString kPlanLimit = QStringLiteral("Videos plan limit reached.");
const QString kInvalidWatchURL = QStringLiteral("Upload finished but watch URL was invalid.");

// The watch address is offered to open in a browser: only a web address will do.
std::optional<QUrl> watchURLFrom(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return std::nullopt;
    return url;
}

}  // namespace

ScreenRecordingUpload::ScreenRecordingUpload(const VeskRecorderAPI& api, TakeTrimmer& trimmer, QObject* parent)
    : QObject(parent), m_api(api), m_trimmer(trimmer)
{
}

VeskVideoCreateUploadPayload ScreenRecordingUpload::createPayload(const ScreenRecordingUploadTake& take,
                                                                  const QString& uploadFile)
{
    // Both ends and the length between them must count in milliseconds, as the length the master announces does.
    const double seconds = take.trimEnd - take.trimStart;
    for (const double counted : {take.trimStart, take.trimEnd, seconds})
        ScreenRecordingMasterUpload::countedMilliseconds(counted);
    VeskVideoCreateUploadPayload payload;
    payload.account_id = take.workspaceID;
    payload.title = take.title.trimmed().isEmpty() ? kDefaultTitle : take.title;
    payload.original_filename = QFileInfo(uploadFile).fileName();
    payload.duration_seconds = qint64(std::trunc(std::max(seconds, shortestAnnouncedSeconds)));
    payload.recorded_at = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    return payload;
}

QCoro::Task<ScreenRecordingUploadResult> ScreenRecordingUpload::run(ScreenRecordingUploadTake take,
                                                                    VeskAPICredentials credentials)
{
    QPointer<ScreenRecordingUpload> self(this);
    const QString recording = take.master.recording;
    auto exporting = ScreenRecordingTrimmedExport::exportTrimmedVideo(m_trimmer, recording, take.trimStart,
                                                                      take.trimEnd, take.master.duration);
    const QString uploadFile = co_await exporting;
    if (!self)
        co_return ScreenRecordingUploadResult{};
    ScreenRecordingUploadResult result;
    std::exception_ptr failure;
    try {
        auto sending = send(take, credentials, uploadFile);
        result = co_await sending;
    } catch (...) {
        failure = std::current_exception();
    }
    if (uploadFile != recording)
        QFile::remove(uploadFile);
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

QCoro::Task<ScreenRecordingUploadResult> ScreenRecordingUpload::send(ScreenRecordingUploadTake take,
                                                                     VeskAPICredentials credentials, QString uploadFile)
{
    QPointer<ScreenRecordingUpload> self(this);
    auto asking = m_api.fetchVideoAccess(take.workspaceID, credentials.baseURL, credentials.token);
    const VeskVideoAccessResponse access = co_await asking;
    if (!access.can_create) {
        const QString reason = access.reason.value_or(QString());
        throw Error(reason.trimmed().isEmpty() ? kPlanLimit : reason);
    }
    auto creating = m_api.createVideoUpload(createPayload(take, uploadFile), credentials.baseURL, credentials.token);
    const VeskVideoCreateUploadResponse created = co_await creating;

    auto uploading = BunnyTUSUploader::upload(
        QUrl::fromLocalFile(uploadFile), created.tus_endpoint, created.bunny_video_id, created.library_id,
        created.signature, created.expiry, take.title,
        [self](double fraction) {
            if (self)
                emit self->progressed(fraction * videoShare);
        },
        this);
    co_await uploading;
    if (!self)
        co_return ScreenRecordingUploadResult{};

    ScreenRecordingUploadResult result;
    result.videoID = created.video_id;
    auto master = sendMaster(take, credentials, created.video_id);
    result.masterStored = co_await master;

    auto completing = m_api.completeVideoUpload(created.video_id, credentials.baseURL, credentials.token);
    const VeskVideoCompleteResponse completed = co_await completing;
    AppSettings::setLastWorkspaceID(take.workspaceID);
    const std::optional<QUrl> watch = watchURLFrom(completed.watch_url);
    if (!watch)
        throw Error(kInvalidWatchURL);
    result.watchURL = *watch;
    co_return result;
}

QCoro::Task<bool> ScreenRecordingUpload::sendMaster(const ScreenRecordingUploadTake& take,
                                                    const VeskAPICredentials& credentials, const QString& videoID)
{
    std::exception_ptr failure;
    try {
        const QJsonObject body = ScreenRecordingMasterUpload::body(take.master);
        auto announcing = m_api.requestMasterUpload(videoID, body, credentials.baseURL, credentials.token);
        const VeskMasterUploadResponse reply = co_await announcing;
        auto files = sendMasterFiles(take, reply);
        co_await files;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return true;
    // The master is best effort: the video is on the host, and the take stays saved for another try.
    qCWarning(lcUpload).noquote() << "[screen-recording] master upload failed:" << exceptionText(failure);
    co_return false;
}

QCoro::Task<> ScreenRecordingUpload::sendMasterFiles(const ScreenRecordingUploadTake& take, VeskMasterUploadResponse reply)
{
    using namespace ScreenRecordingMasterUpload;
    QPointer<ScreenRecordingUpload> self(this);
    const QUrl video = signedURL(reply.signedUrl);
    emit progressed(videoShare);
    auto putting = put(video, take.master.recording, QByteArray(videoContentType));
    co_await putting;
    if (self)
        emit self->progressed(videoShare + masterStep);
    const std::pair<std::optional<QString>, std::optional<QString>> sides[] = {
        {take.master.micAudio, reply.micSignedUrl},
        {take.master.systemAudio, reply.systemSignedUrl},
    };
    for (const auto& [file, address] : sides) {
        if (!file || !address)
            continue;
        auto side = put(signedURL(*address), *file, QByteArray(audioContentType));
        co_await side;
    }
}

}  // namespace vesk
