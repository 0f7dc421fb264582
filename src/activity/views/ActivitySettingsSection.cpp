#include "activity/views/ActivitySettingsSection.h"

#include "activity/ActivityExclusions.h"
#include "activity/ActivityTrackingService.h"
#include "activity/BrowserAutomationTexts.h"
#include "activity/BrowserTable.h"
#include "activity/views/AccessibilitySwitch.h"
#include "activity/views/ActivityConsentSheet.h"
#include "activity/views/ActivitySignIn.h"
#include "widgets/PaneStyle.h"
#include "widgets/RowColumn.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "core/LinuxWording.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace vesk {

namespace {

using PaneStyle::Text;

constexpr int kBlockSpacing = 8;
constexpr int kHelpInset = 4;
constexpr double kCommandOpacity = 0.12;
constexpr int kCommandRadius = 4;
constexpr int kCommandInset = 4;
constexpr int kDomainLinesMin = 3;
constexpr int kDomainLinesMax = 6;

constexpr auto kActiveSymbol = "\u25CF";
constexpr auto kPausedSymbol = "\u23F8";
constexpr auto kCrossSymbol = "\u2716";
constexpr auto kCircleSymbol = "\u25CB";
const QString kChromeIdentity = QStringLiteral("com.google.Chrome");

// A caption-sized label that wraps, named for tests and assistive technologies.
QLabel* line(const QString& text, Text size, Tint tint, const QString& name, QWidget* parent, int maxLines = 0)
{
    QLabel* label = PaneStyle::label(text, size, tint, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    if (maxLines > 0)
        label->setMaximumHeight(label->fontMetrics().lineSpacing() * maxLines);
    return label;
}

QPushButton* button(const QString& text, const QString& name, QWidget* parent)
{
    auto* result = new QPushButton(text, parent);
    result->setObjectName(name);
    result->setFont(PaneStyle::font(Text::caption));
    result->setAutoDefault(false);
    return result;
}

QVBoxLayout* column(QWidget* block, int inset = 0)
{
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, inset, 0, inset);
    layout->setSpacing(kBlockSpacing / 2);
    // Only to the top: aligned left as well, a column shrinks to its size hint and its wrapped lines fold into a
    // narrow strip, lower than they need at that width. Buttons are put at the left one by one.
    layout->setAlignment(Qt::AlignTop);
    return layout;
}

// A block of the section: a column under a caption-sized title.
struct Block {
    QWidget* widget;
    QVBoxLayout* layout;
};
Block titledBlock(const QString& name, const QString& title, Tint tint, QFont::Weight weight, QWidget* parent,
                  int inset = 0)
{
    auto* widget = new QWidget(parent);
    widget->setObjectName(name);
    QVBoxLayout* layout = column(widget, inset);
    QLabel* heading = line(title, Text::caption, tint, QStringLiteral("title"), widget);
    heading->setFont(PaneStyle::font(Text::caption, weight));
    layout->addWidget(heading);
    return {widget, layout};
}

QCheckBox* toggle(const QString& text, const QString& name, bool checked, QWidget* parent)
{
    auto* result = new QCheckBox(text, parent);
    result->setObjectName(name);
    result->setChecked(checked);
    return result;
}

}  // namespace

// One permission row: a status symbol and the title, the detail under the title. The symbol and the detail
// follow the probe.
class ActivityPermissionRow : public QWidget {
public:
    ActivityPermissionRow(const QString& title, const QString& name, QWidget* parent) : QWidget(parent)
    {
        setObjectName(name);
        auto* grid = new QHBoxLayout(this);
        grid->setContentsMargins(0, 0, 0, 0);
        m_mark = PaneStyle::label(QString(), Text::caption, Tint::secondary, this);
        m_mark->setObjectName(QStringLiteral("status"));
        grid->addWidget(m_mark, 0, Qt::AlignTop);
        auto* words = new QWidget(this);
        QVBoxLayout* lines = column(words);
        QLabel* heading = line(title, Text::caption, Tint::primary, QStringLiteral("title"), words);
        heading->setFont(PaneStyle::font(Text::caption, QFont::Medium));
        lines->addWidget(heading);
        m_detail = line(QString(), Text::caption2, Tint::secondary, QStringLiteral("detail"), words);
        lines->addWidget(m_detail);
        grid->addWidget(words, 1);
    }

    void follow(std::optional<bool> status, const QString& detail)
    {
        const Tint tint = !status ? Tint::secondary : *status ? Tint::green : Tint::orange;
        const char* symbol = !status ? kCircleSymbol : *status ? PaneStyle::checkmarkSymbol : kCrossSymbol;
        m_mark->setText(QString::fromUtf8(symbol));
        PaneStyle::setTint(m_mark, tint);
        m_detail->setText(detail);
    }

private:
    QLabel* m_mark;
    QLabel* m_detail;
};

// A line of a list whose length follows the service (the last capture's lines, the reasons a read failed).
struct ActivityCaptionItem {
    QString text;
    Tint tint = Tint::secondary;
    int maxLines = 0;
};

class ActivityCaptionRow : public QLabel {
public:
    ActivityCaptionRow(const QString& name, QWidget* parent) : QLabel(parent)
    {
        setObjectName(name);
        setWordWrap(true);
        setFont(PaneStyle::font(Text::caption2));
    }

