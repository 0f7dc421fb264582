#include "speech/WhisperModelService.h"

#include "config/AppSettings.h"
#include "core/Error.h"
#include "core/FolderLock.h"
#include "platform/ModelHostUnreachableError.h"
#include "speech/MeetingModelFetches.h"
#include "speech/MeetingModelHealth.h"
#include "speech/ModelCompleteness.h"
#include "speech/ModelDownloadLeftovers.h"
#include "speech/SpeakerModelAccess.h"
#include "speech/WhisperTranscriptionError.h"
#include "speech/SpeechEngines.h"
#include "speech/models/ModelPaths.h"

#include <QDir>
#include <QMetaObject>
#include <QPointer>
#include <QStorageInfo>

#include <algorithm>

namespace vesk {

namespace {

constexpr qint64 kBytesPerMegabyte = 1'000'000;
constexpr qint64 kBytesPerKilobyte = 1'000;

WhisperModelService::State failedState(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ModelHostUnreachableError& unreachable) {
        return WhisperModelService::State::makeFailed(unreachable.description(),
                                                      WhisperModelService::State::Failure::hostUnreachable);
    } catch (...) {
        return WhisperModelService::State::makeFailed(describeError(error));
    }
}

}  // namespace

WhisperModelService::Stage WhisperModelService::stageFor(Model model, const DownloadSizes& sizes)
{
    const double total = std::max<double>(static_cast<double>(sizes.total()), 1.0);
    const double meetingEnd = static_cast<double>(sizes.meeting) / total;
    const double dictationEnd = static_cast<double>(sizes.meeting + sizes.dictation) / total;
    switch (model) {
    case Model::meeting:
        return {"Meeting model", 0.0, meetingEnd};
    case Model::dictation:
        return {"Dictation model", meetingEnd, dictationEnd - meetingEnd};
    case Model::speaker:
        break;
    }
    return {"Speaker model", dictationEnd, 1.0 - dictationEnd};
}

QString WhisperModelService::sizeText(qint64 bytes)
{
    if (bytes >= kBytesPerMegabyte)
        return QStringLiteral("%1MB").arg((bytes + kBytesPerMegabyte / 2) / kBytesPerMegabyte);
    return QStringLiteral("%1KB").arg(std::max<qint64>(1, (bytes + kBytesPerKilobyte / 2) / kBytesPerKilobyte));
}

std::optional<qint64> WhisperModelService::freeSpace(const QString& folder)
{
    const QStorageInfo storage(folder);
    if (!storage.isValid() || !storage.isReady())
        return std::nullopt;
    return storage.bytesAvailable();
}

qint64 WhisperModelService::requiredBytes(const DownloadSizes& sizes, bool meetingMissing, bool dictationMissing,
                                          bool speakerMissing)
{
    const qint64 meeting = meetingMissing ? sizes.meeting : 0;
    const qint64 dictation = dictationMissing ? sizes.dictation : 0;
    const qint64 speaker = speakerMissing ? sizes.speaker : 0;
    return meeting + dictation + speaker + std::max(meeting, dictation);
}

WhisperModelService::WhisperModelService(std::shared_ptr<SpeechRecognizerFactory> recognizerFactory,
                                         std::shared_ptr<SpeakerModelAccess> speakerModels, QObject* parent,
                                         FreeSpaceProbe freeSpaceProbe)
    : QObject(parent),
      m_factory(std::move(recognizerFactory)),
      m_speakerModels(std::move(speakerModels)),
      m_freeSpace(std::move(freeSpaceProbe))
{
}

WhisperModelService::~WhisperModelService()
{
    // A fetch goes with its service.
    if (fetchesMeetingModel())
        MeetingModelHealth::shared().noteFetching(false);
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
    noteMeetingModelFetch();
    emit stateChanged();
}

bool WhisperModelService::fetchesMeetingModel() const
{
    const bool running = m_state.kind() == State::downloading && m_runFetchesMeeting;
    return running || (m_refetch && m_refetch->kind() == State::downloading);
}

void WhisperModelService::noteMeetingModelFetch() const
{
    MeetingModelHealth::shared().noteFetching(fetchesMeetingModel());
}

bool WhisperModelService::speakerModelInstalled() const
{
    return m_speakerModels && m_speakerModels->isSpeakerModelInstalled();
}

std::optional<QString> WhisperModelService::tidyModelDownloads()
{
    const ModelCompleteness complete(m_factory);
    const std::optional<MeetingModelHealth::Failure>& failure = MeetingModelHealth::shared().failure();
    const bool meetingDamaged = failure && failure->cause == MeetingModelHealth::Cause::damaged;
    std::optional<QString> placed = MeetingModelFetches(complete).tidy(meetingDamaged, m_refetchFolder);
    const ModelDownloadLeftovers downloads(complete);
    if (const std::optional<QString> meeting = downloads.tidy(QLatin1String(ModelPaths::meetingVariant),
                                                              meetingDamaged && !placed))
        placed = meeting;
    downloads.tidy(QLatin1String(ModelPaths::dictationVariant), false);
    if (placed)
        MeetingModelHealth::shared().noteReplaced();
    return placed;
}

