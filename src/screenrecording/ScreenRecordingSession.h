#pragma once

#include "config/ScreenRecordingQuality.h"
#include "core/Cancellation.h"
#include "core/Clock.h"
#include "platform/ScreenCaptureRecorder.h"
#include "screenrecording/ScreenRecordingClickCapture.h"
#include "screenrecording/ScreenRecordingCompanions.h"
#include "screenrecording/ScreenRecordingDraft.h"
#include "screenrecording/ScreenRecordingPhase.h"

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

// What the session records with. The recorder and the probe are required; the others may be absent (no clicks,
// nothing shown, no workspaces, no transcript).
struct ScreenRecordingPlatform {
    ScreenCaptureRecorder* recorder = nullptr;
    MediaFileProbe* probe = nullptr;
    PointerClickMonitor* clicks = nullptr;
    ScreenRecordingOverlay* overlay = nullptr;
    ScreenRecordingWorkspaceSource* workspaces = nullptr;
    ScreenRecordingTranscriber* transcriber = nullptr;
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
    static constexpr qint64 smallestSalvagedBytes = 50000;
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
    const QList<ScreenRecordingWorkspace>& workspaces() const { return m_workspaces; }
    const std::optional<QString>& selectedWorkspaceID() const { return m_selectedWorkspaceID; }
    double trimStart() const { return m_trimStart; }
    double trimEnd() const { return m_trimEnd; }
    double duration() const { return m_duration; }
    const QList<ScreenRecordingDraft>& drafts() const { return m_drafts; }
    bool cameraPermissionDenied() const { return m_cameraPermissionDenied; }
    const std::optional<QString>& activeDraftID() const { return m_activeDraftID; }
    const std::optional<QString>& captureWarning() const { return m_captureWarning; }
    const QList<ScreenRecordingClickEvent>& lastClickEvents() const { return m_lastClickEvents; }

    void setIncludeCamera(bool on);
    void setIncludeMicrophone(bool on);
    void setIncludeTranscript(bool on);
    void setVideoQuality(ScreenRecordingQuality quality);
    void setSelectedDisplayID(std::optional<quint32> id);

    // Checks that this desktop can record, loads the displays and the drafts.
    QCoro::Task<> preparePermissions();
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

    // The clock and health ticks (the timers call them; public for the page and tests).
    void updateElapsed();
    void checkCaptureHealth();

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
    QCoro::Task<> loadWorkspaces();
    double recordedSeconds() const;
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
    QList<ScreenRecordingWorkspace> m_workspaces;
    std::optional<QString> m_selectedWorkspaceID;
    double m_trimStart = 0.0;
    double m_trimEnd = 1.0;
    double m_duration = 0.0;
    QList<ScreenRecordingDraft> m_drafts;
    bool m_cameraPermissionDenied = false;
    std::optional<QString> m_activeDraftID;
    std::optional<QString> m_captureWarning;
    QList<ScreenRecordingClickEvent> m_lastClickEvents;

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
