#include "Screenshots.h"

#include "dictation/views/DictationHistoryRowView.h"
#include "dictation/views/DictationHistoryTexts.h"
#include "dictation/views/DictationHistoryView.h"
#include "dictation/views/TextStyle.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace vesk {
namespace {

using Row = DictationHistoryRow;
using Delivery = Row::Delivery;
using Sync = Row::SyncStatus;

Row makeRow(int n, Delivery delivery = Delivery::pasted, Sync sync = Sync::skipped, QString text = {})
{
    Row row;
    row.id = QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
    row.text = text.isEmpty() ? QStringLiteral("Dictation number %1").arg(n) : text;
    row.createdAt = QDateTime(QDate(2026, 12, 12), QTime(9, 0).addSecs(60 * n));
    row.delivery = delivery;
    row.syncStatus = sync;
    return row;
}

// ---- Link ------------------------------------------------------------------------------------------------------

struct LinkCase {
    bool signedIn;
    const char* base;
    const char* expected;  // null: no link
};

class HistoryLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(HistoryLink, OnlyForASignedInUserWithAWebAddress)
{
    const LinkCase& c = GetParam();
    const auto url = DictationHistoryTexts::webHistoryUrl(c.signedIn, QString::fromLatin1(c.base));
    if (!c.expected) {
        EXPECT_FALSE(url.has_value()) << url.value_or(QUrl()).toString().toStdString();
        return;
    }
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->toString(), QString::fromLatin1(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    DictationHistoryView, HistoryLink,
    ::testing::Values(LinkCase{true, "https://app.vesk.example", "https://app.vesk.example/app/settings/dictation"},
                      LinkCase{true, "http://127.0.0.1:8080", "http://127.0.0.1:8080/app/settings/dictation"},
                      LinkCase{false, "https://app.vesk.example", nullptr},
                      LinkCase{true, "", nullptr},
                      LinkCase{true, "not a url", nullptr},
                      LinkCase{true, "https://exa mple.com", nullptr},
                      LinkCase{true, "file:///home/user", nullptr},
                      LinkCase{true, "javascript:alert(1)//", nullptr}));

struct TimeCase {
    QLocale::Language language;
    QLocale::Territory territory;
    const char* expected;
};

class TimeOfDay : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeOfDay, HoursAndMinutesInTheLocalesForm)
{
    const TimeCase& c = GetParam();
    const QDateTime moment(QDate(2026, 12, 12), QTime(14, 7, 45));
    EXPECT_EQ(DictationHistoryTexts::timeOfDay(moment, QLocale(c.language, c.territory)), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(DictationHistoryView, TimeOfDay,
                         ::testing::Values(TimeCase{QLocale::C, QLocale::AnyTerritory, "14:07"},
                                           TimeCase{QLocale::English, QLocale::UnitedStates, "2:07 PM"},
                                           TimeCase{QLocale::German, QLocale::Germany, "14:07"},
                                           TimeCase{QLocale::Finnish, QLocale::Finland, "14.07"}));

// ---- Badges ----------------------------------------------------------------------------------------------------

struct BadgeCase {
    Sync status;
    const char* text;  // null: nothing shown
    QColor colour;
    bool checkmark;
};

class SyncBadge : public ::testing::TestWithParam<BadgeCase> {};

TEST_P(SyncBadge, ShowsTheUploadState)
{
    const BadgeCase& c = GetParam();
    DictationHistoryRowView view(makeRow(1, Delivery::pasted, c.status));
    EXPECT_EQ(view.syncLabel()->isVisibleTo(&view), c.text != nullptr);
    EXPECT_EQ(view.syncIcon()->isVisibleTo(&view), c.checkmark);
    if (!c.text)
        return;
    EXPECT_EQ(view.syncLabel()->text(), QString::fromUtf8(c.text));
    EXPECT_EQ(view.syncLabel()->palette().color(QPalette::WindowText), c.colour);
    if (c.checkmark) {
        EXPECT_FALSE(view.syncIcon()->pixmap().isNull());
    }
}

INSTANTIATE_TEST_SUITE_P(DictationHistoryView, SyncBadge,
                         ::testing::Values(BadgeCase{Sync::pending, "Syncing…", QColor(255, 149, 0), false},
                                           BadgeCase{Sync::synced, "Vesk", QColor(52, 199, 89), true},
                                           BadgeCase{Sync::skipped, nullptr, {}, false},
                                           BadgeCase{Sync::failed, "Sync failed", QColor(255, 59, 48), false}));

TEST(DictationHistoryRowView, ShowsTheTimeAndHowTheTextWasDelivered)
{
    const Row pasted = makeRow(3, Delivery::pasted);
    DictationHistoryRowView view(pasted);
    EXPECT_EQ(view.textLabel()->text(), pasted.text);
    EXPECT_EQ(view.deliveryLabel()->text(), QStringLiteral("Pasted"));
    EXPECT_EQ(view.timeLabel()->text(), DictationHistoryTexts::timeOfDay(pasted.createdAt, QLocale()));
    EXPECT_EQ(view.copyButton()->text(), QStringLiteral("Copy"));
    EXPECT_TRUE(view.textLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);

    view.setRow(makeRow(3, Delivery::panel));
    EXPECT_EQ(view.deliveryLabel()->text(), QStringLiteral("Copy panel"));
}

TEST(DictationHistoryRowView, CutsLongTextAtSixLinesButCopiesAllOfIt)
{
    const QString longText = QStringLiteral("word ").repeated(400).trimmed();
    DictationHistoryRowView view(makeRow(1, Delivery::panel, Sync::failed, longText));
    view.resize(420, view.sizeHint().height());
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(view.textLabel()->height(), linesHeight(view.textLabel()->font(), 6));
    EXPECT_GT(linesHeight(view.textLabel()->font(), 6), linesHeight(view.textLabel()->font(), 5));
    EXPECT_LT(view.textLabel()->height(), view.textLabel()->heightForWidth(view.textLabel()->width()))
        << "the text needs more room than the row gives it";

    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::mouseClick(view.copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), longText);
    EXPECT_EQ(view.row().delivery, Delivery::panel) << "copying changes nothing else";
    EXPECT_EQ(view.row().syncStatus, Sync::failed);
}

// Stands in for the browser: the desktop's handler for https links.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    Q_INVOKABLE void open(const QUrl& url) { opened << url; }
};

// ---- The view --------------------------------------------------------------------------------------------------

QStringList visibleTexts(const QWidget& view)
{
    QStringList texts;
    for (const QLabel* label : view.findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (label->isVisibleTo(&view))
            texts << label->text();
    return texts;
}

TEST(DictationHistoryView, EmptyAndSignedOut)
{
    DictationHistoryView view;
    view.setApiBaseUrl(QStringLiteral("https://app.vesk.example"));
    EXPECT_GE(view.minimumWidth(), 420);
    EXPECT_GE(view.minimumHeight(), 360);
    EXPECT_TRUE(view.showsEmptyText());
    EXPECT_EQ(view.emptyLabel()->text(), QStringLiteral("No dictation yet this session."));
    EXPECT_EQ(view.emptyLabel()->alignment(), Qt::AlignCenter);
    EXPECT_EQ(visibleTexts(view),
              (QStringList{QStringLiteral("Session dictation history"),
                           QStringLiteral("Clears when you quit Vesk Assistant. Sign in to sync snippets to Vesk for "
                                          "longer history.")}));
    view.resize(480, 400);
    EXPECT_FALSE(test::saveScreenshot(&view, QStringLiteral("history-empty")).isEmpty());
}

TEST(DictationHistoryView, LinkAppearsWhenSignedInAndOpensTheWebHistory)
{
    DictationHistoryView view;
    view.setApiBaseUrl(QStringLiteral("https://app.vesk.example"));
    EXPECT_FALSE(view.linkLabel()->isVisibleTo(&view));
    view.setSignedIn(true);
    ASSERT_TRUE(view.linkLabel()->isVisibleTo(&view));
    EXPECT_TRUE(view.linkLabel()->text().contains(QStringLiteral(">View full history in Vesk</a>")));

    // The link goes to the browser through the desktop's URL handler, caught here.
    const QString href = QStringLiteral("https://app.vesk.example/app/settings/dictation");
    EXPECT_TRUE(view.linkLabel()->text().contains(QStringLiteral("href=\"%1\"").arg(href)));
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    emit view.linkLabel()->linkActivated(href);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(href)});

