#include "app/mainwindow/HomePane.h"

#include "app/mainwindow/MainWindowRules.h"
#include "app/mainwindow/MainWindowState.h"
#include "app/mainwindow/NoteQueue.h"
#include "widgets/PaneStyle.h"
#include "app/mainwindow/RecentDictationCard.h"
#include "app/mainwindow/SignInAddressRow.h"
#include "app/mainwindow/SignInWaitingRow.h"
#include "config/AppSettings.h"
#include "config/SettingsKeys.h"
#include "widgets/FocusRing.h"
#include "config/SettingsStore.h"
#include "meeting/TranscriptionSession.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

using PaneStyle::Text;

constexpr int kBlockSpacing = 20;
constexpr int kInset = 24;
constexpr int kMaxWidth = 680;
constexpr int kTileSpacing = 12;
constexpr int kTileVerticalInset = 16;
constexpr int kTileIconSize = 22;
constexpr int kStatusLabelWidth = 130;
constexpr int kElapsedTickMs = 1000;

struct Tile {
    const char* name;
    QString title;
    QString themeIcon;
    Tint tint;
    bool disabled;
    std::function<void()> action;
};

QToolButton* makeTile(const Tile& tile, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("tile-") + QLatin1String(tile.name));
    button->setText(tile.title);
    button->setIcon(QIcon::fromTheme(tile.themeIcon));
    button->setIconSize(QSize(kTileIconSize, kTileIconSize));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setFont(PaneStyle::font(Text::caption));
    button->setEnabled(!tile.disabled);
    PaneStyle::setTint(button, tile.disabled ? Tint::secondary : Tint::primary);
    button->setStyleSheet(QStringLiteral("QToolButton { background-color: rgba(127,127,127,13); border: none;"
                                         " border-radius: 10px; padding: %1px 4px; }")
                              .arg(kTileVerticalInset));
    // The tile's colour role, for a theme that draws symbols in the text colour.
    button->setProperty("tint", static_cast<int>(tile.disabled ? Tint::secondary : tile.tint));
    // The style sheet that draws the tile leaves out the style's focus frame.
    FocusRing::attach(button);
    QObject::connect(button, &QToolButton::clicked, parent, tile.action);
    return button;
}

void addStatusRow(QWidget* parent, QVBoxLayout* layout, const QString& name, const QString& value, bool inOrder)
{
    auto* row = new QHBoxLayout;
    QLabel* label = PaneStyle::label(name, Text::caption, Tint::secondary, parent);
    label->setFixedWidth(kStatusLabelWidth);
    row->addWidget(label);
    QLabel* text = PaneStyle::label(value, Text::caption, inOrder ? Tint::primary : Tint::orange, parent);
    text->setObjectName(QStringLiteral("status-") + name);
    text->setWordWrap(true);
    text->setMaximumHeight(QFontMetrics(text->font()).lineSpacing() * 2);
    row->addWidget(text, 1);
    layout->addLayout(row);
}

}  // namespace

HomePane::HomePane(const MainWindowServices& services, NoteQueue& notes, ActivityTrackingState& activity,
                   Select select, QWidget* parent)
    : RebuildingPane(parent),
      m_services(services),
      m_notes(notes),
      m_activity(activity),
      m_select(std::move(select)),
      m_clock([] { return QDateTime::currentDateTime(); })
{
    TranscriptionSession* session = m_services.session;
    for (auto signal : {&TranscriptionSession::statusChanged, &TranscriptionSession::isSignedInChanged,
                        &TranscriptionSession::transcriptTitleChanged, &TranscriptionSession::usageSummaryChanged,
                        &TranscriptionSession::calendarConnectedChanged,
                        &TranscriptionSession::upcomingMeetingsChanged,
                        &TranscriptionSession::currentMeetingTitleChanged,
                        &TranscriptionSession::currentMeetingEndChanged,
                        &TranscriptionSession::currentMeetingURLChanged, &TranscriptionSession::nextMeetingTitleChanged,
                        &TranscriptionSession::nextMeetingStartChanged, &TranscriptionSession::nextMeetingURLChanged,
                        &TranscriptionSession::isRecoveringArchivedTranscriptChanged,
                        &TranscriptionSession::connectStateChanged})
        connect(session, signal, this, &RebuildingPane::scheduleRebuild);
    connect(&m_notes, &NoteQueue::changed, this, &RebuildingPane::scheduleRebuild);
    connect(&m_activity, &ActivityTrackingState::changed, this, &RebuildingPane::scheduleRebuild);
    // The elapsed time of a running meeting moves on its own.
    m_elapsedTicker = new QTimer(this);
    m_elapsedTicker->setInterval(kElapsedTickMs);
    connect(m_elapsedTicker, &QTimer::timeout, this, [this] {
        if (m_services.session->hasActiveMeeting())
            scheduleRebuild();
    });
    m_elapsedTicker->start();
}

