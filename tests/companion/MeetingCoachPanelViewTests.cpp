#include "EventLoop.h"
#include "companion/LocalModelServer.h"
#include "companion/views/MeetingCoachPanelView.h"
#include "companion/views/TalkSplitBar.h"
#include "widgets/BusySpinner.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

MeetingCoachRecap review()
{
    MeetingCoachRecap recap;
    recap.summary = "Agreed to ship on Friday.";
    recap.keyTakeaways = {"Release on Friday.", "Release on Friday."};
    recap.nextSteps = {{QUuid::createUuid(), "You", "Upload the build", "CRITICAL"},
                       {QUuid::createUuid(), "Alex", "Send the invoice", "normal"},
                       {QUuid::createUuid(), "Alex", "Check the page", "low"}};
    recap.coachingTip = "Ask one question earlier.";
    recap.youTalkPercent = 62;
    recap.themTalkPercent = 38;
    recap.source = MeetingCoachRecap::Source::heuristic;
    return recap;
}

class MeetingCoachPanelTest : public ::testing::Test {
protected:
    QStringList shownTexts() const
    {
        QStringList texts;
        for (QLabel* label : panel.findChildren<QLabel*>()) {
            if (label->isVisibleTo(&panel))
                texts << label->text();
        }
        return texts;
    }
    bool shows(const QString& name) const
    {
        QWidget* widget = panel.findChild<QWidget*>(name);
        return widget && widget->isVisibleTo(&panel);
    }
    int visibleCount(const QString& name) const
    {
        int count = 0;
        for (QWidget* widget : panel.findChildren<QWidget*>(name))
            count += widget->isVisibleTo(&panel) ? 1 : 0;
        return count;
    }

    MeetingCoachPanelView panel;
};

}  // namespace

TEST_F(MeetingCoachPanelTest, StatesFollowTheReviewAndTheGeneratingFlag)
{
    const struct {
        const char* name;
        bool recap;
        bool generating;
        bool transcript;
        bool hint;
        bool progress;
        bool review;
        bool copy;
        bool refresh;
    } cases[] = {
        {"nothing yet", false, false, true, true, false, false, false, true},
        {"first review being written", false, true, true, false, true, false, false, false},
        {"a review", true, false, true, false, false, true, true, true},
        {"a new review being written", true, true, true, false, true, true, true, false},
        {"a review of an emptied transcript", true, false, false, false, false, true, true, false},
        {"no transcript", false, false, false, true, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panel.setRecap(c.recap ? std::optional(review()) : std::nullopt);
        panel.setGenerating(c.generating);
        panel.setHasTranscript(c.transcript);
        EXPECT_EQ(shows("coachHint"), c.hint);
        EXPECT_EQ(shows("coachProgress"), c.progress);
        EXPECT_EQ(shows("coachReview"), c.review);
        EXPECT_EQ(panel.copyButton()->isEnabled(), c.copy);
        EXPECT_EQ(panel.refreshButton()->isEnabled(), c.refresh);
        EXPECT_TRUE(shownTexts().contains("COACH"));
    }
    panel.setRecap(std::nullopt);
    panel.setGenerating(false);
    EXPECT_TRUE(shownTexts().contains("End the meeting or click Refresh to generate a review from the transcript."));
    panel.setGenerating(true);
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Writing meeting review\u2026")));
}

TEST_F(MeetingCoachPanelTest, TheProgressRowsSpinnerTurnsWhileAReviewIsWrittenAndStopsAfter)
{
    auto* spinner = panel.findChild<BusySpinner*>();
    ASSERT_NE(spinner, nullptr) << "the progress row has no spinner that turns";
    panel.resize(MeetingCoachPanelView::idealPanelWidth, 400);
    panel.show();
    panel.setHasTranscript(true);
    EXPECT_FALSE(spinner->isAnimating());

    panel.setGenerating(true);
    ASSERT_TRUE(spinner->isVisibleTo(&panel));
    EXPECT_TRUE(spinner->isAnimating());
    const QImage first = spinner->grab().toImage();
    // The host hands the panel its state again on every change it sees; the spinner turns on regardless.
    for (int i = 0; i < 4; ++i) {
        panel.setGenerating(true);
        panel.setHasTranscript(true);
        QTest::qWait(BusySpinner::frameMilliseconds / 2);
    }
    const QImage later = spinner->grab().toImage();
    EXPECT_NE(first, later) << "the spinner looks the same " << 2 * BusySpinner::frameMilliseconds << " ms later";

    panel.setRecap(review());
    panel.setGenerating(false);
    EXPECT_FALSE(spinner->isVisibleTo(&panel));
    EXPECT_FALSE(spinner->isAnimating());
}

TEST_F(MeetingCoachPanelTest, AModelOnThisComputerSaysUnderTheProgressRowHowLongItsReviewMayTake)
{
    using std::chrono::seconds;
    const QString writing = QStringLiteral("Writing meeting review\u2026");
    const struct {
        const char* name;
        seconds bound;
        QString line;
    } cases[] = {
        {"a short meeting: the least wait for the first piece, then the writing",
         LocalModelServer::leastFirstPieceWait + LocalModelServer::writingDeadline,
         "The model on this computer is writing it; this can take up to 21 minutes."},
        {"a long meeting: the most wait for the first piece, then the writing",
         LocalModelServer::mostFirstPieceWait + LocalModelServer::writingDeadline,
         "The model on this computer is writing it; this can take up to 63 minutes."},
        {"whole minutes stay as they are", seconds(1200),
         "The model on this computer is writing it; this can take up to 20 minutes."},
    };
    panel.setHasTranscript(true);
    panel.setGenerating(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MeetingCoachPanelView::modelWaitText(c.bound).toStdString(), c.line.toStdString());
        panel.setModelWait(c.bound);
        const QStringList texts = shownTexts();
        ASSERT_TRUE(texts.contains(writing)) << texts.join(" | ").toStdString();
        EXPECT_EQ(texts.value(texts.indexOf(writing) + 1).toStdString(), c.line.toStdString());
    }
    // A review written by rules takes a moment, and no review under way takes none.
    panel.setModelWait(std::nullopt);
    EXPECT_TRUE(shownTexts().contains(writing));
    EXPECT_FALSE(shows("coachModelWait"));
    panel.setModelWait(seconds(1200));
    panel.setGenerating(false);
    EXPECT_FALSE(shows("coachModelWait"));
    EXPECT_TRUE(shownTexts().filter("The model on this computer").isEmpty());
}

