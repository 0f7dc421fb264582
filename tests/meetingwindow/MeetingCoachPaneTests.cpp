#include "MeetingWindowFixture.h"
#include "companion/MeetingCoachCompanion.h"
#include "meeting/CompanionMeetingCoach.h"
#include "companion/views/MeetingCoachPanelView.h"

#include <QApplication>
#include <QClipboard>
#include <QToolButton>

using namespace vesk;
using test::MeetingWindowTest;
using test::segment;
using test::settle;
using Status = TranscriptionSession::Status;

namespace {

class MeetingCoachPaneTest : public MeetingWindowTest {
protected:
    TranscriptionSession& showMeeting()
    {
        TranscriptionSession& s = create();
        SessionCompanions companions;
        companions.coach = &countingCoach;
        s.setCompanions(companions);
        window();
        s.setSegments({segment("Me", "We should deploy the android app to google play on Friday", 0),
                       segment("Them", "I'll send the store screenshots and the photos tomorrow", 5)});
        showWindow();
        return s;
    }
    MeetingTranscriptPane& pane() const { return view->pages().meetingPane(); }
    MeetingCoachPanelView& panel() const { return pane().coachPanel(); }
    bool panelShown() const { return panel().isVisibleTo(&pane()); }
    QStringList panelTexts() const
    {
        QStringList texts;
        for (QLabel* label : panel().findChildren<QLabel*>()) {
            if (label->isVisibleTo(&panel()))
                texts << label->text();
        }
        return texts;
    }

    // The application's link to the coach, counting the reviews the session asks for.
    class CountingCoach final : public MeetingCoachLink {
    public:
        explicit CountingCoach(int& count) : m_count(count) {}
        QCoro::Task<std::optional<QVariant>> generateRecap(QList<MeetingCoachEntry> entries,
                                                           MeetingCoachContext context) override
        {
            ++m_count;
            QCoro::Task<std::optional<QVariant>> review = m_link.generateRecap(std::move(entries), std::move(context));
            co_return co_await review;
        }
        std::optional<QString> counterpartName(const QString& title) override { return m_link.counterpartName(title); }

    private:
        int& m_count;
        MeetingCoachCompanion m_coach;
        CompanionMeetingCoach m_link{m_coach};
    };
    int reviews = 0;
    CountingCoach countingCoach{reviews};
};

}  // namespace

TEST_F(MeetingCoachPaneTest, ThePanelStandsBesideTheTranscriptOnceRecordingStops)
{
    TranscriptionSession& s = showMeeting();
    EXPECT_TRUE(panelShown());
    EXPECT_TRUE(panelTexts().contains("End the meeting or click Refresh to generate a review from the transcript."));
    EXPECT_FALSE(panel().copyButton()->isEnabled());
    EXPECT_TRUE(panel().refreshButton()->isEnabled());
    // Beside the transcript list, not under it.
    EXPECT_GT(panel().mapTo(view.get(), QPoint()).x(), pane().transcriptList().mapTo(view.get(), QPoint()).x());

    s.setStatus(Status::recording());
    EXPECT_FALSE(panelShown());
    s.setStatus(Status::processing());
    EXPECT_FALSE(panelShown());
    s.setIsGeneratingMeetingCoachRecap(true);
    EXPECT_TRUE(panelShown());
    EXPECT_FALSE(panel().refreshButton()->isEnabled());
    EXPECT_TRUE(panelTexts().contains(QStringLiteral("Writing meeting review\u2026")));
    s.setIsGeneratingMeetingCoachRecap(false);
    s.setStatus(Status::paused());
    EXPECT_TRUE(panelShown());
    s.setSegments({});
    EXPECT_FALSE(panelShown());
}

TEST_F(MeetingCoachPaneTest, RefreshWritesTheReviewThatThePanelShowsAndCopies)
{
    TranscriptionSession& s = showMeeting();
    QTest::mouseClick(panel().refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return s.meetingCoachRecap().has_value() && !s.isGeneratingMeetingCoachRecap(); }));
    settle();
    EXPECT_EQ(reviews, 1);
    ASSERT_TRUE(panel().recap());
    EXPECT_EQ(panel().recap()->source, MeetingCoachRecap::Source::heuristic);
    const QStringList texts = panelTexts();
    EXPECT_TRUE(texts.contains("You 55%")) << texts.join('\n').toStdString();
    EXPECT_TRUE(texts.contains("We should deploy the android app to google play on Friday I'll send the store "
                               "screenshots and the photos tomorrow"));
    EXPECT_TRUE(texts.contains(QStringLiteral("Them \u2014 I'll send the store screenshots and the photos tomorrow")));
    EXPECT_TRUE(texts.contains(MeetingCoachPanelView::sourceText(MeetingCoachRecap::Source::heuristic)));
    EXPECT_TRUE(panel().copyButton()->isEnabled());
    QTest::mouseClick(panel().copyButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), panel().recap()->plainText());

    // An unchanged transcript is reviewed again on request; meanwhile the old review stays under the progress row.
    const MeetingCoachRecap first = *panel().recap();
    s.setIsGeneratingMeetingCoachRecap(true);
    EXPECT_TRUE(panelTexts().contains(QStringLiteral("Writing meeting review\u2026")));
    EXPECT_EQ(panel().recap(), first);
    s.setIsGeneratingMeetingCoachRecap(false);
    QTest::mouseClick(panel().refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return reviews == 2 && !s.isGeneratingMeetingCoachRecap(); }));
    settle();
    ASSERT_TRUE(panel().recap());
    EXPECT_NE(panel().recap()->generatedAt, QDateTime());
    EXPECT_EQ(panel().recap()->summary, first.summary);

    s.setMeetingCoachRecap(std::nullopt);
    EXPECT_FALSE(panel().recap());
    EXPECT_FALSE(panel().copyButton()->isEnabled());
}
