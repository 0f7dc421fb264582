#include "activity/ActivityCaptureTick.h"

#include "activity/ActivityLog.h"
#include "activity/IDEWindowTitleParser.h"
#include "config/AppSettings.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "core/LinuxWording.h"

namespace vesk {

namespace {

const QString none = QStringLiteral("nil");
const QString callContextPrefix = QStringLiteral("Call: ");

QString orNil(const std::optional<QString>& value)
{
    return value.value_or(none);
}

}  // namespace

const QString ActivityCaptureTick::noTargetText =
    QStringLiteral("No target app — VeskAssistant is frontmost and no previous app is remembered.\n"
                   "Switch to Cursor or Chrome, then click Test browser tab capture again.");

ActivityCaptureTick::ActivityCaptureTick(ActivityCaptureChannels channels, const WallClock& wallClock)
    : m_channels(std::move(channels)), m_wallClock(wallClock)
{
}

QCoro::Task<ActivityTickOutcome> ActivityCaptureTick::run(bool isTest, std::optional<FrontmostApp> target,
                                                          std::optional<ActivityPermissionProbe::Result> probe)
{
    ActivityTickOutcome outcome;

    // Tasks are held in variables before they are awaited (the await rule, core/Async.h).
    auto idleTask = m_channels.frontmost->idleSeconds();
    const double idle = co_await idleTask;
    if (idle >= AppSettings::activityIdleThresholdSeconds()) {
        outcome.skippedIdle = true;
        co_return outcome;
    }

    std::optional<FrontmostApp> app = target;
    if (!app) {
        auto frontTask = m_channels.frontmost->frontmostApp();
        app = co_await frontTask;
    }
    if (!app)
        app = m_lastObserved;
    if (!app) {
        if (isTest)
            outcome.diagnostics = noTargetText;
        co_return outcome;
    }
    m_lastObserved = app;

    const QStringList excluded =
        SettingsStore::stringListValue(SettingsKeys::activityExcludedBundleIDs).value_or(QStringList());
    if (excluded.contains(app->bundleID))
        co_return outcome;

    auto titleTask = m_channels.titles->frontWindowTitle(app->name, app->pid);
    const QString windowTitle = co_await titleTask;

    std::optional<QString> url, domain, pageTitle, tabError;
    std::optional<BrowserTabDetector::Tab> tab;
    const bool isBrowser = m_channels.tabs->isSupportedBrowser(app->bundleID);
    if (isBrowser) {
        auto detection = m_channels.tabs->detect(app->bundleID);
        const BrowserTabDetector::Result result = co_await detection;
        tabError = result.error;
        tab = result.tab;
        if (tab) {
            url = tab->url;
            pageTitle = tab->title;
            domain = tab->domain;
        } else {
            pageTitle = m_channels.tabs->pageTitle(windowTitle, app->bundleID);
            if (!pageTitle && windowTitle != app->name)
                pageTitle = windowTitle;
        }
    }
    outcome.tabDetectionError = tabError;

    if (AppSettings::isActivityDomainExcluded(domain))
        co_return outcome;

    if (isBrowser) {
        if (tab) {
            qCDebug(lcActivity).noquote() << QStringLiteral("Captured browser tab domain=%1 title=%2")
                                                 .arg(orNil(domain), privateValue(lcActivity(), tab->title));
        } else if (tabError) {
            if (isTest || m_channels.failures->shouldReportFailure(app->bundleID))
                qCWarning(lcActivity).noquote()
                    << QStringLiteral("Browser tab read failed for %1: %2").arg(app->bundleID, *tabError);
        } else if (isTest) {
            qCWarning(lcActivity).noquote()
                << LinuxWording::apply(QStringLiteral("Browser tab read returned no page for %1. Grant Automation "
                                                      "permission in System Settings → Privacy & Security → Automation."))
                       .arg(app->bundleID);
        }
    }

    std::optional<ActivityData::IDEContext> ide;
    if (IDEWindowTitleParser::isSupportedEditor(app->bundleID, app->name)) {
        if (const auto parsed = IDEWindowTitleParser::parse(windowTitle)) {
            ActivityData::IDEContext context;
            context.workspaceName = parsed->workspaceName;
            context.documentName = parsed->documentName;
            context.branchName = parsed->branchName;
            context.contextLabel = parsed->contextLabel;
            ide = context;
        }
    }

    logWeakCapture(*app, windowTitle, domain, pageTitle, ide, tabError, probe && probe->accessibilityTrusted);

    std::optional<QString> callSessionKey, callLabel;
    const QDateTime now = m_wallClock.now();
    if (const auto platform = CallSessionTracker::platform(app->name, app->bundleID, windowTitle, domain)) {
        const QString label = CallSessionTracker::label(*platform, app->name, windowTitle, domain);
        const CallSessionTracker::Detection detection =
            CallSessionTracker::continueOrStart(m_callSession, *platform, label, now);
        m_callSession = detection.session;
        callSessionKey = detection.session.key;
        callLabel = detection.session.label;
        if (!ide) {
            ActivityData::IDEContext context;
            context.contextLabel = callContextPrefix + detection.session.platform;
            ide = context;
        }
    } else {
        m_callSession.reset();
    }

    ActivityData::Sample sample;
    sample.capturedAt = m_wallClock.now();
    sample.appName = app->name;
    sample.bundleID = app->bundleID;
    sample.windowTitle = windowTitle;
    sample.domain = domain;
    sample.url = url;
    sample.pageTitle = pageTitle;
    sample.ideContext = ide;
    sample.callSessionKey = callSessionKey;
    sample.callLabel = callLabel;

    if (isTest) {
        auto diagnosing = testDiagnostics(*app, probe);
        outcome.diagnostics = co_await diagnosing;
    }
    outcome.sample = sample;
    co_return outcome;
}

void ActivityCaptureTick::logWeakCapture(const FrontmostApp& app, const QString& windowTitle,
                                         const std::optional<QString>& domain, const std::optional<QString>& pageTitle,
                                         const std::optional<ActivityData::IDEContext>& ide,
                                         const std::optional<QString>& tabError, bool accessibilityTrusted) const
{
    const bool weak = m_channels.tabs->isSupportedBrowser(app.bundleID)
        ? !domain && (!pageTitle || *pageTitle == app.name)
        : windowTitle == app.name && (!ide || !ide->hasAnyField());
    if (!weak)
        return;
    qCWarning(lcActivity).noquote()
        << LinuxWording::apply(QStringLiteral("Weak capture app=%1 windowTitle=%2 domain=%3 axTrusted=%4 tabError=%5. "
                                              "Quit (⌘Q) and relaunch after changing Accessibility/Automation "
                                              "permissions."))
               .arg(app.name, privateValue(lcActivity(), windowTitle), orNil(domain),
                    accessibilityTrusted ? QStringLiteral("1") : QStringLiteral("0"),
                    tabError.value_or(QStringLiteral("none")));
}

QCoro::Task<QString> ActivityCaptureTick::testDiagnostics(const FrontmostApp& app,
                                                          const std::optional<ActivityPermissionProbe::Result>& probe)
{
    auto channelTask = m_channels.titles->diagnostics(app.name, app.pid);
    const QString channelLines = co_await channelTask;
    QStringList lines = channelLines.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    auto frontTask = m_channels.frontmost->frontmostBundleID();
    const std::optional<QString> front = co_await frontTask;
    if (front.value_or(QString()) == m_channels.frontmost->ownBundleID())
        lines.append(QStringLiteral("Note: Settings is frontmost — captured ") + app.name +
                     QStringLiteral(" from last active app."));
    if (probe)
        lines.append(m_channels.probe->diagnosticsText(*probe));
    co_return lines.join(QLatin1Char('\n'));
}

}  // namespace vesk
