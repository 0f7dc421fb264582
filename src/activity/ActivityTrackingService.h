#pragma once

#include "activity/ActivityCaptureChannels.h"
#include "activity/ActivityCaptureTick.h"
#include "activity/ActivityData.h"
#include "activity/ActivityUploadRound.h"
#include "config/ActivityRunningAppOption.h"
#include "core/Async.h"
#include "core/Cancellation.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

namespace vesk {

class ActivityBlockBuffer;
class ActivitySessionAccess;
class VeskRecorderAPI;

// What the tracking service works with. The buffer and the client outlive the service.
struct ActivityTrackingDependencies {
    ActivityBlockBuffer* buffer = nullptr;
    VeskRecorderAPI* api = nullptr;
    ActivityCaptureChannels channels = ActivityCaptureChannels::unavailable();
    // The date samples are stamped with.
    const WallClock* wallClock = &WallClock::system();
};

// Runs activity tracking: decides from the settings and the account whether it may run, owns the poll loop (one
// capture tick per interval) and the upload loop (one upload round per interval), both on the shared clock so
// that a suspend shows up as a gap rather than as activity, and publishes what the settings, the tray icon and
// the main window show. GUI thread only; lives for the whole program.
class ActivityTrackingService : public QObject {
    Q_OBJECT
public:
    using FrontmostApp = ActivityFrontmostAppSampler::FrontmostApp;

    static constexpr std::chrono::seconds defaultPollInterval{15};
    static constexpr std::chrono::seconds defaultUploadInterval{240};

    explicit ActivityTrackingService(ActivityTrackingDependencies dependencies, QObject* parent = nullptr);
    ~ActivityTrackingService() override;

    // The meeting session as tracking sees it; the caller keeps it alive until it sets another or none.
    void setSession(ActivitySessionAccess* session);

    // Enabled, consented, not paused, and a signed-in session.
    bool shouldCapture() const;
    // Running, enabled and not paused: the tray badge and the main window's green dot.
    bool isTrackingActive() const;

    void start();
    // Ends both loops; `isRunning` is left to the caller, as the pause switch and the disabling paths set it.
    void stop();
    // Starts tracking when it may capture now, else stops it: the one rule by which the rest of the program makes
    // tracking follow the settings and the account.
    void applyTrackingState();
    // The settings switch turned on: asks for consent first when it was never given.
    void enableTracking();
    // The settings switch turned off.
    void disableTracking();
    // The pause switch turned off / on.
    void resumeTracking();
    void pauseTracking();
    // The account signed out: tracking is switched off and the consent, given for that account, is cleared. The
    // buffered blocks stay with the account they were recorded under (see ActivityBlockBuffer).
    void handleSignedOut();
    // The consent sheet's "Continue": the review is recorded and tracking switched on or off as `enable` says,
    // never paused. It starts only when it may capture now.
    void completeConsent(bool enable);
    // The consent sheet's "Not now": the review is recorded and tracking switched off; a stored pause stays.
    void declineConsent();

    // One capture tick; the poll loop's body and the test capture's.
    QCoro::Task<> captureSample(bool isTest, std::optional<FrontmostApp> target);
    // One upload round. Rounds run one at a time: asked while one runs, it waits for that one to end and then sends
    // what is left.
    QCoro::Task<> uploadNow();
    // The settings button: a capture of the last active application with diagnostics.
    QCoro::Task<> testCapture();
    void refreshBrowserAutomationStatus();
    // The settings button that makes the desktop ask its automation questions again.
    QCoro::Task<> requestAutomationPrompts();

    // The rows of the excluded-applications picker: the running applications (as the desktop lists them, names
    // untrimmed) other than this program, then the recently seen ones, one row per identity (the later row wins),
    // sorted by name without regard to letter case.
    static QList<ActivityRunningAppOption> runningAppOptions(const QList<ActivityRunningAppOption>& running,
                                                             const QString& ownBundleID);
    // Those rows for the applications the desktop shows now.
    QCoro::Task<QList<ActivityRunningAppOption>> runningAppOptions();
    // Runs the permission probe and publishes its result.
    QCoro::Task<> runPermissionProbe();
    // Reads the buffer's block count and publishes it.
    QCoro::Task<> refreshBufferedBlockCount();
    // Forgets a browser's remembered refusal, so that the next capture asks it again.
    void forgetBrowserFailure(const QString& bundleID);

