#include "app/tray/MenuBarView.h"

#include "app/tray/MenuBarStyle.h"
#include "app/tray/MenuBarViewRules.h"
#include "app/tray/SessionChangeWatcher.h"
#include "audio/views/AudioLevelIndicator.h"
#include "core/AppNotificationCenter.h"
#include "core/Async.h"
#include "meeting/TranscriptionSession.h"
#include "speech/views/WhisperModelSetupView.h"

#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

using namespace std::chrono_literals;
using namespace MenuBarViewRules;

constexpr auto tickPeriod = 1s;
const QColor& warningOrange = MenuBarStyle::systemOrange;
const QColor& errorRed = MenuBarStyle::systemRed;

QLabel* addLabel(QVBoxLayout* layout, const QString& text, std::optional<QColor> colour = std::nullopt,
                 qreal pointScale = 0.9)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * pointScale);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour ? *colour : palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    layout->addWidget(label);
    return label;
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
    auto* outer = new QHBoxLayout(this);
    outer->setSpacing(rowSpacing);
    outer->setAlignment(Qt::AlignTop);
    m_watcher = new SessionChangeWatcher(&session, this);
    connect(m_watcher, &SessionChangeWatcher::changed, this, &MenuBarView::rebuild);
    connect(&AppNotificationCenter::shared(), &AppNotificationCenter::veskOpenMainWindow, this,
            [this] { openMainWindow(std::nullopt); });
    connect(&AppNotificationCenter::shared(), &AppNotificationCenter::veskOpenScreenRecordingEditor, this,
            [this] { openMainWindow(QString::fromLatin1(screenRecordingSection)); });
    rebuild();
}

MenuBarView::~MenuBarView()
{
    m_tickToken.cancel();
}

void MenuBarView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_services.prepareOnAppear)
        [](std::function<QCoro::Task<>()> prepare) -> QCoro::Task<> { co_await prepare(); }(m_services.prepareOnAppear);
    if (m_services.installScreenRecordingFocusRequest)
        m_services.installScreenRecordingFocusRequest([] { AppNotificationCenter::shared().postOpenScreenRecordingEditor(); });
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
    if (++m_ticks % calendarRefreshTicks == 0)
        rebuild();
}

std::optional<qint64> MenuBarView::remainingSeconds() const
{
    if (!m_session.usageSummary())
        return std::nullopt;
    return m_session.usageSummary()->remaining.duration_seconds;
}

void MenuBarView::openMainWindow(const std::optional<QString>& section)
{
    if (m_closePopover)
        m_closePopover();
    if (m_services.openMainWindow)
        m_services.openMainWindow(section);
}

void MenuBarView::rebuild()
{
    delete m_content;
    m_content = new QWidget(this);
    m_content->setFixedWidth(columnWidth);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(rowSpacing);
    addHeader(column);
    column->addWidget(divider());
    if (!m_session.isSignedIn())
        addSignIn(column);
    addCalendarMeeting(column);
    addTiles(column);
    if (m_session.hasActiveMeeting()
        || (m_services.hasUnsyncedRecentTranscript && m_services.hasUnsyncedRecentTranscript()))
        addMeetingBox(column);
    addNotices(column);
    if (m_session.isRecording())
        addAudioLevels(column);
    if (m_session.showWhisperModelSetup())
        column->addWidget(new WhisperModelSetupView(m_session.whisperModelService()));
    column->addStretch();

    auto* outer = static_cast<QHBoxLayout*>(layout());
    outer->insertWidget(0, m_content, 0, Qt::AlignTop);
    // The task form stands beside the column while it is asked for; it is rebuilt with the column.
    while (outer->count() > 1) {
        QLayoutItem* item = outer->takeAt(1);
        delete item->widget();
        delete item;
    }
    if (m_session.showCreateTaskSheet() && m_services.createTaskCard)
        if (QWidget* card = m_services.createTaskCard(this))
            outer->addWidget(card, 0, Qt::AlignTop);
    adjustSize();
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
    more->setFixedSize(24, 24);
    auto* menu = new QMenu(more);
    menu->addAction(QStringLiteral("Settings\u2026"), this,
                    [this] { openMainWindow(QString::fromLatin1(settingsSection)); });
    if (m_services.checkForUpdates)
        menu->addAction(m_services.checkForUpdates);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Quit Vesk Assistant"), this, [this] {
        if (m_services.quit)
            m_services.quit();
    });
    more->setMenu(menu);
    row->addWidget(more);
    column->addLayout(row);
}

void MenuBarView::addSignIn(QVBoxLayout* column)
{
    auto* signIn = new QPushButton(QStringLiteral("Sign in to Vesk"));
    signIn->setDefault(true);
    connect(signIn, &QPushButton::clicked, this, [this] {
        m_session.setConnectState(SessionLoadState::loading());
        if (m_services.beginSignIn)
            m_services.beginSignIn();
    });
    column->addWidget(signIn);
    column->addWidget(divider());
}

