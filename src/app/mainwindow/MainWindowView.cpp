#include "app/mainwindow/MainWindowView.h"

#include "app/mainwindow/ActivityPane.h"
#include "app/mainwindow/HomePane.h"
#include "app/mainwindow/MainWindowNavigation.h"
#include "app/mainwindow/MainWindowRules.h"
#include "app/mainwindow/MainWindowState.h"
#include "app/mainwindow/NoteQueue.h"
#include "app/mainwindow/NotesPane.h"
#include "widgets/PaneStyle.h"
#include "widgets/SessionSheet.h"
#include "app/mainwindow/SidebarRowView.h"
#include "app/mainwindow/SignInAddressRow.h"
#include "app/mainwindow/SignInWaitingRow.h"
#include "app/mainwindow/TodayStore.h"
#include "config/AppSettings.h"
#include "dictation/DictationHistoryStore.h"
#include "dictation/views/DictationHistoryView.h"
#include "meeting/account/SessionAccount.h"
#include "meeting/session/TranscriptionSession.h"
#include "platform/ScreenPlacement.h"
#include "speech/views/WhisperModelSetupView.h"

#include <QCursor>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace vesk {

namespace {

using PaneStyle::Text;

constexpr auto kWindowTitle = "Vesk Assistant";
// A move or resize settles into a place worth keeping once no other follows for this long.
constexpr std::chrono::milliseconds geometrySaveDelay{500};

DictationHistoryRow::SyncStatus rowSyncStatus(DictationEntry::SyncStatus status)
{
    switch (status) {
    case DictationEntry::SyncStatus::pending:
        return DictationHistoryRow::SyncStatus::pending;
    case DictationEntry::SyncStatus::synced:
        return DictationHistoryRow::SyncStatus::synced;
    case DictationEntry::SyncStatus::skipped:
        return DictationHistoryRow::SyncStatus::skipped;
    case DictationEntry::SyncStatus::failed:
        break;
    }
    return DictationHistoryRow::SyncStatus::failed;
}

DictationHistoryRows historyRows(const DictationHistoryStore* store)
{
    DictationHistoryRows rows;
    if (!store)
        return rows;
    for (const DictationEntry& entry : store->entries()) {
        rows.append({entry.id, entry.text, entry.createdAt,
                     entry.delivery == DictationEntry::Delivery::pasted ? DictationHistoryRow::Delivery::pasted
                                                                        : DictationHistoryRow::Delivery::panel,
                     rowSyncStatus(entry.syncStatus)});
    }
    return rows;
}

}  // namespace

