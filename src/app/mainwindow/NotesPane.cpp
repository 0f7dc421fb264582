#include "app/mainwindow/NotesPane.h"

#include "app/mainwindow/MainWindowRules.h"
#include "app/mainwindow/NoteQueue.h"
#include "widgets/PaneStyle.h"
#include "config/AppSettings.h"
#include "meeting/TranscriptionSession.h"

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

void limitLines(QLabel* label, int lines)
{
    label->setWordWrap(true);
    label->setMaximumHeight(QFontMetrics(label->font()).lineSpacing() * lines);
}

}  // namespace

NotesPane::NotesPane(TranscriptionSession& session, NoteQueue& notes, QWidget* parent)
    : RebuildingPane(parent), m_session(session), m_notes(notes)
{
    connect(&m_session, &TranscriptionSession::statusChanged, this, &RebuildingPane::scheduleRebuild);
    connect(&m_session, &TranscriptionSession::isSignedInChanged, this, &RebuildingPane::scheduleRebuild);
    connect(&m_notes, &NoteQueue::changed, this, &RebuildingPane::scheduleRebuild);
}

void NotesPane::showEvent(QShowEvent* event)
{
    RebuildingPane::showEvent(event);
    appear();
}

void NotesPane::appear()
{
    m_notes.setPendingNotesCount(m_notes.unsyncedCount());
    if (m_session.isSignedIn())
        m_notes.loadRecentNotes();
    scheduleRebuild();
}

void NotesPane::syncNow()
{
    m_notes.syncPendingNotes();
}

void NotesPane::build(QWidget* content, QVBoxLayout* layout)
{
    QVBoxLayout* blocks = PaneStyle::column(content, layout, kMaxWidth, kPadding, kBlockSpacing);
    QWidget* column = blocks->parentWidget();

    addHeader(column, blocks);
    if (MainWindowRules::isMeetingBusy(m_session.status())) {
        QLabel* busy = PaneStyle::label(QStringLiteral("Notes are unavailable while a meeting is recording."),
                                        Text::caption, Tint::orange, column);
        busy->setObjectName(QStringLiteral("busyNotice"));
        blocks->addWidget(busy);
    }
    if (m_notes.pendingNotesCount() >= 1)
        addWaitingNotes(column, blocks);
    addRecentNotes(column, blocks);
    if (const auto url = MainWindowRules::webLink(AppSettings::apiBaseURL(), QLatin1String(MainWindowRules::notesPath))) {
        auto* link = new QLabel(column);
        link->setObjectName(QStringLiteral("notesLink"));
        link->setFont(PaneStyle::font(Text::caption));
        link->setTextFormat(Qt::RichText);
        link->setText(QStringLiteral("<a href=\"%1\">View all notes in Vesk</a>")
                          .arg(url->toString(QUrl::FullyEncoded).toHtmlEscaped()));
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        connect(link, &QLabel::linkActivated, this, [target = *url] { QDesktopServices::openUrl(target); });
        blocks->addWidget(link);
    }
}

void NotesPane::addHeader(QWidget* parent, QVBoxLayout* layout)
{
    auto* row = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->addWidget(PaneStyle::label(QStringLiteral("Quick notes"), Text::headline, Tint::primary, parent));
    texts->addWidget(PaneStyle::label(
        QStringLiteral("Capture a typed or spoken note. Notes sync to Vesk when you save."), Text::caption,
        Tint::secondary, parent));
    row->addLayout(texts);
    row->addStretch(1);
    auto* newNote = new QPushButton(QIcon::fromTheme(QStringLiteral("document-edit")), QStringLiteral("New Note"), parent);
    newNote->setObjectName(QStringLiteral("newNote"));
    newNote->setDefault(true);
    newNote->setEnabled(m_session.isSignedIn() && !MainWindowRules::isMeetingBusy(m_session.status()));
    connect(newNote, &QPushButton::clicked, &m_notes, &NoteQueue::present);
    row->addWidget(newNote);
    layout->addLayout(row);
}

