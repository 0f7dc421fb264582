#include "speech/diarization/SpeakerModelInstaller.h"

#include "core/AppPaths.h"
#include "core/Error.h"
#include "core/NetworkSession.h"
#include "speech/diarization/DiarizationModel.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSaveFile>
#include <memory>

namespace vesk {

namespace {

bool isPlainName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]*$"));
    return plain.match(name).hasMatch() && name != QStringLiteral("..");
}

QUrl fileUrl(const QUrl& base, const QStringList& segments)
{
    QUrl url = base;
    QString path = url.path(QUrl::FullyDecoded);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + segments.join(QLatin1Char('/')), QUrl::DecodedMode);
    return url;
}

}  // namespace

bool SpeakerModelInstaller::isValidRepository(const QString& repository)
{
    const QStringList parts = repository.split(QLatin1Char('/'));
    return parts.size() == 2 && isPlainName(parts[0]) && isPlainName(parts[1]);
}

bool SpeakerModelInstaller::isValidRevision(const QString& revision)
{
    return isPlainName(revision);
}

bool SpeakerModelInstaller::isComplete(const QString& folder)
{
    const QStringList files = DiarizationModel::files();
    return std::all_of(files.begin(), files.end(),
                       [&](const QString& file) { return QFileInfo::exists(folder + QLatin1Char('/') + file); });
}

QUrl SpeakerModelInstaller::defaultSource()
{
    const QString folder = AppPaths::shippedDataFolder() + QStringLiteral("/speaker-models");
    if (!QFileInfo(folder).isDir())
        return {};
    return QUrl::fromLocalFile(folder + QLatin1Char('/'));
}

QCoro::Task<> SpeakerModelInstaller::install(QUrl source, QString repository, QString revision, QString destination,
                                             SpeakerModelDownloadProgress progress)
{
    if (!isValidRepository(repository) || !isValidRevision(revision))
        throw Error(QStringLiteral("The speaker model repository \"%1\" at \"%2\" is not valid.").arg(repository, revision));
    if (!source.isValid() || source.isRelative())
        throw Error(QStringLiteral("No source for the speaker models is available."));

    QStringList missing;
    for (const QString& file : DiarizationModel::files())
        if (!QFileInfo::exists(destination + QLatin1Char('/') + file))
            missing << file;

    for (qsizetype index = 0; index < missing.size(); ++index) {
        const QString file = missing[index];
        QStringList segments = repository.split(QLatin1Char('/'));
        segments << revision << file.split(QLatin1Char('/'));
        QNetworkRequest request(fileUrl(source, segments));
        request.setTransferTimeout(0);  // the stall limit is kept on the shared clock
        // Deleted at once when done: this coroutine resumes from a posted event, never inside the reply's signal.
        std::unique_ptr<QNetworkReply> reply(
            NetworkSession::sendOnce(NetworkSession::manager(), request, QByteArrayLiteral("GET")));
        if (progress) {
            const double done = double(index) / missing.size();
            const double share = 1.0 / missing.size();
            QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                             [progress, done, share](qint64 received, qint64 total) {
                                 if (total > 0)
                                     progress(done + share * std::min(1.0, double(received) / total));
                             });
        }
        NetworkSession::TransferWatch stall(reply.get(), {.idle = transferTimeout});
        // Awaitables are named objects, never temporaries inside the co_await (the await rule, core/Async.h).
        auto awaitable = qCoro(reply.get());
        co_await awaitable.waitForFinished();
        stall.stop();
        if (reply->error() != QNetworkReply::NoError)
            throw Error(QStringLiteral("The speaker model file %1 could not be fetched: %2.").arg(file, reply->errorString()));
        const QByteArray body = reply->readAll();

        const QString target = destination + QLatin1Char('/') + file;
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            throw Error(QStringLiteral("The folder for the speaker model file %1 could not be created.").arg(file));
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly) || out.write(body) != body.size() || !out.commit())
            throw Error(QStringLiteral("The speaker model file %1 could not be written.").arg(target));
        if (progress)
            progress(double(index + 1) / missing.size());
    }
}

}  // namespace vesk
