#include "screenrecording/ScreenRecordingSession.h"

#include "config/AppSettings.h"
#include "core/Async.h"
#include "core/LinuxWording.h"
#include "core/PrivateFile.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "platform/MediaFileProbe.h"
#include "platform/TakeTrimmer.h"
#include "screenrecording/ScreenRecordingClickFile.h"
#include "screenrecording/ScreenRecordingLeftovers.h"
#include "screenrecording/ScreenRecordingOverlay.h"
#include "screenrecording/ScreenRecordingTakeFolder.h"
#include "screenrecording/ScreenRecordingUpload.h"
#include "service/VeskRecorderAPI.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <cmath>

namespace vesk {

Q_LOGGING_CATEGORY(lcScreenSession, "ScreenRecording", QtInfoMsg)

namespace {

const QString kNoDisplay = QStringLiteral("No display selected.");
const QString kMissingFramesWarning = QStringLiteral(
    "Screen file isn\u2019t growing yet \u2014 check System Settings \u2192 Privacy & Security \u2192 Screen Recording "
    "for Vesk Assistant.");
const QString kNeverStartedWarning = QStringLiteral("Screen recording never started writing. Stopping\u2026");
// The two warnings a tick with frames clears, found by these words.
const QString kNotGrowingMarker = QStringLiteral("isn\u2019t growing");
const QString kNoFramesMarker = QStringLiteral("No screen frames");
const QString kEndedBeforeStop = QStringLiteral(
    "Screen capture ended before Stop finished. If audio was still writing it may be incomplete \u2014 try recording "
    "again, and keep this window open until the trim editor appears.");
const QString kNoRecording = QStringLiteral("No recording to upload.");
const QString kSignIn = QStringLiteral("Sign in to Vesk before uploading.");
const QString kChooseWorkspace = QStringLiteral("Choose a workspace.");
const QString kMissingFile = QStringLiteral("That recording file is missing.");
const QString kMasterKept = QStringLiteral(
    "The video is on Vesk, but the full recording could not be stored there, so this take stays in your saved "
    "recordings.");
// The kinds of workspace a video can be uploaded into.
const QStringList kVideoWorkspaceTypes{QStringLiteral("work"), QStringLiteral("property"), QStringLiteral("business")};
constexpr auto kMicSideFile = ".mic.m4a";
constexpr auto kSystemSideFile = ".system.m4a";
constexpr int kMissingFramesAfterSeconds = 3;
constexpr int kGiveUpAfterSeconds = 12;

QString descriptionOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
}

CaptureSettings settingsFor(ScreenRecordingQuality quality, bool includeMicrophone, const QString& folder)
{
    constexpr int kBaseLongEdge = 1280;
    constexpr int kLongEdgeStep = 640;
    CaptureSettings settings;
    settings.longEdge = kBaseLongEdge + kLongEdgeStep * int(quality);
    settings.framesPerSecond = quality == ScreenRecordingQuality::efficient ? 10 : 15;
    settings.includeMicrophone = includeMicrophone;
    settings.outputFolder = folder;
    return settings;
}


// A side file of the take at `video` ("<name>.mic.m4a"), when it exists.
std::optional<QString> sideFile(const QString& video, const char* suffix)
{
    const QFileInfo info(video);
    const QString path = info.dir().filePath(info.completeBaseName() + QLatin1String(suffix));
    return PrivateFile::isRegularFile(path) ? std::optional(path) : std::nullopt;
}

// The account's credentials; none without an account to ask.
QCoro::Task<std::optional<VeskAPICredentials>> credentialsOf(const VeskRecorderAPI* api)
{
    if (!api)
        co_return std::nullopt;
    auto asking = api->apiCredentials();
    const std::optional<VeskAPICredentials> credentials = co_await asking;
    co_return credentials;
}

// Without a trimmer every upload sends the whole recording.
class NoTakeTrimmer final : public TakeTrimmer {
public:
    QCoro::Task<TrimMethod> trim(QString, QString, double, double) override
    {
        throw Error(QStringLiteral("Trimmed copies cannot be made here."));
        co_return TrimMethod::streamCopy;
    }
};

// Repeats `tick` every `period` on the shared clock until the token is cancelled or the session is gone.
QCoro::Task<> repeatEvery(Clock::Duration period, CancellationToken token, QPointer<ScreenRecordingSession> session,
                          void (ScreenRecordingSession::*tick)())
{
    while (true) {
        auto sleep = sleepFor(period, token);
        const bool elapsed = co_await sleep;
        if (!elapsed || token.isCancelled() || !session)
            co_return;
        (session.data()->*tick)();
    }
}

}  // namespace

