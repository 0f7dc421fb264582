#include "meetingwindow/TranscriptWindowPages.h"

#include "companion/views/MeetingPrepEditorView.h"
#include "companion/views/MeetingPrepViewText.h"

#include "config/FlexibleDateParser.h"
#include "core/LinuxWording.h"
#include "core/TextScale.h"
#include "meeting/account/CalendarFeed.h"
#include "meeting/session/TranscriptionSession.h"
#include "meeting/account/UpcomingMeetings.h"
#include "meetingwindow/MeetingPaneRules.h"
#include "meetingwindow/MeetingSessionHeader.h"
#include "meetingwindow/MeetingTranscriptPane.h"
#include "meetingwindow/TranscriptListView.h"
#include "meetingwindow/SyncBar.h"
#include "meetingwindow/LayoutTools.h"
#include "meetingwindow/TranscriptWindowView.h"
#include "meetingwindow/WrappingLabel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>

namespace vesk {

namespace {

const QString backChevron = QStringLiteral("\u2039 ");
constexpr int historySubtitleLines = 2;

QString savedMeetingTitle(const QString& title)
{
    return title.isEmpty() ? QStringLiteral("Previous meeting") : title;
}

QLabel* text(const QString& value, TextScale::Text size = TextScale::Text::body, bool secondary = false,
             int weight = QFont::Normal)
{
    return MeetingPrepViewText::label(value, size, secondary, weight);
}

QLabel* captionText(const QString& value)
{
    return text(value, TextScale::Text::caption, true);
}

// Text that comes from a meeting (its title, its transcript's first words) may hold a word wider than the column.
QLabel* meetingText(const QString& value, int lines, TextScale::Text size, bool secondary = false,
                    int weight = QFont::Normal)
{
    auto* label = new WrappingLabel(value);
    MeetingPrepViewText::applyStyle(label, size, secondary, weight);
    label->setMaximumLines(lines);
    return label;
}

QPushButton* backButton(const QString& title)
{
    auto* button = new QPushButton(backChevron + title);
    button->setFlat(true);
    return button;
}

// A header row: 12 points horizontally, 10 vertically, 10 between items.
QHBoxLayout* headerRow(QVBoxLayout* into)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    into->addLayout(row);
    into->addWidget(horizontalDivider());
    return row;
}

}  // namespace

TranscriptWindowPages::TranscriptWindowPages(TranscriptWindowView& view, QWidget* parent)
    : QStackedWidget(parent), m_view(view)
{
    for (const MeetingContentMode mode : {MeetingContentMode::startScreen, MeetingContentMode::meeting,
                                          MeetingContentMode::recentMeetings, MeetingContentMode::savedMeeting,
                                          MeetingContentMode::prepEditor}) {
        auto* page = new QWidget;
        auto* outer = new QVBoxLayout(page);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        auto* inner = new QVBoxLayout;
        inner->setSpacing(0);
        const bool scrolls = mode == MeetingContentMode::startScreen || mode == MeetingContentMode::recentMeetings;
        if (scrolls) {
            auto* scroll = new QScrollArea;
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            auto* content = new QWidget;
            content->setLayout(inner);
            scroll->setWidget(content);
            outer->addWidget(scroll);
        } else {
            outer->addLayout(inner);
        }
        m_layouts.append(inner);
        page->setObjectName(QStringLiteral("page%1").arg(int(mode)));
        addWidget(page);
    }
    // Owned by this widget even while no page shows it.
    m_meetingPane = new MeetingTranscriptPane(view, this);
    m_meetingPane->hide();
}

QWidget* TranscriptWindowPages::page(MeetingContentMode mode) const
{
    return widget(int(mode));
}

void TranscriptWindowPages::show(MeetingContentMode mode)
{
    const bool paneContent = mode == MeetingContentMode::meeting || mode == MeetingContentMode::savedMeeting;
    if (m_built && paneContent && mode == m_shown) {
        refreshPaneContent();
        return;
    }
    // The editor keeps its fields (and the text being typed) while the rest of the window changes around it.
    if (m_built && mode == MeetingContentMode::prepEditor && mode == m_shown && m_prepEditor && m_view.editingPrep()
        && m_prepEditor->prep().id == m_view.editingPrep()->id)
        return;
    m_built = true;
    // The meeting pane is kept across rebuilds and moved to the page that shows it; in between it is parked here,
    // hidden (setParent hides it), so that it is always owned.
    m_meetingPane->setParent(this);
    for (QVBoxLayout* layout : m_layouts)
        clearLayout(layout);
    m_shown = mode;
    switch (mode) {
    case MeetingContentMode::startScreen:
        buildStartScreen();
        break;
    case MeetingContentMode::meeting:
        buildMeeting();
        break;
    case MeetingContentMode::recentMeetings:
        buildRecentMeetings();
        break;
    case MeetingContentMode::savedMeeting:
        buildSavedMeeting();
        break;
    case MeetingContentMode::prepEditor:
        buildPrepEditor();
        break;
    }
    setCurrentIndex(int(mode));
    // The pane has just come on screen in its new page; the focus in the page it left went with that page.
    if (paneContent && isVisible())
        m_meetingPane->settleFocus();
}

