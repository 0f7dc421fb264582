#include "app/mainwindow/NotesPane.h"

#include "app/mainwindow/MainWindowRules.h"
#include "app/mainwindow/NoteQueue.h"
#include "config/AppSettings.h"
#include "meeting/session/TranscriptionSession.h"
#include "widgets/PaneStyle.h"
#include "widgets/TextBreaks.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

using PaneStyle::Text;

constexpr int kBlockSpacing = 16;
constexpr int kPadding = 24;
constexpr int kMaxWidth = 680;

// The widest a word of a note may be drawn before it is broken across lines: a pasted link is wider than the
// section, and would otherwise take its width from the window's sidebar.
constexpr int kWidestUnbrokenWord = 200;

void limitLines(QLabel* label, int lines)
{
    label->setWordWrap(true);
    label->setMaximumHeight(QFontMetrics(label->font()).lineSpacing() * lines);
}

// Shows a note's own text, which may hold words of any length.
void showNoteText(QLabel* label, const QString& text)
{
    label->setText(withBreaksInOverlongWords(text, label->font(), kWidestUnbrokenWord));
}

}  // namespace

// A note of the offline queue: its first lines and whether its upload is pending or failed.
class QueuedNoteCard : public QFrame {
public:
    QueuedNoteCard(const QColor& fill, QWidget* parent) : QFrame(parent)
    {
        QFrame* card = PaneStyle::card(this, fill, 0.08, 8, 8);
        card->setObjectName(QStringLiteral("queuedNote"));
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(card);
        m_text = PaneStyle::label(QString(), Text::caption, Tint::primary, card);
        limitLines(m_text, 2);
        card->layout()->addWidget(m_text);
        m_state = PaneStyle::label(QString(), Text::caption2, Tint::secondary, card);
        card->layout()->addWidget(m_state);
    }

    void fill(const QueuedNote& note)
    {
        showNoteText(m_text, note.content);
        m_state->setText(note.failed ? QStringLiteral("Sync failed") : QStringLiteral("Pending sync"));
    }

private:
    QLabel* m_text;
    QLabel* m_state;
};

// A note stored in the service: title, first lines and when it was last changed.
class RemoteNoteCard : public QFrame {
public:
    explicit RemoteNoteCard(QWidget* parent) : QFrame(parent)
    {
        QFrame* card = PaneStyle::card(this, PaneStyle::colour(Tint::secondary, palette()), 0.08, 10, 10);
        card->setObjectName(QStringLiteral("remoteNote"));
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(card);
        m_title = PaneStyle::label(QString(), Text::subheadline, Tint::primary, card);
        m_title->setFont(PaneStyle::font(Text::subheadline, QFont::Medium));
        m_title->setWordWrap(true);
        card->layout()->addWidget(m_title);
        m_text = PaneStyle::label(QString(), Text::caption, Tint::secondary, card);
        limitLines(m_text, 3);
        card->layout()->addWidget(m_text);
        m_updated = PaneStyle::label(QString(), Text::caption2, Tint::secondary, card);
        card->layout()->addWidget(m_updated);
    }

    void fill(const RemoteNote& note)
    {
        showNoteText(m_title, note.title);
        showNoteText(m_text, note.content);
        m_updated->setText(note.updated_at);
    }

private:
    QLabel* m_title;
    QLabel* m_text;
    QLabel* m_updated;
};

NotesPane::NotesPane(TranscriptionSession& session, NoteQueue& notes, QWidget* parent)
    : QWidget(parent), m_session(session), m_notes(notes)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* blocks = PaneStyle::column(this, outer, kMaxWidth, kPadding, kBlockSpacing);
    QWidget* column = blocks->parentWidget();
    makeHeader(column, blocks);
    m_busy = PaneStyle::label(QStringLiteral("Notes are unavailable while a meeting is recording."), Text::caption,
                              Tint::orange, column);
    m_busy->setObjectName(QStringLiteral("busyNotice"));
    m_busy->setWordWrap(true);
    blocks->addWidget(m_busy);
    makeWaitingNotes(column, blocks);
    makeRecentNotes(column, blocks);
    makeNotesLink(column, blocks);
    showSession();
    showNotes();
    connect(&m_session, &TranscriptionSession::statusChanged, this, &NotesPane::showSession);
    connect(&m_session.account(), &SessionAccount::isSignedInChanged, this, &NotesPane::showSession);
    connect(&m_notes, &NoteQueue::changed, this, &NotesPane::showNotes);
}

NotesPane::~NotesPane() = default;

void NotesPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    appear();
}

void NotesPane::appear()
{
    m_notes.setPendingNotesCount(m_notes.unsyncedCount());
    if (m_session.account().isSignedIn())
        m_notes.loadRecentNotes();
    // The queue file and the service's address may have changed while the pane was away.
    showNotes();
    showNotesLink();
}

void NotesPane::syncNow()
{
    m_notes.syncPendingNotes();
}

void NotesPane::makeHeader(QWidget* parent, QVBoxLayout* layout)
{
    auto* row = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->addWidget(PaneStyle::label(QStringLiteral("Quick notes"), Text::headline, Tint::primary, parent));
    texts->addWidget(PaneStyle::label(
        QStringLiteral("Capture a typed or spoken note. Notes sync to Vesk when you save."), Text::caption,
        Tint::secondary, parent));
    row->addLayout(texts);
    row->addStretch(1);
    m_newNote = new QPushButton(QIcon::fromTheme(QStringLiteral("document-edit")), QStringLiteral("New Note"), parent);
    m_newNote->setObjectName(QStringLiteral("newNote"));
    m_newNote->setDefault(true);
    connect(m_newNote, &QPushButton::clicked, &m_notes, &NoteQueue::present);
    row->addWidget(m_newNote);
    layout->addLayout(row);
}

