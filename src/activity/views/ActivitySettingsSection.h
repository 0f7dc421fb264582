#pragma once

#include "activity/ActivityData.h"
#include "config/ActivityRunningAppOption.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>

class QMenu;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace vesk {

class AccessibilitySwitch;
class ActivitySignIn;
class ActivityTrackingService;
class RebuildingPane;

// The settings of activity tracking: the review prompt until the user has been through the consent sheet, then the
// tracking, pause and full-URL switches, what this desktop lets tracking read, the excluded applications and
// domains, the state of tracking and uploads, the last capture with its diagnostics, and buttons for a test
// capture, a browser retry and an upload. Everything shown follows the service and the sign-in as they change;
// the switches act through the service, the exclusions are written to the settings at once. Several sections
// may show one service (the settings form and the main window's activity pane); they share one consent sheet.
class ActivitySettingsSection : public QWidget {
    Q_OBJECT
public:
    // `accessibility` switches the desktop's accessibility support on; none leaves the button out.
    ActivitySettingsSection(ActivityTrackingService& activity, ActivitySignIn& signIn,
                            AccessibilitySwitch* accessibility, QWidget* parent = nullptr);
    ~ActivitySettingsSection() override;

    static QString headerText();
    // The two footer texts, in order.
    static QStringList footerTexts();

    // The switches read again from the settings: after the service has acted and when the consent sheet closes.
    void reloadTrackingSwitches();
    // Each time the section comes on screen: every setting read again, tracking applied, the browsers checked,
    // the permission probe run and the backlog counted.
    void refreshOnAppear();

    // The application picker while it is open; null otherwise.
    QMenu* appPicker() const;
    QPlainTextEdit* excludedDomainsEditor() const { return m_domainsEditor; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void buildUpper(QWidget* content, QVBoxLayout* layout);
    void buildLower(QWidget* content, QVBoxLayout* layout);
    QWidget* permissionsHelp(QWidget* parent);
    QWidget* excludedAppsList(QWidget* parent);
    QWidget* automationHelp(QWidget* parent);
    QWidget* lastCaptureBox(const ActivityData::Sample& sample, QWidget* parent);
    QWidget* makeDomainsEditor();

    void changeTrackingEnabled(bool enabled);
    void changeTrackingPaused(bool paused);
    void changeCaptureFullURLs(bool capture);
    // The button that switches the desktop's accessibility on; null when this program cannot.
    QPushButton* accessibilityButton(QWidget* parent);
    void switchOnAccessibility();
    void openAppPicker();
    void showAppPicker(const QList<ActivityRunningAppOption>& options, const QPoint& at);
    void excludeApp(const QString& bundleID);
    void removeExcludedApp(const QString& bundleID);
    void saveExcludedBundleIDs();
    void saveExcludedDomains(bool applyTracking);
    void refreshRunningApps();
    void testCapture(std::optional<QString> forgetBrowser);
    void uploadNow();
    // Runs `work` on the service from the event loop, after the caller has returned.
    void later(std::function<void(ActivityTrackingService&)> work);

    ActivityTrackingService& m_activity;
    ActivitySignIn& m_signIn;
    QPointer<AccessibilitySwitch> m_accessibility;

    bool m_trackingEnabled = false;
    bool m_trackingPaused = false;
    bool m_captureFullURLs = false;
    QSet<QString> m_excludedBundleIDs;
    bool m_showAppPicker = false;
    // The picker's rows as last read from the desktop; they also name the excluded applications.
    QList<ActivityRunningAppOption> m_runningApps;

    RebuildingPane* m_upper = nullptr;
    QWidget* m_domains = nullptr;
    QPlainTextEdit* m_domainsEditor = nullptr;
    bool m_loadingDomains = false;
    RebuildingPane* m_lower = nullptr;
    QPointer<QMenu> m_picker;
};

}  // namespace vesk
