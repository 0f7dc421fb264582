#include "speech/whisper/WhisperModelDownloader.h"

#include "core/EngineShutdown.h"
#include "core/FolderLock.h"
#include "core/FolderSwap.h"
#include "core/NetworkSession.h"
#include "core/SerialExecutor.h"
#include "platform/ModelDownloadLayout.h"
#include "platform/ModelHostUnreachableError.h"
#include "speech/whisper/WhisperCheckpointFiles.h"
#include "speech/whisper/WhisperError.h"
#include "speech/whisper/WhisperModel.h"
#include "speech/whisper/WhisperModelArranger.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <atomic>
#include <memory>

namespace vesk {

namespace {

constexpr int maxRedirects = 8;
// Answers that are not a file's body (metadata, redirects, error pages) are short and quick; a file's body may take
// long on a slow line and is bounded by the size the hub announced for it.
constexpr std::chrono::seconds metadataDeadline{60};

struct LaterDelete {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port() == b.port();
}

// Failures in which the hub gave no answer at all, as opposed to a refused handshake or an answer of its own.
bool noAnswerFromHost(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:  // the stall watch gave up on a silent connection
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    default:
        return false;
    }
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A SHA-256 in an entity tag: 64 hex digits, perhaps quoted. Other tags (a Git blob id, a storage checksum) are
// not content hashes we can check.
QByteArray sha256FromTag(QByteArray tag)
{
    tag = tag.trimmed();
    if (tag.startsWith('"') && tag.endsWith('"') && tag.size() >= 2)
        tag = tag.mid(1, tag.size() - 2);
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    return hex.match(QString::fromLatin1(tag)).hasMatch() ? tag.toLower() : QByteArray();
}

std::atomic<WhisperModelDownloader::InstallObserver*> installObserver{nullptr};

void passStep(WhisperModelDownloader::InstallStep step)
{
    if (WhisperModelDownloader::InstallObserver* observer = installObserver.load())
        observer->passed(step);
}

std::optional<qint64> sizeFromHeader(const QByteArray& value)
{
    bool ok = false;
    const qint64 size = value.trimmed().toLongLong(&ok);
    return ok && size >= 0 ? std::optional<qint64>(size) : std::nullopt;
}

}  // namespace

struct WhisperModelDownloader::Response {
    int status = 0;
    std::optional<qint64> linkedSize;    // X-Linked-Size of any hop: the real size behind a redirect
    QByteArray linkedTag;                // X-Linked-Etag of any hop
    QByteArray tag;                      // ETag of the final answer
    std::optional<qint64> contentLength; // of the final answer
    qint64 bodyBytes = 0;
};

WhisperModelDownloader::WhisperModelDownloader(Settings settings) : m_settings(std::move(settings)) {}

const char* WhisperModelDownloader::stepName(InstallStep step)
{
    switch (step) {
    case InstallStep::arranged:
        return "arranged";
    case InstallStep::verified:
        return "verified";
    case InstallStep::fetchedFilesRemoved:
        return "fetched files removed";
    case InstallStep::cachesWritten:
        return "caches written";
    case InstallStep::setAside:
        return "set aside";
    case InstallStep::installed:
        break;
    }
    return "installed";
}

void WhisperModelDownloader::setInstallObserver(InstallObserver* observer)
{
    installObserver.store(observer);
}

QUrl WhisperModelDownloader::fileUrl(const QString& repository, const QString& name) const
{
    QUrl url = m_settings.hub;
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + repository + QLatin1String("/resolve/main/") + name);
    return url;
}

