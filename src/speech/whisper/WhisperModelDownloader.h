#pragma once

#include "platform/SpeechRecognizer.h"

#include <QCoroTask>
#include <QCryptographicHash>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

class QFile;
class QNetworkReply;

namespace vesk {

// Fetches the files of a public checkpoint from the model hub ("<hub>/<repository>/resolve/main/<file>") and
// installs them as a variant folder. The files are streamed to disk inside a hidden staging folder beside the
// target (ModelDownloadLayout), each checked against the size (and, where the hub sends one, the SHA-256) it
// announced; then the staging copy is arranged into the three components, verified, and renamed into place in one
// step. Whatever fails or is interrupted leaves no variant folder behind: the staging folder is removed, or (after a
// crash) left for the next check of the models, which installs an arranged copy that is complete, or for the next
// download of that variant, which sweeps it. The staging folder is locked (FolderLock) while the download runs. An access token, when given, is sent to the hub's own host only, never to the
// hosts it redirects to.
class WhisperModelDownloader {
public:
    static constexpr auto kInstallThreadName = "zz.vesk.VeskAssistant.whisper.install";

    struct Settings {
        QUrl hub;
        std::optional<QString> accessToken;
        // A request that receives nothing for this long (on the shared clock) fails.
        std::chrono::milliseconds stallTimeout{std::chrono::seconds(60)};
    };

    explicit WhisperModelDownloader(Settings settings);

    // The steps of an install, from the end of the arranging to the rename into place.
    enum class InstallStep {
        arranged,
        verified,
        fetchedFilesRemoved,
        cachesWritten,
        setAside,  // the copy it replaces moved aside, the new one not yet in place
        installed,
    };
    // The step in words, as a report of the install says it.
    static const char* stepName(InstallStep step);
    // Told of each step as an install passes it, on whatever thread runs that step.
    class InstallObserver {
    public:
        virtual ~InstallObserver() = default;
        virtual void passed(InstallStep step) = 0;
    };
    // Only tests install one (to end the program at a chosen step); none by default, and nullptr removes it. It
    // must outlive every install it is told of.
    static void setInstallObserver(InstallObserver* observer);

    // Downloads `repository` ("openai/whisper-small.en") into `variantFolder` and returns that folder. Throws
    // WhisperDownloadError with a readable reason, ModelHostUnreachableError when the hub gave no answer at all.
    // `progress` receives fractions 0…1 on the calling thread.
    QCoro::Task<QString> download(QString repository, QString variantFolder, DownloadProgress progress);

    // The bytes `download` would fetch for `repository`, from the sizes the hub announces; nullopt when the hub
    // leaves a file's size out. Throws WhisperDownloadError like `download`.
    QCoro::Task<std::optional<qint64>> plannedBytes(QString repository);

private:
    struct RemoteFile {
        QString name;
        std::optional<qint64> size;
        QByteArray sha256;  // hex, empty when the hub sent none
    };
    struct Response;

    QCoro::Task<std::optional<RemoteFile>> describe(QString repository, QString name);
    QCoro::Task<RemoteFile> describeRequired(QString repository, QString name);
    QCoro::Task<QList<RemoteFile>> plan(QString repository);
    QCoro::Task<> fetch(QString repository, RemoteFile file, QString target, qint64 doneBefore, qint64 total,
                        DownloadProgress progress);
    QCoro::Task<Response> send(QByteArray method, QUrl url, QFile* sink, QCryptographicHash* hash,
                               std::function<void(qint64)> received, std::optional<qint64> bodyLimit = std::nullopt);
    QUrl fileUrl(const QString& repository, const QString& name) const;

    Settings m_settings;
};

}  // namespace vesk