TEST_F(MeetingCoachPanelTest, WhyThereIsNoReviewShowsAboveTheHintOnlyWhileNothingElseIs)
{
    const QString reason = QStringLiteral("No review: no line of the transcript has more than three words.");
    const struct {
        const char* name;
        bool recap;
        bool generating;
        QString reason;
        bool shown;
    } cases[] = {
        {"no review, and why", false, false, reason, true},
        {"no review, no reason", false, false, QString(), false},
        {"being written", false, true, reason, false},
        {"a review", true, false, reason, false},
    };
    panel.setHasTranscript(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panel.setRecap(c.recap ? std::optional(review()) : std::nullopt);
        panel.setGenerating(c.generating);
        panel.setNoReviewReason(c.reason);
        EXPECT_EQ(shows("coachNoReviewReason"), c.shown);
        EXPECT_EQ(shownTexts().contains(reason), c.shown);
    }
    panel.setRecap(std::nullopt);
    panel.setGenerating(false);
    panel.setNoReviewReason(reason);
    const QStringList texts = shownTexts();
    ASSERT_TRUE(texts.contains(reason));
    EXPECT_EQ(texts.indexOf(reason) + 1,
              texts.indexOf("End the meeting or click Refresh to generate a review from the transcript."));
}

TEST_F(MeetingCoachPanelTest, AReviewShowsEveryBlockInOrder)
{
    panel.setRecap(review());
    const QStringList texts = shownTexts();
    const QStringList expected{"COACH",
                               "You 62%",
                               "Them 38%",
                               "SUMMARY",
                               "Agreed to ship on Friday.",
                               "KEY TAKEAWAYS",
                               QStringLiteral("\u2022"),
                               "Release on Friday.",
                               QStringLiteral("\u2022"),
                               "Release on Friday.",
                               "SUGGESTED NEXT STEPS",
                               QStringLiteral("You \u2014 Upload the build"),
                               "critical",
                               QStringLiteral("Alex \u2014 Send the invoice"),
                               QStringLiteral("Alex \u2014 Check the page"),
                               "NEXT MEETING",
                               "Ask one question earlier.",
                               QStringLiteral("Quick local review \u2014 choose a local model under Settings \u2192 "
                                              "Meeting coach for richer coaching")};
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(visibleCount("coachCriticalBadge"), 1);
}

