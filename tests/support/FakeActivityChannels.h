#pragma once

#include "activity/ActivityFrontmostAppSampler.h"
#include "activity/ActivityPermissionProbe.h"
#include "activity/ActivityWindowTitleReader.h"
#include "activity/BrowserAutomationChecker.h"
#include "activity/BrowserAutomationFailureCache.h"
#include "activity/BrowserTabDetector.h"

#include <QMap>
#include <memory>

namespace vesk::test {

// Desktop channels of activity tracking whose answers a test sets.
class FakeFrontmostAppSampler final : public ActivityFrontmostAppSampler {
public:
    std::optional<FrontmostApp> app;
    std::optional<QString> frontBundleID;
    double idle = 0.0;
    QString own = QStringLiteral("zz.vesk.VeskAssistant");
    QList<FrontmostApp> running;

    QCoro::Task<std::optional<FrontmostApp>> frontmostApp() override;
    QCoro::Task<std::optional<QString>> frontmostBundleID() override;
    QCoro::Task<double> idleSeconds() override;
    QString ownBundleID() const override { return own; }
    QCoro::Task<QList<FrontmostApp>> runningApplications() override;
};

class FakeWindowTitleReader final : public ActivityWindowTitleReader {
public:
    // Empty: no channel reads a title, and the application name stands in.
    QString title;
    QString diagnosticsText;

    QCoro::Task<QString> frontWindowTitle(QString appName, qint32 pid) override;
    QCoro::Task<QString> diagnostics(QString appName, qint32 pid) override;
    QCoro::Task<std::optional<QString>> systemEventsTitle(QString processName) override;
};

class FakeBrowserTabDetector final : public BrowserTabDetector {
public:
    // Browser identity → the name it appends to its window titles (" - <name>").
    QMap<QString, QString> browsers{{QStringLiteral("com.google.Chrome"), QStringLiteral("Google Chrome")}};
    Result result;
    int detections = 0;

    bool isSupportedBrowser(const QString& bundleID) const override { return browsers.contains(bundleID); }
    QCoro::Task<Result> detect(QString bundleID) override;
    std::optional<QString> pageTitle(const QString& windowTitle, const QString& bundleID) const override;
    bool isRunning(const QString& bundleID) const override { return browsers.contains(bundleID); }
    QCoro::Task<std::optional<QString>> checkAutomation(QString bundleID) override;
};

class FakeFailureCache final : public BrowserAutomationFailureCache {
public:
    bool report = true;
    int resets = 0;
    QMap<QString, QString> failures;
    std::optional<QString> cachedFailure(const QString& bundleID) override
    {
        return failures.contains(bundleID) ? std::optional<QString>(failures.value(bundleID)) : std::nullopt;
    }
    void recordFailure(const QString& bundleID, const std::optional<QString>& error) override
    {
        if (error)
            failures.insert(bundleID, *error);
        else
            failures.remove(bundleID);
    }
    void forget(const QString& bundleID) override { failures.remove(bundleID); }
    bool shouldReportFailure(const QString&) override { return report; }
    void reset() override { ++resets; }
};

class FakePermissionProbe final : public ActivityPermissionProbe {
public:
    Result result;
    int runs = 0;
    QCoro::Task<Result> run() override;
    QStringList diagnosticsText(const Result& result) const override;
};

class FakeAutomationChecker final : public BrowserAutomationChecker {
public:
    Status answer;
    QCoro::Task<Status> status() override;
};

// One fake of each channel, and the channels a service is given over them.
struct FakeActivityChannelSet {
    std::shared_ptr<FakeFrontmostAppSampler> frontmost = std::make_shared<FakeFrontmostAppSampler>();
    std::shared_ptr<FakeWindowTitleReader> titles = std::make_shared<FakeWindowTitleReader>();
    std::shared_ptr<FakeBrowserTabDetector> tabs = std::make_shared<FakeBrowserTabDetector>();
    std::shared_ptr<FakeFailureCache> failures = std::make_shared<FakeFailureCache>();
    std::shared_ptr<FakePermissionProbe> probe = std::make_shared<FakePermissionProbe>();
    std::shared_ptr<FakeAutomationChecker> automation = std::make_shared<FakeAutomationChecker>();

    template <typename Channels>
    Channels channels() const
    {
        return {frontmost, titles, tabs, failures, probe, automation};
    }
};

}  // namespace vesk::test