MeetingSessionHeader* TranscriptWindowPages::sessionHeader() const
{
    return m_sessionHeader;
}

void TranscriptWindowPages::refreshPaneContent()
{
    if (m_sessionHeader)
        m_sessionHeader->refresh();
    if (auto* title = currentWidget()->findChild<QLabel*>(QStringLiteral("savedMeetingTitle")))
        title->setText(savedMeetingTitle(m_view.session().run().title()));
    m_meetingPane->refresh();
}

QString TranscriptWindowPages::upcomingTimeText(const QDateTime& start, const QString& endText, const QDateTime& now)
{
    const std::optional<QDateTime> end = FlexibleDateParser::parse(endText);
    if (end && start <= now && *end > now)
        return QStringLiteral("Now");
    const QLocale locale;
    const QDateTime local = start.toLocalTime();
    return locale.toString(local.date(), QStringLiteral("d MMM yyyy")) + QStringLiteral(", ")
           + locale.toString(local.time(), QLocale::ShortFormat);
}

QString TranscriptWindowPages::readinessText(int readiness)
{
    return MeetingPrepViewText::readinessText(readiness);
}

QString TranscriptWindowPages::backButtonTitle(bool hasMeetingToReturnTo)
{
    return hasMeetingToReturnTo ? QStringLiteral("Back to meeting") : QStringLiteral("Back");
}

void TranscriptWindowPages::buildStartScreen()
{
    TranscriptionSession& session = m_view.session();
    auto* column = new QVBoxLayout;
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(20);
    column->addWidget(text(QStringLiteral("Meeting"), TextScale::Text::title3, false, QFont::DemiBold));
    column->addWidget(text(QStringLiteral("Record your microphone and system audio, then sync the transcript to Vesk."),
                           TextScale::Text::body, true));

    auto* start = new QPushButton(QStringLiteral("\u25c9  Start new meeting"));
    start->setObjectName(QStringLiteral("startNewMeeting"));
    start->setMinimumHeight(36);
    start->setDefault(true);
    start->setEnabled(!m_view.services().isDictationBusy());
    connect(start, &QPushButton::clicked, &m_view, &TranscriptWindowView::startNewMeeting);
    column->addWidget(start);
    // A start that was refused (no token, no microphone) says why here, under the button that was pressed.
    if (session.status().kind() == SessionStatus::Kind::error) {
        QLabel* refusal = captionLabel(session.status().label(), PaneColors::red);
        refusal->setObjectName(QStringLiteral("startRefusal"));
        column->addWidget(refusal);
    }

    auto* upcoming = new QVBoxLayout;
    upcoming->setSpacing(8);
    upcoming->setContentsMargins(0, 4, 0, 0);
    upcoming->addWidget(text(QStringLiteral("Upcoming"), TextScale::Text::sectionTitle, false, QFont::DemiBold));
    const CalendarConnection connection = session.calendar().calendarConnection();
    if (connection == CalendarConnection::notKnownYet) {
        if (const std::optional<QString> line = session.calendar().notKnownYetLine())
            upcoming->addWidget(captionText(*line));
    } else if (connection == CalendarConnection::notConnected) {
        upcoming->addWidget(captionText(QStringLiteral("Connect Google Calendar in Settings to prep upcoming meetings.")));
    } else if (session.calendar().upcomingMeetings().isEmpty()) {
        upcoming->addWidget(captionText(
            QStringLiteral("No upcoming calendar meetings. Prep will show here when the next one is synced.")));
    } else {
        upcoming->addWidget(captionText(QStringLiteral("Add outcomes, questions, and a template before the call.")));
        for (const VeskCalendarEvent& event : session.calendar().upcomingMeetings().mid(0, maximumUpcomingRows))
            upcoming->addWidget(upcomingRow(event));
    }
    column->addLayout(upcoming);

    auto* history = new QVBoxLayout;
    history->setSpacing(8);
    history->setContentsMargins(0, 8, 0, 0);
    addHistoryNotice(history);
    if (m_view.services().meetingHistory().isEmpty())
        history->addWidget(captionText(QStringLiteral("Previous meetings will appear here for 30 days.")));
    else
        addHistoryCards(history);
    column->addLayout(history);
    column->addStretch(1);

    auto* bounded = new QWidget;
    bounded->setMaximumWidth(maximumContentWidth);
    bounded->setLayout(column);
    auto* row = new QHBoxLayout;
    row->addWidget(bounded, 1, Qt::AlignTop);
    row->addStretch(0);
    m_layouts[int(MeetingContentMode::startScreen)]->addLayout(row);
}

