#include "app/mainwindow/TodayPane.h"

#include "app/mainwindow/TodayRules.h"
#include "app/mainwindow/TodayStore.h"
#include "app/mainwindow/TodayTaskRow.h"
#include "config/AppSettings.h"
#include "meeting/session/TranscriptionSession.h"
#include "widgets/BusySpinner.h"
#include "widgets/PaneStyle.h"

#include <QDate>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace vesk {

namespace {

using PaneStyle::Text;
using LoadKind = SessionLoadState::Kind;

constexpr int kColumnSpacing = 20;
constexpr int kColumnInset = 24;
constexpr int kColumnMaxWidth = 720;
constexpr int kTitleSpacing = 4;
constexpr int kActionSpacing = 12;
constexpr int kCardSpacing = 8;
constexpr int kLoadingSpacing = 10;
constexpr int kLoadingInset = 8;
constexpr int kSectionSpacing = 10;
constexpr int kRowsPadding = 12;
constexpr int kDividerInset = 28;

}  // namespace

// One section of tasks (overdue, due today, in progress): its heading, "Nothing due today." or a card of rows
// with dividers between them. A row is made for a task and stays while the task and the service's address are
// unchanged.
class TodaySectionBlock : public QWidget {
public:
    TodaySectionBlock(TodayRules::SectionKind kind, QWidget* parent) : QWidget(parent), m_kind(kind)
    {
        setObjectName(QStringLiteral("section:") + TodayRules::sectionTitle(kind));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(kSectionSpacing);
        auto* heading = new QHBoxLayout;
        auto* symbol = new QLabel(this);
        symbol->setPixmap(QIcon::fromTheme(TodayRules::sectionIcon(kind)).pixmap(16, 16));
        heading->addWidget(symbol);
        QLabel* title = PaneStyle::label(TodayRules::sectionTitle(kind), Text::headline, TodayRules::sectionTint(kind), this);
        title->setObjectName(QStringLiteral("sectionTitle"));
        heading->addWidget(title);
        heading->addStretch(1);
        layout->addLayout(heading);
        m_nothing = PaneStyle::label(QStringLiteral("Nothing due today."), Text::callout, Tint::secondary, this);
        m_nothing->setObjectName(QStringLiteral("nothingDue"));
        layout->addWidget(m_nothing);
        m_card = PaneStyle::homeCard(this, kRowsPadding);
        m_card->layout()->setSpacing(0);
        layout->addWidget(m_card);
    }

    TodayRules::SectionKind kind() const { return m_kind; }

    void fill(const QList<VeskTodayTask>& tasks, const QString& apiBaseURL)
    {
        m_nothing->setVisible(tasks.isEmpty());
        m_card->setVisible(!tasks.isEmpty());
        auto* rows = static_cast<QVBoxLayout*>(m_card->layout());
        while (m_slots.size() > tasks.size())
            delete m_slots.takeLast().widget;
        for (qsizetype i = 0; i < tasks.size(); ++i) {
            if (i == m_slots.size())
                m_slots.append(makeSlot(rows, i > 0));
            Slot& slot = m_slots[i];
            if (slot.row && slot.row->task() == tasks.at(i) && m_apiBaseURL == apiBaseURL)
                continue;
            delete slot.row;
            slot.row = new TodayTaskRow(tasks.at(i), apiBaseURL, slot.widget);
            slot.widget->layout()->addWidget(slot.row);
        }
        m_apiBaseURL = apiBaseURL;
    }

private:
    // A row's place in the card: the divider above it (not above the first) and the row.
    struct Slot {
        QWidget* widget = nullptr;
        TodayTaskRow* row = nullptr;
    };

    Slot makeSlot(QVBoxLayout* rows, bool divided)
    {
        Slot slot;
        slot.widget = new QWidget(m_card);
        auto* layout = new QVBoxLayout(slot.widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        if (divided) {
            auto* divider = new QFrame(slot.widget);
            divider->setObjectName(QStringLiteral("rowDivider"));
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Sunken);
            auto* inset = new QHBoxLayout;
            inset->setContentsMargins(kDividerInset, 0, 0, 0);
            inset->addWidget(divider);
            layout->addLayout(inset);
        }
        rows->addWidget(slot.widget);
        return slot;
    }

    TodayRules::SectionKind m_kind;
    QLabel* m_nothing;
    QFrame* m_card;
    QList<Slot> m_slots;
    QString m_apiBaseURL;
};