    void fill(const ActivityCaptionItem& item)
    {
        setText(item.text);
        PaneStyle::setTint(this, item.tint);
        setMaximumHeight(item.maxLines > 0 ? fontMetrics().lineSpacing() * item.maxLines : QWIDGETSIZE_MAX);
    }
};

// One excluded application: its name and a button that lets it be recorded again.
class ExcludedAppRow : public QWidget {
public:
    ExcludedAppRow(std::function<void(const QString&)> remove, QWidget* parent) : QWidget(parent)
    {
        auto* rowLayout = new QHBoxLayout(this);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        m_name = line(QString(), Text::callout, Tint::primary, QStringLiteral("name"), this);
        rowLayout->addWidget(m_name);
        rowLayout->addStretch(1);
        QPushButton* removeButton = button(QStringLiteral("Remove"), QStringLiteral("remove"), this);
        connect(removeButton, &QPushButton::clicked, this, [this, remove = std::move(remove)] { remove(m_bundleID); });
        rowLayout->addWidget(removeButton);
    }

    void fill(const ActivityRunningAppOption& app)
    {
        m_bundleID = app.bundleID;
        setObjectName(QStringLiteral("excluded:") + app.bundleID);
        m_name->setText(app.name);
    }

private:
    QLabel* m_name;
    QString m_bundleID;
};

class ActivityCaptionRows : public RowColumn<ActivityCaptionRow> {
public:
    using RowColumn<ActivityCaptionRow>::RowColumn;
};

class ActivityExcludedRows : public RowColumn<ExcludedAppRow> {
public:
    using RowColumn<ExcludedAppRow>::RowColumn;
};

namespace {

bool setting(const char* key)
{
    return SettingsStore::boolValue(key, false);
}

// What the last capture holds, line by line, and what it lacks.
QList<ActivityCaptionItem> lastCaptureLines(const ActivityData::Sample& sample, const std::optional<QString>& tabError)
{
    QList<ActivityCaptionItem> lines;
    const auto add = [&lines](const QString& text, Tint tint, int maxLines = 0) {
        lines.append({text, tint, maxLines});
    };
    constexpr int kTwoLines = 2;
    add(QStringLiteral("App: ") + sample.appName, Tint::secondary);
    const BrowserTable::Browser* browser = BrowserTable::find(sample.bundleID);
    if (browser)
        add(QStringLiteral("Browser channel: ") + browser->displayName, Tint::secondary);
    if (sample.domain)
        add(QStringLiteral("Domain: ") + *sample.domain, Tint::secondary);
    const bool titleIsName = sample.windowTitle == sample.appName;
    if (sample.pageTitle)
        add(QStringLiteral("Title: ") + *sample.pageTitle, Tint::secondary, kTwoLines);
    if (!titleIsName)
        add(QStringLiteral("Window: ") + sample.windowTitle, Tint::secondary, kTwoLines);
    else if (!sample.pageTitle && !sample.ideContext)
        add(QStringLiteral("Window title not captured \u2014 only app name available."), Tint::orange);
    if (const std::optional<ActivityData::IDEContext>& ide = sample.ideContext) {
        const QList<std::pair<QString, std::optional<QString>>> fields{
            {QStringLiteral("Workspace: "), ide->workspaceName},
            {QStringLiteral("File: "), ide->documentName},
            {QStringLiteral("Branch: "), ide->branchName},
            {QStringLiteral("Context: "), ide->contextLabel},
        };
        for (const auto& [label, value] : fields)
            if (value)
                add(label + *value, Tint::secondary);
    }
    if (sample.url) {
        if (setting(SettingsKeys::activityCaptureFullURLs))
            add(QStringLiteral("URL: ") + *sample.url, Tint::secondary, kTwoLines);
        else
            add(QStringLiteral("Full URL captured locally; enable \u201CCapture full browser URLs\u201D to upload it."),
                Tint::secondary);
    }
    if (!sample.domain && browser) {
        add(QStringLiteral("No domain captured for this browser tab."), Tint::orange);
        if (BrowserAutomationTexts::isAccessRefusal(tabError))
            add(BrowserAutomationTexts::automationGuidance(sample.bundleID), Tint::orange);
    }
    return lines;
}

}  // namespace

