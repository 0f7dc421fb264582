#include "app/mainwindow/TodayPane.h"

#include "widgets/PaneStyle.h"
#include "app/mainwindow/TodayRules.h"
#include "app/mainwindow/TodayStore.h"
#include "app/mainwindow/TodayTaskRow.h"
#include "config/AppSettings.h"
#include "widgets/BusySpinner.h"
#include "meeting/TranscriptionSession.h"

#include <QDate>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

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

TodayPane::TodayPane(TranscriptionSession& session, TodayStore& store, QWidget* parent)
    : RebuildingPane(parent), m_session(session), m_store(store), m_sheetShown(session.showCreateTaskSheet())
{
    connect(&m_store, &TodayStore::loadStateChanged, this, &RebuildingPane::scheduleRebuild);
    connect(&m_store, &TodayStore::payloadChanged, this, &RebuildingPane::scheduleRebuild);
    connect(&m_session, &TranscriptionSession::isSignedInChanged, this, [this] {
        scheduleRebuild();
        if (isVisible())
            reload();
    });
    connect(&m_session, &TranscriptionSession::showCreateTaskSheetChanged, this, [this] {
        const bool wasShown = m_sheetShown;
        m_sheetShown = m_session.showCreateTaskSheet();
        // A closed sheet may have created a task: it shows without a manual refresh.
        if (wasShown && !m_sheetShown && isVisible())
            reload();
    });
}

void TodayPane::showEvent(QShowEvent* event)
{
    RebuildingPane::showEvent(event);
    reload();
}

void TodayPane::reload()
{
    // The store outlives the pane; a load started here finishes even when the pane goes.
    m_store.reload();
}

void TodayPane::newTask()
{
    m_session.setShowCreateTaskSheet(true);
}

void TodayPane::signIn()
{
    m_session.startBrowserSignIn();
}

