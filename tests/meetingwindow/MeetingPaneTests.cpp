#include "meeting/live/MicSilenceWatchdog.h"
#include "Artefacts.h"
#include "WidgetFit.h"
#include "EventLoop.h"
#include "MeetingWindowFixture.h"
#include "audio/views/AudioLevelIndicator.h"
#include "config/AppSettings.h"
#include "meetingwindow/MeetingDetailsBlock.h"
#include "meetingwindow/MeetingSessionHeader.h"
#include "meetingwindow/SyncBar.h"
#include "speech/speakers/ThemSpeakerRegistry.h"
#include "meeting/finishing/MeetingFinisher.h"
#include "meeting/transcript/FinalTranscriptChoice.h"
#include "meeting/transcript/Transcript.h"
#include "meeting/transcript/SavedSpeakerLabels.h"
#include "speech/speakers/ThemSpeakerRegistry.h"
#include "TranscriptionSessionTestAccess.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QRawFont>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <functional>

using namespace vesk;
using test::MeetingWindowTest;
using test::segment;
using test::settle;
using test::UrlCatcher;
using Status = TranscriptionSession::Status;
using Sync = TranscriptionSession::SyncState;

namespace {

QList<SegmentFields> fieldsOf(const QList<TranscriptSegment>& segments)
{
    QList<SegmentFields> fields;
    for (const TranscriptSegment& segment : segments)
        fields.append(segment);
    return fields;
}

QList<TranscriptSegment> manySegments(int count)
{
    QList<TranscriptSegment> segments;
    for (int i = 0; i < count; ++i)
        segments.append(segment(i % 2 ? "Me" : "Them", QString("Line %1 of the meeting, said aloud.").arg(i), i));
    return segments;
}

class MeetingPaneTest : public MeetingWindowTest {
protected:
    TranscriptionSession& showMeeting(QList<TranscriptSegment> segments = {segment("Me", "hello", 0)})
    {
        TranscriptionSession& s = create();
        window();
        s.transcript().setSegments(segments);
        showWindow();
        return s;
    }
    MeetingTranscriptPane& pane() const { return view->pages().meetingPane(); }
    // Every banner up at once on the shown meeting: the transcript keeps its least height, every banner stands in
    // view when `allInView`, and each banner text is drawn whole; the page's picture is kept as `picture`.
    void expectTranscriptUnderThreeBanners(TranscriptionSession& s, bool allInView, const QString& picture);
    SyncBar& bar() const { return pane().syncBar(); }
    MeetingSessionHeader& header() const { return *view->pages().sessionHeader(); }
    // A workspace and client that a sync accepts.
    void chooseSyncTarget(TranscriptionSession& s)
    {
        s.taskDraft().setWorkspaces({{"w1", "w1", "Work", "work"}});
        s.taskDraft().setSelectedWorkspacePickerID("w1");
        settle();
        s.taskDraft().setSelectedClientPickerID("c1");
    }
};

}  // namespace

TEST_F(MeetingPaneTest, HeaderControlsMetersAndBarButtonPerStatus)
{
    TranscriptionSession& s = showMeeting();
    const struct {
        Status status;
        bool recovering;
        QStringList controls;  // the header's buttons shown, in order
        bool meters;
        bool elapsed;
        QString bar;
        bool barEnabled;
    } cases[] = {
        {Status::loadingModel(), false, {"Stop"}, true, true, "Discard", false},
        {Status::recording(), false, {"Stop"}, true, true, "Discard", false},
        {Status::processing(), false, {"Cancel"}, false, true, "Discard", false},
        {Status::paused(), false, {"Resume", "End Meeting"}, false, true, "Discard", false},
        {Status::paused(), true, {"Cancel"}, false, true, "Discard", false},
        {Status::idle(), false, {}, false, false, "Done", true},
        {Status::idle(), true, {}, false, false, "Done", true},
        {Status::error("No microphone."), false, {}, false, false, "Done", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status.label().toStdString() + (c.recovering ? " recovering" : ""));
        TranscriptionSessionTestAccess::setStatus(s, c.status);
        s.finisher().setIsRecoveringArchivedTranscript(c.recovering);
        settle();
        QStringList controls;
        for (QPushButton* b : {header().stopButton(), header().cancelButton(), header().resumeButton(),
                               header().endButton()}) {
            if (b->isVisible())
                controls.append(b->text());
        }
        EXPECT_EQ(controls, c.controls);
        EXPECT_EQ(header().micMeter()->isVisible(), c.meters);
        EXPECT_EQ(header().systemMeter()->isVisible(), c.meters);
        EXPECT_EQ(header().elapsedLabel()->isVisible(), c.elapsed);
        EXPECT_EQ(bar().barButton()->text(), c.bar);
        EXPECT_EQ(bar().barButton()->isEnabled(), c.barEnabled);
    }
    s.finisher().setIsRecoveringArchivedTranscript(false);

    // The "System" meter is enabled only while the system audio is captured; the levels follow the session.
    TranscriptionSessionTestAccess::setStatus(s, Status::loadingModel());
    EXPECT_FALSE(header().systemMeter()->isEnabled());
    s.liveCapture().setSystemAudioActive(true);
    s.liveCapture().setMicAudioLevel(0.5f);
    EXPECT_TRUE(header().systemMeter()->isEnabled());
    EXPECT_FLOAT_EQ(header().micMeter()->level(), 0.5f);

    // The progress text while finishing, and its fallback.
    TranscriptionSessionTestAccess::setStatus(s, Status::processing());
    EXPECT_EQ(header().processingText()->text(), MeetingSessionHeader::workingText);
    s.run().setProcessingStatusMessage(QString("Finishing transcript\u2026"));
    EXPECT_EQ(header().processingText()->text(), QString("Finishing transcript\u2026"));
    s.run().setProcessingStatusMessage(std::nullopt);

    // "Done" leaves the finished meeting; nothing is deleted.
    TranscriptionSessionTestAccess::setStatus(s, Status::idle());
    s.run().setTitle("Budget");
    EXPECT_EQ(header().titleLabel()->text(), "Budget");
    bar().barButton()->click();
    EXPECT_EQ(services.calls.last(), "leaveMeeting");
    EXPECT_EQ(view->discardConfirmation(), nullptr);
}