ScreenRecordingSession::ScreenRecordingSession(ScreenRecordingPlatform platform, QObject* parent)
    : QObject(parent),
      m_platform(platform),
      m_clickCapture(platform.clicks),
      m_videoQuality(AppSettings::screenRecordingQuality())
{
    static NullScreenRecordingOverlay nullOverlay;
    static NullScreenRecordingTranscriber nullTranscriber;
    static NoTakeTrimmer noTrimmer;
    if (!m_platform.overlay)
        m_platform.overlay = &nullOverlay;
    if (!m_platform.trimmer)
        m_platform.trimmer = &noTrimmer;
    if (!m_platform.transcriber)
        m_platform.transcriber = &nullTranscriber;
    m_cameraAvailable = m_platform.overlay->hasCamera();
    // What a kill during an earlier import left is cleared up before the list is shown.
    ScreenRecordingLeftovers::recover(*m_platform.probe);
    m_drafts = ScreenRecordingDraft::loadDrafts();
    connect(m_platform.recorder, &ScreenCaptureRecorder::streamInterrupted, this, [this](const QString& message) {
        setCaptureWarning(message);
        requestFocus();
    });
    connect(m_platform.overlay, &ScreenRecordingOverlay::pauseResumeRequested, this, &ScreenRecordingSession::togglePause);
    connect(m_platform.overlay, &ScreenRecordingOverlay::stopRequested, this, [this] { stopRecording(); });
}

ScreenRecordingSession::~ScreenRecordingSession()
{
    stopTimers();
}