void TodayPane::build(QWidget* content, QVBoxLayout* layout)
{
    auto* scroll = new QScrollArea(content);
    scroll->setObjectName(QStringLiteral("todayScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* blocks = PaneStyle::column(page, pageLayout, kColumnMaxWidth, kColumnInset, kColumnSpacing);
    QWidget* column = blocks->parentWidget();
    scroll->setWidget(page);
    layout->addWidget(scroll);

    addHeader(column, blocks);
    addActions(column, blocks);
    addStateContent(column, blocks);
}

void TodayPane::addHeader(QWidget* parent, QVBoxLayout* layout)
{
    auto* block = new QVBoxLayout;
    block->setSpacing(kTitleSpacing);
    QLabel* title = PaneStyle::label(QStringLiteral("Today"), Text::largeTitle, Tint::primary, parent);
    title->setFont(PaneStyle::font(Text::largeTitle, QFont::Bold));
    block->addWidget(title);
    QLabel* date = PaneStyle::label(TodayRules::dateLine(m_store.payload(), QDate::currentDate()), Text::subheadline,
                                    Tint::secondary, parent);
    date->setObjectName(QStringLiteral("dateLine"));
    block->addWidget(date);
    layout->addLayout(block);
}

QPushButton* TodayPane::linkButton(const QString& text, const QUrl& url, QWidget* parent)
{
    auto* link = new QPushButton(text, parent);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    PaneStyle::setTint(link, Tint::accent);
    connect(link, &QPushButton::clicked, this, [url] { QDesktopServices::openUrl(url); });
    return link;
}

void TodayPane::addActions(QWidget* parent, QVBoxLayout* layout)
{
    const bool signedIn = m_session.isSignedIn();
    auto* row = new QHBoxLayout;
    row->setSpacing(kActionSpacing);
    auto* create = new QPushButton(QIcon::fromTheme(QStringLiteral("list-add")), QStringLiteral("New Task"), parent);
    create->setObjectName(QStringLiteral("newTask"));
    create->setDefault(true);
    create->setEnabled(signedIn);
    connect(create, &QPushButton::clicked, this, &TodayPane::newTask);
    row->addWidget(create);
    auto* refresh = new QPushButton(QIcon::fromTheme(QStringLiteral("view-refresh")), QStringLiteral("Refresh"), parent);
    refresh->setObjectName(QStringLiteral("refresh"));
    refresh->setEnabled(signedIn && m_store.loadState().kind() != LoadKind::loading);
    connect(refresh, &QPushButton::clicked, this, &TodayPane::reload);
    row->addWidget(refresh);
    if (const std::optional<QUrl> planner = m_store.plannerDayURL(AppSettings::apiBaseURL())) {
        QPushButton* link = linkButton(QStringLiteral("Open in Vesk"), *planner, parent);
        link->setObjectName(QStringLiteral("plannerLink"));
        link->setIcon(QIcon::fromTheme(QStringLiteral("document-open")));
        link->setFont(PaneStyle::font(Text::callout));
        row->addWidget(link);
    }
    row->addStretch(1);
    layout->addLayout(row);
}

void TodayPane::addStateContent(QWidget* parent, QVBoxLayout* layout)
{
    if (!m_session.isSignedIn()) {
        addSignInCard(parent, layout);
        return;
    }
    const SessionLoadState& state = m_store.loadState();
    switch (state.kind()) {
    case LoadKind::idle:
    case LoadKind::loading: {
        auto* loading = new QWidget(parent);
        loading->setObjectName(QStringLiteral("loadingRow"));
        auto* row = new QHBoxLayout(loading);
        row->setContentsMargins(0, kLoadingInset, 0, kLoadingInset);
        row->setSpacing(kLoadingSpacing);
        auto* spinner = new BusySpinner(loading);
        spinner->start();
        row->addWidget(spinner);
        row->addWidget(PaneStyle::label(QStringLiteral("Loading tasks\u2026"), Text::callout, Tint::secondary, loading));
        row->addStretch(1);
        layout->addWidget(loading);
        return;
    }
    case LoadKind::failed: {
        auto* block = new QVBoxLayout;
        block->setSpacing(kCardSpacing);
        QLabel* message = PaneStyle::label(state.message(), Text::callout, Tint::red, parent);
        message->setObjectName(QStringLiteral("failureMessage"));
        message->setWordWrap(true);
        block->addWidget(message);
        auto* retry = new QPushButton(QStringLiteral("Try again"), parent);
        retry->setObjectName(QStringLiteral("tryAgain"));
        connect(retry, &QPushButton::clicked, this, &TodayPane::reload);
        block->addWidget(retry, 0, Qt::AlignLeft);
        layout->addLayout(block);
        return;
    }
    case LoadKind::loaded:
        if (m_store.payload())
            addTaskSections(parent, layout);
        return;
    }
}

void TodayPane::addSignInCard(QWidget* parent, QVBoxLayout* layout)
{
    QFrame* card = PaneStyle::homeCard(parent);
    card->setObjectName(QStringLiteral("signInCard"));
    auto* rows = static_cast<QVBoxLayout*>(card->layout());
    rows->setSpacing(kCardSpacing);
    rows->addWidget(PaneStyle::label(QStringLiteral("Sign in to see your tasks"), Text::headline, Tint::primary, card));
    QLabel* hint = PaneStyle::label(
        QStringLiteral("Connect your Vesk account to view tasks due today and your full open task list."),
        Text::caption, Tint::secondary, card);
    hint->setWordWrap(true);
    rows->addWidget(hint);
    auto* signIn = new QPushButton(QStringLiteral("Sign in"), card);
    signIn->setObjectName(QStringLiteral("signIn"));
    signIn->setDefault(true);
    connect(signIn, &QPushButton::clicked, this, &TodayPane::signIn);
    rows->addWidget(signIn, 0, Qt::AlignLeft);
    layout->addWidget(card);
}

void TodayPane::addTaskSections(QWidget* parent, QVBoxLayout* layout)
{
    const QString base = AppSettings::apiBaseURL();
    for (const TodayRules::TaskSection& section : TodayRules::taskSections(*m_store.payload())) {
        auto* block = new QWidget(parent);
        block->setObjectName(QStringLiteral("section:") + TodayRules::sectionTitle(section.kind));
        auto* blockLayout = new QVBoxLayout(block);
        blockLayout->setContentsMargins(0, 0, 0, 0);
        blockLayout->setSpacing(kSectionSpacing);
        auto* heading = new QHBoxLayout;
        auto* symbol = new QLabel(block);
        symbol->setPixmap(QIcon::fromTheme(TodayRules::sectionIcon(section.kind)).pixmap(16, 16));
        heading->addWidget(symbol);
        QLabel* title = PaneStyle::label(TodayRules::sectionTitle(section.kind), Text::headline,
                                         TodayRules::sectionTint(section.kind), block);
        title->setObjectName(QStringLiteral("sectionTitle"));
        heading->addWidget(title);
        heading->addStretch(1);
        blockLayout->addLayout(heading);
        if (section.tasks.isEmpty()) {
            QLabel* nothing = PaneStyle::label(QStringLiteral("Nothing due today."), Text::callout, Tint::secondary, block);
            nothing->setObjectName(QStringLiteral("nothingDue"));
            blockLayout->addWidget(nothing);
        } else {
            QFrame* card = PaneStyle::homeCard(block, kRowsPadding);
            auto* rows = static_cast<QVBoxLayout*>(card->layout());
            rows->setSpacing(0);
            for (qsizetype i = 0; i < section.tasks.size(); ++i) {
                rows->addWidget(new TodayTaskRow(section.tasks.at(i), base, card));
                if (i + 1 == section.tasks.size())
                    continue;
                auto* divider = new QFrame(card);
                divider->setObjectName(QStringLiteral("rowDivider"));
                divider->setFrameShape(QFrame::HLine);
                divider->setFrameShadow(QFrame::Sunken);
                auto* inset = new QHBoxLayout;
                inset->setContentsMargins(kDividerInset, 0, 0, 0);
                inset->addWidget(divider);
                rows->addLayout(inset);
            }
            blockLayout->addWidget(card);
        }
        layout->addWidget(block);
    }
    if (const std::optional<QUrl> all = m_store.allTasksURL(base)) {
        QPushButton* link = linkButton(QStringLiteral("View all tasks in Vesk"), *all, parent);
        link->setObjectName(QStringLiteral("allTasksLink"));
        link->setFont(PaneStyle::font(Text::caption));
        layout->addWidget(link, 0, Qt::AlignLeft);
    }
}

}  // namespace vesk