TEST_F(MeetingPaneTest, SyncBarAndStatusRowFollowTheSync)
{
    TranscriptionSession& s = showMeeting();
    UrlCatcher urls;
    EXPECT_EQ(bar().syncTitle(), "Sync to Vesk");
    EXPECT_FALSE(bar().syncButton()->isEnabled());  // no workspace and client yet
    EXPECT_FALSE(pane().syncStatusText()->isVisible());
    chooseSyncTarget(s);
    EXPECT_TRUE(bar().syncButton()->isEnabled());
    bar().syncButton()->click();
    settle();
    EXPECT_EQ(services.calls.last(), "sync");

    const struct {
        const char* name;
        Sync state;
        bool synced;
        QString title;
        bool enabled;
        bool again;
        QString status;  // empty: no status row
        QString colour;
        bool link;  // whenever the row shows and the meeting has a record address
    } cases[] = {
        {"waiting for a pass", Sync::waitingForTranscript(), false, "Syncing\u2026", false, false,
         "Waiting for the transcription to finish\u2026", "", true},
        {"syncing", Sync::syncing(), false, "Syncing\u2026", false, false, "Uploading transcript to Vesk\u2026", "", true},
        {"failed", Sync::failed("Choose a workspace to sync into."), false, "Sync to Vesk", true, false,
         "Choose a workspace to sync into.", "255,59,48", true},
        {"synced", Sync::success("R-7", QString("/records/R-7")), true, "Synced", false, true,
         "Synced to Vesk.", "52,199,89", true},
        {"re-sync failed", Sync::failed("Server error."), true, "Sync to Vesk", false, true, "Server error.",
         "255,59,48", true},
        {"idle with a record", Sync::idle(), true, "Sync to Vesk", false, true, "", "", false},
    };
    services.recordURL = QUrl("https://vesk.example/records/R-7");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TranscriptionSessionTestAccess::setHasSyncedThisTranscript(s, c.synced);
        TranscriptionSessionTestAccess::setSyncState(s, c.state);
        settle();
        EXPECT_EQ(bar().syncTitle(), c.title);
        EXPECT_EQ(bar().syncButton()->isEnabled(), c.enabled);
        EXPECT_EQ(bar().syncAgainButton()->isVisible(), c.again);
        EXPECT_EQ(pane().syncStatusText()->isVisible(), !c.status.isEmpty());
        if (!c.status.isEmpty()) {
            EXPECT_EQ(pane().syncStatusText()->text(), c.status);
            EXPECT_TRUE(pane().syncStatusText()->styleSheet().contains(c.colour));
        }
        EXPECT_EQ(pane().openRecordLink()->isVisible(), c.link);
    }
    TranscriptionSessionTestAccess::setSyncState(s, Sync::success("R-7", QString("/records/R-7")));
    settle();
    test::saveArtefact(*view, QStringLiteral("walk"), QStringLiteral("meeting-synced-status"));
    pane().openRecordLink()->click();
    EXPECT_EQ(urls.opened, QList<QUrl>{QUrl("https://vesk.example/records/R-7")});
    bar().syncAgainButton()->click();
    settle();
    EXPECT_EQ(services.calls.last(), "sync:force");
}

TEST_F(MeetingPaneTest, UsageLineAndRetryBanner)
{
    TranscriptionSession& s = showMeeting();
    EXPECT_FALSE(pane().usageWarning()->isVisible());
    VeskUsageSummary usage;
    usage.remaining.duration_seconds = 130;
    s.account().setUsageSummary(usage);
    EXPECT_TRUE(pane().usageWarning()->isVisible());
    EXPECT_EQ(pane().usageWarning()->text(), "About 2 min of recording left this month.");

    EXPECT_FALSE(pane().retryBanner()->isVisible());
    services.savedAudio = true;
    TranscriptionSessionTestAccess::setStatus(s, Status::error("x"));  // any change of the meeting refreshes the pane
    settle();
    ASSERT_TRUE(pane().retryBanner()->isVisible());
    QPushButton* retry = nullptr;
    for (QPushButton* b : pane().retryBanner()->findChildren<QPushButton*>())
        retry = b->text() == "Retry transcription" ? b : retry;
    ASSERT_NE(retry, nullptr);
    retry->click();
    settle();
    EXPECT_EQ(services.calls.last(), "retranscribeSavedAudio");
    s.finisher().setIsRecoveringArchivedTranscript(true);
    settle();
    EXPECT_FALSE(pane().retryBanner()->isVisible());
}

