#include "Artefacts.h"
#include "MeetingWindowFixture.h"
#include "RefusedFileWrites.h"
#include "config/AppSettings.h"
#include "meeting/history/MeetingHistoryStore.h"
#include "meeting/base/MeetingID.h"
#include "meeting/base/MeetingTexts.h"
#include "meeting/transcript/TranscriptPersistence.h"
#include "meetingwindow/MeetingTranscriptPane.h"
#include "meetingwindow/StatusBanners.h"
#include "meetingwindow/TranscriptBubbleDelegate.h"
#include "meetingwindow/TranscriptListModel.h"
#include "meetingwindow/TranscriptListView.h"
#include "meetingwindow/TranscriptWindowPages.h"
#include "meetingwindow/TranscriptWindowView.h"
#include "service/VeskRecorderAPI.h"
#include "service/VeskRecorderEndpoints.h"
#include "platform/ModelFilesDamagedError.h"
#include "speech/MeetingModelHealth.h"
#include "speech/speakers/ThemSpeakerRegistry.h"
#include "TranscriptionSessionTestAccess.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

using namespace vesk;
using Status = TranscriptionSession::Status;
using Mode = MeetingContentMode;
using test::MeetingWindowTest;

namespace {

const QDateTime origin = test::meetingOrigin;
using test::segment;

VeskCalendarEvent event(const QString& title, const QDateTime& start, const QDateTime& end)
{
    return {title, start.toString(Qt::ISODate), end.toString(Qt::ISODate), {}, std::nullopt};
}

}  // namespace

TEST_F(MeetingWindowTest, ContentModePerSessionState)
{
    TranscriptWindowView& w = window();
    TranscriptionSession& s = w.session();
    const struct {
        const char* name;
        Status status;
        bool segments;
        bool recovering;
        bool browse;
        bool viewingSaved;
        Mode mode;
    } cases[] = {
        {"idle", Status::idle(), false, false, false, false, Mode::startScreen},
        {"error without transcript", Status::error("No microphone."), false, false, false, false, Mode::startScreen},
        {"loading the model", Status::loadingModel(), false, false, false, false, Mode::meeting},
        {"recording", Status::recording(), false, false, false, false, Mode::meeting},
        {"paused without transcript", Status::paused(), false, false, false, false, Mode::meeting},
        {"processing", Status::processing(), true, false, false, false, Mode::meeting},
        {"idle with transcript", Status::idle(), true, false, false, false, Mode::meeting},
        {"error with transcript", Status::error("x"), true, false, false, false, Mode::meeting},
        {"recovering", Status::idle(), false, true, false, false, Mode::meeting},
        {"recent list over a meeting", Status::paused(), true, false, true, false, Mode::recentMeetings},
        {"saved meeting over the list", Status::idle(), true, false, true, true, Mode::savedMeeting},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TranscriptionSessionTestAccess::setStatus(s, c.status);
        s.transcript().setSegments(c.segments ? QList<TranscriptSegment>{segment("Me", "hello", 0)} : QList<TranscriptSegment>{});
        s.finisher().setIsRecoveringArchivedTranscript(c.recovering);
        TranscriptionSessionTestAccess::setViewingHistoryMeetingID(s, c.viewingSaved ? std::optional<QString>("E1") : std::nullopt);
        w.setBrowseHistoryList(c.browse);
        EXPECT_EQ(w.contentMode(), c.mode);
        EXPECT_EQ(w.pages().currentIndex(), int(c.mode));
    }
}

TEST_F(MeetingWindowTest, PrepEditorReplacesEverythingAndClosesBack)
{
    TranscriptWindowView& w = window();
    TranscriptionSessionTestAccess::setStatus(w.session(), Status::recording());
    TranscriptionSessionTestAccess::setViewingHistoryMeetingID(w.session(), QString("E1"));
    ASSERT_EQ(w.contentMode(), Mode::savedMeeting);
    w.editPrep(event("Standup", origin, origin.addSecs(900)));
    EXPECT_EQ(w.contentMode(), Mode::prepEditor);
    EXPECT_EQ(w.editingPrepEventKey(), origin.toString(Qt::ISODate) + "|Standup");
    TranscriptionSessionTestAccess::setViewingHistoryMeetingID(w.session(), std::nullopt);
    EXPECT_EQ(w.contentMode(), Mode::prepEditor);
    button("Back")->click();
    EXPECT_FALSE(w.editingPrep().has_value());
    EXPECT_EQ(w.contentMode(), Mode::meeting);
}