ActivitySettingsSection::ActivitySettingsSection(ActivityTrackingService& activity, ActivitySignIn& signIn,
                                                 AccessibilitySwitch* accessibility, QWidget* parent)
    : QWidget(parent),
      m_activity(activity),
      m_signIn(signIn),
      m_accessibility(accessibility),
      m_trackingEnabled(setting(SettingsKeys::activityTrackingEnabled)),
      m_trackingPaused(setting(SettingsKeys::activityTrackingPaused)),
      m_captureFullURLs(setting(SettingsKeys::activityCaptureFullURLs)),
      m_excludedBundleIDs(ActivityExclusions::storedBundleIDs())
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QLabel* header = PaneStyle::label(headerText(), Text::headline, Tint::secondary, this);
    header->setObjectName(QStringLiteral("sectionHeader"));
    outer->addWidget(header);

    QFrame* card = PaneStyle::groupCard(this);
    auto* blocks = static_cast<QVBoxLayout*>(card->layout());
    blocks->setSpacing(kBlockSpacing);
    // Every block is made once and follows the service in place, so that what the user is typing in the domains
    // editor, and the focus anywhere in the section, survive every change of the service.
    makeUpper(card, blocks);
    m_domains = makeDomainsEditor();
    m_domains->setParent(card);
    blocks->addWidget(m_domains);
    makeLower(card, blocks);
    outer->addWidget(card);

    for (const QString& text : footerTexts()) {
        QLabel* footer = line(text, Text::caption, Tint::secondary, QStringLiteral("sectionFooter"), this);
        if (!m_urlFooter)
            m_urlFooter = footer;
        outer->addWidget(footer);
    }

    for (auto signal : {&ActivityTrackingService::isRunningChanged, &ActivityTrackingService::lastSampleChanged,
                        &ActivityTrackingService::uploadStatusChanged, &ActivityTrackingService::isUploadingChanged,
                        &ActivityTrackingService::bufferedBlockCountChanged,
                        &ActivityTrackingService::browserAutomationStatusChanged,
                        &ActivityTrackingService::captureStatusChanged,
                        &ActivityTrackingService::permissionProbeResultChanged})
        connect(&m_activity, signal, this, &ActivitySettingsSection::rebuild);
    // The stored switches changed through the service (another section, the consent sheet, a sign-out): every
    // section shows what is stored, not what it last set itself.
    connect(&m_activity, &ActivityTrackingService::switchesChanged, this, &ActivitySettingsSection::reloadTrackingSwitches);
    connect(&m_activity, &ActivityTrackingService::trackingActiveChanged, this, &ActivitySettingsSection::rebuild);
    // The sheet has closed: the switches show what it stored.
    connect(&m_activity, &ActivityTrackingService::showConsentSheetChanged, this, [this] {
        if (!m_activity.showConsentSheet())
            reloadTrackingSwitches();
        rebuild();
    });
    connect(&m_signIn, &ActivitySignIn::changed, this, &ActivitySettingsSection::rebuild);
    ActivityConsentSheet::of(m_activity).attach(this);
    rebuild();
    followUpper();
    followLower();
}

ActivitySettingsSection::~ActivitySettingsSection() = default;

QMenu* ActivitySettingsSection::appPicker() const
{
    return m_picker;
}

QString ActivitySettingsSection::headerText()
{
    return QStringLiteral("Activity tracking");
}

QStringList ActivitySettingsSection::footerTexts(bool fullURLSwitchShown)
{
    const QString fullURL = fullURLSwitchShown ? QStringLiteral("full URL only if enabled above")
                                               : QStringLiteral("full URL only if \"Capture full browser URLs\" is on");
    return {
        QStringLiteral("Logs app names and window titles every 15 seconds. ")
            + BrowserAutomationTexts::browserNames(QStringLiteral("and"))
            + QStringLiteral(" contribute the active tab domain (%1). Nothing is recorded while you are idle, in a "
                             "meeting, or when tracking is paused.").arg(fullURL),
        QStringLiteral("Tip for Cursor users: set \"window.title\": \"${rootName} - ${activeEditorShort} - Cursor\" in "
                       "Cursor settings so the Activity page can show the repo and file you were working on. Agent "
                       "mode may only expose the workspace name."),
    };
}

void ActivitySettingsSection::rebuild()
{
    // Followed from the event loop, after the caller has returned: a row's button may change the list it is in.
    if (m_followQueued)
        return;
    m_followQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_followQueued = false;
        followUpper();
        followLower();
    });
    const bool controls = setting(SettingsKeys::activityTrackingConsentCompleted) && m_trackingEnabled;
    m_domains->setVisible(controls);
}

void ActivitySettingsSection::later(std::function<void(ActivityTrackingService&)> work)
{
    // The service outlives every section; the queued work holds the service, not the section.
    QPointer<ActivityTrackingService> activity(&m_activity);
    QTimer::singleShot(0, &m_activity, [activity, work = std::move(work)] {
        if (activity)
            work(*activity);
    });
}

void ActivitySettingsSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshOnAppear();
}

void ActivitySettingsSection::refreshOnAppear()
{
    reloadTrackingSwitches();
    m_captureFullURLs = setting(SettingsKeys::activityCaptureFullURLs);
    m_loadingDomains = true;
    m_domainsEditor->setPlainText(ActivityExclusions::storedDomainsText());
    m_loadingDomains = false;
    m_excludedBundleIDs = ActivityExclusions::storedBundleIDs();
    later([](ActivityTrackingService& activity) { activity.applyTrackingState(); });
    later([](ActivityTrackingService& activity) { activity.refreshBrowserAutomationStatus(); });
    // Desktop reads wait on the window system and the accessibility bus: they are awaited, never made here.
    m_activity.runPermissionProbe();
    m_activity.refreshBufferedBlockCount();
    refreshRunningApps();
    rebuild();
}

void ActivitySettingsSection::reloadTrackingSwitches()
{
    m_trackingEnabled = setting(SettingsKeys::activityTrackingEnabled);
    m_trackingPaused = setting(SettingsKeys::activityTrackingPaused);
    rebuild();
}

