#include "activity/ActivityTrackingService.h"

#include "activity/ActivityBlockBuffer.h"
#include "activity/ActivityLog.h"
#include "activity/ActivitySessionAccess.h"
#include "config/AppSettings.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "core/Clock.h"

#include <QCollator>
#include <QCoroFuture>

namespace vesk {

namespace {

bool setting(const char* key)
{
    return SettingsStore::boolValue(key, false);
}

std::chrono::seconds intervalSetting(const char* key, std::chrono::seconds fallback)
{
    const double seconds = SettingsStore::positiveDoubleValue(key, static_cast<double>(fallback.count()));
    return std::chrono::seconds(std::max<qint64>(1, static_cast<qint64>(std::llround(seconds))));
}

const QString yes = QStringLiteral("1");
const QString no = QStringLiteral("0");

}  // namespace

ActivityTrackingService::ActivityTrackingService(ActivityTrackingDependencies dependencies, QObject* parent)
    : QObject(parent),
      m_dependencies(std::move(dependencies)),
      m_tick(m_dependencies.channels, *m_dependencies.wallClock),
      m_upload(*m_dependencies.buffer, *m_dependencies.api, *m_dependencies.channels.tabs)
{
}

ActivityTrackingService::~ActivityTrackingService()
{
    stop();
    if (m_automationStatusRefresh)
        m_automationStatusRefresh->cancel();
}

void ActivityTrackingService::setSession(ActivitySessionAccess* session)
{
    m_session = session;
}

bool ActivityTrackingService::shouldCapture() const
{
    return setting(SettingsKeys::activityTrackingEnabled) && setting(SettingsKeys::activityTrackingConsentCompleted)
        && !setting(SettingsKeys::activityTrackingPaused) && m_session && m_session->isSignedIn();
}

bool ActivityTrackingService::isTrackingActive() const
{
    return m_isRunning && setting(SettingsKeys::activityTrackingEnabled) && !setting(SettingsKeys::activityTrackingPaused);
}

void ActivityTrackingService::start()
{
    if (!shouldCapture())
        return;
    if (m_pollLoop || m_uploadLoop) {
        setRunning(true);
        return;
    }
    setRunning(true);
    [](QPointer<ActivityTrackingService> self) -> QCoro::Task<> {
        if (self) {
            auto probing = self->runPermissionProbe();
            co_await probing;
        }
        if (!self || !self->m_probeResult)
            co_return;
        const ActivityPermissionProbe::Result& result = *self->m_probeResult;
        qCInfo(lcActivity).noquote()
            << QStringLiteral("Capture permissions — accessibility trusted=%1 readWorks=%2 systemEvents=%3 chrome=%4 "
                              "path=%5")
                   .arg(result.accessibilityTrusted ? yes : no, result.accessibilityReadWorks ? yes : no,
                        result.systemEventsWorks ? yes : no, result.chromeAutomationWorks ? yes : no,
                        result.bundlePath);
        // Said only when something cannot be read on this desktop, with the reason, so that an ordinary start
        // logs nothing here.
        if (!result.systemEventsWorks || !result.chromeAutomationWorks) {
            QStringList reasons;
            for (const std::optional<QString>& reason : {result.systemEventsError, result.chromeAutomationError})
                if (reason)
                    reasons.append(*reason);
            qCInfo(lcActivity).noquote() << QStringLiteral("Activity capture is limited on this desktop: %1")
                                                .arg(reasons.join(QStringLiteral(" ")));
        }
    }(this);

    m_sampleInterval = intervalSetting(SettingsKeys::activityPollIntervalSeconds, defaultPollInterval);
    m_pollLoop = CancellationToken();
    pollLoop(this, *m_pollLoop, m_sampleInterval);
    m_uploadLoop = CancellationToken();
    uploadLoop(this, *m_uploadLoop, intervalSetting(SettingsKeys::activityUploadIntervalSeconds, defaultUploadInterval));
    qCInfo(lcActivity).noquote() << QStringLiteral("[%1] Activity tracking started.").arg(AppSettings::appVersionString());
}

void ActivityTrackingService::stop()
{
    if (m_pollLoop)
        std::exchange(m_pollLoop, std::nullopt)->cancel();
    if (m_uploadLoop)
        std::exchange(m_uploadLoop, std::nullopt)->cancel();
}

void ActivityTrackingService::applyTrackingState()
{
    if (shouldCapture()) {
        start();
    } else {
        stop();
        setRunning(false);
    }
    publishTrackingActive();
}

void ActivityTrackingService::enableTracking()
{
    if (!setting(SettingsKeys::activityTrackingConsentCompleted)) {
        setShowConsentSheet(true);
        return;
    }
    const Switches before = storedSwitches();
    SettingsStore::setValue(SettingsKeys::activityTrackingEnabled, true);
    SettingsStore::setValue(SettingsKeys::activityTrackingPaused, false);
    applyTrackingState();
    publishSwitches(before);
}

void ActivityTrackingService::disableTracking()
{
    const Switches before = storedSwitches();
    switchOff();
    publishSwitches(before);
}

void ActivityTrackingService::switchOff()
{
    SettingsStore::setValue(SettingsKeys::activityTrackingEnabled, false);
    SettingsStore::setValue(SettingsKeys::activityTrackingPaused, false);
    stop();
    setRunning(false);
}

void ActivityTrackingService::resumeTracking()
{
    if (!setting(SettingsKeys::activityTrackingEnabled)) {
        enableTracking();
        return;
    }
    const Switches before = storedSwitches();
    SettingsStore::setValue(SettingsKeys::activityTrackingPaused, false);
    applyTrackingState();
    publishSwitches(before);
}

void ActivityTrackingService::pauseTracking()
{
    const Switches before = storedSwitches();
    SettingsStore::setValue(SettingsKeys::activityTrackingPaused, true);
    stop();
    setRunning(false);
    publishSwitches(before);
}

void ActivityTrackingService::handleSignedOut()
{
    const Switches before = storedSwitches();
    switchOff();
    // The consent was given by the person who signed out; whoever signs in next is asked again.
    SettingsStore::setValue(SettingsKeys::activityTrackingConsentCompleted, false);
    publishSwitches(before);
}

void ActivityTrackingService::completeConsent(bool enable)
{
    const Switches before = storedSwitches();
    SettingsStore::setValue(SettingsKeys::activityTrackingConsentCompleted, true);
    SettingsStore::setValue(SettingsKeys::activityTrackingEnabled, enable);
    SettingsStore::setValue(SettingsKeys::activityTrackingPaused, false);
    applyTrackingState();
    publishSwitches(before);
}

void ActivityTrackingService::declineConsent()
{
    const Switches before = storedSwitches();
    SettingsStore::setValue(SettingsKeys::activityTrackingConsentCompleted, true);
    SettingsStore::setValue(SettingsKeys::activityTrackingEnabled, false);
    applyTrackingState();
    publishSwitches(before);
}

ActivityTrackingService::Switches ActivityTrackingService::storedSwitches()
{
    return {setting(SettingsKeys::activityTrackingEnabled), setting(SettingsKeys::activityTrackingPaused),
            setting(SettingsKeys::activityTrackingConsentCompleted)};
}

void ActivityTrackingService::publishSwitches(const Switches& before)
{
    publishTrackingActive();
    if (storedSwitches() != before)
        emit switchesChanged();
}

QCoro::Task<> ActivityTrackingService::pollLoop(QPointer<ActivityTrackingService> self, CancellationToken token,
                                                std::chrono::milliseconds interval)
{
    while (!token.isCancelled()) {
        if (self) {
            auto ticking = self->captureSample(false, std::nullopt);
            co_await ticking;
        }
        if (token.isCancelled())
            break;
        auto sleeping = Clock::shared().sleepFor(interval, token);
        co_await sleeping;
    }
}

QCoro::Task<> ActivityTrackingService::uploadLoop(QPointer<ActivityTrackingService> self, CancellationToken token,
                                                  std::chrono::milliseconds interval)
{
    while (true) {
        if (self) {
            auto uploading = self->uploadNow();
            co_await uploading;
        }
        if (token.isCancelled())
            co_return;
        auto sleeping = Clock::shared().sleepFor(interval, token);
        co_await sleeping;
        if (token.isCancelled())
            co_return;
    }
}

QCoro::Task<> ActivityTrackingService::captureSample(bool isTest, std::optional<FrontmostApp> target)
{
    QPointer<ActivityTrackingService> guard(this);
    if (!shouldCapture() || m_session->isMeetingBusy())
        co_return;
    const std::optional<QString> account = m_session->accountIdentity();
    if (!account)
        co_return;

    auto ticking = m_tick.run(isTest, std::move(target), m_probeResult);
    const ActivityTickOutcome outcome = co_await ticking;
    if (!guard)
        co_return;
    if (outcome.skippedIdle) {
        ++m_skippedIdlePolls;
        emit skippedIdlePollsChanged();
    }
    bool captureStatusMoved = false;
    if (outcome.tabDetectionError && *outcome.tabDetectionError != m_lastTabDetectionError) {
        m_lastTabDetectionError = *outcome.tabDetectionError;
        captureStatusMoved = true;
    }
    if (outcome.diagnostics && outcome.diagnostics != m_lastCaptureDiagnostics) {
        m_lastCaptureDiagnostics = outcome.diagnostics;
        captureStatusMoved = true;
    }
    if (captureStatusMoved)
        emit captureStatusChanged();
    if (!outcome.sample)
        co_return;

    m_lastSample = outcome.sample;
    emit lastSampleChanged();
    AppSettings::recordRecentlySeenApp(outcome.sample->bundleID, outcome.sample->appName);
    auto ingesting = m_dependencies.buffer->ingest(*outcome.sample, *account, m_sampleInterval);
    const int count = co_await ingesting;
    if (guard)
        setBufferedBlockCount(count);
}

QCoro::Task<> ActivityTrackingService::uploadNow()
{
    QPointer<ActivityTrackingService> guard(this);
    // Two rounds at once would both take the same buffered blocks and post them twice (the loop's round and "Upload
    // now", or a sign-in's, meeting over a slow service). Every waiter wakes when the round ends; the first starts
    // the next round and the others wait for that one.
    while (m_runningUpload.isValid() && !m_runningUpload.isFinished()) {
        const SharedTask<ActivityUploadOutcome> running = m_runningUpload;
        auto waiting = running.result();
        co_await waiting;
        if (!guard)
            co_return;
    }
    m_runningUpload = SharedTask<ActivityUploadOutcome>([this](CancellationToken) { return m_upload.run(m_session); });
    const SharedTask<ActivityUploadOutcome> round = m_runningUpload;
    auto uploading = round.result();
    const ActivityUploadOutcome outcome = co_await uploading;
    if (guard)
        applyUploadOutcome(outcome);
}

void ActivityTrackingService::applyUploadOutcome(const ActivityUploadOutcome& outcome)
{
    using Kind = ActivityUploadOutcome::Kind;
    switch (outcome.kind) {
    case Kind::skipped:
        return;
    case Kind::emptyBatch:
        break;
    case Kind::uploaded:
        m_lastUploadAt = m_dependencies.wallClock->now();
        m_lastUploadError.reset();
        m_lastUploadNotice = outcome.notice;
        emit uploadStatusChanged();
        break;
    case Kind::unavailable:
        m_lastUploadError.reset();
        m_lastUploadNotice = outcome.notice;
        emit uploadStatusChanged();
        break;
    case Kind::failed:
        m_lastUploadNotice.reset();
        m_lastUploadError = outcome.error;
        emit uploadStatusChanged();
        break;
    }
    if (outcome.bufferedBlockCount)
        setBufferedBlockCount(*outcome.bufferedBlockCount);
}

QCoro::Task<> ActivityTrackingService::testCapture()
{
    QPointer<ActivityTrackingService> guard(this);
    auto probing = runPermissionProbe();
    co_await probing;
    if (!guard)
        co_return;
    m_dependencies.channels.failures->reset();
    auto frontTask = m_dependencies.channels.frontmost->frontmostApp();
    std::optional<FrontmostApp> target = co_await frontTask;
    if (!guard)
        co_return;
    if (!target)
        target = m_tick.lastObservedFrontmostApp();
    auto capturing = captureSample(true, target);
    co_await capturing;
    if (guard)
        refreshBrowserAutomationStatus();
}

QCoro::Task<> ActivityTrackingService::requestAutomationPrompts()
{
    QPointer<ActivityTrackingService> guard(this);
    const ActivityCaptureChannels channels = m_dependencies.channels;
    channels.failures->reset();
    const QString chrome = QStringLiteral("com.google.Chrome");
    if (channels.tabs->isRunning(chrome) && channels.tabs->isSupportedBrowser(chrome)) {
        auto checking = channels.tabs->checkAutomation(chrome);
        co_await checking;
    }
    auto asking = channels.titles->systemEventsTitle(QStringLiteral("Cursor"));
    co_await asking;
    if (!guard)
        co_return;
    auto probing = runPermissionProbe();
    co_await probing;
    if (guard)
        refreshBrowserAutomationStatus();
}

QCoro::Task<> ActivityTrackingService::runPermissionProbe()
{
    QPointer<ActivityTrackingService> guard(this);
    auto probing = m_dependencies.channels.probe->run();
    const ActivityPermissionProbe::Result result = co_await probing;
    if (!guard || m_probeResult == result)
        co_return;
    m_probeResult = result;
    emit permissionProbeResultChanged();
}

void ActivityTrackingService::refreshBrowserAutomationStatus()
{
    if (m_automationStatusRefresh)
        m_automationStatusRefresh->cancel();
    m_automationStatusRefresh = CancellationToken();
    automationStatusTask(this, *m_automationStatusRefresh);
}

QCoro::Task<> ActivityTrackingService::automationStatusTask(QPointer<ActivityTrackingService> self,
                                                            CancellationToken token)
{
    if (!self)
        co_return;
    const std::shared_ptr<BrowserAutomationChecker> checker = self->m_dependencies.channels.automation;
    auto checking = checker->status();
    const BrowserAutomationChecker::Status status = co_await checking;
    // A refresh that was replaced meanwhile drops its answer: the newer one wins.
    if (!self || token.isCancelled() || self->m_automationStatus == status)
        co_return;
    self->m_automationStatus = status;
    emit self->browserAutomationStatusChanged();
}

QList<ActivityRunningAppOption> ActivityTrackingService::runningAppOptions(const QList<ActivityRunningAppOption>& running,
                                                                           const QString& ownBundleID)
{
    QList<ActivityRunningAppOption> rows;
    for (const ActivityRunningAppOption& app : running) {
        const QString name = app.name.trimmed();
        if (app.bundleID.isEmpty() || name.isEmpty() || app.bundleID == ownBundleID)
            continue;
        rows.append({app.bundleID, name});
    }
    rows.append(AppSettings::recentlySeenAppOptions());

    QList<ActivityRunningAppOption> unique;
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        const bool later = std::any_of(unique.cbegin(), unique.cend(),
                                       [&](const ActivityRunningAppOption& kept) { return kept.bundleID == rows[i].bundleID; });
        if (!later)
            unique.prepend(rows[i]);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(unique.begin(), unique.end(), [&](const auto& a, const auto& b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return unique;
}

QCoro::Task<QList<ActivityRunningAppOption>> ActivityTrackingService::runningAppOptions()
{
    const std::shared_ptr<ActivityFrontmostAppSampler> frontmost = m_dependencies.channels.frontmost;
    auto listing = frontmost->runningApplications();
    const QList<FrontmostApp> running = co_await listing;
    QList<ActivityRunningAppOption> options;
    for (const FrontmostApp& app : running)
        options.append({app.bundleID, app.name});
    co_return runningAppOptions(options, frontmost->ownBundleID());
}

QCoro::Task<> ActivityTrackingService::refreshBufferedBlockCount()
{
    QPointer<ActivityTrackingService> guard(this);
    auto counting = m_dependencies.buffer->blockCount();
    const int count = co_await counting;
    if (guard)
        setBufferedBlockCount(count);
}

void ActivityTrackingService::forgetBrowserFailure(const QString& bundleID)
{
    m_dependencies.channels.failures->forget(bundleID);
}

void ActivityTrackingService::setUploading(bool uploading)
{
    if (m_isUploading == uploading)
        return;
    m_isUploading = uploading;
    emit isUploadingChanged();
}

void ActivityTrackingService::setShowConsentSheet(bool show)
{
    if (m_showConsentSheet == show)
        return;
    m_showConsentSheet = show;
    emit showConsentSheetChanged();
}

void ActivityTrackingService::setRunning(bool running)
{
    if (m_isRunning != running) {
        m_isRunning = running;
        emit isRunningChanged();
    }
    publishTrackingActive();
}

void ActivityTrackingService::setBufferedBlockCount(int count)
{
    if (m_bufferedBlockCount == count)
        return;
    m_bufferedBlockCount = count;
    emit bufferedBlockCountChanged();
}

void ActivityTrackingService::publishTrackingActive()
{
    const bool active = isTrackingActive();
    if (active == m_publishedTrackingActive)
        return;
    m_publishedTrackingActive = active;
    emit trackingActiveChanged(active);
}

}  // namespace vesk
