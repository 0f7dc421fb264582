#include "ActivityTestSupport.h"
#include "FakeActivityChannels.h"
#include "QtPrinters.h"
#include "activity/ActivityData.h"
#include "activity/ActivityURLDomain.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace vesk {
namespace {

using ActivityData::Block;
using ActivityData::IDEContext;
using ActivityData::Sample;
using test::at;
using test::sampleOf;

TEST(ActivityMergeKey, FollowsTheCallThenTheApplicationAndDomain)
{
    struct Case {
        const char* name;
        std::optional<QString> callKey;
        QString bundleID;
        std::optional<QString> domain;
        QString key;
    };
    const Case cases[] = {
        {"a call keys by its session alone", QStringLiteral("zoom|29500000"), QStringLiteral("us.zoom.xos"),
         QStringLiteral("zoom.us"), QStringLiteral("call|zoom|29500000")},
        {"an empty call key is no call", QString(), QStringLiteral("com.google.Chrome"), QStringLiteral("github.com"),
         QStringLiteral("com.google.Chrome|github.com")},
        {"the domain is lower-cased", std::nullopt, QStringLiteral("com.google.Chrome"), QStringLiteral("GitHub.COM"),
         QStringLiteral("com.google.Chrome|github.com")},
        {"no domain leaves the text after the bar empty", std::nullopt, QStringLiteral("com.google.Chrome"),
         std::nullopt, QStringLiteral("com.google.Chrome|")},
        {"an empty domain reads like none", std::nullopt, QStringLiteral("com.slack"), QString(),
         QStringLiteral("com.slack|")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sample sample = sampleOf(c.bundleID, at(10, 0, 0), c.domain);
        sample.callSessionKey = c.callKey;
        sample.windowTitle = QStringLiteral("titles never enter the key");
        EXPECT_EQ(sample.mergeKey(), c.key);
        EXPECT_EQ(Block::fromSample(sample, at(10, 0, 15)).mergeKey(), c.key);
    }
}

TEST(ActivityBlock, ANewBlockCopiesTheSampleAndTakesAFreshUpperCaseId)
{
    Sample sample = sampleOf(QStringLiteral("com.google.Chrome"), at(10, 0, 0), QStringLiteral("github.com"));
    sample.url = QStringLiteral("https://github.com/x");
    sample.pageTitle = QStringLiteral("Pull requests");
    sample.ideContext = IDEContext{};
    sample.callLabel = QStringLiteral("label");
    const Block first = Block::fromSample(sample, at(10, 0, 15));
    const Block second = Block::fromSample(sample, at(10, 0, 15));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(first.id)
                    .hasMatch())
        << first.id.toStdString();
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.url, sample.url);
    EXPECT_EQ(first.pageTitle, sample.pageTitle);
    EXPECT_EQ(first.ideContext, IDEContext{});  // an all-absent context is copied too
    EXPECT_EQ(first.callLabel, sample.callLabel);
    EXPECT_EQ(first.startedAt, at(10, 0, 0));
    EXPECT_EQ(first.endedAt, at(10, 0, 15));
}