TEST_F(MeetingCoachPanelTest, ARuleBasedReviewStandingInForAChosenModelSaysWhyInItsSourceLine)
{
    using ModelNotUsed = MeetingCoachRecap::ModelNotUsed;
    const QString chooseOne = QStringLiteral("Quick local review \u2014 choose a local model under Settings \u2192 "
                                             "Meeting coach for richer coaching");
    const struct {
        ModelNotUsed why;
        QString line;
    } cases[] = {
        {ModelNotUsed::none, chooseOne},
        {ModelNotUsed::unreachable,
         QStringLiteral("Quick local review \u2014 no model server answers at the chosen address")},
        {ModelNotUsed::addressRefused,
         QStringLiteral("Quick local review \u2014 the model server's address is refused: only one on this computer "
                        "is used")},
        {ModelNotUsed::modelNotListed,
         QStringLiteral("Quick local review \u2014 the model server does not list the chosen model")},
        {ModelNotUsed::notAModelServer,
         QStringLiteral("Quick local review \u2014 what answers at the chosen address is not a model server")},
        {ModelNotUsed::redirected, QStringLiteral("Quick local review \u2014 the model server answered with a redirect")},
        {ModelNotUsed::timedOut, QStringLiteral("Quick local review \u2014 the model server did not answer in time")},
        {ModelNotUsed::connectionClosed,
         QStringLiteral("Quick local review \u2014 the model server closed the connection before it answered, or what "
                        "answers at the chosen address is not a model server")},
        {ModelNotUsed::answerCut,
         QStringLiteral("Quick local review \u2014 the model server's answer broke off before its end")},
        {ModelNotUsed::fellSilent,
         QStringLiteral("Quick local review \u2014 the model server fell silent in the middle of its answer")},
        {ModelNotUsed::tooLarge, QStringLiteral("Quick local review \u2014 the model server's answer was too large")},
        {ModelNotUsed::wantsKey, QStringLiteral("Quick local review \u2014 the model server wants an API key")},
        {ModelNotUsed::serverError, QStringLiteral("Quick local review \u2014 the model server answered with an error")},
        {ModelNotUsed::notAReview, QStringLiteral("Quick local review \u2014 the model's answer was not a review")},
        {ModelNotUsed::reachedBound,
         QStringLiteral("Quick local review \u2014 the model's answer reached its length bound")},
        {ModelNotUsed::refusedByCheck,
         QStringLiteral("Quick local review \u2014 the model's review did not pass the coach's check")},
        {ModelNotUsed::nothingToRead,
         QStringLiteral("Quick local review \u2014 the transcript left the model nothing to read")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        MeetingCoachRecap recap = review();
        recap.modelNotUsed = c.why;
        panel.setRecap(recap);
        const QStringList texts = shownTexts();
        EXPECT_EQ(texts.filter(QStringLiteral("Quick local review")), QStringList{c.line});
        // The line is the panel's; the copied review is the review alone.
        EXPECT_FALSE(recap.plainText().contains(QStringLiteral("Quick local review")));
    }
}

TEST_F(MeetingCoachPanelTest, ABareReviewShowsTheSplitSummaryAndSourceOnly)
{
    MeetingCoachRecap bare;
    bare.summary = "Short one.";
    bare.youTalkPercent = 0;
    bare.themTalkPercent = 100;
    bare.coachingTip = "   ";  // blanks are still a tip
    bare.source = MeetingCoachRecap::Source::localModel;
    panel.setRecap(bare);
    EXPECT_EQ(shownTexts(), (QStringList{"COACH", "You 0%", "Them 100%", "SUMMARY", "Short one.", "NEXT MEETING", "   ",
                                         "Coached by the language model on this computer"}));
}

TEST_F(MeetingCoachPanelTest, CopyReplacesTheClipboardAndRefreshAsksOnce)
{
    QApplication::clipboard()->setText("something older");
    panel.show();
    panel.setHasTranscript(true);
    QSignalSpy refreshes(&panel, &MeetingCoachPanelView::refreshRequested);
    QTest::mouseClick(panel.copyButton(), Qt::LeftButton);  // disabled without a review
    EXPECT_EQ(QApplication::clipboard()->text(), "something older");

    panel.setRecap(review());
    QTest::mouseClick(panel.copyButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), review().plainText());
    QTest::mouseClick(panel.refreshButton(), Qt::LeftButton);
    EXPECT_EQ(refreshes.count(), 1);
    panel.setGenerating(true);
    QTest::mouseClick(panel.refreshButton(), Qt::LeftButton);
    EXPECT_EQ(refreshes.count(), 1);
}

TEST(TalkSplitBar, TheRecordersSegmentNeverVanishes)
{
    EXPECT_EQ(TalkSplitBar::widths(200, 0), (TalkSplitBar::Widths{4, 194}));
    EXPECT_EQ(TalkSplitBar::widths(200, 1), (TalkSplitBar::Widths{4, 194}));
    EXPECT_EQ(TalkSplitBar::widths(200, 50), (TalkSplitBar::Widths{100, 98}));
    EXPECT_EQ(TalkSplitBar::widths(200, 100), (TalkSplitBar::Widths{200, -2}));
}
