#include "MainWindowFixture.h"
#include "TodayTestSupport.h"
#include "app/mainwindow/MainWindowView.h"
#include "app/mainwindow/SidebarRowView.h"
#include "app/mainwindow/TodayPane.h"
#include "app/mainwindow/TodayTaskRow.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <chrono>

namespace vesk::test {

namespace {

using namespace std::chrono_literals;

class TodayPaneTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(rig.start()) << "the fake web service could not listen on 127.0.0.1";
    }
    void TearDown() override
    {
        pane.reset();
        MainWindowTest::TearDown();
    }

    void open()
    {
        pane = std::make_unique<TodayPane>(*session, store);
        pane->resize(800, 900);
        pane->show();
    }
    // The pane after every pending change has been drawn.
    QWidget* content()
    {
        settle();
        return pane.get();
    }
    bool waitForLoad()
    {
        return waitUntil([this] { return store.loadState() != TodayStore::LoadState::loading(); }, 20s);
    }
    // The widget of that name when the pane shows it.
    template <typename T = QWidget>
    T* named(const char* name)
    {
        for (T* found : content()->findChildren<T*>(QString::fromLatin1(name)))
            if (found->isVisibleTo(pane.get()))
                return found;
        return nullptr;
    }
    QList<TodayTaskRow*> rowsOf(const QString& section)
    {
        QWidget* block = content()->findChild<QWidget*>(QStringLiteral("section:") + section);
        return block && block->isVisibleTo(pane.get()) ? block->findChildren<TodayTaskRow*>() : QList<TodayTaskRow*>();
    }
    QStringList sectionTitles()
    {
        QStringList titles;
        for (QLabel* label : content()->findChildren<QLabel*>(QStringLiteral("sectionTitle")))
            if (label->isVisibleTo(pane.get()))
                titles.append(label->text());
        return titles;
    }

    TodayServiceRig rig;
    TodayStore store{rig.api};
    UrlRecorder browser;
    std::unique_ptr<TodayPane> pane;
};

TEST_F(TodayPaneTest, SignedOutShowsTheSignInCardAndThePlannerLinkOnlyUntilTheTasksAreDropped)
{
    rig.answer(todayBody({{todayTask(QStringLiteral("a"))}}));
    runTask(store.refresh(TodayServiceRig::credentials()));
    ASSERT_TRUE(store.payload().has_value());
    rig.storedToken.reset();
    rig.web.clearRequests();

    // Drawn from the stored tasks before the appearance load drops them.
    pane = std::make_unique<TodayPane>(*session, store);
    ASSERT_NE(named<QPushButton>("plannerLink"), nullptr);
    open();

    EXPECT_EQ(named<QPushButton>("plannerLink"), nullptr);
    EXPECT_EQ(store.loadState(), TodayStore::LoadState::failed(TodayStore::signInMessage));
    ASSERT_NE(named("signInCard"), nullptr);
    EXPECT_TRUE(labelTexts(content()).contains(QStringLiteral("Sign in to see your tasks")));
    EXPECT_FALSE(named<QPushButton>("newTask")->isEnabled());
    EXPECT_FALSE(named<QPushButton>("refresh")->isEnabled());
    EXPECT_EQ(named("failureMessage"), nullptr);
    EXPECT_TRUE(rig.requests().isEmpty());

    named<QPushButton>("signIn")->click();
    EXPECT_NE(session->account().connectState(), SessionLoadState::idle());
}

TEST_F(TodayPaneTest, TheSignInParagraphFitsItsLabelAtTheWindowsMinimumSize)
{
    rig.storedToken.reset();
    open();
    // The pane's share of the main window at its minimum size, beside the narrowest sidebar, and narrower still.
    for (const int width : {MainWindowView::minimumContentSize.width() - MainWindowView::sidebarMinimumWidth, 420}) {
        SCOPED_TRACE(width);
        pane->resize(width, MainWindowView::minimumContentSize.height());
        QWidget* card = named("signInCard");
        ASSERT_NE(card, nullptr);
        settle();
        // The column keeps to the leading side.
        EXPECT_LT(card->mapTo(pane.get(), QPoint()).x(), 40);
        for (QLabel* label : card->findChildren<QLabel*>()) {
            SCOPED_TRACE(label->text().toStdString());
            const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
            EXPECT_GE(label->height(), needed) << "lines cut off";
            if (!label->wordWrap()) {
                EXPECT_GE(label->width(), label->sizeHint().width()) << "cut at the side";
            }
            EXPECT_TRUE(card->rect().contains(label->geometry()));
        }
    }
}