// Every banner's symbol and text are drawn with glyphs the shipped font set (fonts-dejavu-core) has, so none
// shows as a missing-glyph box.
TEST_F(MeetingPaneTest, BannersUseOnlyGlyphsOfTheShippedFonts)
{
    TranscriptionSession& s = showMeeting();
    TranscriptionSessionTestAccess::setStatus(s, Status::recording());
    s.run().setProcessingStatusMessage(FinalTranscriptChoice::incompleteSentence);
    s.run().setSystemAudioNotice(QStringLiteral("Recording your microphone only."));
    s.liveCapture().setTranscriptionBacklogSeconds(600);
    settle();
    const QRawFont dejaVu = QRawFont::fromFont(QFont(QStringLiteral("DejaVu Sans")));
    ASSERT_TRUE(dejaVu.isValid()) << "DejaVu Sans is not installed (scripts/setup installs fonts-dejavu-core)";
    int banners = 0;
    for (const QFrame* banner : pane().findChildren<QFrame*>(QStringLiteral("statusBanner"))) {
        ++banners;
        for (const QLabel* label : banner->findChildren<QLabel*>()) {
            const QString text = label->text();
            for (const char32_t c : text.toUcs4())
                EXPECT_TRUE(QChar::category(c) == QChar::Mark_NonSpacing || dejaVu.supportsCharacter(c))
                    << "no glyph for U+" << std::hex << quint32(c) << " in \"" << text.toStdString() << '"';
        }
    }
    EXPECT_EQ(banners, 3);
}

// Three banners at once (a processing note, a microphone-only notice, a backlog) stand whole above the transcript,
// which gives up just their height; in a window too small for both, the last banners scroll within their strip and
// the transcript keeps its least height.
TEST_F(MeetingPaneTest, StackedBannersStandWholeAndScrollOnlyWhereTheTranscriptWouldGetTooLow)
{
    TranscriptionSession& s = showMeeting(manySegments(20));
    TranscriptionSessionTestAccess::setStatus(s, Status::recording());
    settle();
    const int alone = list().height();
    s.run().setProcessingStatusMessage(FinalTranscriptChoice::incompleteSentence);
    s.run().setSystemAudioNotice(QStringLiteral("Recording your microphone only."));
    s.liveCapture().setTranscriptionBacklogSeconds(600);
    settle();
    QScrollArea* strip = pane().bannerStrip();
    ASSERT_EQ(strip->widget()->findChildren<QFrame*>(QStringLiteral("statusBanner")).size(), 3);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->verticalScrollBar()->maximum(), 0) << "a banner scrolls though the window has room for all";
    EXPECT_EQ(strip->height(), strip->widget()->height());
    EXPECT_EQ(list().height(), alone - strip->height());
    QStringList faults = test::widgetsThatDoNotFit(*view);
    EXPECT_TRUE(faults.isEmpty()) << test::fitReport(faults).toStdString();
    test::saveArtefact(*view, QStringLiteral("walk"), QStringLiteral("meeting-recording-three-banners"));

    // A window too low for the banners and the transcript's least height.
    const QSize roomy = view->size();
    view->resize(520, 400);
    settle();
    const QFrame* firstBanner = strip->widget()->findChild<QFrame*>(QStringLiteral("statusBanner"));
    EXPECT_GE(list().height(), MeetingTranscriptPane::minimumTranscriptHeight);
    EXPECT_GT(strip->widget()->height(), strip->height()) << "nothing to scroll to";
    EXPECT_GE(strip->height(), firstBanner->height()) << "the strip hides even its first banner";
    faults = test::widgetsThatDoNotFit(*view);
    EXPECT_TRUE(faults.isEmpty()) << test::fitReport(faults).toStdString();
    view->resize(roomy);

    s.run().setProcessingStatusMessage(QString());
    s.run().setSystemAudioNotice(std::nullopt);
    s.liveCapture().setTranscriptionBacklogSeconds(0);
    settle();
    EXPECT_FALSE(strip->isVisible());
    EXPECT_EQ(list().height(), alone);
}

// The transcript window at its default size (520×420) and the main window's Meeting section with every banner up
// at once, the quiet-microphone warning among them: the transcript keeps its least height, in the Meeting section
// every banner stands whole without scrolling, and each banner's wrapped text is drawn whole (no line, no
// descender cut off).
TEST_F(MeetingPaneTest, AtTheDefaultSizeTheTranscriptKeepsItsLeastHeightUnderEveryBanner)
{
    for (const bool embedded : {false, true}) {
        SCOPED_TRACE(embedded ? "the main window's Meeting section" : "the transcript window");
        TranscriptionSession& s = session ? *session : create();
        window(embedded);
        s.transcript().setSegments(manySegments(20));
        // The transcript window's default size; the Meeting section's share of the main window at 860×560 beside
        // the sidebar and under the section title.
        showWindow();
        view->resize(embedded ? QSize(650, 516) : QSize(520, 420));
        expectTranscriptUnderThreeBanners(s, embedded, embedded ? QStringLiteral("meeting-section-three-banners")
                                                                : QStringLiteral("transcript-window-three-banners"));
    }
}