// The Meeting section, where a sheet asked for is opened.
TEST_F(MeetingWindowTest, PendingPrepKeys)
{
    TranscriptWindowView& w = window(true);
    TranscriptionSession& s = w.session();
    const VeskCalendarEvent upcoming = event("  Review  ", origin, origin.addSecs(3600));
    s.calendar().setUpcomingMeetings({upcoming});
    services.preps.insert("stored|Prep", test::FakeMeetingWindowServices::prep("stored|Prep", "Prep", "stored", 2));
    const struct {
        QString key;
        std::optional<QString> opened;  // the key of the prep the editor shows; none: nothing opens
        QString call;
    } cases[] = {
        {"2026-03-05T10:00:00Z|Planning", QString("2026-03-05T10:00:00Z|Planning"),
         "createBlankPrep:2026-03-05T10:00:00Z|Planning"},
        {"no bar", std::nullopt, ""},
        {"|starts with a bar", std::nullopt, ""},
        {"ends with a bar|", std::nullopt, ""},
        {"a|b|c", QString("a|b|c"), "createBlankPrep:a|b|c"},
        {upcoming.start + "|Review", upcoming.start + "|Review", "prepForEvent:" + upcoming.start + "|Review"},
        {"stored|Prep", QString("stored|Prep"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        w.closePrepEditor();
        services.calls.clear();
        TranscriptionSessionTestAccess::setPendingPrepEventKey(s, c.key);  // the window reacts to the change and consumes the key
        EXPECT_FALSE(s.windowRequests().pendingPrepEventKey().has_value());
        EXPECT_EQ(w.editingPrepEventKey(), c.opened);
        if (!c.call.isEmpty()) {
            EXPECT_TRUE(services.calls.contains(c.call)) << services.calls.join(", ").toStdString();
        }
    }
    EXPECT_EQ(services.preps.value("a|b|c").meetingTitle, "b|c");
}

TEST_F(MeetingWindowTest, AppearanceLoadsInOrderThenOpensThePendingPrep)
{
    TranscriptionSession& s = create();
    services.storedHistory = {{"E1", "Kick-off", origin, 0, false, {}}};
    TranscriptionSessionTestAccess::setPendingPrepEventKey(s, QString("2026-03-05T10:00:00Z|Planning"));
    TranscriptWindowView& w = window(true);
    EXPECT_EQ(w.contentMode(), Mode::startScreen);  // nothing opens before the loads
    w.show();
    test::settle();
    EXPECT_EQ(services.calls.mid(0, 4), (QStringList{"loadHistory", "loadWorkspaces", "loadMeetingClients", "fetchCalendar"}));
    EXPECT_EQ(services.history, services.storedHistory);
    EXPECT_EQ(w.contentMode(), Mode::prepEditor);
}

// Before the calendar has said whether it is connected, the start screen does not send the user to connect it: it
// says nothing while no request has ended, that the service can't be reached while it can't, and the calendar's
// error (the sentence the tray shows) while its answer is one.
TEST_F(MeetingWindowTest, StartScreenWaitsForTheCalendarsFirstAnswer)
{
    const QString connect = QStringLiteral("Connect Google Calendar in Settings to prep upcoming meetings.");
    const QString unreachable = QStringLiteral("Vesk can't be reached.");
    const QString calendarError = QStringLiteral("Vesk error (500): Calendar down");
    VeskServiceReachability& reachability = *VeskRecorderAPI::shared().reachability();
    reachability.recordAnswer();
    createSignedIn();
    TranscriptWindowView& w = window();
    TranscriptionSession& s = w.session();
    EXPECT_FALSE(labelTexts().contains(connect)) << "sent to connect a calendar nothing has answered for";
    EXPECT_FALSE(labelTexts().contains(unreachable));

    reachability.recordTransportFailure(reachability.recordRequestStart());
    EXPECT_TRUE(labelTexts().contains(unreachable)) << labelTexts().join(" | ").toStdString();
    EXPECT_FALSE(labelTexts().contains(connect)) << "sent to connect a calendar nothing has answered for";

    web.respondOnce("GET", VeskRecorderEndpoints::calendarEvent,
                    test::ScriptedResponse::json(500, R"({"error":"Calendar down"})"));
    test::runTask(s.calendar().fetchCalendar());
    ASSERT_EQ(s.calendar().calendarSyncError(), calendarError);
    EXPECT_TRUE(labelTexts().contains(calendarError))
        << "the tray shows the calendar's error, the start screen: " << labelTexts().join(" | ").toStdString();
    EXPECT_FALSE(labelTexts().contains(unreachable)) << "the service answered";
    EXPECT_FALSE(labelTexts().contains(connect)) << "sent to connect a calendar nothing has answered for";

    s.calendar().setCalendarConnected(false);
    EXPECT_TRUE(labelTexts().contains(connect));
    EXPECT_FALSE(labelTexts().contains(unreachable));
    reachability.recordAnswer();
}

TEST_F(MeetingWindowTest, StartScreenUpcomingMeetings)
{
    TranscriptWindowView& w = window();
    TranscriptionSession& s = w.session();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<VeskCalendarEvent> events{event("Running", now.addSecs(-600), now.addSecs(600)),
                                    {"", now.addSecs(3600).toString(Qt::ISODate), "not a date", {}, std::nullopt}};
    for (int i = 0; i < 5; ++i)
        events.append(event(QString("Later %1").arg(i), now.addDays(1 + i), now.addDays(1 + i).addSecs(600)));
    services.preps.insert(events[2].start + "|Later 0", test::FakeMeetingWindowServices::prep("", "Later 0", "", 1));
    services.preps.insert(events[3].start + "|Later 1", test::FakeMeetingWindowServices::prep("", "Later 1", "", 2));

    s.calendar().setCalendarConnected(false);
    s.calendar().setUpcomingMeetings(events);
    EXPECT_TRUE(labelTexts().contains("Connect Google Calendar in Settings to prep upcoming meetings."));
    EXPECT_TRUE(shown<QWidget>("upcomingRow").isEmpty());

    s.calendar().setCalendarConnected(true);
    const QList<QWidget*> rows = shown<QWidget>("upcomingRow");
    ASSERT_EQ(rows.size(), 6);  // seven meetings, six rows
    const auto rowText = [](QWidget* row, const QString& name) { return row->findChild<QLabel*>(name)->text(); };
    EXPECT_EQ(rowText(rows[0], "upcomingTitle"), "Running");
    EXPECT_EQ(rowText(rows[0], "upcomingTime"), "Now");
    EXPECT_EQ(rowText(rows[1], "upcomingTitle"), "Upcoming meeting");
    EXPECT_NE(rowText(rows[1], "upcomingTime"), "Now");
    const struct {
        int row;
        QString readiness;
        QString button;
    } prepCases[] = {{0, "No prep", "Prep"}, {2, "In progress", "Edit prep"}, {3, "Prep ready", "Edit prep"}};
    for (const auto& c : prepCases) {
        EXPECT_EQ(rowText(rows[c.row], "prepReadiness"), c.readiness);
        EXPECT_EQ(rows[c.row]->findChild<QPushButton*>("prepButton")->text(), c.button);
    }
    rows[3]->findChild<QPushButton*>("prepButton")->click();
    EXPECT_EQ(w.contentMode(), Mode::prepEditor);
    w.closePrepEditor();

    s.calendar().setUpcomingMeetings({});
    EXPECT_TRUE(labelTexts().contains(
        "No upcoming calendar meetings. Prep will show here when the next one is synced."));
}

TEST_F(MeetingWindowTest, StartButtonFollowsDictationAndStarts)
{
    TranscriptWindowView& w = window();
    w.setBrowseHistoryList(false);
    const auto start = [&] { return shownPage()->findChild<QPushButton*>("startNewMeeting"); };
    EXPECT_TRUE(start()->isEnabled());
    services.setDictationBusy(true);
    EXPECT_FALSE(start()->isEnabled());
    services.setDictationBusy(false);
    start()->click();
    EXPECT_EQ(services.calls, QStringList{"startMeeting"});
    EXPECT_TRUE(labelTexts().contains("Previous meetings will appear here for 30 days."));
    services.setMeetingHistory({{"E1", "Kick-off", origin, 0, false, {}}});
    EXPECT_FALSE(labelTexts().contains("Previous meetings will appear here for 30 days."));
    EXPECT_EQ(shown<QWidget>("historyCard").size(), 1);
}

// A refused start says why under the button that was pressed, in the Linux wording that sends the user to sign in;
// the next start that gets going takes the sentence away.
TEST_F(MeetingWindowTest, RefusedStartSaysWhyUnderTheStartButton)
{
    TranscriptWindowView& w = window();
    w.setBrowseHistoryList(false);
    TranscriptionSession& s = w.session();
    const auto refusal = [&] { return shownPage()->findChild<QLabel*>("startRefusal"); };
    EXPECT_EQ(refusal(), nullptr);
    TranscriptionSessionTestAccess::setStatus(s, Status::error(MeetingTexts::noAPIToken));
    ASSERT_EQ(w.contentMode(), Mode::startScreen);
    ASSERT_NE(refusal(), nullptr) << "the refusal shows only on Home";
    EXPECT_EQ(refusal()->text(), s.status().label());
    EXPECT_TRUE(refusal()->text().endsWith(QStringLiteral("Vesk API token not set. Sign in to Vesk in Settings (Ctrl+,).")))
        << refusal()->text().toStdString();
    TranscriptionSessionTestAccess::setStatus(s, Status::idle());
    EXPECT_EQ(refusal(), nullptr);
}

TEST_F(MeetingWindowTest, HistoryCardsPerStatus)
{
    TranscriptWindowView& w = window();
    services.setMeetingHistory({{"E2", "", origin.addDays(1), 0, false, {}}, {"E1", "Kick-off", origin, 0, false, {}}});
    w.setBrowseHistoryList(true);
    const struct {
        Status status;
        bool segments;
        bool enabled;
        QString back;
    } cases[] = {
        {Status::idle(), false, true, "Back"},         {Status::error("x"), false, true, "Back"},
        {Status::idle(), true, true, "Back to meeting"}, {Status::paused(), false, true, "Back to meeting"},
        {Status::loadingModel(), false, false, "Back to meeting"},
        {Status::recording(), false, false, "Back to meeting"},
        {Status::processing(), true, false, "Back to meeting"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status.label().toStdString());
        w.session().transcript().setSegments(c.segments ? QList<TranscriptSegment>{segment("Me", "x", 0)}
                                           : QList<TranscriptSegment>{});
        TranscriptionSessionTestAccess::setStatus(w.session(), c.status);
        w.setBrowseHistoryList(true);  // recording closes the list by itself; reopen it as the header would
        ASSERT_EQ(w.contentMode(), Mode::recentMeetings);
        EXPECT_TRUE(shownPage()->findChild<QPushButton*>("recentBack")->text().endsWith(c.back));
        const QList<QWidget*> cards = shown<QWidget>("historyCard");
        ASSERT_EQ(cards.size(), 2);
        EXPECT_EQ(cards[0]->property("entryID").toString(), "E2");  // the history's order
        for (QWidget* card : cards) {
            for (QPushButton* b : card->findChildren<QPushButton*>())
                EXPECT_EQ(b->isEnabled(), c.enabled) << b->text().toStdString();
        }
    }
    TranscriptionSessionTestAccess::setStatus(w.session(), Status::idle());
    w.session().transcript().setSegments({});
    w.setBrowseHistoryList(true);
    EXPECT_TRUE(labelTexts().contains("Previous meeting"));  // the card of an untitled meeting
    shown<QWidget>("historyCard")[0]->findChildren<QPushButton*>()[1]->click();  // "Delete"
    test::settle();
    EXPECT_EQ(services.calls.last(), "delete:E2");
    ASSERT_EQ(shown<QWidget>("historyCard").size(), 1);
    shown<QWidget>("historyCard")[0]->findChildren<QPushButton*>()[0]->click();  // "Open"
    EXPECT_EQ(services.calls.last(), "open:E1");
    EXPECT_FALSE(w.browseHistoryList());
    services.setMeetingHistory({});
    w.setBrowseHistoryList(true);
    EXPECT_TRUE(labelTexts().contains("No previous meetings yet."));
    EXPECT_TRUE(labelTexts().contains("Kept on this computer for 30 days."));
}

TEST_F(MeetingWindowTest, AMeetingWithLongUnbrokenTextKeepsTheStartScreenInsideTheWindow)
{
    const QString word(300, QLatin1Char('w'));
    const QString url = QStringLiteral("https://example.org/notes/") + QString(200, QLatin1Char('n'));
    services.storedHistory = {{"E1", url, origin, 95, false, word + " and more"}};
    services.setMeetingHistory(services.storedHistory);
    TranscriptWindowView& w = window();
    ASSERT_EQ(w.contentMode(), Mode::startScreen);
    w.resize(TranscriptWindowView::minimumWidth, TranscriptWindowView::minimumHeight);
    w.show();
    test::settle();
    auto* scroll = shownPage()->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // Nothing reaches past the visible width: no sideways scrolling, and the card ends inside the view.
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
    const QList<QWidget*> cards = shown<QWidget>("historyCard");
    ASSERT_EQ(cards.size(), 1);
    EXPECT_LE(cards[0]->mapTo(scroll->viewport(), QPoint(cards[0]->width(), 0)).x(), scroll->viewport()->width());
    // The title keeps one line and the subtitle two, each tall enough for what it shows at its width.
    for (QLabel* label : cards[0]->findChildren<QLabel*>()) {
        SCOPED_TRACE(label->text().left(40).toStdString());
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        EXPECT_LE(label->mapTo(cards[0], QPoint(label->width(), 0)).x(), cards[0]->width());
    }
    auto* subtitle = cards[0]->findChild<QLabel*>("historySubtitle");
    ASSERT_NE(subtitle, nullptr);
    EXPECT_LT(subtitle->height(), 3 * subtitle->fontMetrics().lineSpacing());  // two lines, not the whole word
    EXPECT_GT(subtitle->height(), subtitle->fontMetrics().lineSpacing());
}

TEST_F(MeetingWindowTest, ClosingASavedMeetingLeavesItAndShowsTheList)
{
    TranscriptWindowView& w = window();
    w.session().transcript().setSegments({segment("Me", "hello", 0)});
    TranscriptionSessionTestAccess::setViewingHistoryMeetingID(w.session(), QString("E1"));
    EXPECT_EQ(shownPage()->findChild<QLabel*>("savedMeetingTitle")->text(), "Previous meeting");
    w.session().run().setTitle("Budget");
    EXPECT_EQ(shownPage()->findChild<QLabel*>("savedMeetingTitle")->text(), "Budget");
    button("Close")->click();
    EXPECT_EQ(services.calls, QStringList{"leaveMeeting"});  // never a discard: the entry and its audio stay
    EXPECT_TRUE(w.browseHistoryList());
}

TEST_F(MeetingWindowTest, RecordingBecomingActiveClosesTheList)
{
    TranscriptWindowView& w = window();
    TranscriptionSessionTestAccess::setStatus(w.session(), Status::recording());
    w.setBrowseHistoryList(true);
    TranscriptionSessionTestAccess::setStatus(w.session(), Status::paused());
    EXPECT_TRUE(w.browseHistoryList());  // a change to inactive does nothing
    TranscriptionSessionTestAccess::setStatus(w.session(), Status::recording());
    EXPECT_FALSE(w.browseHistoryList());
}

TEST_F(MeetingWindowTest, RenamingASpeakerRelabelsEveryBubble)
{
    TranscriptionSession& s = create();
    s.transcript().setSegments({segment("Them", "one", 0, 1), segment("Them", "two, three", 10, 2), segment("Me", "mine", 15),
                   segment("Them", "four", 20, 2)});
    s.themSpeakerRegistry().registerThemSpeakerIDs(s.transcript().segments());
    s.transcript().relabel(true);
    window();
    showWindow();
    ASSERT_EQ(bubbleLabels(), (QStringList{"Speaker 1", "Speaker 2", "Me", "Speaker 2"}));
    clickBubble(2);  // own voice: not named
    EXPECT_FALSE(s.namingEdit().editingThemSpeakerIndex().has_value());
    clickBubble(1);
    EXPECT_EQ(s.namingEdit().editingThemSpeakerIndex(), 2);
    const QList<QLineEdit*> fields = shown<QLineEdit>("speakerNameField");
    ASSERT_EQ(fields.size(), 2);  // one naming row per bubble of that speaker
    EXPECT_EQ(fields[0]->text(), "Speaker 2");
    fields[0]->selectAll();
    QTest::keyClicks(fields[0], "Priya");
    EXPECT_EQ(fields[1]->text(), "Priya");  // both rows follow the one name
    QTest::keyClick(fields[0], Qt::Key_Return);
    test::settle();
    EXPECT_FALSE(s.namingEdit().editingThemSpeakerIndex().has_value());
    EXPECT_EQ(bubbleLabels(), (QStringList{"Speaker 1", "Priya", "Me", "Priya"}));
}

TEST_F(MeetingWindowTest, LongUnbrokenTextStaysInsideItsBubbles)
{
    const QString word(300, QLatin1Char('w'));
    const QString url = QStringLiteral("https://example.org/a/very/long/path/") + QString(150, QLatin1Char('p'))
                        + QStringLiteral("?with=query");
    TranscriptionSession& s = create();
    s.transcript().setSegments({segment("Them", "look at " + word + " here", 0), segment("Me", url, 5),
                   segment("Them", "short", 10)});
    window();
    showWindow();
    TranscriptListView& transcript = list();
    transcript.doItemsLayout();
    QWidget* viewport = transcript.viewport();
    const QImage image = viewport->grab().toImage();
    const QRgb background = image.pixel(2, 2);  // above the first row's header: nothing is drawn there
    QList<QRect> drawn;
    for (int row = 0; row < 3; ++row) {
        const QModelIndex index = transcript.transcriptModel().index(row);
        const TranscriptBubbleDelegate::Geometry g =
            transcript.bubbleDelegate().geometry(QRectF(transcript.visualRect(index)), index);
        EXPECT_GE(g.bubble.left(), 0) << row;
        EXPECT_LE(g.bubble.right(), viewport->width()) << "bubble " << row << " runs past its view";
        drawn.append(g.bubble.toAlignedRect().adjusted(-1, -1, 1, 1));
        drawn.append(g.header.toAlignedRect().adjusted(-1, -1, 1, 1));
    }
    // Text drawn past a bubble's edge shows as ink outside every bubble and header.
    int stray = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QPoint p(x, y);
            if (image.pixel(p) != background
                && std::none_of(drawn.begin(), drawn.end(), [&](const QRect& r) { return r.contains(p); }))
                ++stray;
        }
    }
    EXPECT_EQ(stray, 0);
}