QCoro::Task<WhisperModelDownloader::Response> WhisperModelDownloader::send(QByteArray method, QUrl url, QFile* sink,
                                                                           QCryptographicHash* hash,
                                                                           std::function<void(qint64)> received,
                                                                           std::optional<qint64> bodyLimit)
{
    Response response;
    const QString fileName = url.fileName();
    for (int hop = 0;; ++hop) {
        if (hop > maxRedirects)
            throw WhisperDownloadError(QStringLiteral("The model hub redirected the download of %1 too often.").arg(fileName));
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // Byte counts and checksums refer to the file itself, never to a compressed transfer of it.
        request.setRawHeader("Accept-Encoding", "identity");
        request.setTransferTimeout(0);  // the stall limit is kept on the shared clock
        if (m_settings.accessToken && sameOrigin(url, m_settings.hub))
            request.setRawHeader("Authorization", "Bearer " + m_settings.accessToken->toUtf8());
        std::unique_ptr<QNetworkReply, LaterDelete> reply(
            NetworkSession::sendOnce(NetworkSession::manager(), request, method));

        bool writeFailed = false;
        bool tooLong = false;
        qint64 bodyBytes = 0;
        QNetworkReply* const r = reply.get();
        const auto drain = [&, r] {
            const QByteArray chunk = r->readAll();
            if (!sink || r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200 || writeFailed || tooLong)
                return;  // the body of a redirect or an error page is not the file
            if (bodyLimit && bodyBytes + chunk.size() > *bodyLimit) {
                tooLong = true;
                r->abort();
                return;
            }
            if (sink->write(chunk) != chunk.size()) {
                writeFailed = true;
                r->abort();
                return;
            }
            hash->addData(chunk);
            bodyBytes += chunk.size();
            if (received)
                received(bodyBytes);
        };
        QObject::connect(r, &QNetworkReply::readyRead, r, drain);
        // Awaitables are named objects, never temporaries inside the co_await (the await rule, core/Async.h).
        NetworkSession::TransferWatch stall(
            r, {.idle = m_settings.stallTimeout,
                .exchange = sink ? Clock::Duration::max() : Clock::Duration(metadataDeadline)});
        auto awaitable = qCoro(r);
        co_await awaitable.waitForFinished();
        stall.stop();
        drain();

        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (const auto linked = sizeFromHeader(reply->rawHeader("X-Linked-Size")))
            response.linkedSize = linked;
        if (reply->hasRawHeader("X-Linked-Etag"))
            response.linkedTag = reply->rawHeader("X-Linked-Etag");
        if (writeFailed)
            throw WhisperDownloadError(QStringLiteral("The download of %1 cannot be written to disk: %2").arg(fileName, sink->errorString()));
        if (tooLong)
            throw WhisperDownloadError(
                QStringLiteral("The download of %1 is larger than the model hub announced.").arg(fileName));
        if (status == 0 && noAnswerFromHost(reply->error()))
            throw ModelHostUnreachableError(
                QStringLiteral("The download of %1 failed: %2").arg(fileName, reply->errorString()));
        if (status == 0 || (status == 200 && reply->error() != QNetworkReply::NoError))
            throw WhisperDownloadError(QStringLiteral("The download of %1 failed: %2").arg(fileName, reply->errorString()));
        if (isRedirect(status)) {
            const QUrl next = url.resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
            if (!next.isValid() || (next.scheme() != QLatin1String("https") && next.scheme() != QLatin1String("http")))
                throw WhisperDownloadError(QStringLiteral("The model hub redirected the download of %1 to an invalid address.").arg(fileName));
            if (url.scheme() == QLatin1String("https") && next.scheme() != QLatin1String("https"))
                throw WhisperDownloadError(QStringLiteral("The model hub redirected the download of %1 to an insecure address.").arg(fileName));
            if (method == "HEAD" && !sameOrigin(next, m_settings.hub)) {
                // Large files live on a storage host whose signed addresses are made for downloads only; the hub's
                // redirect already says what the file is.
                response.status = 200;
                co_return response;
            }
            url = next;
            continue;
        }
        response.status = status;
        response.tag = reply->rawHeader("ETag");
        response.contentLength = sizeFromHeader(reply->rawHeader("Content-Length"));
        response.bodyBytes = bodyBytes;
        co_return response;
    }
}

QCoro::Task<std::optional<WhisperModelDownloader::RemoteFile>> WhisperModelDownloader::describe(QString repository, QString name)
{
    const Response response = co_await send("HEAD", fileUrl(repository, name), nullptr, nullptr, {});
    if (response.status == 404)
        co_return std::nullopt;
    if (response.status != 200)
        throw WhisperDownloadError(QStringLiteral("The model hub answered %1 for %2 of %3.").arg(response.status).arg(name, repository));
    RemoteFile file;
    file.name = name;
    file.size = response.linkedSize ? response.linkedSize : response.contentLength;
    file.sha256 = sha256FromTag(response.linkedTag);
    if (file.sha256.isEmpty())
        file.sha256 = sha256FromTag(response.tag);
    co_return file;
}

