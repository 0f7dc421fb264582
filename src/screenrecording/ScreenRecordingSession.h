#pragma once

#include "config/ScreenRecordingQuality.h"
#include "core/Cancellation.h"
#include "core/Clock.h"
#include "platform/ScreenCaptureRecorder.h"
#include "screenrecording/ScreenRecordingClickCapture.h"
#include "screenrecording/ScreenRecordingCompanions.h"
#include "screenrecording/ScreenRecordingDraft.h"
#include "screenrecording/ScreenRecordingPhase.h"
#include "service/VeskAccountRecords.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <exception>
#include <optional>

namespace vesk {

class MediaFileProbe;
class PointerClickMonitor;
class ScreenRecordingOverlay;
class ScreenRecordingUpload;
class TakeTrimmer;
class VeskRecorderAPI;

// What the session records with. The recorder and the probe are required; the others may be absent (no clicks,
// nothing shown, no account: no workspaces and no upload, no transcript, no trimmed copies).
struct ScreenRecordingPlatform {
    ScreenCaptureRecorder* recorder = nullptr;
    MediaFileProbe* probe = nullptr;
    PointerClickMonitor* clicks = nullptr;
    ScreenRecordingOverlay* overlay = nullptr;
    const VeskRecorderAPI* api = nullptr;
    ScreenRecordingTranscriber* transcriber = nullptr;
    TakeTrimmer* trimmer = nullptr;
};

// The one state object of screen recording: the phases of a take from start to the saved draft, the clock and
// the health check while it runs, and the drafts. GUI thread only; its asynchronous operations suspend there.
class ScreenRecordingSession : public QObject {
    Q_OBJECT
public:
    using Phase = ScreenRecordingPhase;

    static constexpr Clock::Duration elapsedTimerPeriod{250};
    static constexpr Clock::Duration healthTimerPeriod{1000};
    static constexpr Clock::Duration pauseBeforeStop{150};
    static constexpr Clock::Duration autoStopDelay{1500};
    // A partial file is kept after a failed stop only when it is larger than this.
    static constexpr qint64 smallestSalvagedBytes = ScreenRecordingDraft::smallestTakeBytes;
    static constexpr double shortestTakeSeconds = 0.1;

    explicit ScreenRecordingSession(ScreenRecordingPlatform platform, QObject* parent = nullptr);
    ~ScreenRecordingSession() override;

    const Phase& phase() const { return m_phase; }
    bool includeCamera() const { return m_includeCamera; }
    bool includeMicrophone() const { return m_includeMicrophone; }
    bool includeTranscript() const { return m_includeTranscript; }
    ScreenRecordingQuality videoQuality() const { return m_videoQuality; }
    const QList<CaptureDisplay>& displays() const { return m_displays; }
    std::optional<quint32> selectedDisplayID() const { return m_selectedDisplayID; }
    int elapsedSeconds() const { return m_elapsedSeconds; }
    const std::optional<QString>& recordedFileURL() const { return m_recordedFileURL; }
    const QString& title() const { return m_title; }
    const QString& transcriptText() const { return m_transcriptText; }
    const QList<VeskWorkspace>& workspaces() const { return m_workspaces; }
    const std::optional<QString>& selectedWorkspaceID() const { return m_selectedWorkspaceID; }
    double trimStart() const { return m_trimStart; }
    double trimEnd() const { return m_trimEnd; }
    double duration() const { return m_duration; }
    const QList<ScreenRecordingDraft>& drafts() const { return m_drafts; }
    bool cameraPermissionDenied() const { return m_cameraPermissionDenied; }
    // Whether this computer has a camera for the bubble; read again with the camera's permission.
    bool cameraAvailable() const { return m_cameraAvailable; }
    // The bubble is shown (and recorded): wanted, allowed, and a camera there.
    bool showsWebcam() const { return m_includeCamera && !m_cameraPermissionDenied && m_cameraAvailable; }
    const std::optional<QString>& activeDraftID() const { return m_activeDraftID; }
    const std::optional<QString>& captureWarning() const { return m_captureWarning; }
    const QList<ScreenRecordingClickEvent>& lastClickEvents() const { return m_lastClickEvents; }
    const std::optional<QString>& recordedMicAudioURL() const { return m_recordedMicAudioURL; }
    const std::optional<QString>& recordedSystemAudioURL() const { return m_recordedSystemAudioURL; }
    // Why a finished upload kept the saved take, until the next upload or take.
    const std::optional<QString>& uploadNotice() const { return m_uploadNotice; }

    void setIncludeCamera(bool on);
    void setIncludeMicrophone(bool on);
    void setIncludeTranscript(bool on);
    void setVideoQuality(ScreenRecordingQuality quality);
    void setSelectedDisplayID(std::optional<quint32> id);
    void setTitle(const QString& title);
    void setTranscriptText(const QString& text);
    void setSelectedWorkspaceID(const std::optional<QString>& id);
    void setTrimRange(double start, double end);