    // Published state.
    bool isRunning() const { return m_isRunning; }
    const std::optional<ActivityData::Sample>& lastSample() const { return m_lastSample; }
    const std::optional<QDateTime>& lastUploadAt() const { return m_lastUploadAt; }
    const std::optional<QString>& lastUploadNotice() const { return m_lastUploadNotice; }
    const std::optional<QString>& lastUploadError() const { return m_lastUploadError; }
    bool isUploading() const { return m_isUploading; }
    void setUploading(bool uploading);
    int bufferedBlockCount() const { return m_bufferedBlockCount; }
    int skippedIdlePolls() const { return m_skippedIdlePolls; }
    const BrowserAutomationChecker::Status& browserAutomationStatus() const { return m_automationStatus; }
    const std::optional<QString>& lastTabDetectionError() const { return m_lastTabDetectionError; }
    const std::optional<QString>& lastCaptureDiagnostics() const { return m_lastCaptureDiagnostics; }
    const std::optional<ActivityPermissionProbe::Result>& permissionProbeResult() const { return m_probeResult; }
    bool showConsentSheet() const { return m_showConsentSheet; }
    void setShowConsentSheet(bool show);
    const std::optional<FrontmostApp>& lastObservedFrontmostApp() const { return m_tick.lastObservedFrontmostApp(); }

signals:
    void isRunningChanged();
    void trackingActiveChanged(bool active);
    void lastSampleChanged();
    void uploadStatusChanged();
    void isUploadingChanged();
    void bufferedBlockCountChanged();
    void skippedIdlePollsChanged();
    void browserAutomationStatusChanged();
    void captureStatusChanged();
    void permissionProbeResultChanged();
    void showConsentSheetChanged();
    // The stored switches (on, paused, consent) were changed through the service.
    void switchesChanged();

private:
    static QCoro::Task<> pollLoop(QPointer<ActivityTrackingService> self, CancellationToken token,
                                  std::chrono::milliseconds interval);
    static QCoro::Task<> uploadLoop(QPointer<ActivityTrackingService> self, CancellationToken token,
                                    std::chrono::milliseconds interval);
    static QCoro::Task<> automationStatusTask(QPointer<ActivityTrackingService> self, CancellationToken token);

    struct Switches {
        bool enabled = false;
        bool paused = false;
        bool consented = false;
        bool operator==(const Switches&) const = default;
    };
    static Switches storedSwitches();
    // Emits `switchesChanged` when the stored switches differ from `before`.
    void publishSwitches(const Switches& before);

    // The switch and the pause switch off, both loops ended.
    void switchOff();
    void setRunning(bool running);
    void setBufferedBlockCount(int count);
    // Emits `trackingActiveChanged` when the derived flag moved.
    void publishTrackingActive();
    void applyUploadOutcome(const ActivityUploadOutcome& outcome);

    ActivityTrackingDependencies m_dependencies;
    ActivityCaptureTick m_tick;
    ActivityUploadRound m_upload;
    SharedTask<ActivityUploadOutcome> m_runningUpload;  // the latest round; finished when none runs
    ActivitySessionAccess* m_session = nullptr;
    std::optional<CancellationToken> m_pollLoop;
    std::optional<CancellationToken> m_uploadLoop;
    std::optional<CancellationToken> m_automationStatusRefresh;
    std::chrono::seconds m_sampleInterval = defaultPollInterval;

    bool m_isRunning = false;
    bool m_publishedTrackingActive = false;
    std::optional<ActivityData::Sample> m_lastSample;
    std::optional<QDateTime> m_lastUploadAt;
    std::optional<QString> m_lastUploadNotice;
    std::optional<QString> m_lastUploadError;
    bool m_isUploading = false;
    int m_bufferedBlockCount = 0;
    int m_skippedIdlePolls = 0;
    BrowserAutomationChecker::Status m_automationStatus;
    std::optional<QString> m_lastTabDetectionError;
    std::optional<QString> m_lastCaptureDiagnostics;
    std::optional<ActivityPermissionProbe::Result> m_probeResult;
    bool m_showConsentSheet = false;
};

}  // namespace vesk