void HomePane::setClock(Clock clock)
{
    m_clock = std::move(clock);
    scheduleRebuild();
}

void HomePane::build(QWidget* content, QVBoxLayout* layout)
{
    auto* scroll = new QScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(scroll);
    auto* page = new QWidget(scroll);
    auto* outer = new QHBoxLayout(page);
    outer->setContentsMargins(kInset, kInset, kInset, kInset);
    auto* column = new QWidget(page);
    column->setMaximumWidth(kMaxWidth);
    auto* blocks = new QVBoxLayout(column);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(kBlockSpacing);
    outer->addWidget(column, 1, Qt::AlignTop | Qt::AlignLeft);
    outer->addStretch(0);
    scroll->setWidget(page);

    const TranscriptionSession& session = *m_services.session;
    addHeader(column, blocks);
    if (!session.isSignedIn())
        addSignInCard(column, blocks);
    addQuickActions(column, blocks);
    if (session.hasActiveMeeting())
        addMeetingInProgressCard(column, blocks);
    const std::optional<QString> statusText = session.meetingStatusText(false);
    if (statusText && !session.isRecording())
        addUpcomingMeetingCard(column, blocks, *statusText);
    addStatusCard(column, blocks);
    auto* recent = new RecentDictationCard(m_services.dictationHistory, m_select, column);
    blocks->addWidget(recent);
    blocks->addStretch(1);
}

void HomePane::addHeader(QWidget* parent, QVBoxLayout* layout)
{
    const QDateTime now = m_clock();
    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    QLabel* greeting = PaneStyle::label(MainWindowRules::greeting(now.time().hour()), Text::largeTitle, Tint::primary, parent);
    greeting->setObjectName(QStringLiteral("greeting"));
    greeting->setFont(PaneStyle::font(Text::largeTitle, QFont::Bold));
    header->addWidget(greeting);
    QLabel* date = PaneStyle::label(QLocale().toString(now.date(), QLocale::LongFormat), Text::subheadline,
                                    Tint::secondary, parent);
    date->setObjectName(QStringLiteral("date"));
    header->addWidget(date);
    layout->addLayout(header);
}

void HomePane::addSignInCard(QWidget* parent, QVBoxLayout* layout)
{
    QFrame* card = PaneStyle::homeCard(parent);
    card->setObjectName(QStringLiteral("signInCard"));
    auto* row = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(PaneStyle::label(QStringLiteral("Sign in to Vesk"), Text::headline, Tint::primary, card));
    texts->addWidget(PaneStyle::label(
        QStringLiteral("Connect your account to record meetings, save notes, and sync activity."), Text::caption,
        Tint::secondary, card));
    // A sign-in that could not even begin says why, instead of leaving the button waiting.
    const auto& connectState = m_services.session->connectState();
    if (connectState.kind() == SessionLoadState::Kind::failed) {
        QLabel* error = PaneStyle::label(connectState.message(), Text::caption, Tint::red, card);
        error->setObjectName(QStringLiteral("signInError"));
        error->setWordWrap(true);
        texts->addWidget(error);
        if (const std::optional<QUrl> address = m_services.session->signInAddress())
            texts->addWidget(new SignInAddressRow(*address, card));
    }
    if (SignInWaitingRow::isWaiting(m_services.session->account()))
        texts->addWidget(new SignInWaitingRow(m_services.session->account(), card));
    row->addLayout(texts);
    row->addStretch(1);
    auto* signIn = new QPushButton(QStringLiteral("Sign in"), card);
    signIn->setObjectName(QStringLiteral("homeSignIn"));
    signIn->setDefault(true);
    connect(signIn, &QPushButton::clicked, m_services.session, &TranscriptionSession::startBrowserSignIn);
    row->addWidget(signIn);
    static_cast<QVBoxLayout*>(card->layout())->addLayout(row);
    layout->addWidget(card);
}