QCoro::Task<> WhisperModelService::refresh()
{
    setState(State::makeChecking());
    tidyModelDownloads();
    ModelPaths::resolveAll();
    const bool meeting = ModelPaths::meetingModelFolder().has_value();
    const bool ready = meeting && ModelPaths::dictationModelFolder() && speakerModelInstalled();
    // What the meeting window's line and the set-up view say of the meeting model follows what is on disk now: a
    // model found missing is back (installed by hand, or from a mirror) and the next load tries it; one not found
    // is missing, whatever was known of it before; files found damaged that changed since are tried again.
    MeetingModelHealth& health = MeetingModelHealth::shared();
    if (!meeting)
        health.noteMissing();
    else if (health.failure() && health.failure()->cause == MeetingModelHealth::Cause::missing)
        health.noteReplaced();
    health.checkFiles();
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
    // A copy a fetch cut short had completed is used rather than fetched again.
    tidyModelDownloads();
    ModelPaths::resolveAll();
    const bool meetingInstalled = isInstalled(ModelPaths::meetingModelFolder);
    const bool dictationInstalled = isInstalled(ModelPaths::dictationModelFolder);
    const bool speakerInstalled = speakerModelInstalled();

    if (meetingInstalled && dictationInstalled && speakerInstalled) {
        setState(State::makeReady());
        co_return;
    }

    const Model firstModel = !meetingInstalled ? Model::meeting : !dictationInstalled ? Model::dictation : Model::speaker;
    const Stage first = stage(firstModel);
    m_runFetchesMeeting = !meetingInstalled;
    m_lastRunProgress = State::makeDownloading(first.start, QLatin1String(first.text));
    setState(m_lastRunProgress);

    QPointer<WhisperModelService> self(this);
    try {
        const QString root = ModelPaths::modelsRoot();
        if (!QDir().mkpath(root))
            throw Error(QStringLiteral("The folder “%1” could not be created.").arg(root));

        // The weights of the progress bar are needed from the first byte, so the sizes are asked for first.
        co_await askDownloadSizes(!meetingInstalled, !dictationInstalled);
        if (!self)
            co_return;
        checkFreeSpace(root, !meetingInstalled, !dictationInstalled, !speakerInstalled);
        applyDownloadProgress(stage(firstModel), 0.0);

        if (!meetingInstalled) {
            const QString folder = co_await downloadVariant(QLatin1String(ModelPaths::meetingVariant),
                                                            stage(Model::meeting), root);
            AppSettings::setWhisperModelFolder(folder);
        } else if (auto folder = ModelPaths::meetingModelFolder()) {
            AppSettings::setWhisperModelFolder(*folder);
        }

        if (!dictationInstalled) {
            const QString folder = co_await downloadVariant(QLatin1String(ModelPaths::dictationVariant),
                                                            stage(Model::dictation), root);
            AppSettings::setDictationWhisperModelFolder(folder);
        } else if (auto folder = ModelPaths::dictationModelFolder()) {
            AppSettings::setDictationWhisperModelFolder(*folder);
        }

        if (!speakerInstalled) {
            if (!m_speakerModels)
                throw Error(QStringLiteral("Speaker models are not available."));
            const std::shared_ptr<SpeakerModelAccess> speakers = m_speakerModels;
            co_await speakers->prepareModel(progressReporter(stage(Model::speaker)));
        }
    } catch (...) {
        if (self)
            self->setState(failedState(std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;

    ModelPaths::resolveAll();
    if (!meetingInstalled && ModelPaths::meetingModelFolder())
        MeetingModelHealth::shared().noteReplaced();
    if (ModelPaths::meetingModelFolder() && ModelPaths::dictationModelFolder() && speakerModelInstalled()) {
        setState(State::makeReady());
        startWarmUp();
    } else {
        setState(State::makeNeedsDownload());
    }
}

QCoro::Task<> WhisperModelService::askDownloadSizes(bool meetingMissing, bool dictationMissing)
{
    if (!m_factory)
        co_return;
    const std::shared_ptr<SpeechRecognizerFactory> factory = m_factory;
    const ModelRepository repository{QLatin1String(ModelPaths::speechRepositoryOrganisation),
                                     QLatin1String(ModelPaths::speechRepositoryName)};
    QPointer<WhisperModelService> self(this);
    DownloadSizes sizes = m_sizes;
    if (meetingMissing) {
        const std::optional<qint64> meeting =
            co_await factory->downloadSize(QLatin1String(ModelPaths::meetingVariant), repository, std::nullopt, QString());
        sizes.meeting = meeting.value_or(sizes.meeting);
    }
    if (dictationMissing) {
        const std::optional<qint64> dictation =
            co_await factory->downloadSize(QLatin1String(ModelPaths::dictationVariant), repository, std::nullopt, QString());
        sizes.dictation = dictation.value_or(sizes.dictation);
    }
    if (!self || sizes == m_sizes)
        co_return;
    m_sizes = sizes;
    emit downloadSizesChanged();
}

void WhisperModelService::checkFreeSpace(const QString& folder, bool meetingMissing, bool dictationMissing,
                                         bool speakerMissing) const
{
    const qint64 needed = requiredBytes(m_sizes, meetingMissing, dictationMissing, speakerMissing);
    const std::optional<qint64> free = m_freeSpace ? m_freeSpace(folder) : std::nullopt;
    if (free && *free < needed)
        throw Error(QStringLiteral("There is not enough free disk space for the models: they need %1 in “%2”, "
                                   "which has %3 free.")
                        .arg(sizeText(needed), folder, sizeText(*free)));
}

QCoro::Task<> WhisperModelService::refetchMeetingModel()
{
    if (m_refetchRun) {
        const SharedTask<> running = *m_refetchRun;
        co_await running.result();
        co_return;
    }
    QPointer<WhisperModelService> self(this);
    SharedTask<> run([self](CancellationToken) -> QCoro::Task<> {
        if (self)
            co_await self->runRefetch();
    });
    if (!run.isFinished())
        m_refetchRun = run;
    co_await run.result();
    if (self)
        self->m_refetchRun.reset();
}

QCoro::Task<> WhisperModelService::runRefetch()
{
    // What an earlier fetch cut short left goes first; a complete copy it had fetched is put in place, not fetched
    // again.
    if (tidyModelDownloads()) {
        setRefetch(std::nullopt);
        co_return;
    }
    // The whole bar is the one model's.
    const Stage whole{stage(Model::meeting).text, 0.0, 1.0};
    setRefetch(State::makeDownloading(0.0, QLatin1String(whole.text)));
    const std::optional<QString> damaged = ModelPaths::meetingModelFolder();
    const QString folder = MeetingModelFetches::newFolder();
    m_refetchFolder = folder;
    QPointer<WhisperModelService> self(this);
    QString placed;
    try {
        if (!QDir().mkpath(folder))
            throw Error(QStringLiteral("The folder “%1” could not be created.").arg(folder));
        // Another process's check must not take the folder for a leftover while this fetch runs.
        m_refetchLock = std::make_unique<FolderLock>(folder);
        co_await askDownloadSizes(true, false);
        if (!self)
            co_return;
        checkFreeSpace(folder, true, false, false);
        const QString fresh = co_await downloadVariant(QLatin1String(ModelPaths::meetingVariant), whole, folder,
                                                       &WhisperModelService::applyRefetchProgress);
        if (!self)
            co_return;
        placed = MeetingModelFetches::putInPlace(
            fresh, damaged.value_or(ModelPaths::defaultSpeechModelFolder(QLatin1String(ModelPaths::meetingVariant))));
    } catch (...) {
        QDir(folder).removeRecursively();
        if (self) {
            self->m_refetchLock.reset();
            self->m_refetchFolder.reset();
            self->setRefetch(failedState(std::current_exception()));
        }
        co_return;
    }
    if (!placed.startsWith(folder + QLatin1Char('/')))
        QDir(folder).removeRecursively();
    m_refetchLock.reset();
    m_refetchFolder.reset();
    AppSettings::setWhisperModelFolder(placed);
    setRefetch(std::nullopt);
    MeetingModelHealth::shared().noteReplaced();
}

void WhisperModelService::setRefetch(std::optional<State> refetch)
{
    if (refetch == m_refetch)
        return;
    m_refetch = std::move(refetch);
    noteMeetingModelFetch();
    emit meetingModelRefetchChanged();
}

QCoro::Task<QString> WhisperModelService::downloadVariant(QString variant, Stage stage, QString downloadBase,
                                                          ProgressTarget target)
{
    if (!m_factory)
        throw Error(QStringLiteral("No speech recogniser is available."));
    const std::shared_ptr<SpeechRecognizerFactory> factory = m_factory;
    const ModelRepository repository{QLatin1String(ModelPaths::speechRepositoryOrganisation),
                                     QLatin1String(ModelPaths::speechRepositoryName)};
    co_return co_await factory->download(variant, downloadBase, false, repository, std::nullopt, QString(),
                                         progressReporter(stage, target));
}

DownloadProgress WhisperModelService::progressReporter(Stage stage, ProgressTarget target)
{
    // Reports arrive on the download's threads; each becomes one task on the GUI thread.
    QPointer<WhisperModelService> self(this);
    return [self, stage, target, receiver = this](double fraction) {
        QMetaObject::invokeMethod(
            receiver,
            [self, stage, target, fraction] {
                if (self)
                    (self.data()->*target)(stage, fraction);
            },
            Qt::QueuedConnection);
    };
}

void WhisperModelService::applyRefetchProgress(const Stage& stage, double fraction)
{
    if (!m_refetch || m_refetch->kind() != State::downloading)
        return;
    setRefetch(State::makeDownloading(stage.progressAt(fraction), QLatin1String(stage.text)));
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