TodayPane::TodayPane(TranscriptionSession& session, TodayStore& store, QWidget* parent)
    : QWidget(parent), m_session(session), m_store(store), m_sheetShown(session.taskDraft().showCreateTaskSheet())
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("todayScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* blocks = PaneStyle::column(page, pageLayout, kColumnMaxWidth, kColumnInset, kColumnSpacing);
    QWidget* column = blocks->parentWidget();
    scroll->setWidget(page);
    outer->addWidget(scroll);
    makeHeader(column, blocks);
    makeActions(column, blocks);
    makeStateBlocks(column, blocks);
    showState();

    connect(&m_store, &TodayStore::loadStateChanged, this, &TodayPane::showState);
    connect(&m_store, &TodayStore::payloadChanged, this, &TodayPane::showState);
    connect(&m_session.account(), &SessionAccount::isSignedInChanged, this, [this] {
        showState();
        if (isVisible())
            reload();
    });
    connect(&m_session.taskDraft(), &TaskDraft::showCreateTaskSheetChanged, this, [this] {
        const bool wasShown = m_sheetShown;
        m_sheetShown = m_session.taskDraft().showCreateTaskSheet();
        // A closed sheet may have created a task: it shows without a manual refresh.
        if (wasShown && !m_sheetShown && isVisible())
            reload();
    });
}

void TodayPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The date line and the links follow the day and the service's address, which change without a signal.
    showState();
    reload();
}

void TodayPane::reload()
{
    // The store outlives the pane; a load started here finishes even when the pane goes.
    m_store.reload();
}

void TodayPane::newTask()
{
    m_session.taskDraft().openCreateTaskSheet();
}

void TodayPane::signIn()
{
    m_session.account().startBrowserSignIn();
}

void TodayPane::makeHeader(QWidget* parent, QVBoxLayout* layout)
{
    auto* block = new QVBoxLayout;
    block->setSpacing(kTitleSpacing);
    QLabel* title = PaneStyle::label(QStringLiteral("Today"), Text::largeTitle, Tint::primary, parent);
    title->setFont(PaneStyle::font(Text::largeTitle, QFont::Bold));
    block->addWidget(title);
    m_date = PaneStyle::label(QString(), Text::subheadline, Tint::secondary, parent);
    m_date->setObjectName(QStringLiteral("dateLine"));
    block->addWidget(m_date);
    layout->addLayout(block);
}

QPushButton* TodayPane::linkButton(const QString& text, const QUrl* url, QWidget* parent)
{
    auto* link = new QPushButton(text, parent);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    PaneStyle::setTint(link, Tint::accent);
    connect(link, &QPushButton::clicked, this, [url] { QDesktopServices::openUrl(*url); });
    return link;
}

void TodayPane::makeActions(QWidget* parent, QVBoxLayout* layout)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(kActionSpacing);
    m_newTask = new QPushButton(QIcon::fromTheme(QStringLiteral("list-add")), QStringLiteral("New Task"), parent);
    m_newTask->setObjectName(QStringLiteral("newTask"));
    m_newTask->setDefault(true);
    connect(m_newTask, &QPushButton::clicked, this, &TodayPane::newTask);
    row->addWidget(m_newTask);
    m_refresh = new QPushButton(QIcon::fromTheme(QStringLiteral("view-refresh")), QStringLiteral("Refresh"), parent);
    m_refresh->setObjectName(QStringLiteral("refresh"));
    connect(m_refresh, &QPushButton::clicked, this, &TodayPane::reload);
    row->addWidget(m_refresh);
    m_plannerLink = linkButton(QStringLiteral("Open in Vesk"), &m_plannerURL, parent);
    m_plannerLink->setObjectName(QStringLiteral("plannerLink"));
    m_plannerLink->setIcon(QIcon::fromTheme(QStringLiteral("document-open")));
    m_plannerLink->setFont(PaneStyle::font(Text::callout));
    row->addWidget(m_plannerLink);
    row->addStretch(1);
    layout->addLayout(row);
}