MainWindowView::MainWindowView(const MainWindowServices& services, QWidget* parent)
    : QWidget(parent), m_services(services)
{
    Q_ASSERT(m_services.session && m_services.navigation);
    // The state objects of subsystems that have not joined yet, in their empty state.
    if (!m_services.notes)
        m_services.notes = new EmptyNoteQueue(this);
    if (!m_services.screenRecording)
        m_services.screenRecording = new ScreenRecordingState(this);
    if (!m_services.activity)
        m_services.activity = new ActivityTrackingState(this);

    setWindowTitle(QString::fromLatin1(kWindowTitle));
    setMinimumSize(minimumContentSize);
    placeOnScreen();
    // Kept as the user leaves it, not only at quitting: a session that ends without a clean quit keeps it too.
    m_geometrySave.setSingleShot(true);
    m_geometrySave.setInterval(geometrySaveDelay);
    connect(&m_geometrySave, &QTimer::timeout, this, &MainWindowView::rememberGeometry);

    auto* split = new QSplitter(this);
    split->setChildrenCollapsible(false);
    QWidget* sidebar = buildSidebar();
    sidebar->setMinimumWidth(sidebarMinimumWidth);
    sidebar->setMaximumWidth(sidebarMaximumWidth);
    split->addWidget(sidebar);
    auto* detail = new QWidget(split);
    m_detailLayout = new QVBoxLayout(detail);
    m_title = PaneStyle::label(QString(), Text::title3, Tint::primary, detail);
    m_title->setObjectName(QStringLiteral("navigationTitle"));
    m_title->setFont(PaneStyle::font(Text::title3, QFont::DemiBold));
    m_detailLayout->addWidget(m_title);
    split->addWidget(detail);
    split->setStretchFactor(1, 1);
    split->setSizes({sidebarDefaultWidth, minimumContentSize.width() - sidebarDefaultWidth});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);

    TranscriptionSession* session = m_services.session;
    m_modelSheet = new SessionSheet(this, {[session] { return session->modelSetup().showWhisperModelSetup(); },
                                           [session](bool shown) {
                                               shown ? session->modelSetup().openModelSetup() : session->modelSetup().closeModelSetup();
                                           },
                                           [session] {
                                               auto* setUp = new WhisperModelSetupView(session->whisperModelService());
                                               // Nothing is left to set up: the sheet lets go of the window.
                                               connect(setUp, &WhisperModelSetupView::modelsReady, session,
                                                       [session] { session->modelSetup().closeModelSetup(); },
                                                       Qt::QueuedConnection);
                                               return setUp;
                                           },
                                           0});
    m_taskSheet = new SessionSheet(this, {[session] { return session->taskDraft().showCreateTaskSheet(); },
                                          [session](bool shown) {
                                              TaskDraft& draft = session->taskDraft();
                                              shown ? draft.openCreateTaskSheet() : draft.closeCreateTaskSheet();
                                          },
                                          [panes = m_services.panes] { return panes->createTaskCard(); },
                                          createTaskSheetWidth});
    connect(&session->modelSetup(), &ModelSetupPrompt::showWhisperModelSetupChanged, m_modelSheet,
            &SessionSheet::sync);
    connect(&session->taskDraft(), &TaskDraft::showCreateTaskSheetChanged, m_taskSheet, &SessionSheet::sync);

    // The sidebar follows the session and the screen recorder; the other indicators are read at those redraws
    // and whenever their own objects announce a change.
    const auto refreshSidebarAndFooter = [this] {
        refreshSidebar();
        refreshFooter();
    };
    connect(session, &TranscriptionSession::statusChanged, this, refreshSidebarAndFooter);
    for (auto signal : {&SessionAccount::isSignedInChanged, &SessionAccount::usageSummaryChanged,
                        &SessionAccount::connectStateChanged})
        connect(&session->account(), signal, this, refreshSidebarAndFooter);
    connect(&session->account(), &SessionAccount::serviceUnreachableChanged, this, &MainWindowView::refreshFooter);
    connect(m_services.screenRecording, &ScreenRecordingState::changed, this, &MainWindowView::refreshSidebar);
    connect(m_services.notes, &NoteQueue::changed, this, &MainWindowView::refreshSidebar);
    connect(m_services.activity, &ActivityTrackingState::changed, this, &MainWindowView::refreshSidebar);
    // The today row counts the tasks due today in the today store, once the store has joined.
    if (m_services.today)
        connect(m_services.today, &TodayStore::payloadChanged, this, &MainWindowView::refreshSidebar);
    connect(m_services.navigation, &MainWindowNavigation::pendingMainWindowSectionChanged, this, [this] {
        if (isVisible())
            applyPendingSection();
    });

    refreshSidebar();
    refreshFooter();
    setSelection(MainWindowSection::home);
}

MainWindowView::~MainWindowView()
{
    if (isVisible())
        rememberGeometry();
}

void MainWindowView::placeOnScreen()
{
    // Where it was last, as far as the screen now allows (a screen may have gone or shrunk); the first time,
    // centred on the screen under the pointer. Never left to the window manager, which may put it off the bottom.
    const std::optional<QRect> saved = AppSettings::mainWindowGeometry();
    const QRect available = ScreenPlacement::framedAvailableGeometryAt(saved ? saved->center() : QCursor::pos());
    setGeometry(saved ? ScreenPlacement::fitted(*saved, available)
                      : ScreenPlacement::centred(minimumContentSize, available));
}

void MainWindowView::rememberGeometry() const
{
    AppSettings::setMainWindowGeometry(geometry());
}