void ScreenRecordingSession::setPhase(const Phase& phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

void ScreenRecordingSession::setElapsedSeconds(int seconds)
{
    if (m_elapsedSeconds == seconds)
        return;
    m_elapsedSeconds = seconds;
    emit elapsedSecondsChanged();
}

void ScreenRecordingSession::setCaptureWarning(const std::optional<QString>& warning)
{
    const std::optional<QString> worded = warning ? std::optional(LinuxWording::apply(*warning)) : std::nullopt;
    if (m_captureWarning == worded)
        return;
    m_captureWarning = worded;
    emit captureWarningChanged();
}

void ScreenRecordingSession::setIncludeCamera(bool on)
{
    if (m_includeCamera != on) {
        m_includeCamera = on;
        emit optionsChanged();
    }
}

void ScreenRecordingSession::setIncludeMicrophone(bool on)
{
    if (m_includeMicrophone != on) {
        m_includeMicrophone = on;
        emit optionsChanged();
    }
}

void ScreenRecordingSession::setIncludeTranscript(bool on)
{
    if (m_includeTranscript != on) {
        m_includeTranscript = on;
        emit optionsChanged();
    }
}

void ScreenRecordingSession::setVideoQuality(ScreenRecordingQuality quality)
{
    if (m_videoQuality != quality) {
        m_videoQuality = quality;
        AppSettings::setScreenRecordingQuality(quality);
        emit optionsChanged();
    }
}

void ScreenRecordingSession::setSelectedDisplayID(std::optional<quint32> id)
{
    if (m_selectedDisplayID != id) {
        m_selectedDisplayID = id;
        emit optionsChanged();
    }
}

void ScreenRecordingSession::setTitle(const QString& title)
{
    if (m_title != title) {
        m_title = title;
        emit takeChanged();
    }
}

void ScreenRecordingSession::setTranscriptText(const QString& text)
{
    if (m_transcriptText != text) {
        m_transcriptText = text;
        emit takeChanged();
    }
}

void ScreenRecordingSession::setSelectedWorkspaceID(const std::optional<QString>& id)
{
    if (m_selectedWorkspaceID != id) {
        m_selectedWorkspaceID = id;
        emit optionsChanged();
    }
}

void ScreenRecordingSession::setTrimRange(double start, double end)
{
    if (m_trimStart != start || m_trimEnd != end) {
        m_trimStart = start;
        m_trimEnd = end;
        emit takeChanged();
    }
}

void ScreenRecordingSession::reloadDrafts()
{
    m_drafts = ScreenRecordingDraft::loadDrafts();
    emit draftsChanged();
}

void ScreenRecordingSession::requestFocus()
{
    emit focusRequested();
}

void ScreenRecordingSession::refreshCameraPermission()
{
    // A Linux desktop asks no permission for the camera: it counts as authorised, so the flag only ever clears.
    // What it may lack is the camera itself (plugged in or out since the last look).
    const bool available = m_platform.overlay->hasCamera();
    if (m_cameraPermissionDenied || m_cameraAvailable != available) {
        m_cameraPermissionDenied = false;
        m_cameraAvailable = available;
        emit optionsChanged();
    }
}

QCoro::Task<> ScreenRecordingSession::preparePermissions()
{
    if (m_phase.isBusy()) {
        reloadDrafts();
        refreshCameraPermission();
        co_return;
    }
    setPhase(Phase::preparing());
    refreshCameraPermission();
    const QString unavailable = m_platform.recorder->unavailableReason();
    if (!unavailable.isEmpty()) {
        // Nothing can be recorded here, but the takes saved before can still be edited and sent: list them.
        reloadDrafts();
        setPhase(Phase::permissionRequired(LinuxWording::apply(unavailable)));
        co_return;
    }
    QPointer<ScreenRecordingSession> self(this);
    QList<CaptureDisplay> displays;
    std::exception_ptr failure;
    try {
        auto query = m_platform.recorder->shareableDisplays();
        displays = co_await query;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        setPhase(Phase::failed(descriptionOf(failure)));
        co_return;
    }
    m_displays = displays;
    m_selectedDisplayID = displays.isEmpty() ? std::nullopt : std::optional(displays.first().displayID);
    emit optionsChanged();
    reloadDrafts();
    setPhase(Phase::idle());
}

void ScreenRecordingSession::showOverlay(const CaptureDisplay& display, bool isPaused)
{
    m_platform.overlay->show(display, m_elapsedSeconds, isPaused, showsWebcam());
}

QCoro::Task<> ScreenRecordingSession::startRecording()
{
    // One take at a time: a second press while the first start is still under way, or during a take, would
    // leave a capture running that nothing can stop.
    const auto kind = m_phase.kind();
    if (m_isStarting || (kind != Phase::Case::idle && kind != Phase::Case::failed))
        co_return;
    if (m_displays.isEmpty()) {
        setPhase(Phase::failed(kNoDisplay));
        co_return;
    }
    CaptureDisplay display = m_displays.first();
    for (const CaptureDisplay& candidate : m_displays) {
        if (m_selectedDisplayID && candidate.displayID == *m_selectedDisplayID)
            display = candidate;
    }
    QString folder;
    try {
        folder = ScreenRecordingTakeFolder::ensure();
    } catch (const Error& error) {
        setPhase(Phase::failed(error.description()));
        co_return;
    }
    m_isStarting = true;
    m_platform.transcriber->cancel();
    m_transcriptText.clear();
    m_activeDraftID.reset();
    setCaptureWarning(std::nullopt);
    m_didWarnMissingFrames = false;
    m_didScheduleAutoStop = false;
    m_isStopping = false;
    m_activeDisplay = display;
    emit takeChanged();
    showOverlay(display, false);
    const QList<quint32> excluded = m_platform.overlay->excludedWindowNumbers();
    const CaptureSettings settings = settingsFor(m_videoQuality, m_includeMicrophone, folder);

    QPointer<ScreenRecordingSession> self(this);
    std::exception_ptr failure;
    try {
        auto start = m_platform.recorder->start(display, excluded, settings);
        co_await start;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_isStarting = false;
    if (failure) {
        m_clickCapture.stop();
        m_platform.overlay->hideAll();
        m_activeDisplay.reset();
        stopTimers();
        setPhase(Phase::failed(descriptionOf(failure)));
        co_return;
    }
    m_clickCapture.start(display.frame);
    m_lastClickEvents.clear();
    setPhase(Phase::recording());
    m_pausedAccumulated = 0.0;
    m_recordingStartedAt = Clock::shared().now();
    setElapsedSeconds(0);
    startElapsedTimer();
    startHealthTimer();
}

void ScreenRecordingSession::pauseRecording()
{
    // Only a running take pauses: a pause outside one would show a take that does not exist.
    if (m_phase.kind() != Phase::Case::recording || m_isStopping)
        return;
    m_platform.recorder->pause();
    m_clickCapture.pause();
    if (m_recordingStartedAt)
        m_pausedAccumulated += std::chrono::duration<double>(Clock::shared().now() - *m_recordingStartedAt).count();
    m_recordingStartedAt.reset();
    if (m_elapsedTimer)
        m_elapsedTimer->cancel();
    m_elapsedTimer.reset();
    setPhase(Phase::paused());
    m_platform.overlay->updateControls(m_elapsedSeconds, true);
}

void ScreenRecordingSession::resumeRecording()
{
    if (m_phase.kind() != Phase::Case::paused || m_isStopping)
        return;
    m_platform.recorder->resume();
    m_clickCapture.resume();
    setPhase(Phase::recording());
    m_recordingStartedAt = Clock::shared().now();
    startElapsedTimer();
    m_platform.overlay->updateControls(m_elapsedSeconds, false);
}

void ScreenRecordingSession::togglePause()
{
    if (m_phase.kind() == Phase::Case::paused)
        resumeRecording();
    else
        pauseRecording();
}

void ScreenRecordingSession::startElapsedTimer()
{
    if (m_elapsedTimer)
        m_elapsedTimer->cancel();
    m_elapsedTimer = CancellationToken();
    repeatEvery(elapsedTimerPeriod, *m_elapsedTimer, this, &ScreenRecordingSession::updateElapsed);
}

void ScreenRecordingSession::startHealthTimer()
{
    if (m_healthTimer)
        m_healthTimer->cancel();
    m_healthTimer = CancellationToken();
    repeatEvery(healthTimerPeriod, *m_healthTimer, this, &ScreenRecordingSession::checkCaptureHealth);
}

void ScreenRecordingSession::stopTimers()
{
    for (auto* timer : {&m_elapsedTimer, &m_healthTimer}) {
        if (*timer)
            (*timer)->cancel();
        timer->reset();
    }
}

double ScreenRecordingSession::recordedSeconds() const
{
    double total = m_pausedAccumulated;
    if (m_recordingStartedAt)
        total += std::chrono::duration<double>(Clock::shared().now() - *m_recordingStartedAt).count();
    return total;
}

void ScreenRecordingSession::updateElapsed()
{
    const int seconds = int(std::trunc(recordedSeconds()));
    if (seconds == m_elapsedSeconds)
        return;
    setElapsedSeconds(seconds);
    m_platform.overlay->updateControls(seconds, m_phase.kind() == Phase::Case::paused);
}

void ScreenRecordingSession::checkCaptureHealth()
{
    if (!m_phase.isCapturing())
        return;
    // The clock's tick may come later in the same instant; the check reads the recorded time as it is now.
    updateElapsed();
    const ScreenCaptureHealth health = m_platform.recorder->healthSnapshot();
    const std::optional<QString> problem =
        health.streamInterruptedMessage ? health.streamInterruptedMessage : health.writerFailedMessage;
    if (problem) {
        bool handled = false;
        if (LinuxWording::apply(*problem) != m_captureWarning) {
            setCaptureWarning(problem);
            requestFocus();
            handled = true;
        }
        // The recorder's own report usually shows the message before this tick does; the stop it calls for is
        // still due.
        if (!m_didScheduleAutoStop && !m_isStopping) {
            m_didScheduleAutoStop = true;
            scheduleAutoStop(autoStopDelay);
            handled = true;
        }
        if (handled)
            return;
    }
    if (m_elapsedSeconds < kMissingFramesAfterSeconds)
        return;
    if (health.videoFrameCount > 0) {
        if (m_captureWarning && (m_captureWarning->contains(kNotGrowingMarker) || m_captureWarning->contains(kNoFramesMarker)))
            setCaptureWarning(std::nullopt);
        return;
    }
    if (!m_didWarnMissingFrames) {
        m_didWarnMissingFrames = true;
        setCaptureWarning(kMissingFramesWarning);
        requestFocus();
    }
    if (m_elapsedSeconds < kGiveUpAfterSeconds)
        return;
    setCaptureWarning(kNeverStartedWarning);
    if (!m_didScheduleAutoStop && !m_isStopping) {
        m_didScheduleAutoStop = true;
        scheduleAutoStop(Clock::Duration{0});
    }
}

void ScreenRecordingSession::scheduleAutoStop(Clock::Duration delay)
{
    autoStop(delay);
}

QCoro::Task<> ScreenRecordingSession::autoStop(Clock::Duration delay)
{
    QPointer<ScreenRecordingSession> self(this);
    if (delay.count() > 0) {
        auto wait = sleepFor(delay);
        co_await wait;
    }
    if (!self || self->m_isStopping || !self->m_phase.isCapturing())
        co_return;
    auto stop = self->stopRecording();
    co_await stop;
}

QString ScreenRecordingSession::stopErrorMessage(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ScreenCaptureRecorderError& e) {
        return e.description();
    } catch (...) {
    }
    const QString description = descriptionOf(error);
    if (description.toLower().contains(QStringLiteral("already stopped")))
        return kEndedBeforeStop;
    return description;
}

QCoro::Task<> ScreenRecordingSession::stopRecording()
{
    if (m_isStopping)
        co_return;
    m_isStopping = true;
    stopTimers();
    m_platform.overlay->hideAll();
    m_activeDisplay.reset();
    QPointer<ScreenRecordingSession> self(this);
    auto pause = sleepFor(pauseBeforeStop);
    co_await pause;
    if (!self)
        co_return;

    std::exception_ptr failure;
    ScreenRecordingOutputs outputs;
    try {
        auto stop = m_platform.recorder->stop();
        outputs = co_await stop;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        try {
            auto finalize = finalizeTake(outputs);
            co_await finalize;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (!failure) {
            m_isStopping = false;
            co_return;
        }
    }
    auto recover = recoverFailedStop(failure);
    co_await recover;
}

void ScreenRecordingSession::collectClicks()
{
    if (m_clickCapture.isRunning())
        m_lastClickEvents = m_clickCapture.stop();
}

QCoro::Task<> ScreenRecordingSession::recoverFailedStop(std::exception_ptr error)
{
    collectClicks();
    QPointer<ScreenRecordingSession> self(this);
    const std::optional<QString> file = m_platform.recorder->outputURL();
    // The partial file is kept only when it is big enough to hold a picture and opens as a video: a file that
    // does not open would be a draft nobody can play.
    const QFileInfo info(file.value_or(QString()));
    const bool salvageable = file && info.exists() && info.size() > smallestSalvagedBytes && [&] {
        const auto media = m_platform.probe->inspect(*file);
        return media && media->videoTracks > 0;
    }();
    if (salvageable) {
        ScreenRecordingOutputs salvaged;
        salvaged.videoURL = *file;
        salvaged.videoFrameCount = 1;
        salvaged.hasPlayableVideo = true;
        salvaged.streamInterruptedMessage = stopErrorMessage(error);
        bool saved = false;
        try {
            auto finalize = finalizeTake(salvaged);
            co_await finalize;
            saved = true;
        } catch (...) {
            // The first error is the one the user is told about; the file stays where it is.
        }
        if (!self)
            co_return;
        if (saved) {
            m_isStopping = false;
            co_return;
        }
    }
    if (file)
        qCWarning(lcScreenSession) << "The take could not be saved; its file is kept at" << *file;
    setCaptureWarning(std::nullopt);
    setPhase(Phase::failed(LinuxWording::apply(stopErrorMessage(error))));
    requestFocus();
    m_isStopping = false;
}

QCoro::Task<> ScreenRecordingSession::finalizeTake(ScreenRecordingOutputs outputs)
{
    collectClicks();
    QPointer<ScreenRecordingSession> self(this);
    const QString take = outputs.videoURL;
    m_title = ScreenRecordingDraft::defaultTitle(QDateTime::currentDateTime());
    m_transcriptText.clear();
    const auto media = m_platform.probe->inspect(take);
    if (media && std::isfinite(media->durationSeconds) && media->durationSeconds > 0)
        m_duration = media->durationSeconds;
    else
        m_duration = std::max(double(m_elapsedSeconds), shortestTakeSeconds);
    m_trimStart = 0.0;
    m_trimEnd = std::max(m_duration, shortestTakeSeconds);

    const ScreenRecordingDraft draft =
        ScreenRecordingDraft::importTake(take, m_title, m_duration, m_transcriptText, m_selectedWorkspaceID);
    QFile::remove(take);
    // The folder the import has just saved the take in.
    const QString folder = ScreenRecordingDraft::supportFolderURL();
    try {
        ScreenRecordingClickCapture::writeClicks(m_lastClickEvents,
                                                 QDir(folder).filePath(ScreenRecordingDraft::clicksFileName(draft.fileName)));
    } catch (const Error& error) {
        qCWarning(lcScreenSession) << "The clicks of the take could not be written:" << error.description();
    }
    m_activeDraftID = draft.id;
    m_recordedFileURL = QDir(folder).filePath(draft.fileName);
    m_lastClickEventsTake = m_recordedFileURL;
    // The take is one file: its sound is in the video, with no side files.
    m_recordedMicAudioURL.reset();
    m_recordedSystemAudioURL.reset();
    m_uploadNotice.reset();
    setCaptureWarning(outputs.streamInterruptedMessage);
    emit takeChanged();
    reloadDrafts();
    requestFocus();

    auto workspaces = loadWorkspaces();
    co_await workspaces;
    if (!self)
        co_return;
    if (!m_includeTranscript) {
        setPhase(Phase::trimming());
        co_return;
    }
    setPhase(Phase::transcribing());
    QString text;
    std::exception_ptr failure;
    try {
        auto transcribe = m_platform.transcriber->transcribe(*m_recordedFileURL);
        text = co_await transcribe;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_activeDraftID != draft.id)
        co_return;
    m_transcriptText = failure ? QStringLiteral("(Transcript unavailable: %1)").arg(descriptionOf(failure)) : text;
    emit takeChanged();
    persistActiveDraft();
    setPhase(Phase::trimming());
}

void ScreenRecordingSession::persistActiveDraft()
{
    if (!m_activeDraftID)
        return;
    QList<ScreenRecordingDraft> drafts = ScreenRecordingDraft::readDrafts();
    bool found = false;
    for (ScreenRecordingDraft& draft : drafts) {
        if (draft.id == *m_activeDraftID) {
            draft.title = m_title;
            draft.transcriptText = m_transcriptText;
            draft.workspaceID = m_selectedWorkspaceID;
            draft.duration = m_duration;
            found = true;
        }
    }
    if (!found)
        return;
    ScreenRecordingDraft::saveDrafts(drafts);
    reloadDrafts();
}

QCoro::Task<> ScreenRecordingSession::reset()
{
    if (m_phase.isCapturing() || m_isStarting || m_isUploading)
        co_return;
    if (m_phase.kind() == Phase::Case::trimming)
        persistActiveDraft();
    setPhase(Phase::idle());
    m_activeDraftID.reset();
    m_recordedFileURL.reset();
    m_transcriptText.clear();
    setElapsedSeconds(0);
    emit takeChanged();
    auto prepare = preparePermissions();
    co_await prepare;
}

QCoro::Task<> ScreenRecordingSession::loadWorkspaces()
{
    if (!m_platform.api)
        co_return;
    QPointer<ScreenRecordingSession> self(this);
    auto asking = m_platform.api->apiCredentials();
    const std::optional<VeskAPICredentials> credentials = co_await asking;
    if (!self || !credentials)
        co_return;
    QList<VeskWorkspace> all;
    std::optional<QString> failure;
    try {
        auto fetching = m_platform.api->fetchWorkspaces(credentials->baseURL, credentials->token);
        all = co_await fetching;
    } catch (const Error& error) {
        // Nothing to show: the choice stays as it was, and an upload without a workspace says why.
        failure = error.description();
    } catch (...) {
        failure = QString();
    }
    if (!self)
        co_return;
    if (failure) {
        m_workspacesFailure = failure->isEmpty() ? std::nullopt : failure;
        co_return;
    }
    m_workspacesFailure.reset();
    QList<VeskWorkspace> kept;
    for (const VeskWorkspace& workspace : all) {
        if (kVideoWorkspaceTypes.contains(workspace.space_type))
            kept.append(workspace);
    }
    m_workspaces = kept;
    if (!m_selectedWorkspaceID) {
        if (const auto remembered = SettingsStore::stringValue(SettingsKeys::lastWorkspaceID))
            m_selectedWorkspaceID = remembered;
        else if (!kept.isEmpty())
            m_selectedWorkspaceID = kept.first().id;
    }
    emit optionsChanged();
}

QList<ScreenRecordingClickEvent> ScreenRecordingSession::readClickEvents(const QString& video) const
{
    if (const auto fromFile = ScreenRecordingClickFile::read(video))
        return *fromFile;
    // The clicks in memory belong to the capture that made one take: another take never borrows them.
    if (m_lastClickEventsTake == video)
        return m_lastClickEvents;
    return {};
}

void ScreenRecordingSession::failUpload(const QString& message)
{
    setPhase(Phase::failed(message));
}

QCoro::Task<> ScreenRecordingSession::upload()
{
    // One run at a time, and never under a take that is still being made or transcribed.
    if (m_isUploading || m_isStarting || m_isStopping || m_phase.isCapturing()
        || m_phase.kind() == Phase::Case::transcribing)
        co_return;
    persistActiveDraft();
    if (!m_recordedFileURL) {
        failUpload(kNoRecording);
        co_return;
    }
    m_isUploading = true;
    QPointer<ScreenRecordingSession> self(this);
    auto asking = credentialsOf(m_platform.api);
    const std::optional<VeskAPICredentials> credentials = co_await asking;
    if (!self)
        co_return;
    if (credentials && !m_selectedWorkspaceID) {
        // The list may not have arrived (the service was out of reach when the take opened): asked once more,
        // and when it still gives no workspace the upload names the real cause rather than the user's choice.
        auto loading = loadWorkspaces();
        co_await loading;
        if (!self)
            co_return;
    }
    if (!credentials || !m_selectedWorkspaceID) {
        m_isUploading = false;
        failUpload(credentials ? m_workspacesFailure.value_or(kChooseWorkspace) : kSignIn);
        co_return;
    }
    ScreenRecordingUploadTake take;
    take.master.recording = *m_recordedFileURL;
    take.master.micAudio = m_recordedMicAudioURL;
    take.master.systemAudio = m_recordedSystemAudioURL;
    take.master.duration = m_duration;
    take.master.transcriptText = m_transcriptText;
    take.master.clicks = readClickEvents(*m_recordedFileURL);
    take.workspaceID = *m_selectedWorkspaceID;
    take.title = m_title;
    take.trimStart = m_trimStart;
    take.trimEnd = m_trimEnd;
    const std::optional<QString> uploadedDraft = m_activeDraftID;
    const QString uploadedFile = *m_recordedFileURL;
    m_uploadNotice.reset();
    setPhase(Phase::uploading(0.0));

    ScreenRecordingUpload run(*m_platform.api, *m_platform.trimmer);
    connect(&run, &ScreenRecordingUpload::progressed, this, [this](double fraction) {
        if (m_isUploading)
            setPhase(Phase::uploading(fraction));
    });
    ScreenRecordingUploadResult result;
    std::exception_ptr failure;
    try {
        auto running = run.run(take, *credentials);
        result = co_await running;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_isUploading = false;
    if (failure) {
        failUpload(descriptionOf(failure));
        co_return;
    }
    // The saved take goes only once the service holds the full recording: the video host has just the trimmed
    // copy, and that is all that would be left.
    if (uploadedDraft && result.masterStored)
        ScreenRecordingDraft::deleteDraft(*uploadedDraft);
    if (!result.masterStored)
        m_uploadNotice = kMasterKept;
    // The editor closes on the uploaded take only: another take opened meanwhile stays open.
    if (m_activeDraftID == uploadedDraft && m_recordedFileURL == uploadedFile) {
        m_activeDraftID.reset();
        m_recordedFileURL.reset();
        emit takeChanged();
    }
    reloadDrafts();
    setPhase(Phase::done(result.watchURL, result.videoID));
}

void ScreenRecordingSession::openDraft(const ScreenRecordingDraft& chosen)
{
    // A copy: the caller's may be an entry of `drafts`, which the steps below reload.
    const ScreenRecordingDraft draft = chosen;
    if (m_phase.isCapturing() || m_isStarting || m_isStopping || m_isUploading)
        return;
    const std::optional<QString> path = ScreenRecordingDraft::filePath(draft.fileName);
    if (!path || !PrivateFile::isRegularFile(*path)) {
        ScreenRecordingDraft::deleteDraft(draft.id);
        reloadDrafts();
        setPhase(Phase::failed(kMissingFile));
        return;
    }
    m_activeDraftID = draft.id;
    m_recordedFileURL = *path;
    m_recordedMicAudioURL = sideFile(*path, kMicSideFile);
    m_recordedSystemAudioURL = sideFile(*path, kSystemSideFile);
    m_title = draft.title;
    m_duration = std::isfinite(draft.duration) ? std::max(draft.duration, shortestTakeSeconds) : shortestTakeSeconds;
    m_trimStart = 0.0;
    m_trimEnd = m_duration;
    m_transcriptText = draft.transcriptText;
    m_uploadNotice.reset();
    if (draft.workspaceID)
        m_selectedWorkspaceID = draft.workspaceID;
    emit takeChanged();
    emit optionsChanged();
    setPhase(Phase::trimming());
    loadWorkspaces();
}

void ScreenRecordingSession::deleteDraft(const ScreenRecordingDraft& chosen)
{
    const ScreenRecordingDraft draft = chosen;
    if (m_isUploading && m_activeDraftID == draft.id)
        return;
    ScreenRecordingDraft::deleteDraft(draft.id);
    if (m_activeDraftID == draft.id) {
        m_activeDraftID.reset();
        m_recordedFileURL.reset();
        emit takeChanged();
        setPhase(Phase::idle());
    }
    reloadDrafts();
}

void ScreenRecordingSession::discardTake()
{
    if (m_phase.isCapturing() || m_isStarting || m_isStopping || m_isUploading)
        return;
    m_platform.transcriber->cancel();
    m_platform.overlay->hideAll();
    if (m_activeDraftID)
        ScreenRecordingDraft::deleteDraft(*m_activeDraftID);
    else if (m_recordedFileURL)
        QFile::remove(*m_recordedFileURL);
    m_activeDraftID.reset();
    m_recordedFileURL.reset();
    m_transcriptText.clear();
    m_pausedAccumulated = 0.0;
    emit takeChanged();
    setPhase(Phase::idle());
    setElapsedSeconds(0);
    reloadDrafts();
}

}  // namespace vesk