void MeetingPaneTest::expectTranscriptUnderThreeBanners(TranscriptionSession& s, bool allInView, const QString& picture)
{
    TranscriptionSessionTestAccess::setStatus(s, Status::recording());
    s.run().setProcessingStatusMessage(FinalTranscriptChoice::incompleteSentence);
    s.run().setSystemAudioNotice(MicSilenceWatchdog::noticeWithWarning(QStringLiteral("Recording your microphone only.")));
    s.liveCapture().setTranscriptionBacklogSeconds(600);
    settle();
    ASSERT_EQ(pane().bannerStrip()->widget()->findChildren<QFrame*>(QStringLiteral("statusBanner")).size(), 3);
    EXPECT_GE(list().height(), MeetingTranscriptPane::minimumTranscriptHeight);
    if (allInView) {
        EXPECT_EQ(pane().bannerStrip()->verticalScrollBar()->maximum(), 0) << "a banner lies behind the scroll bar";
    }
    // Each banner text is as high as its lines need at its width, so the last line's descenders are drawn.
    for (const QLabel* text : pane().bannerStrip()->widget()->findChildren<QLabel*>(QStringLiteral("bannerText")))
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->text().toStdString();
    const QStringList faults = test::widgetsThatDoNotFit(*view);
    EXPECT_TRUE(faults.isEmpty()) << test::fitReport(faults).toStdString();
    test::saveArtefact(*view, QStringLiteral("walk"), picture);
}

// The quiet-microphone warning alone, at the transcript window's default width and at a wider one: its wrapped
// lines are drawn whole, the last one's descenders included, and the strip shows all of it without scrolling.
TEST_F(MeetingPaneTest, TheQuietMicrophoneWarningIsDrawnWhole)
{
    TranscriptionSession& s = showMeeting(manySegments(6));
    TranscriptionSessionTestAccess::setStatus(s, Status::recording());
    s.run().setSystemAudioNotice(MicSilenceWatchdog::noticeWithWarning(std::nullopt));
    for (const int width : {520, 700}) {
        SCOPED_TRACE(width);
        view->resize(width, 420);
        settle();
        const QLabel* text = pane().bannerStrip()->widget()->findChild<QLabel*>(QStringLiteral("bannerText"));
        ASSERT_NE(text, nullptr);
        ASSERT_TRUE(text->text().contains(QStringLiteral("Microphone is very quiet while recording")));
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "the warning's last line is cut";
        EXPECT_EQ(pane().bannerStrip()->height(), pane().bannerStrip()->widget()->height()) << "one banner scrolls";
        const QStringList faults = test::widgetsThatDoNotFit(*view);
        EXPECT_TRUE(faults.isEmpty()) << test::fitReport(faults).toStdString();
    }
    view->resize(520, 420);
    settle();
    test::saveArtefact(*view, QStringLiteral("walk"), QStringLiteral("meeting-quiet-microphone-banner"));
}

// The transcript's Copy sits in a strip above the first bubble, not over its speaker label at the right edge.
TEST_F(MeetingPaneTest, TheCopyButtonDoesNotCoverTheFirstBubble)
{
    showMeeting({segment("Them", "We start with the numbers", 0), segment("Me", "Fine by me", 1)});
    settle();
    const QRect copy(pane().copyButton()->mapTo(&pane(), QPoint(0, 0)), pane().copyButton()->size());
    const QRect first = list().visualRect(list().model()->index(0, 0));
    const QRect firstOnPane(list().viewport()->mapTo(&pane(), first.topLeft()), first.size());
    ASSERT_FALSE(firstOnPane.isEmpty());
    EXPECT_FALSE(copy.intersects(firstOnPane)) << "Copy is drawn over the first bubble";
    const QStringList faults = test::widgetsThatDoNotFit(*view);
    EXPECT_TRUE(faults.isEmpty()) << test::fitReport(faults).toStdString();
    test::saveArtefact(*view, QStringLiteral("walk"), QStringLiteral("meeting-finished-transcript"));
}