QWidget* TranscriptWindowPages::upcomingRow(const VeskCalendarEvent& event)
{
    const QString key = UpcomingMeetings::prepKey(event);
    const std::optional<MeetingPrep> stored = m_view.services().findPrep(key);
    const int readiness = stored ? stored->readiness() : 0;
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("upcomingRow"));
    frame->setStyleSheet(QStringLiteral("QFrame#upcomingRow { background: rgba(128,128,128,0.1); border-radius: 10px; }"));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    QLabel* title = text(UpcomingMeetings::displayTitle(event), TextScale::Text::callout, false, QFont::Medium);
    title->setWordWrap(false);
    title->setObjectName(QStringLiteral("upcomingTitle"));
    column->addWidget(title);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    if (const std::optional<QDateTime> start = FlexibleDateParser::parse(event.start)) {
        QLabel* time = captionText(upcomingTimeText(*start, event.end, QDateTime::currentDateTime()));
        time->setObjectName(QStringLiteral("upcomingTime"));
        time->setWordWrap(false);
        line->addWidget(time);
    }
    QLabel* state = text(readinessText(readiness), TextScale::Text::caption, false, QFont::Medium);
    state->setObjectName(QStringLiteral("prepReadiness"));
    static const QStringList colours{QStringLiteral("palette(mid)"), QStringLiteral("#ff9500"),
                                     QStringLiteral("#34c759")};
    state->setStyleSheet(QStringLiteral("color: %1;").arg(colours.value(readiness, colours[0])));
    line->addWidget(state);
    line->addStretch(1);
    column->addLayout(line);
    row->addLayout(column, 1);
    auto* prep = new QPushButton(readiness == 0 ? QStringLiteral("Prep") : QStringLiteral("Edit prep"));
    prep->setObjectName(QStringLiteral("prepButton"));
    connect(prep, &QPushButton::clicked, &m_view, [this, event] { m_view.editPrep(event); });
    row->addWidget(prep);
    return frame;
}

QWidget* TranscriptWindowPages::historyCard(const MeetingHistoryItem& item)
{
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("historyCard"));
    frame->setProperty("entryID", item.id);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(frame);
    auto* column = new QVBoxLayout;
    column->addWidget(meetingText(item.title.isEmpty() ? QStringLiteral("Previous meeting") : item.title, 1,
                                  TextScale::Text::body, false, QFont::Medium));
    const QString started = MeetingPaneRules::historyStartText(item.startedAt, QLocale());
    QLabel* subtitle =
        meetingText(MeetingPaneRules::historySubtitle(item.durationSeconds, started, item.synced, item.previewText),
                    historySubtitleLines, TextScale::Text::caption, true);
    subtitle->setObjectName(QStringLiteral("historySubtitle"));
    column->addWidget(subtitle);
    row->addLayout(column, 1);
    // Opening or deleting while a meeting records or finishes would disturb that meeting.
    const bool enabled = !isRecordingActive(m_view.session().status());
    auto* open = new QPushButton(QStringLiteral("Open"));
    open->setEnabled(enabled);
    connect(open, &QPushButton::clicked, &m_view, [this, id = item.id] { m_view.openHistoryEntry(id); });
    auto* remove = new QPushButton(QStringLiteral("Delete"));
    remove->setEnabled(enabled);
    connect(remove, &QPushButton::clicked, &m_view, [this, id = item.id] { m_view.deleteHistoryEntry(id); });
    row->addWidget(open);
    row->addWidget(remove);
    return frame;
}

void TranscriptWindowPages::addHistoryNotice(QVBoxLayout* layout)
{
    // The status line of a meeting on screen shows in its pane. With none, the line has no pane: what it says (of a
    // saved meeting that could not be opened) stands above the list it was opened from.
    const std::optional<QString> line = m_view.session().run().processingStatusMessage();
    if (!line || line->isEmpty() || !m_view.session().transcript().segments().isEmpty())
        return;
    QLabel* notice = captionLabel(*line, PaneColors::red);
    notice->setObjectName(QStringLiteral("historyNotice"));
    layout->addWidget(notice);
}

void TranscriptWindowPages::addHistoryCards(QVBoxLayout* layout)
{
    for (const MeetingHistoryItem& item : m_view.services().meetingHistory())
        layout->addWidget(historyCard(item));
}

void TranscriptWindowPages::addMeetingPane(QVBoxLayout* layout)
{
    m_meetingPane->refresh();
    layout->addWidget(m_meetingPane, 1);
    m_meetingPane->show();
}

