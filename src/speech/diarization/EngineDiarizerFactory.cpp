#include "speech/diarization/EngineDiarizerFactory.h"

#include "core/Error.h"
#include "speech/diarization/DiarizationEngine.h"
#include "speech/diarization/SpeakerModelInstaller.h"

#include <QCoroFuture>
#include <QtConcurrent>

namespace vesk {

QString EngineDiarizerFactory::repositoryFolder(const SpeakerDiarizerConfiguration& configuration)
{
    return configuration.downloadBase + QStringLiteral("/models/") + configuration.modelRepository;
}

QCoro::Task<std::shared_ptr<SpeakerDiarizationPipeline>> EngineDiarizerFactory::create(
    SpeakerDiarizerConfiguration configuration, SpeakerModelDownloadProgress progress)
{
    if (!SpeakerModelInstaller::isValidRepository(configuration.modelRepository))
        throw Error(QStringLiteral("The speaker model repository \"%1\" is not valid.").arg(configuration.modelRepository));
    const QString repositoryFolder = EngineDiarizerFactory::repositoryFolder(configuration);
    if (configuration.download) {
        const QUrl source = configuration.endpoint.isEmpty() ? SpeakerModelInstaller::defaultSource()
                                                             : QUrl(configuration.endpoint);
        // Every awaited task is held in a named variable (the await rule, core/Async.h).
        QCoro::Task<> installing = SpeakerModelInstaller::install(source, configuration.modelRepository,
                                                                  configuration.revision, repositoryFolder, progress);
        co_await installing;
    }

    QString folder;
    if (configuration.modelFolder && !configuration.modelFolder->isEmpty()
        && SpeakerModelInstaller::isComplete(*configuration.modelFolder))
        folder = *configuration.modelFolder;
    else if (SpeakerModelInstaller::isComplete(repositoryFolder))
        folder = repositoryFolder;
    else
        throw Error(QStringLiteral("The speaker models are not installed."));

    // A pool thread's future carries only Qt's own exception type, so the error travels back as text.
    struct Loaded {
        std::shared_ptr<SpeakerDiarizationPipeline> pipeline;
        QString error;
    };
    const int workers = std::max(1, configuration.segmentationWorkers);
    const QFuture<Loaded> loading = QtConcurrent::run([folder, workers]() -> Loaded {
        try {
            return {std::make_shared<DiarizationEngine>(DiarizationModel::load(folder), workers), {}};
        } catch (const Error& error) {
            return {nullptr, error.description()};
        }
    });
    const Loaded loaded = co_await loading;
    if (!loaded.pipeline)
        throw Error(loaded.error);
    co_return loaded.pipeline;
}

}  // namespace vesk
