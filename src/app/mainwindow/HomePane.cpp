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
#include "meeting/account/CalendarFeed.h"
#include "meeting/finishing/MeetingFinisher.h"
#include "meeting/history/MeetingHistoryEntry.h"
#include "meeting/live/MeetingRun.h"
#include "meeting/base/MeetingTexts.h"
#include "meeting/account/SessionAccount.h"
#include "meeting/session/TranscriptionSession.h"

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

// What a quick action shows; its action is bound once, when the tile is made.
struct TileLook {
    QString title;
    QString themeIcon;
    Tint tint;
    bool disabled;
};

QToolButton* makeTile(const char* name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("tile-") + QLatin1String(name));
    button->setIconSize(QSize(kTileIconSize, kTileIconSize));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setFont(PaneStyle::font(Text::caption));
    button->setStyleSheet(QStringLiteral("QToolButton { background-color: rgba(127,127,127,13); border: none;"
                                         " border-radius: 10px; padding: %1px 4px; }")
                              .arg(kTileVerticalInset));
    // The style sheet that draws the tile leaves out the style's focus frame.
    FocusRing::attach(button);
    return button;
}

void showTile(QToolButton* button, const TileLook& look)
{
    button->setText(look.title);
    button->setIcon(QIcon::fromTheme(look.themeIcon));
    button->setEnabled(!look.disabled);
    PaneStyle::setTint(button, look.disabled ? Tint::secondary : Tint::primary);
    // The tile's colour role, for a theme that draws symbols in the text colour.
    button->setProperty("tint", static_cast<int>(look.disabled ? Tint::secondary : look.tint));
}

// A status line: its name in a fixed column and the value beside it. Returns the value's label.
QLabel* addStatusRow(QWidget* parent, QVBoxLayout* layout, const QString& name, QWidget** rowOut = nullptr)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    QLabel* label = PaneStyle::label(name, Text::caption, Tint::secondary, row);
    label->setFixedWidth(kStatusLabelWidth);
    line->addWidget(label);
    QLabel* text = PaneStyle::label(QString(), Text::caption, Tint::primary, row);
    text->setObjectName(QStringLiteral("status-") + name);
    // A status can be a whole sentence of the service (an error of the recorder): it takes the lines it needs.
    text->setWordWrap(true);
    line->addWidget(text, 1);
    layout->addWidget(row);
    if (rowOut)
        *rowOut = row;
    return text;
}

void showStatus(QLabel* value, const QString& text, bool inOrder)
{
    value->setText(text);
    PaneStyle::setTint(value, inOrder ? Tint::primary : Tint::orange);
}

QVBoxLayout* cardTexts()
{
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    return texts;
}

}  // namespace