void MainWindowView::hideEvent(QHideEvent* event)
{
    m_geometrySave.stop();
    rememberGeometry();
    QWidget::hideEvent(event);
}

void MainWindowView::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (isVisible())
        m_geometrySave.start();
}

void MainWindowView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (isVisible())
        m_geometrySave.start();
}

QWidget* MainWindowView::buildSidebar()
{
    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_sidebar = new QListWidget(column);
    m_sidebar->setObjectName(QStringLiteral("sidebar"));
    m_sidebar->setFrameShape(QFrame::NoFrame);
    m_sidebar->setSelectionMode(QAbstractItemView::SingleSelection);
    for (MainWindowSection section : MainWindowSections::allCases()) {
        auto* item = new QListWidgetItem(m_sidebar);
        auto* row = new SidebarRowView(section, m_sidebar);
        item->setSizeHint(row->sizeHint());
        item->setData(Qt::UserRole, MainWindowSections::rawValue(section));
        item->setData(Qt::AccessibleTextRole, MainWindowSections::title(section));
        m_sidebar->setItemWidget(item, row);
        m_rows.insert(section, row);
    }
    connect(m_sidebar, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < MainWindowSections::allCases().size())
            setSelection(MainWindowSections::allCases().at(row));
    });
    layout->addWidget(m_sidebar, 1);

    m_footer = new QWidget(column);
    m_footer->setObjectName(QStringLiteral("accountFooter"));
    m_footerLayout = new QVBoxLayout(m_footer);
    m_footerLayout->setContentsMargins(12, 8, 12, 8);
    m_footerLayout->setSpacing(6);
    layout->addWidget(m_footer);
    return column;
}

void MainWindowView::refreshSidebar()
{
    const TranscriptionSession& session = *m_services.session;
    MainWindowRules::SidebarInputs inputs;
    inputs.signedIn = session.account().isSignedIn();
    inputs.status = session.status();
    if (m_services.today && m_services.today->payload())
        inputs.tasksDueToday = static_cast<int>(m_services.today->payload()->tasks_due_today.size());
    inputs.screenPhase = m_services.screenRecording->phase();
    inputs.screenDrafts = m_services.screenRecording->draftCount();
    inputs.pendingNotes = m_services.notes->pendingNotesCount();
    inputs.activityTracking = m_services.activity->isTrackingActive();
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        it.value()->setAccessory(MainWindowRules::sidebarAccessory(it.key(), inputs));
}

void MainWindowView::refreshFooter()
{
    while (QLayoutItem* item = m_footerLayout->takeAt(0)) {
        // Deleted later: the footer is rebuilt from inside its own sign-in button's click.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const TranscriptionSession& session = *m_services.session;
    auto* divider = new QFrame(m_footer);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    m_footerLayout->addWidget(divider);
    if (session.account().isSignedIn()) {
        // Signed in is not connected: while the service cannot be reached the footer says so.
        QLabel* connected = session.account().serviceUnreachable()
            ? PaneStyle::label(SessionAccount::unreachableLine(), Text::caption, Tint::orange, m_footer)
            : PaneStyle::label(QStringLiteral("Connected to Vesk"), Text::caption, Tint::green, m_footer);
        connected->setObjectName(QStringLiteral("connectedLabel"));
        connected->setWordWrap(true);
        m_footerLayout->addWidget(connected);
    } else {
        auto* signIn = new QPushButton(QStringLiteral("Sign in to Vesk"), m_footer);
        signIn->setObjectName(QStringLiteral("footerSignIn"));
        signIn->setFont(PaneStyle::font(Text::caption));
        connect(signIn, &QPushButton::clicked, &m_services.session->account(), &SessionAccount::startBrowserSignIn);
        m_footerLayout->addWidget(signIn);
        // A sign-in that could not begin (no usable base address) says so here rather than waiting for ever.
        if (session.account().connectState().kind() == SessionLoadState::Kind::failed) {
            QLabel* error = PaneStyle::label(session.account().connectState().message(), Text::caption2, Tint::red, m_footer);
            error->setObjectName(QStringLiteral("footerSignInError"));
            error->setWordWrap(true);
            m_footerLayout->addWidget(error);
            if (const std::optional<QUrl> address = session.account().signInAddress())
                m_footerLayout->addWidget(new SignInAddressRow(*address, m_footer));
        }
        if (SignInWaitingRow::isWaiting(session.account()))
            m_footerLayout->addWidget(new SignInWaitingRow(session.account(), m_footer));
    }
    if (const auto usage = session.account().usageSummaryText()) {
        QLabel* usageLabel = PaneStyle::label(*usage, Text::caption2, Tint::secondary, m_footer);
        usageLabel->setObjectName(QStringLiteral("usageSummary"));
        usageLabel->setWordWrap(true);
        m_footerLayout->addWidget(usageLabel);
    }
}

void MainWindowView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    emit appearing();
    applyPendingSection();
    m_modelSheet->sync();
    m_taskSheet->sync();
    // The preparation belongs to the session; the window only starts it.
    m_services.meeting->prepareOnAppear();
}