TEST_F(MeetingPaneTest, ListRowsPlaceholderInterimAndCopy)
{
    TranscriptionSession& s = create();
    window();
    TranscriptionSessionTestAccess::setStatus(s, Status::recording());
    showWindow();
    const TranscriptListModel& model = list().transcriptModel();
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.kindAt(0), TranscriptListModel::RowKind::placeholder);
    EXPECT_EQ(model.index(0).data().toString(), "Transcript will appear here while recording.");

    s.run().setInterimText("so the numbers");
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.kindAt(0), TranscriptListModel::RowKind::interim);
    EXPECT_EQ(model.index(0).data(TranscriptListModel::speakerLabelRole).toString(), QStringLiteral("\u2026"));
    EXPECT_FALSE(pane().copyButton()->isEnabled());  // interim text alone copies nothing
    EXPECT_FALSE(bar().copyButton()->isEnabled());

    s.transcript().setSegments({segment("Me", "so the numbers look fine", 0)});
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.kindAt(0), TranscriptListModel::RowKind::segment);
    EXPECT_EQ(model.kindAt(1), TranscriptListModel::RowKind::interim);
    // What a screen reader says of each row names its speaker, as the bubble shows it.
    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(&list());
    ASSERT_NE(rows, nullptr);
    ASSERT_GE(rows->childCount(), 2);
    EXPECT_EQ(rows->child(0)->text(QAccessible::Name), QStringLiteral("Me: so the numbers look fine"));
    EXPECT_EQ(rows->child(1)->text(QAccessible::Name), QStringLiteral("\u2026: so the numbers"));
    s.run().setInterimText("");
    EXPECT_EQ(model.rowCount(), 1);
    ASSERT_TRUE(pane().copyButton()->isEnabled());
    QApplication::clipboard()->setText("before");
    pane().copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), s.transcript().plainText());
    EXPECT_EQ(QApplication::clipboard()->text(), "Me: so the numbers look fine");
}

TEST_F(MeetingPaneTest, ListScrollsToTheBottomOnEveryChangeEvenWhenScrolledUp)
{
    TranscriptionSession& s = showMeeting(manySegments(80));
    QScrollBar* scroll = list().verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0);
    EXPECT_EQ(scroll->value(), 0);  // coming on screen does not scroll

    const auto atBottomAfter = [&](const std::function<void()>& change) {
        scroll->setValue(0);  // the user scrolled up
        change();
        settle();
        return scroll->value() == scroll->maximum() && scroll->maximum() > 0;
    };
    EXPECT_TRUE(atBottomAfter([&] { s.transcript().setSegments(s.transcript().segments() + manySegments(1)); }));
    EXPECT_TRUE(atBottomAfter([&] { s.run().setInterimText("and one more thing"); }));
    EXPECT_TRUE(atBottomAfter([&] { s.run().setInterimText(""); }));
    // A relabel that keeps the number of rows does not move the list.
    scroll->setValue(0);
    QList<TranscriptSegment> relabelled = s.transcript().segments();
    relabelled[0].speakerLabel = "Priya";
    s.transcript().setSegments(relabelled);
    settle();
    EXPECT_EQ(scroll->value(), 0);
    EXPECT_EQ(list().transcriptModel().index(0).data(TranscriptListModel::speakerLabelRole).toString(), "Priya");
}

TEST_F(MeetingPaneTest, WordMenuOfARowOffersTheFix)
{
    showMeeting({segment("Them", "Quarterly (numbers), fine.", 0)});
    const QModelIndex index = list().transcriptModel().index(0);
    const QRectF text = list().bubbleDelegate().geometry(QRectF(list().visualRect(index)), index).text;
    // The second word starts after the first one and its space; a point inside it finds it.
    const QFontMetricsF metrics(list().bubbleDelegate().textFont(false));
    const QPointF second(text.left() + metrics.horizontalAdvance("Quarterly ") + 3, text.top() + 3);
    EXPECT_EQ(list().fixWordAt(second.toPoint()), QString("numbers"));
    EXPECT_EQ(list().fixWordAt(QPoint(int(text.right()) + 40, int(text.top()) + 3)), std::nullopt);
    std::unique_ptr<QMenu> menu = list().wordMenuAt(second.toPoint());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Fix a misheard phrase\u2026"));
    menu->actions()[0]->trigger();
    settle();
    ASSERT_TRUE(view->fixWordTarget().has_value());
    EXPECT_EQ(view->fixWordTarget()->word, "numbers");
}