HomePane::HomePane(const MainWindowServices& services, NoteQueue& notes, ActivityTrackingState& activity,
                   Select select, QWidget* parent)
    : QWidget(parent),
      m_services(services),
      m_notes(notes),
      m_activity(activity),
      m_select(std::move(select)),
      m_clock([] { return QDateTime::currentDateTime(); })
{
    auto* outerLayout = new QVBoxLayout(this);
    outerLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outerLayout->addWidget(scroll);
    auto* page = new QWidget(scroll);
    auto* outer = new QHBoxLayout(page);
    outer->setContentsMargins(kInset, kInset, kInset, kInset);
    m_column = new QWidget(page);
    m_column->setMaximumWidth(kMaxWidth);
    auto* blocks = new QVBoxLayout(m_column);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(kBlockSpacing);
    outer->addWidget(m_column, 1, Qt::AlignTop | Qt::AlignLeft);
    outer->addStretch(0);
    scroll->setWidget(page);

    makeHeader(blocks);
    makeSignInCard(blocks);
    makeQuickActions(blocks);
    makeMeetingInProgressCard(blocks);
    makeUpcomingMeetingCard(blocks);
    makeStatusCard(blocks);
    blocks->addWidget(new RecentDictationCard(m_services.dictationHistory, m_select, m_column));
    blocks->addStretch(1);

    TranscriptionSession* session = m_services.session;
    connect(session, &TranscriptionSession::statusChanged, this, &HomePane::follow);
    connect(&session->run(), &MeetingRun::titleChanged, this, &HomePane::follow);
    connect(&session->finisher(), &MeetingFinisher::isRecoveringArchivedTranscriptChanged, this, &HomePane::follow);
    for (auto signal : {&SessionAccount::isSignedInChanged, &SessionAccount::connectStateChanged,
                        &SessionAccount::usageSummaryChanged})
        connect(&session->account(), signal, this, &HomePane::follow);
    for (auto signal : {&CalendarFeed::calendarConnectionChanged, &CalendarFeed::notKnownYetLineChanged,
                        &CalendarFeed::upcomingMeetingsChanged,
                        &CalendarFeed::currentMeetingTitleChanged, &CalendarFeed::currentMeetingEndChanged,
                        &CalendarFeed::currentMeetingURLChanged, &CalendarFeed::nextMeetingTitleChanged,
                        &CalendarFeed::nextMeetingStartChanged, &CalendarFeed::nextMeetingURLChanged})
        connect(&session->calendar(), signal, this, &HomePane::follow);
    connect(&m_notes, &NoteQueue::changed, this, &HomePane::followStatus);
    connect(&m_activity, &ActivityTrackingState::changed, this, &HomePane::followStatus);
    // The elapsed time of a running meeting moves on its own, and the greeting with the hour.
    m_elapsedTicker = new QTimer(this);
    m_elapsedTicker->setInterval(kElapsedTickMs);
    connect(m_elapsedTicker, &QTimer::timeout, this, &HomePane::tick);
    m_elapsedTicker->start();
    follow();
}

void HomePane::setClock(Clock clock)
{
    m_clock = std::move(clock);
    followHeader();
}

void HomePane::tick()
{
    followHeader();
    if (m_services.session->hasActiveMeeting())
        m_meetingElapsed->setText(m_services.session->elapsedTimeText());
}

void HomePane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    follow();
}

void HomePane::follow()
{
    followHeader();
    followSignIn();
    followTiles();
    followMeetingInProgress();
    followUpcomingMeeting();
    followStatus();
}

void HomePane::makeHeader(QVBoxLayout* layout)
{
    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    m_greeting = PaneStyle::label(QString(), Text::largeTitle, Tint::primary, m_column);
    m_greeting->setObjectName(QStringLiteral("greeting"));
    m_greeting->setFont(PaneStyle::font(Text::largeTitle, QFont::Bold));
    header->addWidget(m_greeting);
    m_date = PaneStyle::label(QString(), Text::subheadline, Tint::secondary, m_column);
    m_date->setObjectName(QStringLiteral("date"));
    header->addWidget(m_date);
    layout->addLayout(header);
}

void HomePane::followHeader()
{
    const QDateTime now = m_clock();
    m_greeting->setText(MainWindowRules::greeting(now.time().hour()));
    m_date->setText(QLocale().toString(now.date(), QLocale::LongFormat));
}

void HomePane::makeSignInCard(QVBoxLayout* layout)
{
    QFrame* card = PaneStyle::homeCard(m_column);
    card->setObjectName(QStringLiteral("signInCard"));
    auto* row = new QHBoxLayout;
    QVBoxLayout* texts = cardTexts();
    texts->addWidget(PaneStyle::label(QStringLiteral("Sign in to Vesk"), Text::headline, Tint::primary, card));
    texts->addWidget(PaneStyle::label(
        QStringLiteral("Connect your account to record meetings, save notes, and sync activity."), Text::caption,
        Tint::secondary, card));
    // A sign-in that could not even begin says why, instead of leaving the button waiting.
    m_signInError = PaneStyle::label(QString(), Text::caption, Tint::red, card);
    m_signInError->setObjectName(QStringLiteral("signInError"));
    m_signInError->setWordWrap(true);
    texts->addWidget(m_signInError);
    m_signInAddressSlot = new QVBoxLayout;
    texts->addLayout(m_signInAddressSlot);
    texts->addWidget(new SignInWaitingRow(m_services.session->account(), card));
    row->addLayout(texts);
    row->addStretch(1);
    auto* signIn = new QPushButton(QStringLiteral("Sign in"), card);
    signIn->setObjectName(QStringLiteral("homeSignIn"));
    signIn->setDefault(true);
    connect(signIn, &QPushButton::clicked, &m_services.session->account(), &SessionAccount::startBrowserSignIn);
    row->addWidget(signIn);
    static_cast<QVBoxLayout*>(card->layout())->addLayout(row);
    layout->addWidget(card);
    m_signInCard = card;
}