TEST_F(MeetingWindowTest, TheTranscriptShowsAScrollBarOnlyWhenItDoesNotFit)
{
    TranscriptionSession& s = create();
    window();
    showWindow();
    const struct {
        int segments;
        bool scrolls;
    } cases[] = {{1, false}, {80, true}, {2, false}};
    for (const auto& c : cases) {
        QList<TranscriptSegment> segments;
        for (int i = 0; i < c.segments; ++i)
            segments.append(segment(i % 2 ? "Me" : "Them", QStringLiteral("Line %1 of the meeting").arg(i), i * 5.0));
        s.transcript().setSegments(segments);
        list().doItemsLayout();
        test::settle();
        EXPECT_EQ(list().verticalScrollBar()->isVisible(), c.scrolls) << c.segments;
        EXPECT_EQ(list().verticalScrollBar()->maximum() > 0, c.scrolls) << c.segments;
    }
}

TEST_F(MeetingWindowTest, SingleRemoteSpeakerCannotBeNamed)
{
    TranscriptionSession& s = create();
    s.transcript().setSegments({segment("Them", "one", 0, 1)});
    window();
    showWindow();
    ASSERT_EQ(bubbleLabels().size(), 1);
    clickBubble(0);
    EXPECT_FALSE(s.namingEdit().editingThemSpeakerIndex().has_value());
    EXPECT_TRUE(shown<QLineEdit>("speakerNameField").isEmpty());
}