TEST(ActivityBlock, ExtendingFollowsEachFieldsRule)
{
    Sample opening = sampleOf(QStringLiteral("com.google.Chrome"), at(10, 0, 0), QStringLiteral("github.com"));
    opening.url = QStringLiteral("https://github.com/a");
    opening.pageTitle = QStringLiteral("Page A");
    opening.callLabel = QStringLiteral("Zoom: standup");
    const Block block = Block::fromSample(opening, at(10, 0, 15));

    struct Case {
        const char* name;
        std::function<void(Sample&)> change;
        std::function<void(const Block&)> check;
    };
    const Case cases[] = {
        {"the end moves to the sample plus the interval, the title always follows", [](Sample& s) {
             s.windowTitle = QStringLiteral("new title");
         },
         [](const Block& b) {
             EXPECT_EQ(b.endedAt, at(10, 0, 20 + 15));
             EXPECT_EQ(b.windowTitle, QStringLiteral("new title"));
         }},
        {"empty page title, address and domain keep the block's", [](Sample& s) {
             s.pageTitle = QString();
             s.url = QString();
             s.domain = QString();
         },
         [](const Block& b) {
             EXPECT_EQ(b.pageTitle, QStringLiteral("Page A"));
             EXPECT_EQ(b.url, QStringLiteral("https://github.com/a"));
             EXPECT_EQ(b.domain, QStringLiteral("github.com"));
         }},
        {"present values replace", [](Sample& s) {
             s.pageTitle = QStringLiteral("Page B");
             s.url = QStringLiteral("https://github.com/b");
         },
         [](const Block& b) {
             EXPECT_EQ(b.pageTitle, QStringLiteral("Page B"));
             EXPECT_EQ(b.url, QStringLiteral("https://github.com/b"));
         }},
        {"an empty call label replaces the block's", [](Sample& s) { s.callLabel = QString(); },
         [](const Block& b) { EXPECT_EQ(b.callLabel, QString()); }},
        {"an absent call label keeps it", [](Sample& s) { s.callLabel.reset(); },
         [](const Block& b) { EXPECT_EQ(b.callLabel, QStringLiteral("Zoom: standup")); }},
        {"a context with only a branch gives a context with only that branch", [](Sample& s) {
             IDEContext c;
             c.branchName = QStringLiteral("main");
             s.ideContext = c;
         },
         [](const Block& b) {
             IDEContext expected;
             expected.branchName = QStringLiteral("main");
             EXPECT_EQ(b.ideContext, expected);
         }},
        {"a context of six absent fields leaves the block without one", [](Sample& s) { s.ideContext = IDEContext{}; },
         [](const Block& b) { EXPECT_FALSE(b.ideContext.has_value()); }},
        {"identity, application and start never change", [](Sample& s) {
             s.appName = QStringLiteral("Other");
             s.bundleID = QStringLiteral("com.other");
         },
         [&block](const Block& b) {
             EXPECT_EQ(b.id, block.id);
             EXPECT_EQ(b.appName, block.appName);
             EXPECT_EQ(b.bundleID, block.bundleID);
             EXPECT_EQ(b.startedAt, block.startedAt);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sample next = sampleOf(QStringLiteral("com.google.Chrome"), at(10, 0, 20), QStringLiteral("github.com"));
        c.change(next);
        const Block grown = block.extended(next, std::chrono::seconds(15));
        c.check(grown);
    }
    EXPECT_EQ(block.endedAt, at(10, 0, 15)) << "the block passed in is not changed";
}

TEST(ActivityIDEContext, NewerKnowledgeWinsFieldByFieldAndNothingIsForgotten)
{
    IDEContext known;
    known.workspaceName = QStringLiteral("backend");
    known.documentName = QStringLiteral("main.ts");
    IDEContext newer;
    newer.documentName = QString();
    newer.branchName = QStringLiteral("develop");
    const IDEContext merged = known.merge(newer);
    EXPECT_EQ(merged.workspaceName, QStringLiteral("backend"));
    EXPECT_EQ(merged.documentName, QString()) << "an empty string is present and replaces";
    EXPECT_EQ(merged.branchName, QStringLiteral("develop"));
    EXPECT_EQ(known.merge(std::nullopt), known);
}

TEST(ActivityUploadResponse, SummarisesTheCounts)
{
    struct Case {
        std::optional<qint64> inserted, matched;
        QString text;
    };
    const Case cases[] = {
        {0, std::nullopt, QStringLiteral("Upload completed — no new blocks.")},
        {std::nullopt, std::nullopt, QStringLiteral("Upload completed — no new blocks.")},
        {1, 0, QStringLiteral("Uploaded 1 new.")},
        {3, 2, QStringLiteral("Uploaded 3 new, 2 matched.")},
        {std::nullopt, 4, QStringLiteral("Uploaded 4 matched.")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ActivityData::UploadResponse::summary(c.inserted, c.matched), c.text);
}

TEST(ActivityURLDomain, ReducesAnAddressToItsHost)
{
    struct Case {
        QString url;
        std::optional<QString> domain;
    };
    const Case cases[] = {
        {QStringLiteral("  https://WWW.GitHub.com/x?y=1 \n"), QStringLiteral("github.com")},
        {QStringLiteral("https://www2.example.com/"), QStringLiteral("www2.example.com")},
        {QStringLiteral("https://docs.example.com:8443/a"), QStringLiteral("docs.example.com")},
        {QStringLiteral("github.com"), std::nullopt},
        {QStringLiteral("mailto:alice@example.com"), std::nullopt},
        {QStringLiteral("   "), std::nullopt},
        {QStringLiteral("not a url at all"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ActivityURLDomain::domain(c.url), c.domain) << c.url.toStdString();
}

TEST(ActivityDates, AreWholeSecondUtcDateTimesBothWays)
{
    EXPECT_EQ(ActivityData::internetDateTime(at(9, 5, 7, 900)), QStringLiteral("2026-03-02T09:05:07Z"));
    EXPECT_EQ(ActivityData::parseInternetDateTime(QStringLiteral("2026-03-02T09:05:07Z")), at(9, 5, 7));
    for (const char* text : {"2026-03-02T09:05:07.250Z", "2026-03-02T09:05:07+01:00", "2026-03-02T09:05:07",
                             "2026-02-30T09:05:07Z", "yesterday"})
        EXPECT_FALSE(ActivityData::parseInternetDateTime(QString::fromLatin1(text)).has_value()) << text;
}

TEST(ActivityUploadPayload, ChoosesEachWireValueFromTheBlock)
{
    const test::FakeBrowserTabDetector tabs;
    auto base = [] {
        return test::blockOf(QStringLiteral("B1"), QStringLiteral("com.google.Chrome"), at(10, 0, 0), at(10, 1, 30));
    };
    struct Case {
        const char* name;
        std::function<void(Block&)> change;
        bool fullURLs;
        QByteArray json;
    };
    const Case cases[] = {
        {"every optional absent gives exactly six keys", [](Block& b) { b.bundleID = QStringLiteral("com.slack"); },
         false,
         R"({"app_name":"Chrome","bundle_id":"com.slack","window_title":"Chrome window","started_at":"2026-03-02T10:00:00Z","ended_at":"2026-03-02T10:01:30Z","duration_seconds":90})"},
        {"no full addresses: the domain of the address, no url", [](Block& b) {
             b.url = QStringLiteral(" https://www.Example.org/a ");
             b.pageTitle = QStringLiteral("  Docs  ");
         },
         false,
         R"({"app_name":"Chrome","bundle_id":"com.google.Chrome","domain":"example.org","window_title":"Docs","started_at":"2026-03-02T10:00:00Z","ended_at":"2026-03-02T10:01:30Z","duration_seconds":90})"},
        {"full addresses: the trimmed url too", [](Block& b) {
             b.domain = QStringLiteral("github.com");
             b.url = QStringLiteral(" https://github.com/a ");
         },
         true,
         R"({"app_name":"Chrome","bundle_id":"com.google.Chrome","domain":"github.com","url":"https://github.com/a","window_title":"Chrome window","started_at":"2026-03-02T10:00:00Z","ended_at":"2026-03-02T10:01:30Z","duration_seconds":90})"},
        {"a blank page title falls back to the window title without the browser's name", [](Block& b) {
             b.pageTitle = QStringLiteral("   ");
             b.windowTitle = QStringLiteral("Inbox - Google Chrome");
             b.endedAt = at(10, 0, 0, 400);
         },
         false,
         R"({"app_name":"Chrome","bundle_id":"com.google.Chrome","window_title":"Inbox","started_at":"2026-03-02T10:00:00Z","ended_at":"2026-03-02T10:00:00Z","duration_seconds":1})"},
        {"an editor sends document and workspace joined, halves round away from zero", [](Block& b) {
             b.bundleID = QStringLiteral("com.todesktop.cursor");
             IDEContext c;
             c.documentName = QStringLiteral(" main.ts ");
             c.workspaceName = QStringLiteral("backend");
             c.branchName = QStringLiteral("develop");
             c.contextLabel = QStringLiteral("Terminal");
             b.ideContext = c;
             b.endedAt = at(10, 1, 30, 500);
         },
         false,
         R"({"app_name":"Chrome","bundle_id":"com.todesktop.cursor","window_title":"main.ts — backend","started_at":"2026-03-02T10:00:00Z","ended_at":"2026-03-02T10:01:30Z","duration_seconds":91,"workspace_name":"backend","document_name":"main.ts","branch_name":"develop","context_label":"Terminal"})"},
        {"a call's label replaces the editor's; a blank one gives none", [](Block& b) {
             b.bundleID = QStringLiteral("us.zoom.xos");
             IDEContext c;
             c.contextLabel = QStringLiteral("Call: Zoom");
             b.ideContext = c;
             b.callSessionKey = QStringLiteral("zoom|1");
             b.callLabel = QStringLiteral("  ");
         },
         false,
         R"({"app_name":"Chrome","bundle_id":"us.zoom.xos","window_title":"Call: Zoom","started_at":"2026-03-02T10:00:00Z","ended_at":"2026-03-02T10:01:30Z","duration_seconds":90,"call_session_key":"zoom|1"})"},
        {"a block that ends before it starts still sends one second", [](Block& b) {
             b.bundleID = QStringLiteral("com.slack");
             b.endedAt = at(9, 0, 0);
         },
         false,
         R"({"app_name":"Chrome","bundle_id":"com.slack","window_title":"Chrome window","started_at":"2026-03-02T10:00:00Z","ended_at":"2026-03-02T09:00:00Z","duration_seconds":1})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Block block = base();
        c.change(block);
        EXPECT_EQ(ActivityData::UploadPayload::fromBlock(block, c.fullURLs, tabs).toJson(), c.json);
    }
}

TEST(ActivityUploadRequest, LeavesOutAnAbsentAccountButAlwaysWritesTheBlocks)
{
    ActivityData::UploadRequest request;
    EXPECT_EQ(request.toJson(), QByteArray(R"({"blocks":[]})"));
    request.account_id = QStringLiteral("ws-1");
    EXPECT_EQ(request.toJson(), QByteArray(R"({"account_id":"ws-1","blocks":[]})"));
}

}  // namespace
}  // namespace vesk