void ActivitySettingsSection::makeUpper(QWidget* card, QVBoxLayout* blocks)
{
    m_review = new QWidget(card);
    QVBoxLayout* review = column(m_review);
    review->addWidget(line(QStringLiteral("Activity tracking is off until you review what is captured and opt in."),
                           Text::caption, Tint::secondary, QStringLiteral("reviewPrompt"), m_review));
    m_reviewButton = button(QStringLiteral("Review activity tracking\u2026"), QStringLiteral("review"), m_review);
    connect(m_reviewButton, &QPushButton::clicked, this, [this] { m_activity.setShowConsentSheet(true); });
    review->addWidget(m_reviewButton, 0, Qt::AlignLeft);
    blocks->addWidget(m_review);

    m_tracking = toggle(QStringLiteral("Activity tracking"), QStringLiteral("trackingEnabled"), false, card);
    connect(m_tracking, &QCheckBox::clicked, this, &ActivitySettingsSection::changeTrackingEnabled);
    blocks->addWidget(m_tracking);

    m_tracked = new QWidget(card);
    QVBoxLayout* tracked = column(m_tracked);
    tracked->setSpacing(kBlockSpacing);
    tracked->addWidget(makePermissionsHelp(m_tracked));
    m_paused = toggle(QStringLiteral("Paused"), QStringLiteral("trackingPaused"), false, m_tracked);
    connect(m_paused, &QCheckBox::clicked, this, &ActivitySettingsSection::changeTrackingPaused);
    tracked->addWidget(m_paused);
    m_fullURLs = toggle(QStringLiteral("Capture full browser URLs"), QStringLiteral("captureFullURLs"), false, m_tracked);
    connect(m_fullURLs, &QCheckBox::clicked, this, &ActivitySettingsSection::changeCaptureFullURLs);
    tracked->addWidget(m_fullURLs);
    tracked->addWidget(makeExcludedApps(m_tracked));
    blocks->addWidget(m_tracked);
}

void ActivitySettingsSection::followUpper()
{
    const bool signedIn = m_signIn.isSignedIn();
    const bool consent = setting(SettingsKeys::activityTrackingConsentCompleted);
    m_review->setVisible(!consent);
    m_reviewButton->setEnabled(signedIn);
    m_tracking->setVisible(consent);
    m_tracking->setEnabled(signedIn);
    m_tracking->setChecked(m_trackingEnabled);
    m_tracked->setVisible(consent && m_trackingEnabled);
    // The switch lives in the tracked block: with it hidden, "above" would point at nothing.
    m_urlFooter->setText(footerTexts(m_tracked->isVisibleTo(this)).constFirst());
    m_paused->setChecked(m_trackingPaused);
    m_fullURLs->setChecked(m_captureFullURLs);
    followPermissionsHelp();
    followExcludedApps();
}

QWidget* ActivitySettingsSection::makePermissionsHelp(QWidget* parent)
{
    const auto [block, layout] = titledBlock(QStringLiteral("permissionsHelp"),
                                             QStringLiteral("Permissions for Cursor, Chrome, and other apps"),
                                             Tint::primary, QFont::DemiBold, parent, kHelpInset);
    layout->addWidget(line(QStringLiteral("Other time-tracking apps ask to control each application with scripts. "
                                          "Vesk Assistant works differently on this desktop: it reads the window list "
                                          "and the accessibility bus, as the rows below show."),
                           Text::caption, Tint::secondary, QStringLiteral("intro"), block));
    auto* accessibility = new ActivityPermissionRow(
        QStringLiteral("Accessibility \u2192 assistive technologies (the accessibility bus)"),
        QStringLiteral("accessibilityRow"), block);
    accessibility->follow(std::nullopt, QStringLiteral("Required for browser tabs, and for window titles where the "
                                                       "window list cannot give them."));
    layout->addWidget(accessibility);
    m_accessibilityRow = accessibility;
    auto* windowList = new ActivityPermissionRow(QStringLiteral("Window list \u2192 this desktop's window system (X11)"),
                                         QStringLiteral("windowListRow"), block);
    layout->addWidget(windowList);
    m_windowListRow = windowList;
    auto* browserPages = new ActivityPermissionRow(
        QStringLiteral("Browser pages \u2192 Google Chrome, Firefox and others on the accessibility bus"),
        QStringLiteral("browserPagesRow"), block);
    browserPages->follow(std::nullopt,
                         QStringLiteral("Only needed for tab domain/URL. Not required for Cursor. Chrome, Chromium, "
                                        "Brave and Edge show their pages only when started with "
                                        "--force-renderer-accessibility; Firefox needs nothing more."));
    layout->addWidget(browserPages);

    m_accessibilityOn = PaneStyle::symbolLine(
        QString::fromUtf8(PaneStyle::checkmarkSymbol),
        QStringLiteral("Accessibility is on \u2014 window titles should work after quit + relaunch"), Text::caption,
        Tint::green, QStringLiteral("accessibilityOn"), block);
    layout->addWidget(m_accessibilityOn);
    m_accessibilityOff = new QWidget(block);
    QVBoxLayout* off = column(m_accessibilityOff);
    off->addWidget(line(QStringLiteral("Accessibility is still off. Applications started before it is switched on "
                                       "must be reopened."),
                        Text::caption, Tint::orange, QStringLiteral("accessibilityOff"), m_accessibilityOff));
    if (QPushButton* switchOn = accessibilityButton(m_accessibilityOff))
        off->addWidget(switchOn, 0, Qt::AlignLeft);
    layout->addWidget(m_accessibilityOff);
    return block;
}