TEST_F(MeetingWindowTest, BannersPerStateAndTheirActions)
{
    TranscriptWindowView& w = window();
    TranscriptionSession& s = w.session();
    const auto bannerTexts = [&] {
        QStringList texts;
        for (QLabel* label : shown<QLabel>("bannerText"))
            texts.append(label->text());
        return texts;
    };
    TranscriptionSessionTestAccess::setStatus(s, Status::recording());
    s.liveCapture().setTranscriptionBacklogSeconds(179);
    s.run().setSystemAudioNotice(QString("System audio is unavailable."));
    EXPECT_EQ(bannerTexts(), (QStringList{"System audio is unavailable.", StatusBanners::backlogText(179)}));
    TranscriptionSessionTestAccess::setStatus(s, Status::paused());
    EXPECT_EQ(bannerTexts(), QStringList{"System audio is unavailable."});
    // The warning's close button clears the notice in the session.
    for (QWidget* b : shown<QWidget>()) {
        if (b->accessibleName() == "Close")
            QTest::mouseClick(b, Qt::LeftButton);
    }
    test::settle();
    EXPECT_FALSE(s.run().systemAudioNotice().has_value());
    s.run().setProcessingStatusMessage(QString("Transcript saved."));
    EXPECT_EQ(bannerTexts(), QStringList{"Transcript saved."});
    for (QWidget* b : shown<QWidget>()) {
        if (b->accessibleName() == "Close")
            QTest::mouseClick(b, Qt::LeftButton);
    }
    test::settle();
    EXPECT_FALSE(s.run().processingStatusMessage().has_value());  // the information's close button clears it
    EXPECT_TRUE(bannerTexts().isEmpty());
    s.run().setProcessingStatusMessage(QString("Transcript saved."));
    TranscriptionSessionTestAccess::setStatus(s, Status::processing());
    EXPECT_EQ(bannerTexts(), QStringList{"Transcript saved." + StatusBanners::processingSuffix});
}