void MenuBarView::addCalendarMeeting(QVBoxLayout* column)
{
    const std::optional<QString> text = m_session.meetingStatusText(false);
    if (!text || m_session.isRecording())
        return;
    addLabel(column, *text);
    const std::optional<QUrl> join =
        m_session.currentMeetingURL() ? m_session.currentMeetingURL() : m_session.nextMeetingURL();
    if (!join)
        return;
    auto* link = new QPushButton(QIcon::fromTheme(QStringLiteral("camera-web")),
                                 TranscriptionSession::joinButtonLabel(*join));
    link->setFlat(true);
    connect(link, &QPushButton::clicked, this, [url = *join] { QDesktopServices::openUrl(url); });
    column->addWidget(link, 0, Qt::AlignLeft);
}

void MenuBarView::addTiles(QVBoxLayout* column)
{
    const SessionStatus& status = m_session.status();
    const bool signedIn = m_session.isSignedIn();
    auto* row = new QHBoxLayout;
    row->setSpacing(tileSpacing);
    m_meetingTile = actionTile(meetingButtonIcon(status), meetingButtonTitle(status),
                               m_session.isMeetingActionDisabled());
    if (m_session.isRecording()) {
        QPalette palette = m_meetingTile->palette();
        palette.setColor(QPalette::ButtonText, errorRed);
        m_meetingTile->setPalette(palette);
    }
    connect(m_meetingTile, &QToolButton::clicked, this, &MenuBarView::meetingButtonAction);
    m_noteTile = actionTile(QStringLiteral("document-edit"), QStringLiteral("New Note"),
                            isNoteButtonDisabled(status, signedIn));
    connect(m_noteTile, &QToolButton::clicked, this, [this] {
        if (m_services.presentNote)
            m_services.presentNote();
    });
    m_todayTile = actionTile(QStringLiteral("weather-clear"), QStringLiteral("Today"), !signedIn);
    connect(m_todayTile, &QToolButton::clicked, this,
            [this] { openMainWindow(QString::fromLatin1(todaySection)); });
    m_taskTile = actionTile(QStringLiteral("checkbox"),
                            m_session.showCreateTaskSheet() ? QStringLiteral("Close Task") : QStringLiteral("New Task"),
                            !signedIn);
    connect(m_taskTile, &QToolButton::clicked, this,
            [this] { m_session.setShowCreateTaskSheet(!m_session.showCreateTaskSheet()); });
    for (QToolButton* tile : {m_meetingTile.data(), m_noteTile.data(), m_todayTile.data(), m_taskTile.data()})
        row->addWidget(tile, 1);
    column->addLayout(row);
}

void MenuBarView::meetingButtonAction()
{
    if (m_session.isRecording()) {
        if (m_services.stopMeeting)
            m_services.stopMeeting();
        return;
    }
    if (m_session.status().kind() == SessionStatus::Kind::paused) {
        openMainWindow(QString::fromLatin1(meetingSection));
        return;
    }
    if (m_services.startMeeting)
        [](std::function<QCoro::Task<>()> start) -> QCoro::Task<> { co_await start(); }(m_services.startMeeting);
}

void MenuBarView::addMeetingBox(QVBoxLayout* column)
{
    auto* box = new QFrame;
    box->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    const QString title = m_session.transcriptTitle().isEmpty() ? QStringLiteral("Meeting in progress")
                                                                : m_session.transcriptTitle();
    QLabel* titleLabel = addLabel(layout, title, palette().color(QPalette::WindowText), 1.0);
    QFont bold = titleLabel->font();
    bold.setWeight(QFont::DemiBold);
    titleLabel->setFont(bold);
    m_elapsed = addLabel(layout, m_session.elapsedTimeText());
    if (const auto notice = backlogNotice(m_session.isRecording(), m_session.transcriptionBacklogSeconds()))
        addLabel(layout, *notice, warningOrange, 0.8);
    auto* show = new QPushButton(QIcon::fromTheme(QStringLiteral("format-justify-left")),
                                 QStringLiteral("Show Transcript"));
    connect(show, &QPushButton::clicked, this, [this] { openMainWindow(QString::fromLatin1(meetingSection)); });
    layout->addWidget(show);
    column->addWidget(box);
}

void MenuBarView::addNotices(QVBoxLayout* column)
{
    const SessionStatus& status = m_session.status();
    addLabel(column, status.label(),
             status.kind() == SessionStatus::Kind::error ? std::optional<QColor>(errorRed) : std::nullopt);
    if (const auto notice = calendarNotice(status, m_session.calendarConnected(), m_session.calendarSyncError()))
        addLabel(column, *notice, warningOrange);
    if (m_services.usageSummaryText)
        if (const auto usage = m_services.usageSummaryText())
            addLabel(column, *usage, std::nullopt, 0.8);
    if (const auto warning = usageWarningText(status, remainingSeconds()))
        addLabel(column, *warning, warningOrange, 0.8);
}

void MenuBarView::addAudioLevels(QVBoxLayout* column)
{
    column->addWidget(new AudioLevelIndicator(QStringLiteral("Mic"), m_session.micAudioLevel(), true));
    column->addWidget(new AudioLevelIndicator(QStringLiteral("System"), m_session.systemAudioLevel(),
                                              m_session.systemAudioActive()));
}

}  // namespace vesk
