#include "app/tray/MenuBarView.h"

#include "app/mainwindow/NoteQueue.h"
#include "app/mainwindow/SignInWaitingRow.h"
#include "app/tray/MenuBarStyle.h"
#include "app/tray/MenuBarViewRules.h"
#include "app/tray/SessionFollow.h"
#include "app/tray/TrayMeetingAction.h"
#include "audio/views/AudioLevelIndicator.h"
#include "core/AppNotificationCenter.h"
#include "core/Async.h"
#include "core/TextScale.h"
#include "meeting/session/TranscriptionSession.h"

#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QGridLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vesk {

namespace {

using namespace std::chrono_literals;
using namespace MenuBarViewRules;

constexpr auto tickPeriod = 1s;
const QColor& warningOrange = MenuBarStyle::systemOrange;
const QColor& errorRed = MenuBarStyle::systemRed;

void setColour(QLabel* label, std::optional<QColor> colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour ? *colour : palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
}

QLabel* makeLabel(const QString& text, std::optional<QColor> colour = std::nullopt,
                  TextScale::Text size = TextScale::Text::subheadline)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * TextScale::of(size));
    label->setFont(font);
    setColour(label, colour);
    return label;
}

QLabel* addLabel(QVBoxLayout* layout, const QString& text, std::optional<QColor> colour = std::nullopt,
                 TextScale::Text size = TextScale::Text::subheadline)
{
    QLabel* label = makeLabel(text, colour, size);
    layout->addWidget(label);
    return label;
}

// Shows `label` with `text`, or hides it when there is none.
void showOptional(QLabel* label, const std::optional<QString>& text)
{
    if (text)
        label->setText(*text);
    label->setVisible(text.has_value());
}

// A block of the column that appears and goes as a whole.
QWidget* addBlock(QVBoxLayout* column, QVBoxLayout*& layout)
{
    auto* block = new QWidget;
    layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(MenuBarView::rowSpacing);
    column->addWidget(block);
    return block;
}

QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QToolButton* actionTile(const QString& iconName, const QString& title, bool disabled)
{
    auto* tile = new QToolButton;
    tile->setIcon(QIcon::fromTheme(iconName));
    tile->setText(title);
    tile->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tile->setAutoRaise(true);
    tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    tile->setEnabled(!disabled);
    return tile;
}

}  // namespace

MenuBarView::MenuBarView(TranscriptionSession& session, const MenuBarServices& services,
                         std::function<void()> closePopover, QWidget* parent)
    : QWidget(parent), m_session(session), m_services(services), m_closePopover(std::move(closePopover))
{
    m_outer = new QHBoxLayout(this);
    m_outer->setSpacing(rowSpacing);
    m_outer->setAlignment(Qt::AlignTop);
    auto* content = new QWidget(this);
    content->setFixedWidth(columnWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(rowSpacing);
    addHeader(column);
    column->addWidget(divider());
    addSignIn(column);
    addCalendarMeeting(column);
    addTiles(column);
    addMeetingBox(column);
    addNotices(column);
    addAudioLevels(column);
    addModelSetup(column);
    column->addStretch();
    m_outer->addWidget(content, 0, Qt::AlignTop);

    using S = TranscriptionSession;
    using SessionFollow::follow;
    SessionAccount& account = session.account();
    follow(account, this, &MenuBarView::updateSignIn, &SessionAccount::isSignedInChanged,
           &SessionAccount::connectStateChanged);
    SessionFollow::followCalendar(session, this, &MenuBarView::updateCalendarMeeting);
    follow(session, this, &MenuBarView::updateCalendarMeeting, &S::statusChanged);
    follow(session, this, &MenuBarView::updateTiles, &S::statusChanged);
    follow(session.taskDraft(), this, &MenuBarView::updateTiles, &TaskDraft::showCreateTaskSheetChanged);
    follow(account, this, &MenuBarView::updateTiles, &SessionAccount::isSignedInChanged,
           &SessionAccount::usageSummaryChanged);
    follow(session, this, &MenuBarView::updateMeetingBox, &S::statusChanged, &S::hasSyncedThisTranscriptChanged);
    follow(session.finisher(), this, &MenuBarView::updateMeetingBox,
           &MeetingFinisher::isRecoveringArchivedTranscriptChanged);
    follow(session.transcript(), this, &MenuBarView::updateMeetingBox, &Transcript::segmentsChanged);
    follow(session.run(), this, &MenuBarView::updateMeetingBox, &MeetingRun::titleChanged);
    follow(session.liveCapture(), this, &MenuBarView::updateMeetingBox,
           &LiveCapture::transcriptionBacklogSecondsChanged);
    follow(session, this, &MenuBarView::updateNotices, &S::statusChanged);
    follow(session.calendar(), this, &MenuBarView::updateNotices, &CalendarFeed::calendarConnectionChanged,
           &CalendarFeed::calendarSyncErrorChanged);
    follow(account, this, &MenuBarView::updateNotices, &SessionAccount::usageSummaryChanged);
    follow(session, this, &MenuBarView::updateAudioLevels, &S::statusChanged);
    follow(session.liveCapture(), this, &MenuBarView::updateAudioLevels, &LiveCapture::systemAudioActiveChanged);
    connect(&session.liveCapture(), &LiveCapture::micAudioLevelChanged, m_micLevel,
            [this] { m_micLevel->setLevel(m_session.liveCapture().micAudioLevel()); });
    connect(&session.liveCapture(), &LiveCapture::systemAudioLevelChanged, m_systemLevel,
            [this] { m_systemLevel->setLevel(m_session.liveCapture().systemAudioLevel()); });
    follow(session.modelSetup(), this, &MenuBarView::updateModelSetup,
           &ModelSetupPrompt::showWhisperModelSetupChanged);
    follow(session.taskDraft(), this, &MenuBarView::updateTaskCard, &TaskDraft::showCreateTaskSheetChanged);

    connect(&AppNotificationCenter::shared(), &AppNotificationCenter::veskOpenMainWindow, this,
            [this] { openMainWindow(std::nullopt); });
    connect(&AppNotificationCenter::shared(), &AppNotificationCenter::veskOpenScreenRecordingEditor, this,
            [this] { openMainWindow(QString::fromLatin1(screenRecordingSection)); });

    updateSignIn();
    updateCalendarMeeting();
    updateTiles();
    updateMeetingBox();
    updateNotices();
    updateAudioLevels();
    updateModelSetup();
    updateTaskCard();
    adjustSize();
}

MenuBarView::~MenuBarView()
{
    m_tickToken.cancel();
}

void MenuBarView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_services.meeting->prepareOnAppear();
    m_tickToken.cancel();
    m_tickToken = CancellationToken();
    MenuBarStyle::runEvery(tickPeriod, this, m_tickToken, [this] { this->tick(); });
}