    // Checks that this desktop can record, loads the displays and the drafts.
    QCoro::Task<> preparePermissions();
    // Reads the camera's permission again (the desktop gives every program the camera: never denied here), and
    // whether a camera is there.
    void refreshCameraPermission();
    // Starts a take; only from `idle` or `failed`, and one start at a time.
    QCoro::Task<> startRecording();
    void pauseRecording();
    void resumeRecording();
    void togglePause();
    // Ends the take and saves it as a draft; a second call while one runs returns at once.
    QCoro::Task<> stopRecording();
    // Back to `idle` for a new take (after writing the open draft back), then prepares again.
    QCoro::Task<> reset();
    void persistActiveDraft();

    // Sends the open take to the web service; every outcome is a phase. Refused while a take is captured, while
    // one upload runs, or while the take is being transcribed.
    QCoro::Task<> upload();
    // The account's workspaces that can hold videos, and a selection among them.
    QCoro::Task<> loadWorkspaces();
    // Opens a saved take in the trim editor.
    void openDraft(const ScreenRecordingDraft& draft);
    // Deletes a saved take; leaves the editor when it was the open take.
    void deleteDraft(const ScreenRecordingDraft& draft);
    // Throws the current take away and returns to `idle`.
    void discardTake();
    // The clicks sent with `video`: its click file, else the clicks of the capture that made it.
    QList<ScreenRecordingClickEvent> readClickEvents(const QString& video) const;

    // The clock and health ticks (the timers call them; public for the page and tests).
    void updateElapsed();
    void checkCaptureHealth();

    // What records the takes; the setup preview grabs its pictures through it too.
    ScreenCaptureRecorder& recorder() const { return *m_platform.recorder; }

    // The sentence for a failed stop.
    static QString stopErrorMessage(const std::exception_ptr& error);

signals:
    void phaseChanged();
    void elapsedSecondsChanged();
    void captureWarningChanged();
    void draftsChanged();
    // Title, transcript, duration, trim range, file or active draft of the open take.
    void takeChanged();
    // Displays, selection, options and workspaces.
    void optionsChanged();
    // The screen-recording page should come forward (a warning, a saved take).
    void focusRequested();

private:
    void setPhase(const Phase& phase);
    void setElapsedSeconds(int seconds);
    void setCaptureWarning(const std::optional<QString>& warning);
    void reloadDrafts();
    void requestFocus();
    void startElapsedTimer();
    void startHealthTimer();
    void stopTimers();
    void showOverlay(const CaptureDisplay& display, bool isPaused);
    void scheduleAutoStop(Clock::Duration delay);
    QCoro::Task<> autoStop(Clock::Duration delay);
    QCoro::Task<> finalizeTake(ScreenRecordingOutputs outputs);
    QCoro::Task<> recoverFailedStop(std::exception_ptr error);
    double recordedSeconds() const;
    void failUpload(const QString& message);
    void collectClicks();

    ScreenRecordingPlatform m_platform;
    ScreenRecordingClickCapture m_clickCapture;

    Phase m_phase = Phase::idle();
    bool m_includeCamera = true;
    bool m_includeMicrophone = true;
    bool m_includeTranscript = false;
    ScreenRecordingQuality m_videoQuality;
    QList<CaptureDisplay> m_displays;
    std::optional<quint32> m_selectedDisplayID;
    int m_elapsedSeconds = 0;
    std::optional<QString> m_recordedFileURL;
    QString m_title;
    QString m_transcriptText;
    QList<VeskWorkspace> m_workspaces;
    std::optional<QString> m_selectedWorkspaceID;
    // Why the last workspace list could not be read (the service out of reach, the token refused); none once a
    // list has arrived.
    std::optional<QString> m_workspacesFailure;
    double m_trimStart = 0.0;
    double m_trimEnd = 1.0;
    double m_duration = 0.0;
    QList<ScreenRecordingDraft> m_drafts;
    bool m_cameraPermissionDenied = false;
    bool m_cameraAvailable = false;
    std::optional<QString> m_activeDraftID;
    std::optional<QString> m_captureWarning;
    QList<ScreenRecordingClickEvent> m_lastClickEvents;
    // The take the in-memory clicks were captured for: they are sent with that take only.
    std::optional<QString> m_lastClickEventsTake;
    std::optional<QString> m_recordedMicAudioURL;
    std::optional<QString> m_recordedSystemAudioURL;
    std::optional<QString> m_uploadNotice;
    bool m_isUploading = false;

    std::optional<CancellationToken> m_elapsedTimer;
    std::optional<CancellationToken> m_healthTimer;
    std::optional<Clock::Duration> m_recordingStartedAt;
    double m_pausedAccumulated = 0.0;  // recorded (not paused) seconds of the stretches before the current one
    std::optional<CaptureDisplay> m_activeDisplay;
    bool m_didWarnMissingFrames = false;
    bool m_isStopping = false;
    bool m_isStarting = false;
    bool m_didScheduleAutoStop = false;
};

}  // namespace vesk