void HomePane::addQuickActions(QWidget* parent, QVBoxLayout* layout)
{
    TranscriptionSession* session = m_services.session;
    const bool signedIn = session->isSignedIn();
    const bool recording = session->isRecording();
    const auto select = m_select;
    const QList<Tile> tiles{
        {"meeting", MainWindowRules::meetingTileTitle(session->status()),
         recording ? QStringLiteral("media-playback-stop") : QStringLiteral("media-record"),
         recording ? Tint::red : Tint::accent,
         session->isMeetingActionDisabled(),
         [this] { meetingAction(); }},
        {"newNote", QStringLiteral("New Note"), QStringLiteral("document-edit"), Tint::accent,
         MainWindowRules::newNoteTileDisabled(session->status(), signedIn), [notes = &m_notes] { notes->present(); }},
        {"screenRecord", QStringLiteral("Screen record"), QStringLiteral("video-display"), Tint::accent, !signedIn,
         [select] { select(MainWindowSection::screenRecording); }},
        {"today", QStringLiteral("Today"), QStringLiteral("weather-clear"), Tint::accent, !signedIn,
         [select] { select(MainWindowSection::today); }},
        {"newTask", QStringLiteral("New Task"), QStringLiteral("view-task"), Tint::accent, !signedIn,
         [session] { session->taskDraft().openCreateTaskSheet(); }},
        {"planner", QStringLiteral("Open Planner"), QStringLiteral("x-office-calendar"), Tint::accent, false,
         [] { openPlanner(); }},
    };
    auto* row = new QHBoxLayout;
    row->setSpacing(kTileSpacing);
    for (const Tile& tile : tiles)
        row->addWidget(makeTile(tile, parent), 1);
    layout->addLayout(row);
}

void HomePane::meetingAction()
{
    TranscriptionSession* session = m_services.session;
    if (session->isRecording()) {
        if (m_services.meeting.stopMeeting)
            m_services.meeting.stopMeeting();
        m_select(MainWindowSection::meeting);
        return;
    }
    if (session->status().kind() != SessionStatus::Kind::paused && m_services.meeting.startMeeting) {
        // Not awaited here: what the start refuses or reports shows in the meeting section.
        [](std::function<QCoro::Task<>()> start) -> QCoro::Task<> { co_await start(); }(m_services.meeting.startMeeting);
    }
    m_select(MainWindowSection::meeting);
}

void HomePane::openPlanner()
{
    if (const auto url = MainWindowRules::webLink(AppSettings::apiBaseURL(), QLatin1String(MainWindowRules::plannerPath)))
        QDesktopServices::openUrl(*url);
}

void HomePane::addMeetingInProgressCard(QWidget* parent, QVBoxLayout* layout)
{
    const TranscriptionSession& session = *m_services.session;
    QFrame* card = PaneStyle::homeCard(parent);
    card->setObjectName(QStringLiteral("meetingInProgressCard"));
    auto* row = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    const QString title = session.transcriptTitle().isEmpty() ? QStringLiteral("Meeting in progress")
                                                              : session.transcriptTitle();
    texts->addWidget(PaneStyle::label(title, Text::headline, Tint::primary, card));
    texts->addWidget(PaneStyle::label(session.status().label(), Text::caption, Tint::secondary, card));
    QLabel* elapsed = PaneStyle::label(session.elapsedTimeText(), Text::title3, Tint::secondary, card);
    QFont digits = elapsed->font();
    digits.setFamily(QStringLiteral("monospace"));
    digits.setStyleHint(QFont::TypeWriter);
    elapsed->setFont(digits);
    texts->addWidget(elapsed);
    row->addLayout(texts);
    row->addStretch(1);
    auto* open = new QPushButton(QStringLiteral("Open Transcript"), card);
    connect(open, &QPushButton::clicked, this, [select = m_select] { select(MainWindowSection::meeting); });
    row->addWidget(open);
    static_cast<QVBoxLayout*>(card->layout())->addLayout(row);
    layout->addWidget(card);
}