void ActivitySettingsSection::followPermissionsHelp()
{
    const std::optional<ActivityPermissionProbe::Result>& probe = m_activity.permissionProbeResult();
    static_cast<ActivityPermissionRow*>(m_accessibilityRow)
        ->follow(probe ? std::optional<bool>(probe->accessibilityTrusted) : std::nullopt,
                 QStringLiteral("Required for browser tabs, and for window titles where the window list cannot give "
                                "them."));
    // Where the window list cannot be read (a Wayland session, no X server) the row says why.
    const bool windowListFails = probe && !probe->systemEventsWorks;
    static_cast<ActivityPermissionRow*>(m_windowListRow)
        ->follow(probe ? std::optional<bool>(probe->systemEventsWorks) : std::nullopt,
                 windowListFails && probe->systemEventsError
                     ? *probe->systemEventsError
                     : QStringLiteral("The application in front, window titles and idle time."));
    m_accessibilityOn->setVisible(probe && probe->accessibilityTrusted);
    m_accessibilityOff->setVisible(probe && !probe->accessibilityTrusted);
}

QWidget* ActivitySettingsSection::makeExcludedApps(QWidget* parent)
{
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("excludedApps"));
    QVBoxLayout* layout = column(block);
    auto* header = new QHBoxLayout;
    header->addWidget(PaneStyle::label(QStringLiteral("Excluded apps"), Text::body, Tint::primary, block));
    header->addStretch(1);
    QPushButton* add = button(QStringLiteral("Add app\u2026"), QStringLiteral("addApp"), block);
    connect(add, &QPushButton::clicked, this, &ActivitySettingsSection::openAppPicker);
    header->addWidget(add);
    layout->addLayout(header);
    m_noAppsExcluded = line(QStringLiteral("No apps excluded."), Text::caption, Tint::secondary,
                            QStringLiteral("noAppsExcluded"), block);
    layout->addWidget(m_noAppsExcluded);
    m_excludedRows = std::make_unique<ActivityExcludedRows>(
        layout,
        [this, block] {
            return new ExcludedAppRow([this](const QString& id) { removeExcludedApp(id); }, block);
        },
        layout->count());
    m_excludedApps = block;
    return block;
}

void ActivitySettingsSection::followExcludedApps()
{
    m_noAppsExcluded->setVisible(m_excludedBundleIDs.isEmpty());
    m_excludedRows->fill(m_excludedBundleIDs.isEmpty()
                             ? QList<ActivityRunningAppOption>()
                             : ActivityExclusions::excludedAppRows(m_excludedBundleIDs, m_runningApps));
}

void ActivitySettingsSection::makeLower(QWidget* card, QVBoxLayout* blocks)
{
    m_lower = new QWidget(card);
    QVBoxLayout* layout = column(m_lower);
    layout->setSpacing(kBlockSpacing);
    m_activeLine = PaneStyle::symbolLine(
        QString::fromUtf8(kActiveSymbol),
        LinuxWording::apply(QStringLiteral("Tracking active \u2014 small green badge on menu bar star")), Text::caption,
        Tint::green, QStringLiteral("statusLine"), m_lower);
    layout->addWidget(m_activeLine);
    m_pausedLine = PaneStyle::symbolLine(QString::fromUtf8(kPausedSymbol), QStringLiteral("Tracking paused"),
                                         Text::caption, Tint::secondary, QStringLiteral("statusLine"), m_lower);
    layout->addWidget(m_pausedLine);
    m_backlog = line(QString(), Text::caption, Tint::secondary, QStringLiteral("backlog"), m_lower);
    layout->addWidget(m_backlog);
    m_uploadNotice = line(QString(), Text::caption, Tint::secondary, QStringLiteral("uploadNotice"), m_lower);
    layout->addWidget(m_uploadNotice);
    m_uploadError = line(QString(), Text::caption, Tint::red, QStringLiteral("uploadError"), m_lower);
    layout->addWidget(m_uploadError);
    m_lastUpload = line(QString(), Text::caption2, Tint::secondary, QStringLiteral("lastUpload"), m_lower);
    layout->addWidget(m_lastUpload);
    m_automationSummary = line(QString(), Text::caption, Tint::secondary, QStringLiteral("automationSummary"), m_lower);
    layout->addWidget(m_automationSummary);
    m_automationHelp = makeAutomationHelp(m_lower);
    layout->addWidget(m_automationHelp);

    const Block capture =
        titledBlock(QStringLiteral("lastCapture"), QStringLiteral("Last capture"), Tint::primary, QFont::Medium, m_lower);
    m_lastCapture = capture.widget;
    m_captureLines = std::make_unique<ActivityCaptionRows>(
        capture.layout, [this] { return new ActivityCaptionRow(QStringLiteral("captureLine"), m_lastCapture); },
        capture.layout->count());
    layout->addWidget(m_lastCapture);

    const Block diagnostics = titledBlock(QStringLiteral("captureDiagnostics"), QStringLiteral("Capture diagnostics"),
                                          Tint::primary, QFont::Medium, m_lower);
    m_diagnostics = diagnostics.widget;
    m_diagnosticsText = line(QString(), Text::caption2, Tint::secondary, QStringLiteral("diagnostics"), m_diagnostics);
    m_diagnosticsText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    diagnostics.layout->addWidget(m_diagnosticsText);
    layout->addWidget(m_diagnostics);
    m_accessibilityWarning = line(QString(), Text::caption2, Tint::orange, QStringLiteral("accessibilityWarning"), m_lower);
    layout->addWidget(m_accessibilityWarning);

    m_testCapture = button(QStringLiteral("Test capture (last active app)"), QStringLiteral("testCapture"), m_lower);
    connect(m_testCapture, &QPushButton::clicked, this, [this] { testCapture(std::nullopt); });
    layout->addWidget(m_testCapture, 0, Qt::AlignLeft);
    m_browserReadError = line(QString(), Text::caption, Tint::orange, QStringLiteral("browserReadError"), m_lower);
    layout->addWidget(m_browserReadError);
    m_retry = button(QStringLiteral("Retry browser capture"), QStringLiteral("retryBrowserCapture"), m_lower);
    // The browser retried is the one the last sample came from; without one, Google Chrome.
    connect(m_retry, &QPushButton::clicked, this, [this] { testCapture(m_retryBrowser); });
    layout->addWidget(m_retry, 0, Qt::AlignLeft);
    m_upload = button(QString(), QStringLiteral("uploadNow"), m_lower);
    connect(m_upload, &QPushButton::clicked, this, &ActivitySettingsSection::uploadNow);
    layout->addWidget(m_upload, 0, Qt::AlignLeft);
    blocks->addWidget(m_lower);
}