void NotesPane::addWaitingNotes(QWidget* parent, QVBoxLayout* layout)
{
    const QColor orange = PaneStyle::colour(Tint::orange, palette());
    QFrame* block = PaneStyle::card(parent, orange, 0.10, 8, 10);
    block->setObjectName(QStringLiteral("waitingNotes"));
    auto* rows = static_cast<QVBoxLayout*>(block->layout());
    auto* heading = new QHBoxLayout;
    auto* symbol = new QLabel(block);
    symbol->setPixmap(QIcon::fromTheme(QStringLiteral("view-refresh")).pixmap(14, 14));
    heading->addWidget(symbol);
    QLabel* count = PaneStyle::label(
        QString::number(m_notes.pendingNotesCount()) + QStringLiteral(" note(s) saved locally, waiting to sync."),
        Text::caption, Tint::primary, block);
    count->setObjectName(QStringLiteral("waitingCount"));
    heading->addWidget(count);
    auto* sync = new QToolButton(block);
    sync->setObjectName(QStringLiteral("syncNow"));
    sync->setText(QStringLiteral("Sync now"));
    sync->setFont(PaneStyle::font(Text::caption));
    sync->setAutoRaise(true);
    connect(sync, &QToolButton::clicked, this, &NotesPane::syncNow);
    heading->addWidget(sync);
    heading->addStretch(1);
    rows->addLayout(heading);
    for (const QueuedNote& note : m_notes.unsyncedNotes()) {
        QFrame* noteCard = PaneStyle::card(block, orange, 0.08, 8, 8);
        noteCard->setObjectName(QStringLiteral("queuedNote"));
        QLabel* text = PaneStyle::label(note.content, Text::caption, Tint::primary, noteCard);
        limitLines(text, 2);
        noteCard->layout()->addWidget(text);
        noteCard->layout()->addWidget(PaneStyle::label(
            note.failed ? QStringLiteral("Sync failed") : QStringLiteral("Pending sync"), Text::caption2, Tint::secondary,
            noteCard));
        rows->addWidget(noteCard);
    }
    layout->addWidget(block);
}

void NotesPane::addRecentNotes(QWidget* parent, QVBoxLayout* layout)
{
    if (m_notes.recentNotesLoading()) {
        auto* row = new QHBoxLayout;
        auto* spinner = new QProgressBar(parent);
        spinner->setRange(0, 0);
        spinner->setMaximumWidth(60);
        row->addWidget(spinner);
        row->addWidget(PaneStyle::label(QStringLiteral("Loading recent notes\u2026"), Text::caption, Tint::secondary, parent));
        row->addStretch(1);
        layout->addLayout(row);
        return;
    }
    if (m_notes.recentNotesError()) {
        QLabel* error = PaneStyle::label(*m_notes.recentNotesError(), Text::caption, Tint::red, parent);
        error->setObjectName(QStringLiteral("recentNotesError"));
        layout->addWidget(error);
        return;
    }
    if (m_notes.recentRemoteNotes().isEmpty()) {
        layout->addWidget(PaneStyle::label(QStringLiteral("No recent notes yet."), Text::caption, Tint::secondary, parent));
        return;
    }
    layout->addWidget(PaneStyle::label(QStringLiteral("Recent in Vesk"), Text::subheadline, Tint::primary, parent));
    layout->itemAt(layout->count() - 1)->widget()->setFont(PaneStyle::font(Text::subheadline, QFont::DemiBold));
    auto* cards = new QVBoxLayout;
    cards->setSpacing(8);
    for (const RemoteNote& note : m_notes.recentRemoteNotes()) {
        QFrame* card = PaneStyle::card(parent, PaneStyle::colour(Tint::secondary, palette()), 0.08, 10, 10);
        card->setObjectName(QStringLiteral("remoteNote"));
        QLabel* title = PaneStyle::label(note.title, Text::subheadline, Tint::primary, card);
        title->setFont(PaneStyle::font(Text::subheadline, QFont::Medium));
        card->layout()->addWidget(title);
        QLabel* text = PaneStyle::label(note.content, Text::caption, Tint::secondary, card);
        limitLines(text, 3);
        card->layout()->addWidget(text);
        card->layout()->addWidget(PaneStyle::label(note.updated_at, Text::caption2, Tint::secondary, card));
        cards->addWidget(card);
    }
    layout->addLayout(cards);
}

}  // namespace vesk