void HomePane::followSignIn()
{
    const SessionAccount& account = m_services.session->account();
    m_signInCard->setVisible(!account.isSignedIn());
    const SessionLoadState& state = account.connectState();
    const bool failed = state.kind() == SessionLoadState::Kind::failed;
    m_signInError->setVisible(failed);
    m_signInError->setText(failed ? state.message() : QString());
    // The address row is made again only for another address.
    const std::optional<QUrl> address = failed ? account.signInAddress() : std::nullopt;
    if (m_signInAddress && address && m_signInAddress->address() == *address)
        return;
    delete m_signInAddress;
    m_signInAddress = nullptr;
    if (address) {
        m_signInAddress = new SignInAddressRow(*address, m_signInCard);
        m_signInAddressSlot->addWidget(m_signInAddress);
    }
}

void HomePane::makeQuickActions(QVBoxLayout* layout)
{
    TranscriptionSession* session = m_services.session;
    const auto select = m_select;
    const std::pair<const char*, std::function<void()>> actions[] = {
        {"meeting", [this] { meetingAction(); }},
        {"newNote", [notes = &m_notes] { notes->present(); }},
        {"screenRecord", [select] { select(MainWindowSection::screenRecording); }},
        {"today", [select] { select(MainWindowSection::today); }},
        {"newTask", [session] { session->taskDraft().openCreateTaskSheet(); }},
        {"planner", [] { openPlanner(); }},
    };
    auto* row = new QHBoxLayout;
    row->setSpacing(kTileSpacing);
    for (const auto& [name, action] : actions) {
        QToolButton* tile = makeTile(name, m_column);
        connect(tile, &QToolButton::clicked, this, action);
        row->addWidget(tile, 1);
        m_tiles.append(tile);
    }
    layout->addLayout(row);
}

void HomePane::followTiles()
{
    const TranscriptionSession& session = *m_services.session;
    const bool signedIn = session.account().isSignedIn();
    const bool recording = session.isRecording();
    const TileLook looks[] = {
        {MainWindowRules::meetingTileTitle(session.status()),
         recording ? QStringLiteral("media-playback-stop") : QStringLiteral("media-record"),
         recording ? Tint::red : Tint::accent, session.isMeetingActionDisabled()},
        {QStringLiteral("New Note"), QStringLiteral("document-edit"), Tint::accent,
         MainWindowRules::newNoteTileDisabled(session.status(), signedIn)},
        {QStringLiteral("Screen record"), QStringLiteral("video-display"), Tint::accent, !signedIn},
        {QStringLiteral("Today"), QStringLiteral("weather-clear"), Tint::accent, !signedIn},
        {QStringLiteral("New Task"), QStringLiteral("view-task"), Tint::accent, !signedIn},
        {QStringLiteral("Open Planner"), QStringLiteral("x-office-calendar"), Tint::accent, false},
    };
    for (qsizetype i = 0; i < m_tiles.size(); ++i)
        showTile(m_tiles.at(i), looks[i]);
}

void HomePane::meetingAction()
{
    TranscriptionSession* session = m_services.session;
    if (session->isRecording()) {
        m_services.meeting->stopMeeting();
        m_select(MainWindowSection::meeting);
        return;
    }
    // Not awaited here: what the start refuses or reports shows in the meeting section.
    if (session->status().kind() != SessionStatus::Kind::paused)
        m_services.meeting->startMeeting();
    m_select(MainWindowSection::meeting);
}

void HomePane::openPlanner()
{
    if (const auto url = MainWindowRules::webLink(AppSettings::apiBaseURL(), QLatin1String(MainWindowRules::plannerPath)))
        QDesktopServices::openUrl(*url);
}