void ActivitySettingsSection::followLower()
{
    const bool shown = setting(SettingsKeys::activityTrackingConsentCompleted) && m_trackingEnabled;
    m_lower->setVisible(shown);
    if (!shown)
        return;
    const bool signedIn = m_signIn.isSignedIn();
    m_activeLine->setVisible(m_activity.isTrackingActive());
    m_pausedLine->setVisible(!m_activity.isTrackingActive() && m_trackingPaused);
    const int count = m_activity.bufferedBlockCount();
    m_backlog->setVisible(count >= 1);
    m_backlog->setText(QString::number(count) + QStringLiteral(" block(s) waiting to upload."));
    const std::optional<QString>& notice = m_activity.lastUploadNotice();
    m_uploadNotice->setVisible(notice.has_value());
    m_uploadNotice->setText(notice.value_or(QString()));
    const std::optional<QString>& error = m_activity.lastUploadError();
    m_uploadError->setVisible(error.has_value());
    m_uploadError->setText(QStringLiteral("Last upload failed: ") + error.value_or(QString()));
    const std::optional<QDateTime>& at = m_activity.lastUploadAt();
    m_lastUpload->setVisible(at.has_value());
    if (at)
        m_lastUpload->setText(QStringLiteral("Last upload: ")
                              + QLocale().toString(at->toLocalTime().time(), QLocale::ShortFormat));
    m_automationSummary->setText(BrowserAutomationTexts::summaryText(m_activity.browserAutomationStatus()));

    const std::optional<ActivityPermissionProbe::Result>& probe = m_activity.permissionProbeResult();
    const bool automationFails = probe && (!probe->systemEventsWorks || !probe->chromeAutomationWorks);
    m_automationHelp->setVisible(automationFails);
    QList<ActivityCaptionItem> reasons;
    if (automationFails)
        for (const std::optional<QString>& reason : {probe->systemEventsError, probe->chromeAutomationError})
            if (reason)
                reasons.append({*reason, Tint::orange});
    m_automationReasons->fill(reasons);

    const std::optional<ActivityData::Sample>& sample = m_activity.lastSample();
    m_lastCapture->setVisible(sample.has_value());
    m_captureLines->fill(sample ? lastCaptureLines(*sample, m_activity.lastTabDetectionError()) : QList<ActivityCaptionItem>());
    const std::optional<QString>& diagnostics = m_activity.lastCaptureDiagnostics();
    m_diagnostics->setVisible(diagnostics.has_value());
    m_diagnosticsText->setText(diagnostics.value_or(QString()));
    // The desktop's accessibility is on, yet the window titles of the application the probe looked at could not
    // be read: that application joined before the bus was switched on.
    const bool unreadable = probe && probe->accessibilityTrusted && probe->accessibilityProbeApp
        && !probe->accessibilityReadWorks;
    m_accessibilityWarning->setVisible(unreadable);
    if (unreadable)
        m_accessibilityWarning->setText(LinuxWording::apply(
            QStringLiteral("Accessibility is switched on but this build still cannot read the window titles of ")
            + *probe->accessibilityProbeApp
            + QStringLiteral(". Applications started before it was switched on stay off the accessibility bus: quit "
                             "and reopen them, then quit (\u2318Q) and relaunch.")));

    const bool canCapture = signedIn && m_trackingEnabled && !m_trackingPaused;
    m_testCapture->setEnabled(canCapture);
    const std::optional<QString>& tabError = m_activity.lastTabDetectionError();
    const bool fromBrowser = sample && BrowserTable::find(sample->bundleID);
    m_browserReadError->setVisible(fromBrowser && tabError);
    m_browserReadError->setText(QStringLiteral("Last browser read failed: ") + tabError.value_or(QString()));
    m_retry->setEnabled(canCapture);
    m_retryBrowser = fromBrowser ? sample->bundleID : kChromeIdentity;

    const bool uploading = m_activity.isUploading();
    m_upload->setText(uploading ? QStringLiteral("Uploading\u2026") : QStringLiteral("Upload now"));
    m_upload->setIcon(uploading ? QIcon::fromTheme(QStringLiteral("go-up")) : QIcon());
    m_upload->setEnabled(signedIn && count > 0 && !uploading);
}