TEST_F(MeetingPaneTest, DetailsBlockBindsTheFieldsAndFollowsTheLists)
{
    TranscriptionSession& s = showMeeting();
    MeetingDetailsBlock& details = pane().detailsBlock();
    ASSERT_TRUE(details.isVisible());
    QTest::keyClicks(details.titleField(), "Budget ");
    EXPECT_EQ(s.run().title(), "Budget ");  // stored as typed
    s.run().setMeetingDate("next tuesday");
    EXPECT_EQ(details.dateField()->text(), "next tuesday");
    details.dateField()->clear();
    QTest::keyClicks(details.dateField(), "2026-13-45");
    EXPECT_EQ(s.run().meetingDate(), "2026-13-45");

    const auto columnTexts = [&] {
        settle();  // widgets added to a shown layout show once the event loop runs
        QStringList texts;
        for (QLabel* label : details.findChildren<QLabel*>()) {
            if (label->isVisible())
                texts.append(label->text());
        }
        return texts;
    };
    s.taskDraft().setWorkspacesLoadState(SessionLoadState::loading());
    EXPECT_TRUE(columnTexts().contains(QStringLiteral("Loading\u2026")));
    EXPECT_EQ(details.workspaceMenu(), nullptr);
    s.taskDraft().setWorkspacesLoadState(SessionLoadState::failed("Vesk API token not set."));
    EXPECT_TRUE(columnTexts().contains("Vesk API token not set."));
    services.calls.clear();
    settle();
    for (QPushButton* b : details.findChildren<QPushButton*>()) {
        if (b->text() == "Retry" && b->isVisible())
            b->click();
    }
    settle();
    // The retry is the session's reload (which asks again although a list was asked for once); the list then
    // arrives as the reload leaves it.
    EXPECT_EQ(services.calls, QStringList{"reloadWorkspaces"});
    s.taskDraft().setWorkspacesLoadState(SessionLoadState::loaded());

    s.taskDraft().setWorkspaces({{"w1", "w1", "Home", "Work"}, {"w2", "w2", "Office", "work"}});
    ASSERT_NE(details.workspaceMenu(), nullptr);
    EXPECT_EQ(details.workspaceMenu()->count(), 2);
    EXPECT_FALSE(columnTexts().contains("Client"));  // no workspace chosen: no client column
    s.taskDraft().setSelectedWorkspacePickerID("w1");  // "Work" is not "work"
    settle();
    EXPECT_TRUE(columnTexts().contains("Work workspaces only"));
    emit details.workspaceMenu()->activated(1);
    settle();
    EXPECT_EQ(s.taskDraft().selectedWorkspacePickerID(), "w2");
    EXPECT_TRUE(columnTexts().contains("No clients yet"));

    AppSettings::recordRecentClient("w2", "gone");
    AppSettings::recordRecentClient("w2", "c2");
    s.taskDraft().setClients({{"c1", "Alpha", std::nullopt}, {"c2", "Beta", std::nullopt}});
    QComboBox* menu = details.clientMenu();
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    for (int i = 0; i < menu->count(); ++i)
        entries.append(menu->itemText(i));
    EXPECT_EQ(entries, (QStringList{"None", "Recent", "Beta", "All", "Alpha", "Beta"}));
    emit menu->activated(4);  // "Alpha"
    settle();
    EXPECT_EQ(s.taskDraft().selectedClientPickerID(), "c1");
    EXPECT_EQ(AppSettings::recentClientIDs("w2").first(), "c1");
    emit details.clientMenu()->activated(0);  // "None" records nothing
    settle();
    EXPECT_EQ(s.taskDraft().selectedClientPickerID(), "");
    EXPECT_EQ(AppSettings::recentClientIDs("w2").first(), "c1");
    // A choice the session makes while the menu shows counts as a choice.
    s.taskDraft().setSelectedClientPickerID("c2");
    EXPECT_EQ(AppSettings::recentClientIDs("w2").first(), "c2");
    s.taskDraft().setCalendarClientMatchHint(QString("Suggested recent client: Beta"));
    EXPECT_TRUE(columnTexts().contains("Suggested recent client: Beta"));
}


TEST_F(MeetingPaneTest, AnAppendAddsRowsWithoutRebuildingThePage)
{
    TranscriptionSession& s = showMeeting(manySegments(3));
    TranscriptionSessionTestAccess::setStatus(s, Status::recording());
    settle();
    MeetingSessionHeader* headerBefore = &header();
    QLineEdit* titleBefore = pane().detailsBlock().titleField();
    int resets = 0;
    QList<QPair<int, int>> inserted;
    QObject::connect(&list().transcriptModel(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&list().transcriptModel(), &QAbstractItemModel::rowsInserted,
            [&](const QModelIndex&, int first, int last) { inserted.append({first, last}); });
    s.transcript().setSegments(s.transcript().segments() + manySegments(2));
    settle();
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(inserted, (QList<QPair<int, int>>{{3, 4}}));
    EXPECT_EQ(view->pages().sessionHeader(), headerBefore);
    EXPECT_EQ(pane().detailsBlock().titleField(), titleBefore);  // a title being typed keeps its field
    // Another transcript (the rows are not the same segments) starts the list over.
    s.transcript().setSegments(manySegments(2));
    EXPECT_EQ(resets, 1);
}

// What the list model told its view while this lives: resets, inserted, removed and changed row spans.
struct ListNotices {
    explicit ListNotices(const QAbstractItemModel& model)
    {
        // Connected through `context`, so that a notice after this is gone reaches nothing.
        QObject::connect(&model, &QAbstractItemModel::modelReset, &context, [this] { ++resets; });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &context,
                         [this](const QModelIndex&, int first, int last) { inserted.append({first, last}); });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &context,
                         [this](const QModelIndex&, int first, int last) { removed.append({first, last}); });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &context,
                         [this](const QModelIndex& a, const QModelIndex& b) { changed.append({a.row(), b.row()}); });
    }
    QObject context;
    int resets = 0;
    QList<QPair<int, int>> inserted, removed, changed;
};

QList<QUuid> rowIDs(const TranscriptListModel& model)
{
    QList<QUuid> ids;
    for (const TranscriptSegment& row : model.segments())
        ids.append(row.id);
    return ids;
}