QCoro::Task<WhisperModelDownloader::RemoteFile> WhisperModelDownloader::describeRequired(QString repository, QString name)
{
    const std::optional<RemoteFile> file = co_await describe(repository, name);
    if (!file)
        throw WhisperDownloadError(QStringLiteral("The model hub has no %1 for %2.").arg(name, repository));
    co_return *file;
}

QCoro::Task<QList<WhisperModelDownloader::RemoteFile>> WhisperModelDownloader::plan(QString repository)
{
    // Every co_await here stands alone in its statement (the await rule, core/Async.h).
    using namespace WhisperCheckpointFiles;
    QList<RemoteFile> files;
    for (const char* name : {configFile, generationConfigFile, preprocessorConfigFile}) {
        const RemoteFile file = co_await describeRequired(repository, QLatin1String(name));
        files.append(file);
    }
    // The split tokenizer files when the checkpoint has them, else the combined one.
    const std::optional<RemoteFile> vocabulary = co_await describe(repository, QLatin1String(vocabularyFile));
    std::optional<RemoteFile> merges;
    if (vocabulary) {
        const std::optional<RemoteFile> found = co_await describe(repository, QLatin1String(mergesFile));
        merges = found;
    }
    if (vocabulary && merges) {
        files.append(*vocabulary);
        files.append(*merges);
        const std::optional<RemoteFile> added = co_await describe(repository, QLatin1String(addedTokensFile));
        if (added)
            files.append(*added);
    } else {
        const RemoteFile combined = co_await describeRequired(repository, QLatin1String(tokenizerFile));
        files.append(combined);
    }
    const RemoteFile weights = co_await describeRequired(repository, QLatin1String(weightsFile));
    files.append(weights);
    co_return files;
}

QCoro::Task<std::optional<qint64>> WhisperModelDownloader::plannedBytes(QString repository)
{
    const QList<RemoteFile> files = co_await plan(repository);
    qint64 total = 0;
    for (const RemoteFile& file : files) {
        if (!file.size)
            co_return std::nullopt;
        total += *file.size;
    }
    co_return total;
}