// The history's refusal of the meeting's transcript stands as a warning of its own, without a close button, while
// the meeting on screen is one whose history copy is behind: also after "Done" and on opening it again, until a save
// of it is written.
TEST_F(MeetingWindowTest, TheHistorysRefusalIsShownUntilASaveOfTheMeetingIsWritten)
{
    TranscriptWindowView& w = window();
    TranscriptionSession& s = w.session();
    showWindow();
    const QString refusal = QStringLiteral("Recent meetings could not save this transcript: the disk refused it. "
                                           "The meeting's files on this computer keep it.");
    const QString id = MeetingID::create();
    s.run().adoptID(id);
    s.run().setRecordedAt(test::meetingOrigin);
    s.transcript().setSegments({test::segment("Me", "hello", 0)});
    TranscriptionSessionTestAccess::setStatus(s, Status::paused());
    ASSERT_TRUE(s.finisher().saveMeetingHistoryEntry(false, std::nullopt));
    EXPECT_TRUE(settledBannerTexts().isEmpty());

    s.transcript().setSegments({test::segment("Me", "hello again", 0)});
    {
        const test::RefusedFileWrites full(QStringLiteral("MeetingHistory/") + id + QStringLiteral("-segments.jsonl"));
        EXPECT_FALSE(s.finisher().saveMeetingHistoryEntry(false, std::nullopt));
        EXPECT_EQ(settledBannerTexts(), QStringList{refusal});
        for (QWidget* b : shown<QWidget>())
            EXPECT_NE(b->accessibleName(), "Close") << "the refusal's banner is not closed by hand";
        s.resetAfterMeeting();
    }
    EXPECT_TRUE(settledBannerTexts().isEmpty()) << "no meeting on screen";
    const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(id);
    ASSERT_TRUE(entry.has_value());
    s.openHistoryMeeting(*entry);
    EXPECT_EQ(settledBannerTexts(), QStringList{refusal});

    EXPECT_TRUE(s.finisher().saveMeetingHistoryEntry(false, std::nullopt));
    EXPECT_TRUE(settledBannerTexts().isEmpty());
}

// A meeting opened from the history shows its rows as the history holds them, and its next line (the meeting
// resumed) takes its place at their end where they stand: moved whole to a larger block, a long meeting's rows
// would hold up that line.
TEST_F(MeetingWindowTest, TheFirstLineAfterAnOpeningTakesItsPlaceWithoutMovingTheListsRows)
{
    TranscriptWindowView& w = window();
    TranscriptionSession& s = w.session();
    showWindow();
    // Speakers taking turns, a row each; the line comes well after the last, a row of its own.
    constexpr int lines = 400;
    constexpr double secondsApart = 30;
    QList<TranscriptSegment> rows;
    for (int i = 0; i < lines; ++i)
        rows.append(i % 2 ? segment("Me", QStringLiteral("my point number %1").arg(i), i * secondsApart)
                          : segment("Them", QStringLiteral("their point number %1").arg(i), i * secondsApart, 2));
    const QString id = MeetingID::create();
    s.run().adoptID(id);
    s.run().setRecordedAt(test::meetingOrigin);
    s.transcript().setSegments(rows);
    TranscriptionSessionTestAccess::setStatus(s, Status::paused());
    ASSERT_TRUE(s.finisher().saveMeetingHistoryEntry(false, std::nullopt));
    s.resetAfterMeeting();
    const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(id);
    ASSERT_TRUE(entry.has_value());
    s.openHistoryMeeting(*entry);
    test::settle();
    const TranscriptListModel& model = list().transcriptModel();
    ASSERT_EQ(model.segments().size(), lines);
    const TranscriptSegment* const placed = model.segments().constData();
    s.transcript().commit(QStringLiteral("and one more point"), ThemSpeakerRegistry::meLabel,
                          origin.addSecs(qint64(lines * secondsApart) + 300), std::nullopt, 1, std::nullopt, false);
    test::settle();
    ASSERT_EQ(model.segments().size(), lines + 1);
    EXPECT_EQ(model.segments(), s.transcript().segments());
    EXPECT_EQ(model.segments().constData(), placed) << "the line moved every row of the list to a larger block";
}