void TranscriptWindowPages::buildMeeting()
{
    QVBoxLayout* layout = m_layouts[int(MeetingContentMode::meeting)];
    m_sessionHeader = new MeetingSessionHeader(m_view);
    // A click on the header's background, as on the pane's, takes the focus out of a text field.
    m_sessionHeader->setFocusPolicy(Qt::ClickFocus);
    m_sessionHeader->setFocusProxy(&m_meetingPane->transcriptList());
    layout->addWidget(m_sessionHeader);
    layout->addWidget(horizontalDivider());
    TranscriptWindowView* view = &m_view;
    m_meetingPane->syncBar().setBarButton(
        [view] { return MeetingPaneRules::meetingBarButtonTitle(view->session().status()); },
        [view] {
            // Enabled only once the meeting has ended ("Done"); "Discard" asks before anything is deleted.
            if (MeetingPaneRules::showsSessionControls(view->session().status()))
                view->discardCurrentMeeting();
            else
                view->leaveFinishedMeeting();
        });
    addMeetingPane(layout);
}

void TranscriptWindowPages::buildRecentMeetings()
{
    TranscriptionSession& session = m_view.session();
    QVBoxLayout* layout = m_layouts[int(MeetingContentMode::recentMeetings)];
    QHBoxLayout* header = headerRow(layout);
    QPushButton* back =
        backButton(backButtonTitle(hasMeetingToReturnTo(session.status(), !session.transcript().segments().isEmpty())));
    back->setObjectName(QStringLiteral("recentBack"));
    connect(back, &QPushButton::clicked, &m_view, [this] { m_view.setBrowseHistoryList(false); });
    header->addWidget(back);
    header->addWidget(text(QStringLiteral("Recent meetings"), TextScale::Text::sectionTitle, false, QFont::DemiBold));
    header->addStretch(1);

    auto* list = new QVBoxLayout;
    list->setContentsMargins(20, 20, 20, 20);
    list->setSpacing(12);
    list->addWidget(captionText(LinuxWording::apply(QStringLiteral("Kept on this Mac for 30 days."))));
    addHistoryNotice(list);
    if (m_view.services().meetingHistory().isEmpty()) {
        list->addSpacing(24);
        list->addWidget(text(QStringLiteral("No previous meetings yet."), TextScale::Text::body, true));
    } else {
        addHistoryCards(list);
    }
    list->addStretch(1);
    auto* bounded = new QWidget;
    bounded->setMaximumWidth(maximumContentWidth);
    bounded->setLayout(list);
    auto* row = new QHBoxLayout;
    row->addWidget(bounded, 1, Qt::AlignTop);
    row->addStretch(0);
    layout->addLayout(row, 1);
}

void TranscriptWindowPages::buildSavedMeeting()
{
    TranscriptionSession& session = m_view.session();
    QVBoxLayout* layout = m_layouts[int(MeetingContentMode::savedMeeting)];
    QHBoxLayout* header = headerRow(layout);
    QPushButton* back = backButton(QStringLiteral("Recent meetings"));
    connect(back, &QPushButton::clicked, &m_view, &TranscriptWindowView::closeSavedMeeting);
    header->addWidget(back);
    QLabel* title = text(savedMeetingTitle(session.run().title()), TextScale::Text::sectionTitle, false, QFont::DemiBold);
    title->setWordWrap(false);
    title->setObjectName(QStringLiteral("savedMeetingTitle"));
    header->addWidget(title);
    header->addStretch(1);
    TranscriptWindowView* view = &m_view;
    m_meetingPane->syncBar().setBarButton([] { return QStringLiteral("Close"); },
                                          [view] { view->closeSavedMeeting(); });
    addMeetingPane(layout);
}

void TranscriptWindowPages::buildPrepEditor()
{
    QVBoxLayout* layout = m_layouts[int(MeetingContentMode::prepEditor)];
    const std::optional<MeetingPrep>& prep = m_view.editingPrep();
    if (!prep)
        return;
    const QUrl url(prep->meetingURL.value_or(QString()).trimmed());
    auto* editor = new MeetingPrepEditorView(*prep, true, UpcomingMeetings::joinButtonLabel(url));
    connect(editor, &MeetingPrepEditorView::prepChanged, &m_view, &TranscriptWindowView::editedPrepChanged);
    connect(editor, &MeetingPrepEditorView::closeRequested, &m_view, &TranscriptWindowView::closePrepEditor);
    connect(editor, &MeetingPrepEditorView::deleteRequested, &m_view, &TranscriptWindowView::deleteEditedPrep);
    layout->addWidget(editor, 1);
    m_prepEditor = editor;
}

}  // namespace vesk