void HomePane::makeMeetingInProgressCard(QVBoxLayout* layout)
{
    QFrame* card = PaneStyle::homeCard(m_column);
    card->setObjectName(QStringLiteral("meetingInProgressCard"));
    auto* row = new QHBoxLayout;
    QVBoxLayout* texts = cardTexts();
    m_meetingTitle = PaneStyle::label(QString(), Text::headline, Tint::primary, card);
    texts->addWidget(m_meetingTitle);
    m_meetingStatus = PaneStyle::label(QString(), Text::caption, Tint::secondary, card);
    m_meetingStatus->setWordWrap(true);
    texts->addWidget(m_meetingStatus);
    m_meetingElapsed = PaneStyle::label(QString(), Text::title3, Tint::secondary, card);
    m_meetingElapsed->setObjectName(QStringLiteral("meetingElapsed"));
    QFont digits = m_meetingElapsed->font();
    digits.setFamily(QStringLiteral("monospace"));
    digits.setStyleHint(QFont::TypeWriter);
    m_meetingElapsed->setFont(digits);
    texts->addWidget(m_meetingElapsed);
    row->addLayout(texts);
    row->addStretch(1);
    auto* open = new QPushButton(QStringLiteral("Open Transcript"), card);
    open->setObjectName(QStringLiteral("openTranscript"));
    connect(open, &QPushButton::clicked, this, [select = m_select] { select(MainWindowSection::meeting); });
    row->addWidget(open);
    static_cast<QVBoxLayout*>(card->layout())->addLayout(row);
    layout->addWidget(card);
    m_meetingCard = card;
}

void HomePane::followMeetingInProgress()
{
    const TranscriptionSession& session = *m_services.session;
    m_meetingCard->setVisible(session.hasActiveMeeting());
    if (!session.hasActiveMeeting())
        return;
    // An interrupted meeting caught up at the start stands idle meanwhile: the card names it as the history lists
    // it, and says what is being done rather than "Idle". A start ends the catch-up; its own meeting is shown at once.
    if (session.finisher().isCatchingUpInterruptedMeeting() && session.status() == SessionStatus::idle()) {
        m_meetingTitle->setText(MeetingHistoryEntry::listedTitle(
            session.run().title(), session.run().recordedAt().value_or(QDateTime::currentDateTime())));
        m_meetingStatus->setText(MeetingTexts::finishingInterruptedMeeting);
    } else {
        m_meetingTitle->setText(session.run().title().isEmpty() ? QStringLiteral("Meeting in progress")
                                                                : session.run().title());
        m_meetingStatus->setText(session.status().label());
    }
    m_meetingElapsed->setText(session.elapsedTimeText());
}

void HomePane::makeUpcomingMeetingCard(QVBoxLayout* layout)
{
    QFrame* card = PaneStyle::homeCard(m_column);
    card->setObjectName(QStringLiteral("upcomingMeetingCard"));
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* symbol = new QLabel(card);
    symbol->setPixmap(QIcon::fromTheme(QStringLiteral("x-office-calendar")).pixmap(16, 16));
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    QVBoxLayout* texts = cardTexts();
    m_upcomingText = PaneStyle::label(QString(), Text::callout, Tint::primary, card);
    texts->addWidget(m_upcomingText);
    m_joinLink = new QLabel(card);
    m_joinLink->setObjectName(QStringLiteral("joinLink"));
    m_joinLink->setFont(PaneStyle::font(Text::caption, QFont::Medium));
    m_joinLink->setTextFormat(Qt::RichText);
    m_joinLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The address opened is the one shown now, not the one the link was made for.
    connect(m_joinLink, &QLabel::linkActivated, this, [this] {
        if (m_joinURL)
            QDesktopServices::openUrl(*m_joinURL);
    });
    texts->addWidget(m_joinLink);
    m_prepStatus = PaneStyle::label(QString(), Text::caption, Tint::secondary, card);
    m_prepStatus->setObjectName(QStringLiteral("prepStatus"));
    m_prepStatus->setFont(PaneStyle::font(Text::caption, QFont::Medium));
    texts->addWidget(m_prepStatus);
    row->addLayout(texts);
    row->addStretch(1);
    m_prepButton = new QPushButton(QStringLiteral("Prep"), card);
    m_prepButton->setObjectName(QStringLiteral("prepButton"));
    connect(m_prepButton, &QPushButton::clicked, this, [this] {
        if (!m_upcomingEvent)
            return;
        m_services.meeting->openMeetingPrep(*m_upcomingEvent);
        m_select(MainWindowSection::meeting);
    });
    row->addWidget(m_prepButton, 0, Qt::AlignVCenter);
    static_cast<QVBoxLayout*>(card->layout())->addLayout(row);
    layout->addWidget(card);
    m_upcomingCard = card;
}