    view.setApiBaseUrl(QStringLiteral("file:///etc"));
    EXPECT_FALSE(view.linkLabel()->isVisibleTo(&view)) << "not a web address";
    view.setApiBaseUrl(QStringLiteral("https://app.vesk.example"));
    view.setSignedIn(false);
    EXPECT_FALSE(view.linkLabel()->isVisibleTo(&view));
}

TEST(DictationHistoryView, ListsRowsInTheStoresOrderAndUpdatesThemInPlace)
{
    DictationHistoryView view;
    view.setSignedIn(true);
    view.setApiBaseUrl(QStringLiteral("https://app.vesk.example"));
    DictationHistoryRows rows{makeRow(3, Delivery::pasted, Sync::pending), makeRow(2, Delivery::panel, Sync::synced),
                              makeRow(1, Delivery::pasted, Sync::skipped)};
    view.setRows(rows);
    EXPECT_FALSE(view.showsEmptyText());
    ASSERT_EQ(view.rowViews().size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(view.rowViews()[i]->row(), rows[i]);
    view.resize(480, 420);
    EXPECT_FALSE(test::saveScreenshot(&view, QStringLiteral("history-rows")).isEmpty());

    // An upload fails: only that row changes, in place.
    DictationHistoryRowView* first = view.rowViews()[0];
    rows[0].syncStatus = Sync::failed;
    view.setRows(rows);
    EXPECT_EQ(view.rowViews()[0], first);
    EXPECT_EQ(first->syncLabel()->text(), QStringLiteral("Sync failed"));

    // A new dictation goes on top; the others keep their views.
    rows.prepend(makeRow(4));
    view.setRows(rows);
    ASSERT_EQ(view.rowViews().size(), 4);
    EXPECT_EQ(view.rowViews()[0]->row().id, rows[0].id);
    EXPECT_EQ(view.rowViews()[1], first);

    view.setRows({});
    EXPECT_TRUE(view.showsEmptyText());
    EXPECT_TRUE(view.rowViews().isEmpty());
}

TEST(DictationHistoryView, TheOldestRowLeavesWhenTheStoreDropsIt)
{
    DictationHistoryView view;
    DictationHistoryRows rows;
    for (int n = 100; n >= 1; --n)
        rows.append(makeRow(n));
    view.setRows(rows);
    ASSERT_EQ(view.rowViews().size(), 100);
    rows.prepend(makeRow(101));
    rows.removeLast();
    view.setRows(rows);
    ASSERT_EQ(view.rowViews().size(), 100);
    EXPECT_EQ(view.rowViews().first()->row().id, makeRow(101).id);
    EXPECT_EQ(view.rowViews().last()->row().id, makeRow(2).id);
    EXPECT_EQ(view.findChildren<DictationHistoryRowView*>().size(), 100) << "the dropped row's view is gone";
}

}  // namespace
}  // namespace vesk

#include "HistoryViewTests.moc"