void HomePane::addUpcomingMeetingCard(QWidget* parent, QVBoxLayout* layout, const QString& statusText)
{
    const TranscriptionSession& session = *m_services.session;
    QFrame* card = PaneStyle::homeCard(parent);
    card->setObjectName(QStringLiteral("upcomingMeetingCard"));
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* symbol = new QLabel(card);
    symbol->setPixmap(QIcon::fromTheme(QStringLiteral("x-office-calendar")).pixmap(16, 16));
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(PaneStyle::label(statusText, Text::callout, Tint::primary, card));
    if (const auto join = MainWindowRules::joinMeetingURL(session.calendarSnapshot(), QDateTime::currentDateTimeUtc())) {
        auto* link = new QLabel(card);
        link->setObjectName(QStringLiteral("joinLink"));
        link->setFont(PaneStyle::font(Text::caption, QFont::Medium));
        link->setTextFormat(Qt::RichText);
        link->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                          .arg(join->toString(QUrl::FullyEncoded).toHtmlEscaped(),
                               TranscriptionSession::joinButtonLabel(*join).toHtmlEscaped()));
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        connect(link, &QLabel::linkActivated, this, [url = *join] { QDesktopServices::openUrl(url); });
        texts->addWidget(link);
    }
    const std::optional<VeskCalendarEvent> event = MainWindowRules::upcomingEvent(session.calendarSnapshot());
    if (event) {
        const std::optional<int> readiness = m_services.prepReadiness
            ? m_services.prepReadiness(UpcomingMeetings::prepKey(*event))
            : std::nullopt;
        const MainWindowRules::PrepStatus prep = MainWindowRules::prepStatus(readiness);
        QLabel* prepLabel = PaneStyle::label(prep.text, Text::caption, prep.tint, card);
        prepLabel->setObjectName(QStringLiteral("prepStatus"));
        prepLabel->setFont(PaneStyle::font(Text::caption, QFont::Medium));
        texts->addWidget(prepLabel);
    }
    row->addLayout(texts);
    row->addStretch(1);
    if (event) {
        auto* prepButton = new QPushButton(QStringLiteral("Prep"), card);
        prepButton->setObjectName(QStringLiteral("prepButton"));
        connect(prepButton, &QPushButton::clicked, this, [this, event = *event] {
            if (m_services.meeting.openMeetingPrep)
                m_services.meeting.openMeetingPrep(event);
            m_select(MainWindowSection::meeting);
        });
        row->addWidget(prepButton, 0, Qt::AlignVCenter);
    }
    static_cast<QVBoxLayout*>(card->layout())->addLayout(row);
    layout->addWidget(card);
}

void HomePane::addStatusCard(QWidget* parent, QVBoxLayout* layout)
{
    const TranscriptionSession& session = *m_services.session;
    QFrame* card = PaneStyle::homeCard(parent);
    card->setObjectName(QStringLiteral("statusCard"));
    auto* rows = static_cast<QVBoxLayout*>(card->layout());
    rows->setSpacing(8);
    rows->addWidget(PaneStyle::label(QStringLiteral("Status"), Text::headline, Tint::primary, card));
    addStatusRow(card, rows, QStringLiteral("Meeting recorder"), session.status().label(),
                 session.status().kind() != SessionStatus::Kind::error);
    addStatusRow(card, rows, QStringLiteral("Calendar"), MainWindowRules::calendarStatusText(session.calendarConnected()),
                 session.calendarConnected());
    addStatusRow(card, rows, QStringLiteral("Activity tracking"),
                 MainWindowRules::activityStatusText(
                     m_activity.isTrackingActive(),
                     SettingsStore::boolValue(SettingsKeys::activityTrackingEnabled, false),
                     SettingsStore::boolValue(SettingsKeys::activityTrackingPaused, false)),
                 true);
    if (m_notes.pendingNotesCount() >= 1)
        addStatusRow(card, rows, QStringLiteral("Notes"), MainWindowRules::pendingNotesStatusText(m_notes.pendingNotesCount()),
                     false);
    layout->addWidget(card);
}

}  // namespace vesk