void MainWindowView::applyPendingSection()
{
    const std::optional<MainWindowSection> pending = m_services.navigation->pendingMainWindowSection();
    if (!pending)
        return;
    setSelection(*pending);
    m_services.navigation->setPendingMainWindowSection(std::nullopt);
}

void MainWindowView::setSelection(MainWindowSection section)
{
    const bool changed = section != m_selection || !m_pane;
    m_selection = section;
    const int row = static_cast<int>(MainWindowSections::allCases().indexOf(section));
    if (m_sidebar->currentRow() != row) {
        const QSignalBlocker blocker(m_sidebar);
        m_sidebar->setCurrentRow(row);
    }
    if (!changed)
        return;
    if (m_pane) {
        m_detailLayout->removeWidget(m_pane);
        m_pane->hide();
        m_pane->deleteLater();
    }
    m_pane = makePane(section);
    m_detailLayout->addWidget(m_pane, 1);
    m_title->setText(MainWindowSections::title(section));
    if (isVisible())
        m_pane->show();
}

QString MainWindowView::navigationTitle() const
{
    return m_title->text();
}

QWidget* MainWindowView::makePane(MainWindowSection section)
{
    const auto owned = [this](QWidget* pane) {
        if (!pane)
            pane = new QWidget;  // the section's own view has not joined the program yet
        pane->setParent(this);
        return pane;
    };
    const auto select = [self = QPointer<MainWindowView>(this)](MainWindowSection target) {
        if (self)
            self->setSelection(target);
    };
    switch (section) {
    case MainWindowSection::home:
        return new HomePane(m_services, *m_services.notes, *m_services.activity, select, this);
    case MainWindowSection::today:
        return owned(m_services.panes->today());
    case MainWindowSection::meeting:
        return owned(m_services.panes->meeting());
    case MainWindowSection::screenRecording:
        return owned(m_services.panes->screenRecording());
    case MainWindowSection::notes:
        return new NotesPane(*m_services.session, *m_services.notes, this);
    case MainWindowSection::dictation:
        return makeDictationPane();
    case MainWindowSection::activity:
        return new ActivityPane(*m_services.activity, *m_services.panes, this);
    case MainWindowSection::settings:
        return owned(m_services.panes->settings());
    }
    return owned(nullptr);
}

QWidget* MainWindowView::makeDictationPane()
{
    auto* view = new DictationHistoryView(this);
    TranscriptionSession* session = m_services.session;
    const QPointer<DictationHistoryStore> store = m_services.dictationHistory;
    const auto refresh = [view, session, store] {
        view->setRows(historyRows(store));
        view->setSignedIn(session->account().isSignedIn());
        view->setApiBaseUrl(AppSettings::apiBaseURL());
    };
    refresh();
    connect(&session->account(), &SessionAccount::isSignedInChanged, view, refresh);
    if (store)
        connect(store, &DictationHistoryStore::entriesChanged, view, refresh);
    return view;
}

}  // namespace vesk