TEST_F(TodayPaneTest, AppearingSignedInLoadsOnceWithTheLoadingRowMeanwhile)
{
    ScriptedResponse slow = ScriptedResponse::json(200, todayBody({{todayTask(QStringLiteral("a"))}}));
    slow.delay = 800ms;
    rig.web.respond("GET", VeskRecorderEndpoints::today, slow);
    signIn();
    open();

    ASSERT_NE(named("loadingRow"), nullptr);
    EXPECT_TRUE(labelTexts(content()).contains(QStringLiteral("Loading tasks\u2026")));
    EXPECT_FALSE(named<QPushButton>("refresh")->isEnabled());
    EXPECT_TRUE(named<QPushButton>("newTask")->isEnabled());
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(named("loadingRow"), nullptr);
    EXPECT_TRUE(named<QPushButton>("refresh")->isEnabled());
    EXPECT_EQ(rowsOf(QStringLiteral("Due today")).size(), 1);
    EXPECT_EQ(rig.requests().size(), 1);
}

TEST_F(TodayPaneTest, SectionsShowTheirTasksInOrderWithDividersBetweenRows)
{
    rig.answer(todayBody(
        {{todayTask(QStringLiteral("d1")), todayTask(QStringLiteral("d2")),
          todayTask(QStringLiteral("d3"), QStringLiteral("todo"), {{"priority", "urgent"}})},
         {todayTask(QStringLiteral("o1"), QStringLiteral("todo"),
                    {{"overdue", true}, {"due_date_label", "Yesterday"}, {"client_name", "Acme"}})},
         {todayTask(QStringLiteral("p1"), QStringLiteral("in_progress")),
          todayTask(QStringLiteral("p2"), QStringLiteral("in_progress"))}}));
    signIn();
    open();
    ASSERT_TRUE(waitForLoad());

    EXPECT_EQ(sectionTitles(), (QStringList{"Overdue", "Due today", "In progress"}));
    const QList<TodayTaskRow*> due = rowsOf(QStringLiteral("Due today"));
    ASSERT_EQ(due.size(), 3);
    EXPECT_EQ(due[0]->task().id, QStringLiteral("d1"));
    EXPECT_EQ(due[2]->task().id, QStringLiteral("d3"));
    EXPECT_EQ(due[2]->findChild<QLabel*>(QStringLiteral("priorityBadge"))->text(), QStringLiteral("Urgent"));
    const auto dividers = [this](const char* section) {
        return static_cast<int>(std::ranges::count_if(
            content()->findChild<QWidget*>(QStringLiteral("section:") + QLatin1String(section))
                ->findChildren<QFrame*>(QStringLiteral("rowDivider")),
            [this](QFrame* divider) { return divider->isVisibleTo(pane.get()); }));
    };
    EXPECT_EQ(dividers("Due today"), 2);
    EXPECT_EQ(dividers("Overdue"), 0);
    EXPECT_EQ(dividers("In progress"), 1);

    TodayTaskRow* overdue = rowsOf(QStringLiteral("Overdue")).at(0);
    EXPECT_EQ(overdue->findChild<QLabel*>(QStringLiteral("dueText"))->text(), QStringLiteral("Overdue \u00B7 Yesterday"));
    EXPECT_EQ(overdue->findChild<QLabel*>(QStringLiteral("contextLine"))->text(), QStringLiteral("Acme"));
    EXPECT_NE(overdue->findChild<QLabel*>(QStringLiteral("overdueSymbol")), nullptr);
    EXPECT_EQ(due[0]->findChild<QLabel*>(QStringLiteral("contextLine")), nullptr);
    EXPECT_EQ(due[0]->findChild<QLabel*>(QStringLiteral("dueText")), nullptr);

    named<QPushButton>("allTasksLink")->click();
    named<QPushButton>("plannerLink")->click();
    EXPECT_EQ(browser.opened, (QList<QUrl>{QUrl(rig.web.baseUrl().toString() + QStringLiteral("/app/tasks")),
                                           QUrl(rig.web.baseUrl().toString() + QStringLiteral("/app/planner/2026-12-14"))}));
}

