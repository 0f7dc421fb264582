// The pure parts of browser tab reading: the browser rows and their window-title suffixes, the address-bar text,
// the bounded search of a browser's accessibility tree (over a tree of fake elements), the failure cache's ages
// and the choice of a window title.
#include "FakeClock.h"
#include "activity/BrowserTable.h"
#include "activity/TimedFailureCache.h"
#include "activity/desktop/AccessibleBrowserTabDetector.h"
#include "activity/desktop/BrowserPageSearch.h"
#include "activity/desktop/DesktopWindowTitleReader.h"
#include "platform/AccessibleElement.h"

#include <QList>
#include <QMap>
#include <gtest/gtest.h>

namespace vesk {
namespace {

using namespace std::chrono_literals;

TEST(BrowserTable, PageTitlesLoseOnlyTheirBrowsersLastSuffix)
{
    struct Row {
        const char* name;
        QString windowTitle;
        QString bundleID;
        std::optional<QString> page;
    };
    const Row rows[] = {
        {"chrome", "Inbox - Google Chrome", "com.google.Chrome", QStringLiteral("Inbox")},
        {"chrome with profile", "Inbox - Google Chrome - Work", "com.google.Chrome", QStringLiteral("Inbox")},
        {"chrome suffix twice", "A - Google Chrome - Google Chrome", "com.google.Chrome",
         QStringLiteral("A - Google Chrome")},
        {"only the suffix", " - Google Chrome", "com.google.Chrome", std::nullopt},
        {"chromium", "Docs - Chromium", "org.chromium.Chromium", QStringLiteral("Docs")},
        {"brave", "Search - Brave", "com.brave.Browser", QStringLiteral("Search")},
        {"edge zero-width space", QString::fromUtf8("Mail - Microsoft\u200b Edge"), "com.microsoft.edgemac",
         QStringLiteral("Mail")},
        {"edge plain", "Mail - Microsoft Edge", "com.microsoft.edgemac", QStringLiteral("Mail")},
        {"firefox em dash", QString::fromUtf8("Review \u2014 numbers \u2014 Mozilla Firefox"), "org.mozilla.firefox",
         QString::fromUtf8("Review \u2014 numbers")},
        {"firefox hyphen", "Review - Mozilla Firefox", "org.mozilla.firefox", QStringLiteral("Review")},
        {"other browser's suffix", "Inbox - Google Chrome", "org.mozilla.firefox", std::nullopt},
        {"not a browser", "Inbox - Google Chrome", "org.gnome.Terminal", std::nullopt},
        {"blank", "   ", "com.google.Chrome", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(BrowserTable::pageTitle(row.windowTitle, row.bundleID), row.page) << row.name;
    // Safari and Arc have no Linux build: no rows.
    EXPECT_EQ(BrowserTable::find(QStringLiteral("com.apple.Safari")), nullptr);
    EXPECT_EQ(BrowserTable::find(QStringLiteral("company.thebrowser.Browser")), nullptr);
    EXPECT_TRUE(BrowserTable::find(QStringLiteral("org.chromium.Chromium"))->needsRendererAccessibilityFlag);
    EXPECT_FALSE(BrowserTable::find(QStringLiteral("org.mozilla.firefox"))->needsRendererAccessibilityFlag);
}

TEST(BrowserTable, AddressBarTextBecomesAnAddressOnlyWhenItIsOne)
{
    struct Row {
        QString text;
        std::optional<QString> url;
    };
    const Row rows[] = {
        {"https://example.com/a?b=1", QStringLiteral("https://example.com/a?b=1")},
        {"  http://example.com  ", QStringLiteral("http://example.com")},
        {"example.com/path", QStringLiteral("https://example.com/path")},
        {"docs.example.co.uk:8443/x#y", QStringLiteral("https://docs.example.co.uk:8443/x#y")},
        {"what is a zoom meeting", std::nullopt},
        {"localhost", std::nullopt},
        {"chrome://newtab", std::nullopt},
        {"", std::nullopt},
        {"example", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(BrowserTable::addressBarURL(row.text), row.url) << row.text.toStdString();
}

// An element of a made-up accessibility tree that counts its reads.
class FakeElement final : public AccessibleElement {
public:
    FakeElement(QString role, QString title = {}, QStringList states = {QStringLiteral("showing")})
        : m_role(role), m_title(title), m_states(states)
    {
    }

    std::shared_ptr<FakeElement> add(std::shared_ptr<FakeElement> child)
    {
        m_children.append(child);
        return child;
    }
    QMap<QString, QString> attributes;
    QString text;
    static inline int reads = 0;

    std::optional<qint64> processId() override { return 1; }
    std::optional<QString> role() override
    {
        ++reads;
        if (unansweredRoles > 0) {
            --unansweredRoles;
            return std::nullopt;
        }
        return m_role;
    }
    int unansweredRoles = 0;
    bool isPasswordField() override { return false; }
    bool isEditableText() override { return false; }
    std::optional<QString> title() override
    {
        if (unansweredTitles > 0) {
            --unansweredTitles;
            return std::nullopt;
        }
        return m_title;
    }
    int unansweredTitles = 0;
    std::optional<QRect> geometry() override { return std::nullopt; }
    std::optional<QString> value() override { return text; }
    std::optional<QString> placeholder() override { return std::nullopt; }
    std::optional<int> characterCount() override { return std::nullopt; }
    std::optional<TextRange> selectedRange() override { return std::nullopt; }
    bool setValue(const QString&) override { return false; }
    bool setSelectedRange(TextRange) override { return false; }
    bool replaceSelection(const QString&) override { return false; }
    bool focus() override { return false; }
    std::shared_ptr<AccessibleElement> parent() override { return nullptr; }
    std::optional<int> childCount() override
    {
        if (unansweredCounts > 0) {
            --unansweredCounts;
            return std::nullopt;
        }
        return int(m_children.size());
    }
    int unansweredCounts = 0;
    std::shared_ptr<AccessibleElement> child(int index) override
    {
        if (unansweredChild == index) {
            unansweredChild.reset();
            return nullptr;
        }
        return m_children.value(index);
    }
    // A child whose first read goes unanswered.
    std::optional<int> unansweredChild;
    std::optional<QString> attribute(const QString& name) override
    {
        if (unansweredAttributes > 0) {
            --unansweredAttributes;
            return std::nullopt;
        }
        return attributes.contains(name) ? std::optional<QString>(attributes.value(name)) : std::nullopt;
    }
    int unansweredAttributes = 0;
    QStringList states() override
    {
        if (unanswered > 0) {
            --unanswered;
            return {};
        }
        return m_states;
    }
    // How many reads of the states go unanswered (a browser too busy to answer in time) before one is answered.
    int unanswered = 0;

private:
    QString m_role, m_title;
    QStringList m_states;
    QList<std::shared_ptr<FakeElement>> m_children;
};

// What an element off screen still has: a browser answers no element with no state at all.
const QStringList offScreen{QStringLiteral("enabled"), QStringLiteral("sensitive")};

std::shared_ptr<FakeElement> documentOf(const QString& attribute, const QString& url, const QString& title, bool showing)
{
    auto document = std::make_shared<FakeElement>(QStringLiteral("document web"), title,
                                                  showing ? QStringList{QStringLiteral("showing")} : offScreen);
    document->attributes.insert(attribute, url);
    return document;
}

// A browser window: tool bars, an address bar, a background tab and the showing one, each tab's page below it.
struct BrowserTree {
    std::shared_ptr<FakeElement> application = std::make_shared<FakeElement>(QStringLiteral("application"));
    std::shared_ptr<FakeElement> window;
    std::shared_ptr<FakeElement> addressBar;
    std::shared_ptr<FakeElement> showing;
    std::shared_ptr<FakeElement> tabs;

    BrowserTree(const QString& attribute, int toolbarButtons)
    {
        application->add(std::make_shared<FakeElement>(QStringLiteral("frame"), QStringLiteral("other window")));
        window = application->add(std::make_shared<FakeElement>(QStringLiteral("frame"), QStringLiteral("w"),
                                                                QStringList{QStringLiteral("active"), QStringLiteral("showing")}));
        // A closed menu: its items are in the tree but not on screen.
        auto menu = window->add(std::make_shared<FakeElement>(QStringLiteral("menu"), QStringLiteral("File"), offScreen));
        for (int i = 0; i < 300; ++i)
            menu->add(std::make_shared<FakeElement>(QStringLiteral("menu item")));
        auto toolbar = window->add(std::make_shared<FakeElement>(QStringLiteral("tool bar")));
        for (int i = 0; i < toolbarButtons; ++i)
            toolbar->add(std::make_shared<FakeElement>(QStringLiteral("push button")));
        addressBar = toolbar->add(std::make_shared<FakeElement>(QStringLiteral("entry")));
        addressBar->text = QStringLiteral("example.org/from-bar");
        tabs = window->add(std::make_shared<FakeElement>(QStringLiteral("panel")));
        auto background = tabs->add(documentOf(attribute, QStringLiteral("https://background.example/"), QStringLiteral("bg"), false));
        showing = tabs->add(documentOf(attribute, QStringLiteral(" https://front.example/page "), QStringLiteral("Front"), true));
        // Pages hold many elements; the search never reads them.
        for (auto page : {background, showing})
            for (int i = 0; i < 500; ++i)
                page->add(std::make_shared<FakeElement>(QStringLiteral("paragraph")));
    }
};

TEST(BrowserPageSearch, FindsTheShowingDocumentOfEitherBrowserFamilyWithoutReadingPages)
{
    for (const QString& attribute : {QStringLiteral("DocURL"), QStringLiteral("URI")}) {
        BrowserTree tree(attribute, 10);
        FakeElement::reads = 0;
        const BrowserPageSearch::Outcome outcome = BrowserPageSearch::search(*tree.application);
        ASSERT_TRUE(outcome.page) << attribute.toStdString();
        EXPECT_EQ(outcome.page->url, QStringLiteral("https://front.example/page"));
        EXPECT_EQ(outcome.page->title, QStringLiteral("Front"));
        EXPECT_FALSE(outcome.page->fromAddressBar);
        EXPECT_FALSE(outcome.cutShort);
        EXPECT_LT(FakeElement::reads, 50) << "the search read the pages or the closed menu";
    }
}

TEST(BrowserPageSearch, TheAddressBarStandsInWhenNoDocumentShowsAnAddress)
{
    BrowserTree tree(QStringLiteral("DocURL"), 10);
    tree.showing->attributes.clear();
    const BrowserPageSearch::Outcome outcome = BrowserPageSearch::search(*tree.application);
    ASSERT_TRUE(outcome.page);
    EXPECT_EQ(outcome.page->url, QStringLiteral("https://example.org/from-bar"));
    EXPECT_TRUE(outcome.page->fromAddressBar);
    EXPECT_EQ(outcome.page->title, QString());
}

TEST(BrowserPageSearch, StopsAtItsElementBudgetAndAtItsDeadline)
{
    BrowserTree tree(QStringLiteral("DocURL"), 5000);
    const BrowserPageSearch::Limits limits{200, 400, 60s};
    BrowserPageSearch::Outcome outcome = BrowserPageSearch::search(*tree.application, limits, [] { return 0ms; });
    EXPECT_FALSE(outcome.page);
    EXPECT_TRUE(outcome.cutShort);
    EXPECT_LE(outcome.visited, limits.maximumElements + limits.addressBarElements);

    // The deadline passes after the tenth read of the clock: the search ends there whatever its budget.
    int clockReads = 0;
    const BrowserPageSearch::Limits roomy{100000, 400, 1500ms};
    outcome = BrowserPageSearch::search(*tree.application, roomy,
                                        [&] { return ++clockReads > 10 ? 1500ms : 0ms; });
    EXPECT_FALSE(outcome.page);
    EXPECT_TRUE(outcome.cutShort);
    EXPECT_LE(outcome.visited, 10);
}

TEST(BrowserPageSearch, ASearchOutOfTimeGoesOnWhereItStoppedInItsNextSlice)
{
    BrowserTree tree(QStringLiteral("DocURL"), 10);
    FakeElement::reads = 0;
    const BrowserPageSearch::Outcome whole = BrowserPageSearch::search(*tree.application);
    const int wholeReads = FakeElement::reads;
    ASSERT_TRUE(whole.page);

    // Every slice has time for three visits: the page is found in slices, each element read as often as in one.
    const auto sliceOfThree = [] {
        return [reads = 0]() mutable { return ++reads > 3 ? 1500ms : 0ms; };
    };
    FakeElement::reads = 0;
    BrowserPageSearch sliced(tree.application, {1500, 400, 1500ms, 100});
    int slices = 0;
    do {
        sliced.resume(sliceOfThree());
        ++slices;
    } while (sliced.wantsAnotherSlice());
    ASSERT_TRUE(sliced.outcome().page);
    EXPECT_EQ(sliced.outcome().page, whole.page);
    EXPECT_EQ(sliced.outcome().visited, whole.visited);
    EXPECT_EQ(FakeElement::reads, wholeReads);
    EXPECT_GT(slices, 2);
    EXPECT_FALSE(sliced.outcome().outOfTime);
    EXPECT_FALSE(sliced.outcome().cutShort);

    // Out of slices, the search ends without a page, out of time.
    BrowserPageSearch twoSlices(tree.application, {1500, 400, 1500ms, 2});
    slices = 0;
    do {
        twoSlices.resume(sliceOfThree());
        ++slices;
    } while (twoSlices.wantsAnotherSlice());
    EXPECT_EQ(slices, 2);
    EXPECT_FALSE(twoSlices.outcome().page);
    EXPECT_TRUE(twoSlices.outcome().outOfTime);
    EXPECT_TRUE(twoSlices.outcome().cutShort);
    EXPECT_EQ(twoSlices.outcome().visited, 6);
}

TEST(BrowserPageSearch, AnElementThatDidNotAnswerIsReadAgainBeforeItCountsAsOffScreen)
{
    struct Row {
        int unanswered;
        bool found;
    };
    // The tab panel on the way to the page (its states, then its children), then the page itself (and its role,
    // address and name), do not answer at first. With the address bar empty, a page passed over is no page at all.
    for (const Row row : {Row{0, true}, Row{3, true}, Row{1000, false}}) {
        for (const bool pageUnanswered : {false, true}) {
            BrowserTree tree(QStringLiteral("DocURL"), 10);
            tree.tabs->unanswered = pageUnanswered ? 0 : row.unanswered;
            tree.showing->unanswered = pageUnanswered ? row.unanswered : 0;
            const int once = row.unanswered == 0 ? 0 : 1;
            tree.tabs->unansweredCounts = once;
            if (once)
                tree.tabs->unansweredChild = 1;  // the showing page, after the background one
            tree.showing->unansweredTitles = once;
            tree.showing->unansweredRoles = once;
            tree.showing->unansweredAttributes = once;
            tree.addressBar->text.clear();
            const BrowserPageSearch::Outcome outcome = BrowserPageSearch::search(*tree.application);
            EXPECT_EQ(outcome.page.has_value(), row.found) << row.unanswered << " " << pageUnanswered;
            if (row.found) {
                EXPECT_EQ(outcome.page->title, QStringLiteral("Front"));
            }
            EXPECT_FALSE(outcome.cutShort);
        }
    }
}

TEST(TimedFailureCache, RefusalsAgeOutAfterHalfAnHourAndReportsComeOncePerTenMinutes)
{
    test::FakeClock clock;
    TimedFailureCache cache;
    const QString chromium = QStringLiteral("org.chromium.Chromium");
    cache.recordFailure(chromium, QStringLiteral("refused"));
    clock.advance(1800s);
    EXPECT_EQ(cache.cachedFailure(chromium), QStringLiteral("refused"));
    clock.advance(1ms);
    EXPECT_EQ(cache.cachedFailure(chromium), std::nullopt);

    EXPECT_TRUE(cache.shouldReportFailure(chromium));
    clock.advance(599s);
    EXPECT_FALSE(cache.shouldReportFailure(chromium));
    clock.advance(1s);
    EXPECT_TRUE(cache.shouldReportFailure(chromium));
    cache.forget(chromium);
    EXPECT_TRUE(cache.shouldReportFailure(chromium));
    cache.recordFailure(chromium, QStringLiteral("refused"));
    cache.reset();
    EXPECT_EQ(cache.cachedFailure(chromium), std::nullopt);
}

TEST(BrowserTabSentences, OnlyAbsenceFromTheBusIsARefusalAndChromiumIsToldAboutItsFlag)
{
    const QString chromium = QStringLiteral("org.chromium.Chromium");
    const QString firefox = QStringLiteral("org.mozilla.firefox");
    EXPECT_TRUE(AccessibleBrowserTabDetector::isRefusal(AccessibleBrowserTabDetector::notOnBusText(firefox)));
    EXPECT_FALSE(AccessibleBrowserTabDetector::isRefusal(AccessibleBrowserTabDetector::noPageText(chromium)));
    EXPECT_FALSE(AccessibleBrowserTabDetector::isRefusal(AccessibleBrowserTabDetector::notHttpText));
    EXPECT_TRUE(AccessibleBrowserTabDetector::noPageText(chromium).contains(QStringLiteral("--force-renderer-accessibility")));
    EXPECT_FALSE(AccessibleBrowserTabDetector::noPageText(firefox).contains(QStringLiteral("--force-renderer-accessibility")));
    for (const QString& sentence : {AccessibleBrowserTabDetector::notOnBusText(chromium),
                                    AccessibleBrowserTabDetector::notRunningText(QStringLiteral("Chromium"))}) {
        EXPECT_FALSE(sentence.contains(QStringLiteral("Automation"))) << sentence.toStdString();
        EXPECT_FALSE(sentence.contains(QStringLiteral("System Settings"))) << sentence.toStdString();
    }
}

TEST(DesktopWindowTitleReader, TheLongestInformativeTitleWins)
{
    const QString app = QStringLiteral("Editor");
    EXPECT_EQ(DesktopWindowTitleReader::longestTitle({"a.txt", " notes.md ", "Editor", "b.txt"}, app), "notes.md");
    EXPECT_EQ(DesktopWindowTitleReader::longestTitle({"ab", "cd"}, app), "ab");
    EXPECT_EQ(DesktopWindowTitleReader::longestTitle({"Editor", "  ", ""}, app), std::nullopt);
    EXPECT_EQ(DesktopWindowTitleReader::longestTitle({}, app), std::nullopt);
}

}  // namespace
}  // namespace vesk