// A meeting in another language recognised on the small English model says so in a line of its own whenever it is
// open, reopened from the history included; it is not closed by hand, and a meeting in its own language has none.
TEST_F(MeetingWindowTest, AMeetingRecognisedAsEnglishAgainstItsLanguageSaysSoWheneverItIsOpen)
{
    TranscriptWindowView& w = window();
    TranscriptionSession& s = w.session();
    showWindow();
    // Nothing known in this run of the program of why the model was not there.
    const QString line = QStringLiteral(
        "This meeting is in Chinese, but the meeting model was missing or could not load when it was recognised, so "
        "it was recognised as English.");
    const QString id = MeetingID::create();
    s.run().adoptID(id);
    s.run().setRecordedAt(test::meetingOrigin);
    s.run().setLanguage({TranscriptionSpeechLanguage::chinese, EnglishSpellingPreference::american});
    s.transcript().setSegments({test::segment("Me", "hello", 0)});
    TranscriptionSessionTestAccess::setStatus(s, Status::paused());
    s.run().noteModel(MeetingModel::multilingual);
    EXPECT_TRUE(settledBannerTexts().isEmpty());
    s.run().noteModel(MeetingModel::smallEnglish);
    EXPECT_EQ(settledBannerTexts(), QStringList{line});
    for (QWidget* b : shown<QWidget>())
        EXPECT_NE(b->accessibleName(), "Close") << "the line is not closed by hand";
    ASSERT_TRUE(s.finisher().saveMeetingHistoryEntry(false, std::nullopt));
    s.resetAfterMeeting();
    EXPECT_TRUE(settledBannerTexts().isEmpty()) << "no meeting on screen";

    const std::optional<MeetingHistoryEntry> entry = MeetingHistoryStore::entry(id);
    ASSERT_TRUE(entry.has_value());
    s.openHistoryMeeting(*entry);
    EXPECT_EQ(settledBannerTexts(), QStringList{line});

    // The line names what keeps the model from the meeting, as the loads find it, and the button that mends it; a
    // model mended takes the case away again.
    const struct {
        const char* name;
        std::exception_ptr failure;
        bool folderPresent;
        QString line;
    } cases[] = {
        {"damaged", std::make_exception_ptr(ModelFilesDamagedError(QStringLiteral("The model file x is truncated."))),
         true,
         QStringLiteral("This meeting is in Chinese, but the meeting model's files are damaged, so this meeting is "
                        "recognised as English. Fetch a new copy with “Download the meeting model again” in Settings "
                        "→ Transcription language.")},
        {"missing", std::make_exception_ptr(Error(QStringLiteral("The model folder x is missing."))), false,
         QStringLiteral("This meeting is in Chinese, but the meeting model is missing, so this meeting is recognised "
                        "as English. Download the meeting model with “Download missing models” in Settings → "
                        "Transcription language.")},
        {"could not load", std::make_exception_ptr(std::bad_alloc()), true,
         QStringLiteral("This meeting is in Chinese, but the meeting model could not load, so this meeting is "
                        "recognised as English. Settings → Transcription language says why.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingModelHealth::shared().noteLoadFailed(c.failure, c.folderPresent);
        EXPECT_EQ(settledBannerTexts(), QStringList{c.line});
    }
    MeetingModelHealth::shared().noteReplaced();
    EXPECT_EQ(settledBannerTexts(), QStringList{line});

    // Left to detection, the line says so in place of a language's name.
    s.resetAfterMeeting();
    s.run().setLanguage({TranscriptionSpeechLanguage::autoDetect, EnglishSpellingPreference::american});
    s.run().noteModel(MeetingModel::smallEnglish);
    EXPECT_EQ(s.run().languageNotice(),
              QStringLiteral("This meeting's language was to be detected automatically, but the meeting model was "
                             "missing or could not load when it was recognised, so it was recognised as "
                             "English."));
    // An English meeting on the small model is simply an English meeting.
    s.run().setLanguage({});
    s.run().noteModel(MeetingModel::smallEnglish);
    EXPECT_FALSE(s.run().languageNotice().has_value());
}

// The Retry banner and the language line give one instruction between them: while the line sends the user to the
// meeting model's download (the button that fetches it, or the download under way), a Retry would only run the small
// model again, and the banner is not shown; where the model could not load, or is in place, it stays, as it does for an
// English meeting whatever the model's state.
TEST_F(MeetingWindowTest, TheRetryBannerGivesWayToALanguageLineThatSendsToADownload)
{
    TranscriptWindowView& w = window();
    TranscriptionSession& s = w.session();
    showWindow();
    services.savedAudio = true;
    const QString id = MeetingID::create();
    s.run().adopt(id, TranscriptPersistence::create(id));
    s.run().setRecordedAt(QDateTime::currentDateTime().addSecs(-600));
    s.transcript().setSegments({test::segment("Me", "hello", 0)});
    TranscriptionSessionTestAccess::setStatus(s, Status::paused());
    QWidget* const banner = w.pages().meetingPane().retryBanner();
    MeetingModelHealth& health = MeetingModelHealth::shared();
    const auto damaged = std::make_exception_ptr(ModelFilesDamagedError(QStringLiteral("The model file x is truncated.")));
    const auto missing = std::make_exception_ptr(Error(QStringLiteral("The model folder x is missing.")));
    const auto couldNotLoad = std::make_exception_ptr(std::bad_alloc());
    const struct {
        const char* name;
        bool english;
        bool audioAwaitsLanguage;
        std::exception_ptr failure;  // null: nothing failed since the start (the model in place, where `inPlace`)
        bool folderPresent;
        bool inPlace;
        bool fetching;
        bool bannerShown;
    } rows[] = {
        {"damaged", false, false, damaged, true, false, false, false},
        {"damaged, a new copy fetched", false, false, damaged, true, false, true, false},
        {"missing", false, false, missing, false, false, false, false},
        {"missing, its download running", false, false, missing, false, false, true, false},
        {"no cause known, a download running", false, true, nullptr, true, false, true, false},
        {"could not load", false, false, couldNotLoad, true, false, false, true},
        {"in place", false, true, nullptr, true, true, false, true},
        {"no cause known, no download", false, true, nullptr, true, false, false, true},
        {"an English meeting, the model damaged", true, false, damaged, true, false, false, true},
        {"an English meeting, a download running", true, false, nullptr, true, false, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        health.reset();
        health.noteFetching(false);
        if (row.english) {
            s.run().setLanguage({});
        } else {
            s.run().setLanguage({TranscriptionSpeechLanguage::chinese, EnglishSpellingPreference::american});
            s.run().noteModel(MeetingModel::smallEnglish);
        }
        s.run().restoreAudioAwaitsLanguage(row.audioAwaitsLanguage);
        if (row.failure)
            health.noteLoadFailed(row.failure, row.folderPresent);
        if (row.inPlace)
            health.noteReplaced();
        health.noteFetching(row.fetching);
        test::settle();
        EXPECT_EQ(s.run().languageNotice().has_value(), !row.english);
        EXPECT_EQ(banner->isVisible(), row.bannerShown) << s.run().languageNotice().value_or(QString()).toStdString();
    }
    health.noteFetching(false);
    health.reset();
}

// While a meeting is finishing the page offers one "Cancel": the controls' beside the progress, not a second one in
// the processing banner below it.
TEST_F(MeetingWindowTest, FinishingOffersOneCancel)
{
    TranscriptWindowView& w = window();
    TranscriptionSession& s = w.session();
    showWindow();
    TranscriptionSessionTestAccess::setStatus(s, Status::processing());
    s.run().setProcessingStatusMessage(QString("Finishing transcript…"));
    w.setBrowseHistoryList(false);
    test::settle();
    QStringList banners;
    for (QLabel* label : shown<QLabel>("bannerText"))
        banners.append(label->text());
    ASSERT_EQ(banners, QStringList{"Finishing transcript…" + StatusBanners::processingSuffix});
    QStringList cancels;
    for (QPushButton* b : shown<QPushButton>())
        if (b->text() == "Cancel" && b->isVisibleTo(view.get()))
            cancels.append(b->parentWidget()->objectName());
    EXPECT_EQ(cancels.size(), 1) << cancels.join(", ").toStdString();
    test::saveArtefact(*view, QStringLiteral("walk"), QStringLiteral("meeting-finishing-one-cancel"));
}

TEST_F(MeetingWindowTest, DiscardAsksFirst)
{
    TranscriptWindowView& w = window();
    TranscriptionSession& s = w.session();
    TranscriptionSessionTestAccess::setStatus(s, Status::processing());
    s.run().setProcessingStatusMessage(QString("Finishing transcript…"));
    w.setBrowseHistoryList(false);
    button("Cancel")->click();
    test::settle();
    QMessageBox* confirmation = w.discardConfirmation();
    ASSERT_NE(confirmation, nullptr);
    EXPECT_TRUE(confirmation->text().contains("transcript will be deleted"));
    EXPECT_TRUE(services.calls.isEmpty());  // nothing is thrown away before the answer

    const auto answer = [&](const QString& title) {
        for (QAbstractButton* b : w.discardConfirmation()->buttons()) {
            if (b->text() == title)
                b->click();
        }
        test::settle();
    };
    answer("Keep Meeting");
    EXPECT_TRUE(services.calls.isEmpty());
    EXPECT_EQ(w.discardConfirmation(), nullptr);

    w.discardCurrentMeeting();
    ASSERT_NE(w.discardConfirmation(), nullptr);
    answer("Delete Transcript");
    EXPECT_EQ(services.calls, QStringList{"discardMeeting"});
    EXPECT_FALSE(w.browseHistoryList());
}

// A change of the meeting's workspace is one action of the session's (which clears the client and drops a late
// answer): the window itself neither clears the choice nor stores a list.
TEST_F(MeetingWindowTest, AWorkspaceChangeIsTheSessionsAction)
{
    TranscriptionSession& s = create();
    s.taskDraft().setWorkspaces({{"A", "a", "Alpha", "work"}, {"B", "b", "Beta", "work"}});
    TranscriptWindowView& w = window();
    s.taskDraft().setSelectedClientPickerID("client-1");
    s.taskDraft().setSelectedWorkspacePickerID("A");
    s.taskDraft().setSelectedWorkspacePickerID("B");
    test::settle();
    const QString change = "changeMeetingWorkspace:" + w.noneClientTag();
    EXPECT_EQ(services.calls, (QStringList{change, change}));
    EXPECT_EQ(s.taskDraft().selectedClientPickerID(), "client-1");
    EXPECT_TRUE(s.taskDraft().clients().isEmpty());
}

TEST_F(MeetingWindowTest, LateHistoryLoadDoesNotUndoADelete)
{
    TranscriptionSession& s = create();
    (void)s;
    services.storedHistory = {{"E1", "Old", origin, 0, false, {}}};
    TranscriptWindowView& w = window();
    QCoro::Task<> appearance = w.appear();  // the load answers at once, but only resumes through the event loop
    w.setBrowseHistoryList(true);
    services.setMeetingHistory({{"E2", "Kept", origin, 0, false, {}}});
    w.deleteHistoryEntry("E9");
    test::settle();
    EXPECT_EQ(services.history, (QList<MeetingHistoryItem>{{"E2", "Kept", origin, 0, false, {}}}));
}

TEST_F(MeetingWindowTest, FixAWordSheetSavesOneCorrectionFirst)
{
    TranscriptWindowView& w = window();
    AppSettings::seedVocabularyCorrectionsIfNeeded();
    AppSettings::migrateVocabularyCorrectionsBoostV2();
    const QList<VocabularyCorrection> before = AppSettings::vocabularyCorrections();
    w.requestWordFix("teh");
    ASSERT_TRUE(w.fixWordTarget().has_value());
    ASSERT_NE(w.fixWordSheet(), nullptr);
    EXPECT_EQ(w.fixWordSheet()->heardText(), "teh");
    EXPECT_EQ(w.fixWordSheet()->correctText(), "");
    w.fixWordSheet()->heardField()->setText("teh, hte");
    w.fixWordSheet()->correctField()->setText("the");
    w.fixWordSheet()->saveButton()->click();
    test::settle();
    const QList<VocabularyCorrection> after = AppSettings::vocabularyCorrections();
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after[0].variants, (QStringList{"teh", "hte"}));
    EXPECT_EQ(after[0].correct, "the");
    EXPECT_EQ(after.mid(1), before);
    EXPECT_EQ(services.calls, QStringList{"reapplyVocabularyCorrections"});
    EXPECT_FALSE(w.fixWordTarget().has_value());  // the sheet closed with the save

    // A second request replaces an open sheet; closing the replaced one leaves the new request open.
    w.requestWordFix("first");
    w.requestWordFix("second");
    test::settle();
    ASSERT_TRUE(w.fixWordTarget().has_value());
    EXPECT_EQ(w.fixWordTarget()->word, "second");
    EXPECT_EQ(w.fixWordSheet()->heardText(), "second");
}

TEST_F(MeetingWindowTest, ContactMenuRenamesAtOnce)
{
    TranscriptionSession& s = create();
    s.transcript().setSegments({segment("Them", "one", 0, 1), segment("Them", "two", 10, 2)});
    s.themSpeakerRegistry().registerThemSpeakerIDs(s.transcript().segments());
    s.transcript().relabel(true);
    window();
    showWindow();  // the appearance loads the (empty) client list of no workspace first
    s.taskDraft().setClients({{"c1", "Acme Corp", QString("hi@acme.test")}, {"c2", "Zeta", QString("")}});
    clickBubble(1);
    ASSERT_EQ(s.namingEdit().editingThemSpeakerIndex(), 2);
    const QList<QComboBox*> menus = shown<QComboBox>("contactMenu");
    ASSERT_EQ(menus.size(), 1);
    QStringList entries;
    for (int i = 0; i < menus[0]->count(); ++i)
        entries.append(menus[0]->itemText(i));
    EXPECT_EQ(entries, (QStringList{"Custom name", QStringLiteral("Acme Corp \u00b7 hi@acme.test"), "Zeta"}));
    emit menus[0]->activated(1);
    test::settle();
    EXPECT_EQ(s.transcript().segments()[1].speakerLabel, "Acme Corp");  // applied before Done
    EXPECT_EQ(shown<QLineEdit>("speakerNameField")[0]->text(), "Acme Corp");
    for (QPushButton* b : shownPage()->findChild<QWidget*>("namingRow")->findChildren<QPushButton*>()) {
        if (b->text() == "Cancel")
            b->click();  // ends the naming; the contact chosen stays
    }
    test::settle();
    EXPECT_FALSE(s.namingEdit().editingThemSpeakerIndex().has_value());
    EXPECT_EQ(s.transcript().segments()[1].speakerLabel, "Acme Corp");
    EXPECT_TRUE(shown<QComboBox>("contactMenu").isEmpty());
}

TEST_F(MeetingWindowTest, WithoutContactsOnlyTheNameFieldShows)
{
    TranscriptionSession& s = create();
    s.transcript().setSegments({segment("Them", "one", 0, 1), segment("Them", "two", 10, 2)});
    s.themSpeakerRegistry().registerThemSpeakerIDs(s.transcript().segments());
    s.transcript().relabel(true);
    window();
    showWindow();
    clickBubble(0);
    EXPECT_TRUE(shown<QComboBox>("contactMenu").isEmpty());
    EXPECT_EQ(shown<QLineEdit>("speakerNameField").size(), 1);
    // A tap on the bubble of the naming row counts as a tap elsewhere: the rename is committed.
    s.namingEdit().setEditingThemSpeakerName("Priya");
    clickBubble(0);
    EXPECT_FALSE(s.namingEdit().editingThemSpeakerIndex().has_value());
    EXPECT_EQ(s.transcript().segments()[0].speakerLabel, "Priya");
}

namespace {

// Two remote speakers and the user, the speakers told apart and labelled.
TranscriptionSession& namedSpeakersMeeting(TranscriptionSession& s)
{
    s.transcript().setSegments({segment("Them", "one", 0, 1), segment("Them", "two", 10, 2), segment("Me", "mine", 20)});
    s.themSpeakerRegistry().registerThemSpeakerIDs(s.transcript().segments());
    s.transcript().relabel(true);
    return s;
}

QPushButton* buttonIn(QWidget* row, const QString& text)
{
    for (QPushButton* button : row->findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

}  // namespace

TEST_F(MeetingWindowTest, NamingTakesTheFocusWithTheLabelSelectedAndEndsOnTheTranscript)
{
    TranscriptionSession& s = namedSpeakersMeeting(create());
    window();
    ASSERT_TRUE(showActiveWindow());
    const struct {
        const char* name;
        std::function<void(QWidget* row)> end;
        QString label;
    } cases[] = {
        {"Return in the name field", [](QWidget*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }, "Ana"},
        {"Escape in the name field", [](QWidget*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); },
         "Speaker 2"},
        {"Done", [](QWidget* row) { QTest::mouseClick(buttonIn(row, "Done"), Qt::LeftButton); }, "Ana"},
        {"Cancel", [](QWidget* row) { QTest::mouseClick(buttonIn(row, "Cancel"), Qt::LeftButton); },
         "Speaker 2"},
        {"a tap elsewhere in the transcript", [this](QWidget*) { clickBubble(2); }, "Ana"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.themSpeakerRegistry().setCustomName(2, QString());
        s.transcript().relabel(true);
        list().setFocus();
        clickBubble(1);
        ASSERT_EQ(s.namingEdit().editingThemSpeakerIndex(), 2);
        QWidget* row = list().indexWidget(list().transcriptModel().index(1));
        ASSERT_NE(row, nullptr);
        auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(field, nullptr) << "the focus is not in a text field";
        EXPECT_EQ(field->objectName(), "speakerNameField");
        EXPECT_TRUE(row->isAncestorOf(field)) << "the focus is in another row";
        EXPECT_EQ(field->selectedText(), "Speaker 2");  // typing replaces the label
        QTest::keyClicks(field, "Ana");
        EXPECT_EQ(s.namingEdit().editingThemSpeakerName(), "Ana");
        c.end(row);
        test::settle();
        EXPECT_FALSE(s.namingEdit().editingThemSpeakerIndex().has_value());
        EXPECT_EQ(bubbleLabels(), (QStringList{"Speaker 1", c.label, "Me"}));
        EXPECT_EQ(QApplication::focusWidget(), &list()) << "the focus went elsewhere than to the transcript";
    }
}

TEST_F(MeetingWindowTest, ReturnAnywhereInTheNamingRowCommitsAndEscapeCancels)
{
    TranscriptionSession& s = namedSpeakersMeeting(create());
    window();
    ASSERT_TRUE(showActiveWindow());
    s.taskDraft().setClients({{"c1", "Acme Corp", QString("hi@acme.test")}});
    const auto inRow = [](QWidget* row, const QString& what) -> QWidget* {
        if (what == "field")
            return row->findChild<QLineEdit*>("speakerNameField");
        if (what == "menu")
            return row->findChild<QComboBox*>("contactMenu");
        return buttonIn(row, what);
    };
    const struct {
        const char* focused;
        Qt::Key key;
        QString label;
    } cases[] = {
        {"field", Qt::Key_Return, "Ana"}, {"menu", Qt::Key_Return, "Ana"},   {"Done", Qt::Key_Return, "Ana"},
        {"Cancel", Qt::Key_Return, "Ana"}, {"field", Qt::Key_Escape, "Speaker 2"}, {"menu", Qt::Key_Escape, "Speaker 2"},
        {"Done", Qt::Key_Escape, "Speaker 2"}, {"Cancel", Qt::Key_Escape, "Speaker 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.focused) + (c.key == Qt::Key_Return ? " Return" : " Escape"));
        s.themSpeakerRegistry().setCustomName(2, QString());
        s.transcript().relabel(true);
        clickBubble(1);
        ASSERT_EQ(s.namingEdit().editingThemSpeakerIndex(), 2);
        s.namingEdit().setEditingThemSpeakerName("Ana");
        QWidget* row = list().indexWidget(list().transcriptModel().index(1));
        ASSERT_NE(row, nullptr);
        QWidget* target = inRow(row, c.focused);
        ASSERT_NE(target, nullptr);
        target->setFocus();
        ASSERT_TRUE(target->hasFocus());
        QTest::keyClick(target, c.key);
        test::settle();
        EXPECT_FALSE(s.namingEdit().editingThemSpeakerIndex().has_value());
        EXPECT_EQ(bubbleLabels(), (QStringList{"Speaker 1", c.label, "Me"}));
    }
}

TEST_F(MeetingWindowTest, ARowRebuiltWhileNamingKeepsTheTextTheCaretAndTheFocus)
{
    TranscriptionSession& s = namedSpeakersMeeting(create());
    window();
    ASSERT_TRUE(showActiveWindow());
    clickBubble(1);
    ASSERT_EQ(s.namingEdit().editingThemSpeakerIndex(), 2);
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, "Anabel");
    field->setCursorPosition(3);
    // The same lines as new rows (a pass over the saved audio gives every line anew): the list starts over and
    // the naming rows are made again.
    QList<TranscriptSegment> again = s.transcript().segments();
    for (TranscriptSegment& line : again)
        line.id = QUuid::createUuid();
    s.transcript().setSegments(again);
    test::settle();
    ASSERT_EQ(s.namingEdit().editingThemSpeakerIndex(), 2);
    auto* rebuilt = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(rebuilt, nullptr) << "the focus left the naming row";
    EXPECT_EQ(rebuilt->objectName(), "speakerNameField");
    EXPECT_EQ(rebuilt->text(), "Anabel");
    EXPECT_EQ(rebuilt->cursorPosition(), 3);
    QTest::keyClicks(rebuilt, "x");
    EXPECT_EQ(s.namingEdit().editingThemSpeakerName(), "Anaxbel");
}

TEST_F(MeetingWindowTest, AMeetingJustOpenedHasNoFocusInAField)
{
    TranscriptionSession& s = namedSpeakersMeeting(create());
    TranscriptionSessionTestAccess::setStatus(s, Status::paused());
    for (const bool embedded : {false, true}) {
        SCOPED_TRACE(embedded ? "embedded" : "own window");
        view.reset();
        QWidget host;
        window(embedded);
        QWidget* shownWidget = view.get();
        if (embedded) {
            auto* layout = new QVBoxLayout(&host);
            layout->addWidget(view.get());
            shownWidget = &host;
        }
        shownWidget->resize(700, 900);
        shownWidget->show();
        shownWidget->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(shownWidget));
        test::settle();
        const QWidget* focus = QApplication::focusWidget();
        EXPECT_EQ(qobject_cast<const QLineEdit*>(focus), nullptr)
            << "the focus starts in " << (focus ? focus->objectName().toStdString() : std::string());
        view.reset();
    }
}