QWidget* ActivitySettingsSection::makeAutomationHelp(QWidget* parent)
{
    const auto [block, layout] = titledBlock(QStringLiteral("automationHelp"),
                                             QStringLiteral("Some activity cannot be read on this desktop"), Tint::orange,
                                             QFont::DemiBold, parent, kHelpInset);
    QWidget* reasonsParent = block;
    m_automationReasons = std::make_unique<ActivityCaptionRows>(
        layout, [reasonsParent] { return new ActivityCaptionRow(QStringLiteral("reason"), reasonsParent); },
        layout->count());
    QLabel* steps = line(
        QStringLiteral("Window titles come from the desktop's window list and browser tabs from the accessibility bus; "
                       "neither is a permission given to one app here.\n\n"
                       "1. Log in to an X11 session for the window list, window titles and idle time.\n"
                       "2. Switch on your desktop's accessibility support (assistive technologies).\n"
                       "3. Start Chrome, Chromium, Brave or Edge with the command below (or add the flag to its "
                       "launcher); Firefox needs nothing more.\n"
                       "4. Quit and reopen the browser, switch to it, then click \u201CCheck again\u201D."),
        Text::caption2, Tint::secondary, QStringLiteral("steps"), block);
    steps->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(steps);

    QFrame* commandBox = PaneStyle::card(block, PaneStyle::colour(Tint::secondary, palette()), kCommandOpacity,
                                         kCommandRadius, kCommandInset);
    QLabel* command = PaneStyle::label(BrowserAutomationTexts::rendererAccessibilityCommand(), Text::caption2,
                                       Tint::primary, commandBox);
    command->setObjectName(QStringLiteral("command"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(command->font().pointSizeF());
    command->setFont(mono);
    command->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    commandBox->layout()->addWidget(command);
    layout->addWidget(commandBox, 0, Qt::AlignLeft);

    auto* buttons = new QHBoxLayout;
    if (QPushButton* switchOn = accessibilityButton(block))
        buttons->addWidget(switchOn);
    QPushButton* copy = button(QStringLiteral("Copy command"), QStringLiteral("copyCommand"), block);
    connect(copy, &QPushButton::clicked, this, [] {
        QGuiApplication::clipboard()->setText(BrowserAutomationTexts::rendererAccessibilityCommand(), QClipboard::Clipboard);
    });
    buttons->addWidget(copy);
    QPushButton* again = button(QStringLiteral("Check again"), QStringLiteral("checkAgain"), block);
    connect(again, &QPushButton::clicked, this, [activity = QPointer<ActivityTrackingService>(&m_activity)] {
        if (activity)
            activity->requestAutomationPrompts();
    });
    buttons->addWidget(again);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    return block;
}

QWidget* ActivitySettingsSection::makeDomainsEditor()
{
    auto* block = new QWidget(this);
    block->setObjectName(QStringLiteral("excludedDomains"));
    QVBoxLayout* layout = column(block);
    layout->addWidget(PaneStyle::label(QStringLiteral("Excluded domains"), Text::body, Tint::primary, block));
    m_domainsEditor = new QPlainTextEdit(block);
    m_domainsEditor->setObjectName(QStringLiteral("domains"));
    m_domainsEditor->setPlaceholderText(QStringLiteral("One domain per line (for example news.example.com)"));
    m_domainsEditor->setTabChangesFocus(true);
    const int lineHeight = m_domainsEditor->fontMetrics().lineSpacing();
    const int frame = 2 * (m_domainsEditor->frameWidth() + static_cast<int>(m_domainsEditor->document()->documentMargin()));
    m_domainsEditor->setMinimumHeight(lineHeight * kDomainLinesMin + frame);
    m_domainsEditor->setMaximumHeight(lineHeight * kDomainLinesMax + frame);
    m_domainsEditor->setPlainText(ActivityExclusions::storedDomainsText());
    m_domainsEditor->installEventFilter(this);
    connect(m_domainsEditor, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_loadingDomains)
            saveExcludedDomains(false);
    });
    layout->addWidget(m_domainsEditor);
    layout->addWidget(line(QStringLiteral("Matching browser tabs are skipped entirely."), Text::caption, Tint::secondary,
                           QStringLiteral("domainsNote"), block));
    return block;
}

