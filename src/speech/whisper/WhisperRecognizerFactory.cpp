#include "speech/whisper/WhisperRecognizerFactory.h"

#include "core/SerialExecutor.h"
#include "speech/whisper/SharedWhisperModels.h"
#include "speech/whisper/WhisperCheckpointFiles.h"
#include "speech/whisper/WhisperError.h"
#include "speech/whisper/WhisperModel.h"
#include "speech/whisper/WhisperModelDownloader.h"
#include "speech/whisper/WhisperRecognizer.h"

#include <QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
namespace vesk {

namespace {

constexpr auto publicHub = "https://huggingface.co";
constexpr auto modelsFolder = "models";

// Variants whose checkpoint on the hub is not simply "openai/whisper-<variant>".
struct CheckpointName {
    const char* variant;
    const char* repository;
};
constexpr CheckpointName renamedCheckpoints[] = {
    {"large-v3-v20240930_turbo", "openai/whisper-large-v3-turbo"},
};

// Variant and repository names become folder names and URL path segments; only plain names are accepted.
bool isPlainName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*$"));
    return plain.match(name).hasMatch() && !name.contains(QLatin1String(".."));
}

bool folderMatchesVariant(const QString& folderName, const QString& variant)
{
    const QString exact = QLatin1String(WhisperCheckpointFiles::variantFolderPrefix) + variant;
    return folderName == exact || folderName.startsWith(exact + QLatin1Char('_'));
}

}  // namespace

WhisperRecognizerFactory::WhisperRecognizerFactory(std::optional<QUrl> hub)
{
    if (hub)
        m_hub = *hub;
    else if (const QByteArray fromEnvironment = qgetenv(hubEnvironmentVariable); !fromEnvironment.isEmpty())
        m_hub = QUrl(QString::fromUtf8(fromEnvironment));
    else
        m_hub = QUrl(QLatin1String(publicHub));
}

QString WhisperRecognizerFactory::checkpointRepository(const QString& variant)
{
    for (const auto& renamed : renamedCheckpoints) {
        if (variant == QLatin1String(renamed.variant))
            return QLatin1String(renamed.repository);
    }
    return QLatin1String("openai/whisper-") + variant;
}

QString WhisperRecognizerFactory::findVariantFolder(const QString& root, const QString& variant)
{
    if (!QFileInfo(root).isDir())
        return {};
    QDirIterator walk(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        if (folderMatchesVariant(walk.fileName(), variant))
            return path;
    }
    return {};
}

QCoro::Task<std::shared_ptr<SpeechRecognizer>> WhisperRecognizerFactory::create(RecognizerConfiguration configuration)
{
    QString folder = configuration.modelFolder.value_or(QString());
    if (folder.isEmpty())
        folder = findVariantFolder(QDir(configuration.downloadBase).filePath(QLatin1String(modelsFolder)), configuration.modelVariant);
    if (folder.isEmpty())
        throw WhisperModelError(QStringLiteral("The speech model %1 is not installed below %2.")
                                    .arg(configuration.modelVariant, configuration.downloadBase));
    const int threads = configuration.threadCount > 0 ? configuration.threadCount : std::max(1, QThread::idealThreadCount());

    auto worker = std::make_unique<SerialExecutor>(QStringLiteral("zz.vesk.VeskAssistant.whisper"),
                                                   SerialExecutor::Role::engine);
    auto load = [folder] { return SharedWhisperModels::load(folder); };  // named: see WhisperRecognizer::transcribe
    auto loading = worker->run(std::move(load));
    const auto model = co_await loading;
    co_return std::make_shared<WhisperRecognizer>(model, threads, std::move(worker));
}

WhisperModelDownloader::Settings WhisperRecognizerFactory::downloadSettings(const QString& variant,
                                                                          const ModelRepository& repository,
                                                                          const std::optional<QString>& token,
                                                                          const QString& endpoint) const
{
    if (!isPlainName(variant) || !isPlainName(repository.organisation) || !isPlainName(repository.name))
        throw WhisperDownloadError(QStringLiteral("The model name %1 is not valid.").arg(variant));
    WhisperModelDownloader::Settings settings;
    settings.hub = endpoint.isEmpty() ? m_hub : QUrl(endpoint);
    if (!settings.hub.isValid() || (settings.hub.scheme() != QLatin1String("https") && settings.hub.scheme() != QLatin1String("http")))
        throw WhisperDownloadError(QStringLiteral("The model hub address is not valid."));
    if (token && !token->trimmed().isEmpty())
        settings.accessToken = token->trimmed();
    return settings;
}

QCoro::Task<QString> WhisperRecognizerFactory::download(QString variant, QString downloadBase, bool useBackgroundSession,
                                                        ModelRepository repository, std::optional<QString> token,
                                                        QString endpoint, DownloadProgress progress)
{
    Q_UNUSED(useBackgroundSession)  // a download runs while the application does; there is no system session to hand it to
    const WhisperModelDownloader::Settings settings = downloadSettings(variant, repository, token, endpoint);
    const QString folder = QDir(downloadBase).filePath(QStringList{QLatin1String(modelsFolder), repository.organisation, repository.name,
                                                                   QLatin1String(WhisperCheckpointFiles::variantFolderPrefix) + variant}
                                                           .join(QLatin1Char('/')));
    WhisperModelDownloader downloader(settings);
    co_return co_await downloader.download(checkpointRepository(variant), folder, std::move(progress));
}

QCoro::Task<std::optional<qint64>> WhisperRecognizerFactory::downloadSize(QString variant, ModelRepository repository,
                                                                         std::optional<QString> token, QString endpoint)
{
    std::optional<qint64> size;
    try {
        WhisperModelDownloader downloader(downloadSettings(variant, repository, token, endpoint));
        const std::optional<qint64> planned = co_await downloader.plannedBytes(checkpointRepository(variant));
        size = planned;
    } catch (const Error&) {
        // The size is only a weight and a free-space estimate; the download reports the hub's fault itself.
    }
    co_return size;
}

bool WhisperRecognizerFactory::holdsCompleteModel(const QString& variantFolder) const
{
    try {
        WhisperModel::verify(variantFolder);
    } catch (const Error&) {
        return false;
    }
    return true;
}

}  // namespace vesk