void TodayPane::makeStateBlocks(QWidget* parent, QVBoxLayout* layout)
{
    makeSignInCard(parent, layout);

    m_loading = new QWidget(parent);
    m_loading->setObjectName(QStringLiteral("loadingRow"));
    auto* loadingRow = new QHBoxLayout(m_loading);
    loadingRow->setContentsMargins(0, kLoadingInset, 0, kLoadingInset);
    loadingRow->setSpacing(kLoadingSpacing);
    m_spinner = new BusySpinner(m_loading);
    loadingRow->addWidget(m_spinner);
    loadingRow->addWidget(PaneStyle::label(QStringLiteral("Loading tasks\u2026"), Text::callout, Tint::secondary, m_loading));
    loadingRow->addStretch(1);
    layout->addWidget(m_loading);

    m_failure = new QWidget(parent);
    auto* failure = new QVBoxLayout(m_failure);
    failure->setContentsMargins(0, 0, 0, 0);
    failure->setSpacing(kCardSpacing);
    m_failureMessage = PaneStyle::label(QString(), Text::callout, Tint::red, m_failure);
    m_failureMessage->setObjectName(QStringLiteral("failureMessage"));
    m_failureMessage->setWordWrap(true);
    failure->addWidget(m_failureMessage);
    auto* retry = new QPushButton(QStringLiteral("Try again"), m_failure);
    retry->setObjectName(QStringLiteral("tryAgain"));
    connect(retry, &QPushButton::clicked, this, &TodayPane::reload);
    failure->addWidget(retry, 0, Qt::AlignLeft);
    layout->addWidget(m_failure);

    using TodayRules::SectionKind;
    for (const SectionKind kind : {SectionKind::overdue, SectionKind::dueToday, SectionKind::inProgress}) {
        m_sections.append(new TodaySectionBlock(kind, parent));
        layout->addWidget(m_sections.last());
    }
    m_allTasksLink = linkButton(QStringLiteral("View all tasks in Vesk"), &m_allTasksURL, parent);
    m_allTasksLink->setObjectName(QStringLiteral("allTasksLink"));
    m_allTasksLink->setFont(PaneStyle::font(Text::caption));
    layout->addWidget(m_allTasksLink, 0, Qt::AlignLeft);
}

void TodayPane::makeSignInCard(QWidget* parent, QVBoxLayout* layout)
{
    m_signInCard = PaneStyle::homeCard(parent);
    m_signInCard->setObjectName(QStringLiteral("signInCard"));
    auto* rows = static_cast<QVBoxLayout*>(m_signInCard->layout());
    rows->setSpacing(kCardSpacing);
    rows->addWidget(
        PaneStyle::label(QStringLiteral("Sign in to see your tasks"), Text::headline, Tint::primary, m_signInCard));
    QLabel* hint = PaneStyle::label(
        QStringLiteral("Connect your Vesk account to view tasks due today and your full open task list."),
        Text::caption, Tint::secondary, m_signInCard);
    hint->setWordWrap(true);
    rows->addWidget(hint);
    auto* signIn = new QPushButton(QStringLiteral("Sign in"), m_signInCard);
    signIn->setObjectName(QStringLiteral("signIn"));
    signIn->setDefault(true);
    connect(signIn, &QPushButton::clicked, this, &TodayPane::signIn);
    rows->addWidget(signIn, 0, Qt::AlignLeft);
    layout->addWidget(m_signInCard);
}

void TodayPane::showState()
{
    const QString base = AppSettings::apiBaseURL();
    const bool signedIn = m_session.account().isSignedIn();
    const SessionLoadState& state = m_store.loadState();
    m_date->setText(TodayRules::dateLine(m_store.payload(), QDate::currentDate()));
    m_newTask->setEnabled(signedIn);
    m_refresh->setEnabled(signedIn && state.kind() != LoadKind::loading);
    const std::optional<QUrl> planner = m_store.plannerDayURL(base);
    m_plannerURL = planner.value_or(QUrl());
    m_plannerLink->setVisible(planner.has_value());

    const bool loading = signedIn && (state.kind() == LoadKind::idle || state.kind() == LoadKind::loading);
    const bool failed = signedIn && state.kind() == LoadKind::failed;
    const bool loaded = signedIn && state.kind() == LoadKind::loaded && m_store.payload();
    m_signInCard->setVisible(!signedIn);
    m_loading->setVisible(loading);
    if (loading)
        m_spinner->start();
    else
        m_spinner->stop();
    m_failure->setVisible(failed);
    if (failed)
        m_failureMessage->setText(state.message());

    QList<TodayRules::TaskSection> sections;
    if (loaded)
        sections = TodayRules::taskSections(*m_store.payload());
    for (TodaySectionBlock* block : m_sections) {
        const auto shown = std::find_if(sections.cbegin(), sections.cend(),
                                        [block](const TodayRules::TaskSection& s) { return s.kind == block->kind(); });
        block->setVisible(shown != sections.cend());
        // A hidden section keeps its rows: the same tasks after a reload show in the same rows.
        if (shown != sections.cend())
            block->fill(shown->tasks, base);
    }
    const std::optional<QUrl> all = loaded ? m_store.allTasksURL(base) : std::nullopt;
    m_allTasksURL = all.value_or(QUrl());
    m_allTasksLink->setVisible(all.has_value());
}

}  // namespace vesk