bool ActivitySettingsSection::eventFilter(QObject* watched, QEvent* event)
{
    // Submitting the list: Ctrl+Return, or leaving the field.
    if (watched == m_domainsEditor) {
        if (event->type() == QEvent::FocusOut) {
            saveExcludedDomains(true);
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                && key->modifiers().testFlag(Qt::ControlModifier)) {
                saveExcludedDomains(true);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ActivitySettingsSection::changeTrackingEnabled(bool enabled)
{
    m_trackingEnabled = enabled;
    if (enabled) {
        m_activity.enableTracking();
    } else {
        m_activity.disableTracking();
        m_trackingPaused = false;
    }
    QTimer::singleShot(0, this, &ActivitySettingsSection::reloadTrackingSwitches);
    rebuild();
}

void ActivitySettingsSection::changeTrackingPaused(bool paused)
{
    m_trackingPaused = paused;
    if (paused)
        m_activity.pauseTracking();
    else
        m_activity.resumeTracking();
    QTimer::singleShot(0, this, &ActivitySettingsSection::reloadTrackingSwitches);
    rebuild();
}

void ActivitySettingsSection::changeCaptureFullURLs(bool capture)
{
    m_captureFullURLs = capture;
    SettingsStore::setValue(SettingsKeys::activityCaptureFullURLs, capture);
    later([](ActivityTrackingService& activity) { activity.applyTrackingState(); });
    rebuild();
}

QPushButton* ActivitySettingsSection::accessibilityButton(QWidget* parent)
{
    if (!m_accessibility)
        return nullptr;
    QPushButton* switchOn = button(QStringLiteral("Switch on accessibility support"),
                                   QStringLiteral("switchOnAccessibility"), parent);
    connect(switchOn, &QPushButton::clicked, this, &ActivitySettingsSection::switchOnAccessibility);
    return switchOn;
}

void ActivitySettingsSection::switchOnAccessibility()
{
    if (!m_accessibility)
        return;
    [](QPointer<AccessibilitySwitch> accessibility, QPointer<ActivityTrackingService> activity) -> QCoro::Task<> {
        QCoro::Task<bool> request = accessibility->switchOn();
        co_await std::move(request);
        if (activity) {
            QCoro::Task<> probing = activity->runPermissionProbe();
            co_await std::move(probing);
        }
    }(m_accessibility, &m_activity);
}

void ActivitySettingsSection::refreshRunningApps()
{
    [](QPointer<ActivitySettingsSection> self, QPointer<ActivityTrackingService> activity) -> QCoro::Task<> {
        QCoro::Task<QList<ActivityRunningAppOption>> listing = activity->runningAppOptions();
        QList<ActivityRunningAppOption> options = co_await std::move(listing);
        if (!self)
            co_return;
        self->m_runningApps = std::move(options);
        self->rebuild();
    }(this, &m_activity);
}

void ActivitySettingsSection::openAppPicker()
{
    m_showAppPicker = true;
    QPoint at = mapToGlobal(QPoint(0, 0));
    if (m_excludedApps->isVisible())
        at = m_excludedApps->mapToGlobal(QPoint(0, m_excludedApps->height()));
    // The rows are the applications on the desktop when the picker opens, read without blocking this thread.
    [](QPointer<ActivitySettingsSection> self, QPointer<ActivityTrackingService> activity,
       QPoint at) -> QCoro::Task<> {
        QCoro::Task<QList<ActivityRunningAppOption>> listing = activity->runningAppOptions();
        QList<ActivityRunningAppOption> options = co_await std::move(listing);
        if (self && self->m_showAppPicker)
            self->showAppPicker(options, at);
    }(this, &m_activity, at);
}

void ActivitySettingsSection::showAppPicker(const QList<ActivityRunningAppOption>& options, const QPoint& at)
{
    m_runningApps = options;
    if (m_picker)
        m_picker->close();
    auto* picker = new QMenu(this);
    picker->setObjectName(QStringLiteral("appPicker"));
    picker->setAttribute(Qt::WA_DeleteOnClose);
    for (const ActivityRunningAppOption& option : options) {
        QAction* row = picker->addAction(option.name);
        row->setData(option.bundleID);
        row->setEnabled(!m_excludedBundleIDs.contains(option.bundleID));
        connect(row, &QAction::triggered, this, [this, id = option.bundleID] { excludeApp(id); });
    }
    connect(picker, &QMenu::aboutToHide, this, [this] { m_showAppPicker = false; });
    m_picker = picker;
    picker->popup(at);
}

void ActivitySettingsSection::excludeApp(const QString& bundleID)
{
    m_excludedBundleIDs.insert(bundleID);
    saveExcludedBundleIDs();
    m_showAppPicker = false;
    if (m_picker)
        m_picker->close();
}

void ActivitySettingsSection::removeExcludedApp(const QString& bundleID)
{
    m_excludedBundleIDs.remove(bundleID);
    saveExcludedBundleIDs();
}

void ActivitySettingsSection::saveExcludedBundleIDs()
{
    ActivityExclusions::storeBundleIDs(m_excludedBundleIDs);
    later([](ActivityTrackingService& activity) { activity.applyTrackingState(); });
    rebuild();
}

void ActivitySettingsSection::saveExcludedDomains(bool applyTracking)
{
    // The field keeps what the user typed; the normalised list is what is stored.
    ActivityExclusions::storeDomains(ActivityExclusions::domainsFromText(m_domainsEditor->toPlainText()));
    if (applyTracking)
        later([](ActivityTrackingService& activity) { activity.applyTrackingState(); });
}

void ActivitySettingsSection::testCapture(std::optional<QString> forgetBrowser)
{
    if (forgetBrowser)
        m_activity.forgetBrowserFailure(*forgetBrowser);
    [](QPointer<ActivityTrackingService> activity) -> QCoro::Task<> {
        if (!activity)
            co_return;
        QCoro::Task<> capturing = activity->testCapture();
        co_await std::move(capturing);
    }(&m_activity);
}

void ActivitySettingsSection::uploadNow()
{
    // The flag covers uploads started here; the button stays disabled while it is set, so a second press cannot
    // start a second upload.
    [](QPointer<ActivityTrackingService> activity) -> QCoro::Task<> {
        if (!activity)
            co_return;
        activity->setUploading(true);
        QCoro::Task<> uploading = activity->uploadNow();
        co_await std::move(uploading);
        if (activity)
            activity->setUploading(false);
    }(&m_activity);
}

}  // namespace vesk