void NotesPane::makeWaitingNotes(QWidget* parent, QVBoxLayout* layout)
{
    const QColor orange = PaneStyle::colour(Tint::orange, palette());
    m_waiting = PaneStyle::card(parent, orange, 0.10, 8, 10);
    m_waiting->setObjectName(QStringLiteral("waitingNotes"));
    auto* rows = static_cast<QVBoxLayout*>(m_waiting->layout());
    auto* heading = new QHBoxLayout;
    auto* symbol = new QLabel(m_waiting);
    symbol->setPixmap(QIcon::fromTheme(QStringLiteral("view-refresh")).pixmap(14, 14));
    heading->addWidget(symbol);
    m_waitingCount = PaneStyle::label(QString(), Text::caption, Tint::primary, m_waiting);
    m_waitingCount->setObjectName(QStringLiteral("waitingCount"));
    heading->addWidget(m_waitingCount);
    auto* sync = new QToolButton(m_waiting);
    sync->setObjectName(QStringLiteral("syncNow"));
    sync->setText(QStringLiteral("Sync now"));
    sync->setFont(PaneStyle::font(Text::caption));
    sync->setAutoRaise(true);
    connect(sync, &QToolButton::clicked, this, &NotesPane::syncNow);
    heading->addWidget(sync);
    heading->addStretch(1);
    rows->addLayout(heading);
    m_queued = std::make_unique<RowColumn<QueuedNoteCard>>(
        rows, [this, orange] { return new QueuedNoteCard(orange, m_waiting); }, rows->count());
    layout->addWidget(m_waiting);
}

void NotesPane::makeRecentNotes(QWidget* parent, QVBoxLayout* layout)
{
    m_loading = new QWidget(parent);
    auto* loadingRow = new QHBoxLayout(m_loading);
    loadingRow->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new QProgressBar(m_loading);
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(60);
    loadingRow->addWidget(spinner);
    loadingRow->addWidget(
        PaneStyle::label(QStringLiteral("Loading recent notes\u2026"), Text::caption, Tint::secondary, m_loading));
    loadingRow->addStretch(1);
    layout->addWidget(m_loading);

    m_recentError = PaneStyle::label(QString(), Text::caption, Tint::red, parent);
    m_recentError->setObjectName(QStringLiteral("recentNotesError"));
    // The service's sentences run long (a time-out's is two lines): on one line they would widen the window and
    // take room from the sidebar.
    m_recentError->setWordWrap(true);
    layout->addWidget(m_recentError);
    m_noRecent = PaneStyle::label(QStringLiteral("No recent notes yet."), Text::caption, Tint::secondary, parent);
    layout->addWidget(m_noRecent);

    m_recent = new QWidget(parent);
    auto* recent = new QVBoxLayout(m_recent);
    recent->setContentsMargins(0, 0, 0, 0);
    QLabel* title = PaneStyle::label(QStringLiteral("Recent in Vesk"), Text::subheadline, Tint::primary, m_recent);
    title->setFont(PaneStyle::font(Text::subheadline, QFont::DemiBold));
    recent->addWidget(title);
    auto* cards = new QVBoxLayout;
    cards->setSpacing(8);
    recent->addLayout(cards);
    m_remote = std::make_unique<RowColumn<RemoteNoteCard>>(cards, [this] { return new RemoteNoteCard(m_recent); });
    layout->addWidget(m_recent);
}

void NotesPane::makeNotesLink(QWidget* parent, QVBoxLayout* layout)
{
    m_link = new QLabel(parent);
    m_link->setObjectName(QStringLiteral("notesLink"));
    m_link->setFont(PaneStyle::font(Text::caption));
    m_link->setTextFormat(Qt::RichText);
    m_link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The link opens the address it was made for when shown, never what the label's text claims.
    connect(m_link, &QLabel::linkActivated, this, [this] {
        if (const auto url = MainWindowRules::webLink(AppSettings::apiBaseURL(), QLatin1String(MainWindowRules::notesPath)))
            QDesktopServices::openUrl(*url);
    });
    layout->addWidget(m_link);
}

void NotesPane::showNotesLink()
{
    const auto url = MainWindowRules::webLink(AppSettings::apiBaseURL(), QLatin1String(MainWindowRules::notesPath));
    m_link->setVisible(url.has_value());
    if (url)
        m_link->setText(QStringLiteral("<a href=\"%1\">View all notes in Vesk</a>")
                            .arg(url->toString(QUrl::FullyEncoded).toHtmlEscaped()));
}

void NotesPane::showSession()
{
    const bool busy = MainWindowRules::isMeetingBusy(m_session.status());
    m_busy->setVisible(busy);
    m_newNote->setEnabled(m_session.account().isSignedIn() && !busy);
    showNotesLink();
}

void NotesPane::showNotes()
{
    const int pending = m_notes.pendingNotesCount();
    m_waiting->setVisible(pending >= 1);
    if (pending >= 1) {
        m_waitingCount->setText(QString::number(pending) + QStringLiteral(" note(s) saved locally, waiting to sync."));
        m_queued->fill(m_notes.unsyncedNotes());
    }
    // One of four, in order of precedence: loading, the failure, nothing yet, the notes.
    const bool loading = m_notes.recentNotesLoading();
    const bool failed = !loading && m_notes.recentNotesError().has_value();
    const bool empty = !loading && !failed && m_notes.recentRemoteNotes().isEmpty();
    m_loading->setVisible(loading);
    m_recentError->setVisible(failed);
    if (failed)
        m_recentError->setText(*m_notes.recentNotesError());
    m_noRecent->setVisible(empty);
    m_recent->setVisible(!loading && !failed && !empty);
    m_remote->fill(m_notes.recentRemoteNotes());
}

}  // namespace vesk
