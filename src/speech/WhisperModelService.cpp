#include "speech/WhisperModelService.h"

#include "config/AppSettings.h"
#include "core/Error.h"
#include "speech/SpeakerModelAccess.h"
#include "speech/WhisperTranscriptionError.h"
#include "speech/SpeechEngines.h"
#include "speech/models/ModelPaths.h"

#include <QDir>
#include <QMetaObject>
#include <QPointer>

namespace vesk {

namespace {

constexpr double kTotalMegabytes = WhisperModelService::meetingModelMegabytes
    + WhisperModelService::dictationModelMegabytes + WhisperModelService::speakerModelMegabytes;
constexpr double kFirstBoundary = WhisperModelService::meetingModelMegabytes / kTotalMegabytes;
constexpr double kSecondBoundary =
    (WhisperModelService::meetingModelMegabytes + WhisperModelService::dictationModelMegabytes) / kTotalMegabytes;


}  // namespace

const WhisperModelService::Stage WhisperModelService::meetingStage{"Meeting model", 0.0, kFirstBoundary};
const WhisperModelService::Stage WhisperModelService::dictationStage{"Dictation model", kFirstBoundary,
                                                                     kSecondBoundary - kFirstBoundary};
const WhisperModelService::Stage WhisperModelService::speakerStage{"Speaker model", kSecondBoundary,
                                                                   1.0 - kSecondBoundary};

WhisperModelService::WhisperModelService(std::shared_ptr<SpeechRecognizerFactory> recognizerFactory,
                                         std::shared_ptr<SpeakerModelAccess> speakerModels, QObject* parent)
    : QObject(parent), m_factory(std::move(recognizerFactory)), m_speakerModels(std::move(speakerModels))
{
}

bool WhisperModelService::isInstalled(const std::function<std::optional<QString>()>& resolver)
{
    return resolver().has_value();
}

void WhisperModelService::setState(State state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    if (m_run && m_state.kind() == State::downloading)
        m_lastRunProgress = m_state;
    emit stateChanged();
}

bool WhisperModelService::speakerModelInstalled() const
{
    return m_speakerModels && m_speakerModels->isSpeakerModelInstalled();
}

QCoro::Task<> WhisperModelService::refresh()
{
    setState(State::makeChecking());
    ModelPaths::resolveAll();
    const bool ready = ModelPaths::meetingModelFolder() && ModelPaths::dictationModelFolder() && speakerModelInstalled();
    setState(ready ? State::makeReady() : State::makeNeedsDownload());
    co_return;
}

QCoro::Task<> WhisperModelService::downloadModels()
{
    if (m_run) {
        // One run at a time: a second request (the sheet re-opened during a run offers its button again) joins
        // the running one and shows its progress again instead of starting a concurrent download.
        const SharedTask<> running = *m_run;
        if (m_lastRunProgress.kind() == State::downloading)
            setState(m_lastRunProgress);
        co_await running.result();
        co_return;
    }
    QPointer<WhisperModelService> self(this);
    SharedTask<> run([self](CancellationToken) -> QCoro::Task<> {
        if (self)
            co_await self->runDownload();
    });
    if (!run.isFinished())
        m_run = run;
    co_await run.result();
    if (self)
        self->m_run.reset();
}

QCoro::Task<> WhisperModelService::runDownload()
{
    ModelPaths::resolveAll();
    const bool meetingInstalled = isInstalled(ModelPaths::meetingModelFolder);
    const bool dictationInstalled = isInstalled(ModelPaths::dictationModelFolder);
    const bool speakerInstalled = speakerModelInstalled();

    if (meetingInstalled && dictationInstalled && speakerInstalled) {
        setState(State::makeReady());
        co_return;
    }

    const Stage& first = !meetingInstalled ? meetingStage : !dictationInstalled ? dictationStage : speakerStage;
    m_lastRunProgress = State::makeDownloading(first.start, QLatin1String(first.text));
    setState(m_lastRunProgress);

    QPointer<WhisperModelService> self(this);
    try {
        const QString root = ModelPaths::modelsRoot();
        if (!QDir().mkpath(root))
            throw Error(QStringLiteral("The folder “%1” could not be created.").arg(root));

        if (!meetingInstalled) {
            const QString folder = co_await downloadVariant(QLatin1String(ModelPaths::meetingVariant), meetingStage);
            AppSettings::setWhisperModelFolder(folder);
        } else if (auto folder = ModelPaths::meetingModelFolder()) {
            AppSettings::setWhisperModelFolder(*folder);
        }

        if (!dictationInstalled) {
            const QString folder = co_await downloadVariant(QLatin1String(ModelPaths::dictationVariant), dictationStage);
            AppSettings::setDictationWhisperModelFolder(folder);
        } else if (auto folder = ModelPaths::dictationModelFolder()) {
            AppSettings::setDictationWhisperModelFolder(*folder);
        }

        if (!speakerInstalled) {
            if (!m_speakerModels)
                throw Error(QStringLiteral("Speaker models are not available."));
            const std::shared_ptr<SpeakerModelAccess> speakers = m_speakerModels;
            co_await speakers->prepareModel(progressReporter(speakerStage));
        }
    } catch (...) {
        if (self)
            self->setState(State::makeFailed(describeError(std::current_exception())));
        co_return;
    }
    if (!self)
        co_return;

    ModelPaths::resolveAll();
    if (ModelPaths::meetingModelFolder() && ModelPaths::dictationModelFolder() && speakerModelInstalled()) {
        setState(State::makeReady());
        startWarmUp();
    } else {
        setState(State::makeNeedsDownload());
    }
}

QCoro::Task<QString> WhisperModelService::downloadVariant(QString variant, const Stage& stage)
{
    if (!m_factory)
        throw Error(QStringLiteral("No speech recogniser is available."));
    const std::shared_ptr<SpeechRecognizerFactory> factory = m_factory;
    const ModelRepository repository{QLatin1String(ModelPaths::speechRepositoryOrganisation),
                                     QLatin1String(ModelPaths::speechRepositoryName)};
    co_return co_await factory->download(variant, ModelPaths::modelsRoot(), false, repository, std::nullopt, QString(),
                                         progressReporter(stage));
}

DownloadProgress WhisperModelService::progressReporter(const Stage& stage)
{
    // Reports arrive on the download's threads; each becomes one task on the GUI thread.
    QPointer<WhisperModelService> self(this);
    const Stage* reported = &stage;
    return [self, reported, receiver = this](double fraction) {
        QMetaObject::invokeMethod(
            receiver,
            [self, reported, fraction] {
                if (self)
                    self->applyDownloadProgress(*reported, fraction);
            },
            Qt::QueuedConnection);
    };
}

void WhisperModelService::applyDownloadProgress(const Stage& stage, double fraction)
{
    if (m_state.kind() != State::downloading)
        return;
    setState(State::makeDownloading(stage.progressAt(fraction), QLatin1String(stage.text)));
}

void WhisperModelService::startWarmUp()
{
    SpeechEngines::startLaunchWarmUp();
    SpeechEngines::startBackgroundMeetingModelLoad();
}

}  // namespace vesk