void MenuBarView::hideEvent(QHideEvent* event)
{
    m_tickToken.cancel();
    QWidget::hideEvent(event);
}

void MenuBarView::tick()
{
    if (m_elapsed)
        m_elapsed->setText(m_session.elapsedTimeText());
    // "In 5 min" and "now" move with the clock, not with a signal.
    if (++m_ticks % calendarRefreshTicks == 0) {
        updateCalendarMeeting();
        updateMeetingBox();
    }
}

std::optional<qint64> MenuBarView::remainingSeconds() const
{
    if (!m_session.account().usageSummary())
        return std::nullopt;
    return m_session.account().usageSummary()->remaining.duration_seconds;
}

void MenuBarView::openMainWindow(const std::optional<QString>& section)
{
    if (m_closePopover)
        m_closePopover();
    m_services.commands->openMainWindow(section);
}

void MenuBarView::fitSize()
{
    // Rows that appear or go in one turn of the event loop resize the popover once.
    if (m_fitPending)
        return;
    m_fitPending = true;
    QTimer::singleShot(0, this, [this] {
        m_fitPending = false;
        adjustSize();
    });
}

void MenuBarView::addHeader(QVBoxLayout* column)
{
    auto* row = new QHBoxLayout;
    auto* open = new QPushButton(QIcon::fromTheme(QStringLiteral("window-new")), QStringLiteral("Open Vesk Assistant"));
    open->setFlat(true);
    connect(open, &QPushButton::clicked, this, [this] { openMainWindow(QString::fromLatin1(homeSection)); });
    row->addWidget(open);
    row->addStretch();
    auto* more = new QToolButton;
    more->setText(QStringLiteral("\u2026"));
    more->setToolTip(QStringLiteral("More"));
    more->setAutoRaise(true);
    more->setPopupMode(QToolButton::InstantPopup);
    // At least a square of 24; wider where the style draws the menu's arrow beside the ellipsis.
    more->setMinimumSize(24, 24);
    auto* menu = new QMenu(more);
    menu->addAction(QStringLiteral("Settings\u2026"), this,
                    [this] { openMainWindow(QString::fromLatin1(settingsSection)); });
    if (m_services.checkForUpdates)
        menu->addAction(m_services.checkForUpdates);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Quit Vesk Assistant"), this, [this] { m_services.commands->quit(); });
    more->setMenu(menu);
    row->addWidget(more);
    column->addLayout(row);
}

void MenuBarView::addSignIn(QVBoxLayout* column)
{
    QVBoxLayout* layout = nullptr;
    m_signIn = addBlock(column, layout);
    auto* signIn = new QPushButton(QStringLiteral("Sign in to Vesk"));
    signIn->setDefault(true);
    // The account shows its own waiting state once asked to sign in.
    connect(signIn, &QPushButton::clicked, this, [this] { m_services.commands->beginSignIn(); });
    layout->addWidget(signIn);
    layout->addWidget(new SignInWaitingRow(m_session.account()));
    layout->addWidget(divider());
}