TEST_F(MeetingPaneTest, CommittedLinesInsertOrUpdateTheirRowsAndLeaveTheOthersAlone)
{
    TranscriptionSession& s = create();
    window();
    showWindow();
    TranscriptionSessionTestAccess::setStatus(s, Status::recording());
    const auto commit = [&](const QString& text, qint64 them, double seconds) {
        s.transcript().commit(text, QStringLiteral("Speaker %1").arg(them), test::meetingOrigin.addMSecs(qint64(seconds * 1000)),
                              them, std::nullopt, std::nullopt, false);
        settle();
    };
    commit("we start with the budget", 2, 0);
    commit("the vendor replied", 3, 20);
    commit("and the invoice is late", 2, 40);
    const TranscriptListModel& model = list().transcriptModel();
    ASSERT_EQ(model.segments().size(), 3);
    const QList<QUuid> before = rowIDs(model);

    const struct {
        const char* name;
        QString text;
        qint64 them;
        double seconds;
        QList<QPair<int, int>> inserted;
        QList<QPair<int, int>> changed;
        QList<QUuid> keptIDs;  // the rows that must keep their identifiers, in order
    } cases[] = {
        {"appended", "a new point", 3, 60, {{3, 3}}, {}, before},
        {"sorted into the middle", "one more thing", 3, 33, {{2, 2}}, {}, before},
        {"merged into the row before its place", "and the contract", 2, 5, {}, {{0, 0}}, before},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListNotices notices(model);
        const qsizetype rows = model.segments().size();
        commit(c.text, c.them, c.seconds);
        EXPECT_EQ(notices.resets, 0);
        EXPECT_EQ(notices.inserted, c.inserted);
        EXPECT_TRUE(notices.removed.isEmpty());
        EXPECT_EQ(notices.changed, c.changed);
        EXPECT_EQ(model.segments().size(), rows + c.inserted.size());
        EXPECT_EQ(fieldsOf(model.segments()), fieldsOf(s.transcript().segments()));
        EXPECT_EQ(model.segments(), s.transcript().segments());  // identifiers too
        const QList<QUuid> ids = rowIDs(model);
        for (const QUuid& kept : c.keptIDs)
            EXPECT_TRUE(ids.contains(kept));
    }
}

TEST_F(MeetingPaneTest, TheFirstLineAfterTheRowsWereSetCoalescesThemWithoutStartingTheListOver)
{
    // Rows set from outside (a meeting resumed, a restore), one of them a piece the next one joins: the first
    // commit coalesces them all, and the rows it leaves alone keep their places and their laid-out sizes.
    TranscriptionSession& s = showMeeting({segment("Speaker 2", "we start with the budget", 0, 2),
                                           segment("Speaker 2", "and the hiring plan", 5, 2),
                                           segment("Speaker 3", "the vendor replied", 30, 3)});
    TranscriptionSessionTestAccess::setStatus(s, Status::recording());
    settle();
    const TranscriptListModel& model = list().transcriptModel();
    const QList<QUuid> before = rowIDs(model);
    ListNotices notices(model);
    s.transcript().commit(QStringLiteral("a new point"), QStringLiteral("Speaker 2"), test::meetingOrigin.addSecs(60), 2,
                          std::nullopt, std::nullopt, false);
    settle();
    ASSERT_EQ(model.segments().size(), 3);
    EXPECT_EQ(model.segments(), s.transcript().segments());
    EXPECT_EQ(notices.resets, 0);
    EXPECT_EQ(notices.removed, (QList<QPair<int, int>>{{1, 1}}));
    EXPECT_EQ(notices.inserted, (QList<QPair<int, int>>{{2, 2}}));
    EXPECT_EQ(notices.changed, (QList<QPair<int, int>>{{0, 0}}));
    EXPECT_EQ(rowIDs(model).mid(0, 2), (QList<QUuid>{before[0], before[2]}));
}