void HomePane::followUpcomingMeeting()
{
    const TranscriptionSession& session = *m_services.session;
    const std::optional<QString> statusText = session.calendar().meetingStatusText(false);
    const bool shown = statusText && !session.isRecording();
    m_upcomingCard->setVisible(shown);
    if (!shown) {
        m_upcomingEvent.reset();
        m_joinURL.reset();
        return;
    }
    m_upcomingText->setText(*statusText);
    const UpcomingMeetings::CalendarSnapshot& snapshot = session.calendar().snapshot();
    m_joinURL = MainWindowRules::joinMeetingURL(snapshot, QDateTime::currentDateTimeUtc());
    m_joinLink->setVisible(m_joinURL.has_value());
    if (m_joinURL)
        m_joinLink->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                                .arg(m_joinURL->toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                     UpcomingMeetings::joinButtonLabel(*m_joinURL).toHtmlEscaped()));
    m_upcomingEvent = MainWindowRules::upcomingEvent(snapshot);
    m_prepStatus->setVisible(m_upcomingEvent.has_value());
    m_prepButton->setVisible(m_upcomingEvent.has_value());
    if (!m_upcomingEvent)
        return;
    const std::optional<int> readiness = m_services.meeting->prepReadiness(UpcomingMeetings::prepKey(*m_upcomingEvent));
    const MainWindowRules::PrepStatus prep = MainWindowRules::prepStatus(readiness);
    m_prepStatus->setText(prep.text);
    PaneStyle::setTint(m_prepStatus, prep.tint);
}

void HomePane::makeStatusCard(QVBoxLayout* layout)
{
    QFrame* card = PaneStyle::homeCard(m_column);
    card->setObjectName(QStringLiteral("statusCard"));
    auto* rows = static_cast<QVBoxLayout*>(card->layout());
    rows->setSpacing(8);
    rows->addWidget(PaneStyle::label(QStringLiteral("Status"), Text::headline, Tint::primary, card));
    m_recorderStatus = addStatusRow(card, rows, QStringLiteral("Meeting recorder"));
    m_calendarStatus = addStatusRow(card, rows, QStringLiteral("Calendar"));
    m_activityStatus = addStatusRow(card, rows, QStringLiteral("Activity tracking"));
    m_notesStatus = addStatusRow(card, rows, QStringLiteral("Notes"), &m_notesRow);
    layout->addWidget(card);
}

void HomePane::followStatus()
{
    const TranscriptionSession& session = *m_services.session;
    showStatus(m_recorderStatus, session.status().label(), session.status().kind() != SessionStatus::Kind::error);
    const CalendarConnection calendar = session.calendar().calendarConnection();
    showStatus(m_calendarStatus,
               MainWindowRules::calendarStatusText(calendar, session.calendar().notKnownYetLine()),
               calendar == CalendarConnection::connected);
    showStatus(m_activityStatus,
               MainWindowRules::activityStatusText(m_activity.isTrackingActive(),
                                                   SettingsStore::boolValue(SettingsKeys::activityTrackingEnabled, false),
                                                   SettingsStore::boolValue(SettingsKeys::activityTrackingPaused, false)),
               true);
    const int pending = m_notes.pendingNotesCount();
    m_notesRow->setVisible(pending >= 1);
    if (pending >= 1)
        showStatus(m_notesStatus, MainWindowRules::pendingNotesStatusText(pending), false);
}

}  // namespace vesk