TEST_F(TodayPaneTest, ThreeEmptyListsShowOnlyNothingDueToday)
{
    rig.answer(todayBody({}));
    signIn();
    open();
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(sectionTitles(), QStringList{"Due today"});
    EXPECT_NE(named("nothingDue"), nullptr);
    EXPECT_NE(named("allTasksLink"), nullptr);
}

TEST_F(TodayPaneTest, AFailedLoadShowsTheClientsSentenceKeepsTheUserSignedInAndTryAgainReloads)
{
    rig.answer(R"({"error":"expired"})", 401);
    signIn();
    open();
    ASSERT_TRUE(waitForLoad());
    ASSERT_NE(named<QLabel>("failureMessage"), nullptr);
    EXPECT_EQ(named<QLabel>("failureMessage")->text(), clientSentence(401, R"({"error":"expired"})"));
    EXPECT_TRUE(session->account().isSignedIn());

    rig.answer(todayBody({{todayTask(QStringLiteral("back"))}}));
    named<QPushButton>("tryAgain")->click();
    ASSERT_TRUE(waitUntil([this] { return store.loadState() == TodayStore::LoadState::loaded(); }, 20s));
    EXPECT_EQ(named("failureMessage"), nullptr);
    EXPECT_EQ(rowsOf(QStringLiteral("Due today")).size(), 1);
    EXPECT_EQ(rig.requests().size(), 2);
}

TEST_F(TodayPaneTest, RefreshAndAClosingTaskSheetReloadButOpeningTheSheetDoesNot)
{
    rig.answer(todayBody({}));
    signIn();
    open();
    ASSERT_TRUE(waitForLoad());
    ASSERT_EQ(rig.requests().size(), 1);

    named<QPushButton>("refresh")->click();
    ASSERT_TRUE(waitUntil([this] { return rig.requests().size() == 2; }));
    ASSERT_TRUE(waitForLoad());

    named<QPushButton>("newTask")->click();
    EXPECT_TRUE(session->taskDraft().showCreateTaskSheet());
    settle();
    EXPECT_EQ(rig.requests().size(), 2);

    session->taskDraft().setShowCreateTaskSheet(false);
    ASSERT_TRUE(waitUntil([this] { return rig.requests().size() == 3; }));
    ASSERT_TRUE(waitForLoad());
}

TEST_F(TodayPaneTest, SigningInWhileShownReloadsOnce)
{
    rig.answer(todayBody({{todayTask(QStringLiteral("a"))}}));
    rig.storedToken.reset();
    open();
    settle();
    EXPECT_TRUE(rig.requests().isEmpty());

    rig.storedToken = todayTestToken;
    session->account().setIsSignedIn(true);
    ASSERT_TRUE(waitUntil([this] { return store.loadState() == TodayStore::LoadState::loaded(); }, 20s));
    settle();
    EXPECT_EQ(rig.requests().size(), 1);
    EXPECT_EQ(named("signInCard"), nullptr);
}

TEST_F(TodayPaneTest, NewTaskKeepsItsFocusAndTheRowsOfUnchangedTasksStayThroughAReload)
{
    rig.answer(todayBody({{todayTask(QStringLiteral("a")), todayTask(QStringLiteral("b"))}}));
    signIn();
    open();
    ASSERT_TRUE(waitForLoad());
    QApplication::setActiveWindow(pane.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    auto* create = named<QPushButton>("newTask");
    ASSERT_NE(create, nullptr);
    create->setFocus();
    ASSERT_TRUE(create->hasFocus());
    const QList<TodayTaskRow*> before = rowsOf(QStringLiteral("Due today"));
    ASSERT_EQ(before.size(), 2);

    rig.answer(todayBody({{todayTask(QStringLiteral("a")), todayTask(QStringLiteral("c"))}}));
    named<QPushButton>("refresh")->click();
    ASSERT_TRUE(waitUntil([this] { return rig.requests().size() == 2; }));
    ASSERT_TRUE(waitForLoad());
    const QList<TodayTaskRow*> after = rowsOf(QStringLiteral("Due today"));
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0], before[0]) << "the row of the unchanged task was made again";
    EXPECT_EQ(after[1]->task().id, QStringLiteral("c"));
    EXPECT_EQ(named<QPushButton>("newTask"), create);
    EXPECT_TRUE(create->hasFocus());
}