void MenuBarView::updateSignIn()
{
    m_signIn->setVisible(!m_session.account().isSignedIn());
    fitSize();
}

void MenuBarView::addCalendarMeeting(QVBoxLayout* column)
{
    QVBoxLayout* layout = nullptr;
    m_calendarMeeting = addBlock(column, layout);
    m_calendarLine = addLabel(layout, {});
    m_joinLink = new QPushButton(QIcon::fromTheme(QStringLiteral("camera-web")), {});
    m_joinLink->setFlat(true);
    connect(m_joinLink, &QPushButton::clicked, this, [this] {
        if (m_joinURL)
            QDesktopServices::openUrl(*m_joinURL);
    });
    layout->addWidget(m_joinLink, 0, Qt::AlignLeft);
}

void MenuBarView::updateCalendarMeeting()
{
    const std::optional<QString> text = m_session.calendar().meetingStatusText(false);
    const bool shown = text && !m_session.isRecording();
    m_calendarMeeting->setVisible(shown);
    if (shown)
        m_calendarLine->setText(*text);
    const CalendarFeed& calendar = m_session.calendar();
    m_joinURL = calendar.currentMeetingURL() ? calendar.currentMeetingURL() : calendar.nextMeetingURL();
    if (m_joinURL)
        m_joinLink->setText(UpcomingMeetings::joinButtonLabel(*m_joinURL));
    m_joinLink->setVisible(m_joinURL.has_value());
    fitSize();
}

void MenuBarView::addTiles(QVBoxLayout* column)
{
    // Two tiles a row: four in the column's width leave too little for a label such as "Start Meeting".
    auto* grid = new QGridLayout;
    grid->setSpacing(tileSpacing);
    m_meetingTile = actionTile(QString(), QString(), false);
    connect(m_meetingTile, &QToolButton::clicked, this, &MenuBarView::meetingButtonAction);
    m_noteTile = actionTile(QStringLiteral("document-edit"), QStringLiteral("New Note"), false);
    connect(m_noteTile, &QToolButton::clicked, this, [this] {
        if (m_services.notes)
            m_services.notes->present();
    });
    m_todayTile = actionTile(QStringLiteral("weather-clear"), QStringLiteral("Today"), false);
    connect(m_todayTile, &QToolButton::clicked, this,
            [this] { openMainWindow(QString::fromLatin1(todaySection)); });
    m_taskTile = actionTile(QStringLiteral("checkbox"), QString(), false);
    connect(m_taskTile, &QToolButton::clicked, this,
            [this] {
                TaskDraft& draft = m_session.taskDraft();
                if (draft.showCreateTaskSheet())
                    draft.closeCreateTaskSheet();
                else
                    draft.openCreateTaskSheet();
            });
    int index = 0;
    for (QToolButton* tile : {m_meetingTile.data(), m_noteTile.data(), m_todayTile.data(), m_taskTile.data()}) {
        grid->addWidget(tile, index / tilesPerRow, index % tilesPerRow);
        ++index;
    }
    column->addLayout(grid);
}

void MenuBarView::updateTiles()
{
    const SessionStatus& status = m_session.status();
    const bool signedIn = m_session.account().isSignedIn();
    m_meetingTile->setIcon(QIcon::fromTheme(meetingButtonIcon(status)));
    m_meetingTile->setText(meetingButtonTitle(status));
    m_meetingTile->setEnabled(!m_session.isMeetingActionDisabled());
    // Red while recording; otherwise the palette the popover inherits.
    QPalette palette;
    if (m_session.isRecording()) {
        palette = m_meetingTile->palette();
        palette.setColor(QPalette::ButtonText, errorRed);
    }
    m_meetingTile->setPalette(palette);
    m_noteTile->setEnabled(!isNoteButtonDisabled(status, signedIn));
    m_todayTile->setEnabled(signedIn);
    m_taskTile->setText(m_session.taskDraft().showCreateTaskSheet() ? QStringLiteral("Close Task")
                                                                     : QStringLiteral("New Task"));
    m_taskTile->setEnabled(signedIn);
}

void MenuBarView::meetingButtonAction()
{
    // A paused meeting opens in the main window, which the popover must not cover.
    if (!m_session.isRecording() && m_session.status().kind() == SessionStatus::Kind::paused && m_closePopover)
        m_closePopover();
    runTrayMeetingAction(m_session, m_services);
}