// A pass over the saved audio hands its rows back and ends (its transcript chosen, or the one from before it put
// back), the meeting is resumed, and its first line comes once the rows' coalesce is worked out: the list compares
// only the rows from where that line changed them. The list is made to show its first row otherwise than the
// transcript holds it, which only a comparison of that row would take back.
TEST_F(MeetingPaneTest, TheFirstLineAfterAPassEndedComparesOnlyTheRowsItChanged)
{
    const struct {
        const char* name;
        std::function<void(TranscriptionSession&)> end;
    } ends[] = {
        {"the pass's transcript chosen", [](TranscriptionSession& s) { s.transcript().endPass(); }},
        {"the transcript from before it put back",
         [](TranscriptionSession& s) { ASSERT_TRUE(s.finisher().putBackTextBeforePass()); }},
    };
    constexpr int rows = 40;
    for (const auto& end : ends) {
        SCOPED_TRACE(end.name);
        QList<TranscriptSegment> meeting;
        for (int i = 0; i < rows; ++i)
            meeting.append(segment(QStringLiteral("Speaker %1").arg(2 + i % 2),
                                   QStringLiteral("Point %1 of the meeting, said aloud").arg(i), i * 15.0, 2 + i % 2));
        TranscriptionSession& s = session ? *session : showMeeting(meeting);
        s.transcript().setSegments(meeting);
        TranscriptionSessionTestAccess::setStatus(s, Status::recording());
        settle();
        Transcript& transcript = s.transcript();
        const QList<TranscriptSegment> before = transcript.beginPassOverSavedAudio({});
        settle();
        transcript.setSegments(before);
        transcript.coalesce();
        settle();
        end.end(s);
        settle();
        ASSERT_FALSE(transcript.standingText().has_value());
        transcript.startSavedAudioAfterText(test::meetingOrigin.addSecs(rows * 15));
        ASSERT_TRUE(test::waitUntil([&] { return transcript.isWholeCoalescePrepared(); }));
        TranscriptListModel& model = list().transcriptModel();
        ASSERT_EQ(model.segments(), transcript.segments());
        QList<TranscriptSegment> shownOtherwise = transcript.segments();
        shownOtherwise.first().text += QStringLiteral(" (as first shown)");
        model.setTranscript(shownOtherwise, QString(), 0);
        ListNotices notices(model);
        const quint64 beforeLine = transcript.revision();
        transcript.commit(QStringLiteral("a new point"), QStringLiteral("Speaker 3"),
                          test::meetingOrigin.addSecs(rows * 15 + 5), 3, std::nullopt, std::nullopt, false);
        settle();
        const qsizetype unchanged = transcript.rowsUnchangedSince(beforeLine);
        ASSERT_GT(unchanged, 0) << "the first line coalesced the whole meeting itself";
        EXPECT_EQ(notices.resets, 0);
        EXPECT_EQ(model.segments().first().text.toStdString(), shownOtherwise.first().text.toStdString())
            << "the first line compared the rows that the pass's end left as they were";
        for (const auto& [first, last] : notices.changed)
            EXPECT_GE(first, unchanged) << "a row the line left as it was told as changed";
        EXPECT_EQ(model.segments().mid(1), transcript.segments().mid(1));
    }
}

TEST_F(MeetingPaneTest, ARenameRedrawsOnlyThatSpeakersRowsAndTakenBackGivesTheLinesBack)
{
    // A saved meeting's lines as they stand, one of them a text the clean-up would shorten if it ran again.
    TranscriptionSession& s = showMeeting({segment("Speaker 1", "thanks for thanks for watching watching", 0, 1),
                                           segment("Speaker 2", "the figures are in", 30, 2),
                                           segment("Speaker 2", "and they look fine", 60, 2),
                                           segment("Speaker 1", "good to hear", 90, 1),
                                           segment("Speaker 2", "next, the hiring plan", 120, 2)});
    // As opening a saved meeting does: the registries keep the numbers the lines were saved with.
    SavedSpeakerLabels::refill(s.transcript().segments(), s.meSpeakerRegistry(), s.themSpeakerRegistry());
    settle();
    const QList<TranscriptSegment> before = s.transcript().segments();
    const TranscriptListModel& model = list().transcriptModel();
    ListNotices notices(model);
    s.beginEditingSpeaker(2);
    s.namingEdit().setEditingThemSpeakerName("Priya");
    s.commitSpeakerRename();
    settle();
    EXPECT_EQ(bubbleLabels(), (QStringList{"Speaker 1", "Priya", "Priya", "Speaker 1", "Priya"}));
    EXPECT_EQ(notices.resets, 0);
    EXPECT_EQ(notices.changed, (QList<QPair<int, int>>{{1, 2}, {4, 4}}));
    EXPECT_TRUE(notices.inserted.isEmpty() && notices.removed.isEmpty());

    s.beginEditingSpeaker(2);
    s.namingEdit().setEditingThemSpeakerName("");
    s.commitSpeakerRename();
    settle();
    EXPECT_EQ(s.transcript().segments(), before);  // texts, dates and identifiers alike
    EXPECT_EQ(notices.resets, 0);
    EXPECT_EQ(notices.changed, (QList<QPair<int, int>>{{1, 2}, {4, 4}, {1, 2}, {4, 4}}));
}

// A page rebuild hands the recording's header over for a later deletion; the window may close before that comes,
// and the header must not read the session through it in between (its elapsed-time timer, the session's signals).
TEST_F(MeetingPaneTest, AHeaderTakenOutByARebuildStopsReadingTheClosedWindow)
{
    TranscriptionSession& s = showMeeting();
    TranscriptionSessionTestAccess::setStatus(s, Status::paused());
    settle();
    QPointer<MeetingSessionHeader> old = &header();
    view->setBrowseHistoryList(true);
    ASSERT_EQ(view->contentMode(), MeetingContentMode::recentMeetings);
    ASSERT_FALSE(old.isNull()) << "the header is deleted later, not at once";
    const float levelBefore = old->micMeter()->level();
    view.reset();
    s.liveCapture().setMicAudioLevel(0.8f);
    TranscriptionSessionTestAccess::setStatus(s, Status::idle());
    test::waitUntil([] { return false; }, std::chrono::milliseconds(3 * MeetingSessionHeader::elapsedRefreshMilliseconds));
    if (old) {
        EXPECT_EQ(old->micMeter()->level(), levelBefore) << "the orphaned header still followed the session";
    }
}