QCoro::Task<> WhisperModelDownloader::fetch(QString repository, RemoteFile file, QString target, qint64 doneBefore,
                                            qint64 total, DownloadProgress progress)
{
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw WhisperDownloadError(QStringLiteral("The download of %1 cannot be written to disk: %2").arg(file.name, out.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const std::function<void(qint64)> received = [&](qint64 bytes) {
        if (progress)
            progress(std::min(1.0, static_cast<double>(doneBefore + bytes) / static_cast<double>(total)));
    };
    const auto response = co_await send("GET", fileUrl(repository, file.name), &out, &hash, received, file.size);
    if (response.status != 200)
        throw WhisperDownloadError(QStringLiteral("The model hub answered %1 for %2 of %3.").arg(response.status).arg(file.name, repository));
    if (!out.flush())
        throw WhisperDownloadError(QStringLiteral("The download of %1 cannot be written to disk: %2").arg(file.name, out.errorString()));
    out.close();
    const auto expected = file.size ? file.size : response.contentLength;
    if ((expected && response.bodyBytes != *expected)
        || (response.contentLength && response.bodyBytes != *response.contentLength))
        throw WhisperDownloadError(QStringLiteral("The download of %1 is incomplete (%2 of %3 bytes).")
                                       .arg(file.name)
                                       .arg(response.bodyBytes)
                                       .arg(expected.value_or(*response.contentLength)));
    if (!file.sha256.isEmpty() && hash.result().toHex() != file.sha256)
        throw WhisperDownloadError(QStringLiteral("The download of %1 is damaged: its checksum does not match.").arg(file.name));
}

QCoro::Task<QString> WhisperModelDownloader::download(QString repository, QString variantFolder, DownloadProgress progress)
{
    const QFileInfo target(variantFolder);
    const QString parent = target.absolutePath();
    const QString name = target.fileName();
    if (!QDir().mkpath(parent))
        throw WhisperDownloadError(QStringLiteral("The models folder %1 cannot be created.").arg(parent));
    // Staging folders left by a download that was killed are hidden and never count as a model; sweep them, but
    // never one a download still works in (in this process or another). A copy set aside by an install goes too,
    // unless such a download may be between its two renames.
    const QString stagingPrefix = ModelDownloadLayout::stagingPrefix(name);
    const QString replacedPrefix = ModelDownloadLayout::replacedPrefix(name);
    bool stagingInUse = false;
    for (const QString& stale : QDir(parent).entryList({stagingPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden)) {
        const QString path = QDir(parent).filePath(stale);
        if (FolderLock::inUse(path))
            stagingInUse = true;
        else
            QDir(path).removeRecursively();
    }
    if (!stagingInUse) {
        for (const QString& stale : QDir(parent).entryList({replacedPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden))
            QDir(QDir(parent).filePath(stale)).removeRecursively();
    }

    QTemporaryDir staging(QDir(parent).filePath(stagingPrefix + QLatin1String("XXXXXX")));
    if (!staging.isValid())
        throw WhisperDownloadError(QStringLiteral("The models folder %1 cannot be written: %2").arg(parent, staging.errorString()));
    // Released before the folder goes (declared after it).
    const FolderLock inUse(staging.path());
    const QString checkpoint = QDir(staging.path()).filePath(QLatin1String(ModelDownloadLayout::fetchedFilesFolder));
    const QString arranged = ModelDownloadLayout::arrangedCopy(staging.path(), name);
    QDir().mkpath(checkpoint);

    const QList<RemoteFile> files = co_await plan(repository);
    qint64 total = 0;
    for (const auto& file : files)
        total += file.size.value_or(0);
    total = std::max<qint64>(total, 1);
    if (progress)
        progress(0.0);
    qint64 done = 0;
    for (const auto& file : files) {
        const QString path = QDir(checkpoint).filePath(file.name);
        co_await fetch(repository, file, path, done, total, progress);
        done += QFileInfo(path).size();
    }

    {
        // Splitting gigabytes of weights must not hold up the caller's thread. The program joins this thread
        // before it leaves, even when this frame is never resumed; an install stopped there stays in the hidden
        // staging folder, which never counts as a model and is swept by the next download.
        SerialExecutor worker(QString::fromLatin1(kInstallThreadName), SerialExecutor::Role::engine);
        auto install = [checkpoint, arranged] {
            const std::stop_token leaving = EngineShutdown::stopToken();
            const auto stopped = [&leaving] {
                if (leaving.stop_requested())
                    throw WhisperDownloadError(QStringLiteral("The installation of the model was stopped: the program is leaving."));
            };
            stopped();
            WhisperModelArranger::arrange(checkpoint, arranged);
            passStep(InstallStep::arranged);
            stopped();
            WhisperModel::verify(arranged);
            passStep(InstallStep::verified);
            stopped();
            QDir(checkpoint).removeRecursively();
            passStep(InstallStep::fetchedFilesRemoved);
            WhisperModel::prepareHalfCaches(arranged);
            passStep(InstallStep::cachesWritten);
            stopped();
        };
        auto installing = worker.run(std::move(install));
        co_await installing;
    }

    // A broken or older copy is swapped out in one rename and removed only once the new one is in place.
    const QString replaced = QDir(parent).filePath(replacedPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces));
    switch (FolderSwap::install(arranged, variantFolder, replaced, [] { passStep(InstallStep::setAside); })) {
    case FolderSwap::Outcome::installed:
        break;
    case FolderSwap::Outcome::targetKept:
        throw WhisperDownloadError(QStringLiteral("The model folder %1 cannot be replaced.").arg(variantFolder));
    case FolderSwap::Outcome::notInstalled:
        throw WhisperDownloadError(QStringLiteral("The model folder %1 cannot be installed.").arg(variantFolder));
    }
    passStep(InstallStep::installed);
    if (progress)
        progress(1.0);
    co_return variantFolder;
}

}  // namespace vesk