void MenuBarView::addMeetingBox(QVBoxLayout* column)
{
    auto* box = new QFrame;
    box->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    m_meetingTitle = addLabel(layout, {}, palette().color(QPalette::WindowText), TextScale::Text::body);
    QFont bold = m_meetingTitle->font();
    bold.setWeight(QFont::DemiBold);
    m_meetingTitle->setFont(bold);
    m_elapsed = addLabel(layout, {});
    m_backlog = addLabel(layout, {}, warningOrange, TextScale::Text::caption);
    auto* show = new QPushButton(QIcon::fromTheme(QStringLiteral("format-justify-left")),
                                 QStringLiteral("Show Transcript"));
    connect(show, &QPushButton::clicked, this, [this] { openMainWindow(QString::fromLatin1(meetingSection)); });
    layout->addWidget(show);
    column->addWidget(box);
    m_meetingBox = box;
}

void MenuBarView::updateMeetingBox()
{
    const bool shown = m_session.hasActiveMeeting() || m_session.hasUnsyncedRecentTranscript();
    m_meetingBox->setVisible(shown);
    fitSize();
    if (!shown)
        return;
    m_meetingTitle->setText(m_session.run().title().isEmpty() ? QStringLiteral("Meeting in progress")
                                                                  : m_session.run().title());
    m_elapsed->setText(m_session.elapsedTimeText());
    showOptional(m_backlog, backlogNotice(m_session.isRecording(), m_session.liveCapture().transcriptionBacklogSeconds()));
}

void MenuBarView::addNotices(QVBoxLayout* column)
{
    m_status = addLabel(column, {});
    m_calendarNotice = addLabel(column, {}, warningOrange);
    m_usage = addLabel(column, {}, std::nullopt, TextScale::Text::caption);
    m_usageWarning = addLabel(column, {}, warningOrange, TextScale::Text::caption);
}

void MenuBarView::updateNotices()
{
    const SessionStatus& status = m_session.status();
    m_status->setText(status.label());
    setColour(m_status, status.kind() == SessionStatus::Kind::error ? std::optional<QColor>(errorRed) : std::nullopt);
    const CalendarFeed& calendar = m_session.calendar();
    showOptional(m_calendarNotice, calendarNotice(status, calendar.calendarConnection(), calendar.calendarSyncError()));
    showOptional(m_usage, m_session.account().usageSummaryText());
    showOptional(m_usageWarning, usageWarningText(status, remainingSeconds()));
    fitSize();
}

void MenuBarView::addAudioLevels(QVBoxLayout* column)
{
    QVBoxLayout* layout = nullptr;
    m_audioLevels = addBlock(column, layout);
    m_micLevel = new AudioLevelIndicator(QStringLiteral("Mic"), m_session.liveCapture().micAudioLevel(), true);
    m_systemLevel = new AudioLevelIndicator(QStringLiteral("System"), m_session.liveCapture().systemAudioLevel(),
                                            m_session.liveCapture().systemAudioActive());
    layout->addWidget(m_micLevel);
    layout->addWidget(m_systemLevel);
}

void MenuBarView::updateAudioLevels()
{
    m_audioLevels->setVisible(m_session.isRecording());
    m_systemLevel->setEnabled(m_session.liveCapture().systemAudioActive());
    fitSize();
}

void MenuBarView::addModelSetup(QVBoxLayout* column)
{
    // One line that leads to the set-up window: the set-up itself is wider than the popover's column.
    QVBoxLayout* layout = nullptr;
    m_modelSetup = addBlock(column, layout);
    m_modelSetup->setObjectName(QStringLiteral("modelSetupRow"));
    auto* row = new QHBoxLayout;
    row->setSpacing(tileSpacing);
    row->addWidget(makeLabel(QString::fromUtf8(modelsNeededText), warningOrange), 1);
    auto* setUp = new QPushButton(QString::fromUtf8(setUpModelsText));
    setUp->setObjectName(QStringLiteral("setUpModels"));
    // The main window shows the set-up while the session asks for it.
    connect(setUp, &QPushButton::clicked, this, [this] { openMainWindow(std::nullopt); });
    row->addWidget(setUp);
    layout->addLayout(row);
}

void MenuBarView::updateModelSetup()
{
    m_modelSetup->setVisible(m_session.modelSetup().showWhisperModelSetup());
    fitSize();
}

void MenuBarView::updateTaskCard()
{
    const bool wanted = m_session.taskDraft().showCreateTaskSheet();
    if (wanted == !m_taskCard.isNull())
        return;
    if (m_taskCard) {
        // Deleted later: the card's own Cancel or close button asks for this.
        m_taskCard->hide();
        m_taskCard->deleteLater();
        m_taskCard = nullptr;
    } else {
        m_taskCard = m_services.panes->createTaskCard();
        if (m_taskCard)
            m_outer->addWidget(m_taskCard, 0, Qt::AlignTop);
    }
    fitSize();
}

}  // namespace vesk
