#include "speech/diarization/EngineDiarizerFactory.h"

#include "core/EngineShutdown.h"
#include "core/Error.h"
#include "core/SerialExecutor.h"
#include "speech/diarization/DiarizationEngine.h"
#include "speech/diarization/SpeakerModelInstaller.h"

#include <QCoroFuture>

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

    // The load runs on a thread that the program joins before it leaves, even when this frame is never resumed;
    // it gives up between its steps once the program leaves.
    SerialExecutor loader(QString::fromLatin1(kLoadThreadName), SerialExecutor::Role::engine);
    const int workers = std::max(1, configuration.segmentationWorkers);
    auto load = [folder, workers]() -> std::shared_ptr<SpeakerDiarizationPipeline> {
        const std::stop_token leaving = EngineShutdown::stopToken();
        const auto stopped = [&leaving] {
            if (leaving.stop_requested())
                throw Error(QStringLiteral("The speaker models were not loaded: the program is leaving."));
        };
        stopped();
        DiarizationModel model = DiarizationModel::load(folder);
        stopped();
        return std::make_shared<DiarizationEngine>(std::move(model), workers);
    };
    auto loading = loader.run(std::move(load));
    co_return co_await loading;
}

}  // namespace vesk
