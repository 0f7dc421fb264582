#pragma once

#include "activity/ActivityData.h"
#include "config/ActivityRunningAppOption.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace vesk {

class AccessibilitySwitch;
class ActivitySignIn;
class ActivityCaptionRows;
class ActivityExcludedRows;
class ActivityTrackingService;

// The settings of activity tracking: the review prompt until the user has been through the consent sheet, then the
// tracking, pause and full-URL switches, what this desktop lets tracking read, the excluded applications and
// domains, the state of tracking and uploads, the last capture with its diagnostics, and buttons for a test
// capture, a browser retry and an upload. Everything shown follows the service and the sign-in as they change;
// the switches act through the service, the exclusions are written to the settings at once. Several sections
// may show one service (the settings form and the main window's activity pane); they share one consent sheet.
// Every block is made once and follows in place: a change shows, hides or fills rows, so typing and the focus
// survive it.
class ActivitySettingsSection : public QWidget {
    Q_OBJECT
public:
    // `accessibility` switches the desktop's accessibility support on; none leaves the button out.
    ActivitySettingsSection(ActivityTrackingService& activity, ActivitySignIn& signIn,
                            AccessibilitySwitch* accessibility, QWidget* parent = nullptr);
    ~ActivitySettingsSection() override;

    static QString headerText();
    // The two footer texts, in order. The first points up to the full-URL switch only while that switch is shown
    // above it; otherwise it names the switch.
    static QStringList footerTexts(bool fullURLSwitchShown = true);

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
    // Follows the service, the sign-in and the stored switches from the event loop (coalesced).
    void rebuild();
    void makeUpper(QWidget* card, QVBoxLayout* blocks);
    void followUpper();
    QWidget* makePermissionsHelp(QWidget* parent);
    void followPermissionsHelp();
    QWidget* makeExcludedApps(QWidget* parent);
    void followExcludedApps();
    void makeLower(QWidget* card, QVBoxLayout* blocks);
    void followLower();
    QWidget* makeAutomationHelp(QWidget* parent);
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

    bool m_followQueued = false;
    // The upper block: the review prompt, the switches, the permissions and the excluded applications.
    QWidget* m_review = nullptr;
    QPushButton* m_reviewButton = nullptr;
    QCheckBox* m_tracking = nullptr;
    QWidget* m_tracked = nullptr;
    QCheckBox* m_paused = nullptr;
    QCheckBox* m_fullURLs = nullptr;
    QLabel* m_urlFooter = nullptr;
    QWidget* m_accessibilityRow = nullptr;
    QWidget* m_windowListRow = nullptr;
    QWidget* m_accessibilityOn = nullptr;
    QWidget* m_accessibilityOff = nullptr;
    QWidget* m_excludedApps = nullptr;
    QWidget* m_noAppsExcluded = nullptr;
    std::unique_ptr<ActivityExcludedRows> m_excludedRows;
    // Between the two blocks, never hidden while it has the user's typing.
    QWidget* m_domains = nullptr;
    QPlainTextEdit* m_domainsEditor = nullptr;
    bool m_loadingDomains = false;
    // The lower block: the state of tracking and uploads, the last capture and the buttons.
    QWidget* m_lower = nullptr;
    QWidget* m_activeLine = nullptr;
    QWidget* m_pausedLine = nullptr;
    QLabel* m_backlog = nullptr;
    QLabel* m_uploadNotice = nullptr;
    QLabel* m_uploadError = nullptr;
    QLabel* m_lastUpload = nullptr;
    QLabel* m_automationSummary = nullptr;
    QWidget* m_automationHelp = nullptr;
    std::unique_ptr<ActivityCaptionRows> m_automationReasons;
    QWidget* m_lastCapture = nullptr;
    std::unique_ptr<ActivityCaptionRows> m_captureLines;
    QWidget* m_diagnostics = nullptr;
    QLabel* m_diagnosticsText = nullptr;
    QLabel* m_accessibilityWarning = nullptr;
    QPushButton* m_testCapture = nullptr;
    QLabel* m_browserReadError = nullptr;
    QPushButton* m_retry = nullptr;
    QString m_retryBrowser;
    QPushButton* m_upload = nullptr;
    QPointer<QMenu> m_picker;
};

}  // namespace vesk