TEST_F(TodayPaneTest, ARowLinksOnlyToAPathOrAnHttpsAddressOnTheServiceHost)
{
    const QString host = rig.web.baseUrl().authority();
    rig.answer(todayBody({{todayTask(QStringLiteral("path"), QStringLiteral("todo"), {{"detail_path", "/app/tasks/1"}}),
                           todayTask(QStringLiteral("https"), QStringLiteral("todo"),
                                     {{"detail_path", QStringLiteral("https://") + host + QStringLiteral("/app/tasks/2")}}),
                           todayTask(QStringLiteral("http"), QStringLiteral("todo"),
                                     {{"detail_path", QStringLiteral("http://") + host + QStringLiteral("/app/tasks/3")}}),
                           todayTask(QStringLiteral("other"), QStringLiteral("todo"),
                                     {{"detail_path", "https://elsewhere.example/app/tasks/4"}}),
                           todayTask(QStringLiteral("blank"), QStringLiteral("todo"), {{"detail_path", "   "}}),
                           todayTask(QStringLiteral("none"))}}));
    signIn();
    open();
    ASSERT_TRUE(waitForLoad());
    QStringList linked;
    QToolButton* pathLink = nullptr;
    for (TodayTaskRow* row : rowsOf(QStringLiteral("Due today"))) {
        if (auto* link = row->findChild<QToolButton*>(QStringLiteral("taskLink"))) {
            linked.append(row->task().id);
            EXPECT_EQ(link->toolTip(), QStringLiteral("Open in Vesk"));
            if (row->task().id == QLatin1String("path"))
                pathLink = link;
        }
    }
    EXPECT_EQ(linked, (QStringList{"path", "https"}));
    ASSERT_NE(pathLink, nullptr);
    pathLink->click();
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(rig.web.baseUrl().toString() + QStringLiteral("/app/tasks/1"))});
}

}  // namespace

}  // namespace vesk::test

namespace vesk::test {

namespace {

// The application's store: the main window counts its tasks due today, and signing out drops them.
TEST_F(TodayPaneTest, TheStoreFeedsTheTodayBadgeAndSigningOutDropsItsTasks)
{
    // The store is the caller's: the session only tells it of the sign-out.
    auto store = std::make_unique<TodayStore>();
    TodayStore* owned = store.get();
    owned->attachTo(*session);
    EXPECT_EQ(owned->parent(), nullptr);
    signIn();
    MainWindowServices withToday = services();
    withToday.today = owned;
    MainWindowView window(withToday);
    EXPECT_EQ(window.sidebarRow(MainWindowSection::today)->accessory(), MainWindowRules::SidebarAccessory::none());

    rig.answer(todayBody({{todayTask(QStringLiteral("a")), todayTask(QStringLiteral("b"))}}));
    runTask(owned->refresh(TodayServiceRig::credentials()));
    EXPECT_EQ(window.sidebarRow(MainWindowSection::today)->accessory(), MainWindowRules::SidebarAccessory::badge(2));

    session->account().setIsSignedIn(false);
    EXPECT_FALSE(owned->payload().has_value());
    EXPECT_EQ(owned->loadState(), TodayStore::LoadState::failed(TodayStore::signInMessage));
    EXPECT_EQ(window.sidebarRow(MainWindowSection::today)->accessory(), MainWindowRules::SidebarAccessory::none());
}

TEST_F(TodayPaneTest, TheTodayCountShowsOnlyForASignedInUser)
{
    TodayStore store;
    MainWindowServices withToday = services();
    withToday.today = &store;
    MainWindowView window(withToday);
    rig.answer(todayBody({{todayTask(QStringLiteral("a")), todayTask(QStringLiteral("b")), todayTask(QStringLiteral("c"))}}));
    runTask(store.refresh(TodayServiceRig::credentials()));
    ASSERT_TRUE(store.payload().has_value());
    EXPECT_EQ(window.sidebarRow(MainWindowSection::today)->badgeText(), "");
    signIn();
    EXPECT_EQ(window.sidebarRow(MainWindowSection::today)->badgeText(), "3");
}

}  // namespace

}  // namespace vesk::test
