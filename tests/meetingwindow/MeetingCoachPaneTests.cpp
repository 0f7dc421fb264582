#include "Artefacts.h"
#include "FakeClock.h"
#include "FakeLocalModelServer.h"
#include "MeetingWindowFixture.h"
#include "ReviewPromptMeetings.h"
#include "companion/LocalModelServer.h"
#include "companion/MeetingCoachChatCompletion.h"
#include "companion/MeetingCoachCompanion.h"
#include "companion/MeetingCoachModelSettings.h"
#include "app/ports/CompanionMeetingCoach.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "companion/views/MeetingCoachPanelView.h"
#include "meeting/history/MeetingHistoryStore.h"
#include "meeting/base/MeetingID.h"
#include "meetingwindow/TranscriptListView.h"
#include "TranscriptionSessionTestAccess.h"
#include "UnspacedMeetingLines.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QToolButton>
#include <QImage>
#include <QScrollBar>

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
        s.wire({.companions = companions});
        window();
        s.transcript().setSegments({segment("Me", "We should deploy the android app to google play on Friday", 0),
                       segment("Them", "I'll send the store screenshots and the photos tomorrow", 5)});
        showWindow();
        return s;
    }
    // A session that asks the counting coach, in a window on screen, with nothing in it yet.
    TranscriptionSession& showSession()
    {
        TranscriptionSession& s = create();
        SessionCompanions companions;
        companions.coach = &countingCoach;
        s.wire({.companions = companions});
        window();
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

    // The application's link to the coach, counting the reviews the session asks for and those that ended.
    class CountingCoach final : public MeetingCoachLink {
    public:
        CountingCoach(int& count, int& ended) : m_count(count), m_ended(ended) {}
        QCoro::Task<std::optional<MeetingCoachRecap>> generateRecap(QList<MeetingCoachEntry> entries,
                                                                    MeetingCoachContext context,
                                                                    CancellationToken cancel,
                                                                    ModelAsked modelAsked) override
        {
            ++m_count;
            if (whenAsked)
                whenAsked();
            QCoro::Task<std::optional<MeetingCoachRecap>> review = m_link.generateRecap(
                std::move(entries), std::move(context), std::move(cancel), std::move(modelAsked));
            if (whileBuilding)
                whileBuilding();
            std::optional<MeetingCoachRecap> written = co_await review;
            lastWritten = written;
            ++m_ended;
            if (withholdReviews)
                co_return std::nullopt;
            co_return written;
        }
        // Requests end without a review, as the link allows.
        bool withholdReviews = false;
        // Called as a review is asked for, and once the coach has begun building its request.
        std::function<void()> whenAsked;
        std::function<void()> whileBuilding;
        // What the coach wrote for the last request that ended.
        std::optional<MeetingCoachRecap> lastWritten;
        std::optional<QString> counterpartName(const QString& title) override { return m_link.counterpartName(title); }

    private:
        int& m_count;
        int& m_ended;
        MeetingCoachCompanion m_coach;
        CompanionMeetingCoach m_link{m_coach};
    };
    int reviews = 0;
    int reviewsEnded = 0;
    CountingCoach countingCoach{reviews, reviewsEnded};

    // A review still under way when the window and session are gone ends on the coach's thread later and resumes
    // into the counting coach: it must end before the coach it reports to is destroyed with the test.
    void TearDown() override
    {
        MeetingWindowTest::TearDown();
        EXPECT_TRUE(test::waitUntil([&] { return reviewsEnded == reviews; }, std::chrono::seconds(60)))
            << "a review was still running when the test ended";
    }

    // The settings choose the model of `models`, which answers every review with `draft`.
    static void chooseModelOf(test::FakeLocalModelServer& models, const QJsonObject& draft)
    {
        models.setModels({QStringLiteral("llama3.2:latest")});
        models.answerWithContent(QString::fromUtf8(QJsonDocument(draft).toJson(QJsonDocument::Compact)));
        MeetingCoachModelSettings::setServerAddress(models.address());
        MeetingCoachModelSettings::setModelName(QStringLiteral("llama3.2"));
    }

    // A model's review of the store launch: its summary, two takeaways and no steps.
    static QJsonObject storeLaunchReview(const QString& summary)
    {
        return {{"summary", summary},
                {"keyTakeaways", QJsonArray{"Release on Friday.", "Screenshots come tomorrow."}},
                {"nextSteps", QJsonArray{}},
                {"coachingTip", "Confirm owners before you wrap."}};
    }

    // A meeting in the history, its lines said by the other side.
    static MeetingHistoryEntry savedMeeting(const QString& title, const QStringList& texts,
                                            const std::optional<QString>& recognisedLanguage = std::nullopt,
                                            const KeptMeetingLanguage& language = {})
    {
        MeetingHistoryEntry entry;
        entry.recognisedLanguage = recognisedLanguage;
        entry.meetingLanguage = language;
        entry.id = MeetingID::create();
        QList<PersistedTranscriptSegment> lines;
        for (const QString& text : texts)
            lines.append(PersistedTranscriptSegment::from(segment("Them", text, double(lines.size()))));
        MeetingHistoryStore::writeSegments(lines, entry.id);
        entry.title = title;
        // Recent: the history keeps 30 days.
        entry.startedAt = QDateTime::currentDateTimeUtc().addSecs(-3600);
        entry.updatedAt = entry.startedAt;
        entry.durationSeconds = 60;
        MeetingHistoryStore::mergeEntry(entry);
        return entry;
    }
};

}  // namespace

TEST_F(MeetingCoachPaneTest, ThePanelStandsBesideTheTranscriptOnceRecordingStops)
{
    TranscriptionSession& s = showMeeting();
    EXPECT_TRUE(panelShown());
    // The meeting has ended: ending it is no longer offered.
    EXPECT_TRUE(panelTexts().contains("Click Refresh to generate a review from the transcript."));
    EXPECT_FALSE(panelTexts().contains("End the meeting or click Refresh to generate a review from the transcript."));
    test::saveArtefact(*view, QStringLiteral("walk"), QStringLiteral("meeting-finished-coach-panel"));
    EXPECT_FALSE(panel().copyButton()->isEnabled());
    EXPECT_TRUE(panel().refreshButton()->isEnabled());
    // Beside the transcript list, not under it.
    EXPECT_GT(panel().mapTo(view.get(), QPoint()).x(), pane().transcriptList().mapTo(view.get(), QPoint()).x());

    TranscriptionSessionTestAccess::setStatus(s, Status::recording());
    EXPECT_FALSE(panelShown());
    TranscriptionSessionTestAccess::setStatus(s, Status::processing());
    EXPECT_FALSE(panelShown());
    TranscriptionSessionTestAccess::setIsGeneratingMeetingCoachRecap(s, true);
    EXPECT_TRUE(panelShown());
    EXPECT_FALSE(panel().refreshButton()->isEnabled());
    EXPECT_TRUE(panelTexts().contains(QStringLiteral("Writing meeting review\u2026")));
    TranscriptionSessionTestAccess::setIsGeneratingMeetingCoachRecap(s, false);
    TranscriptionSessionTestAccess::setStatus(s, Status::paused());
    EXPECT_TRUE(panelShown());
    EXPECT_TRUE(panelTexts().contains("End the meeting or click Refresh to generate a review from the transcript."))
        << "a paused meeting can still be ended";
    s.transcript().setSegments({});
    EXPECT_FALSE(panelShown());
}

TEST_F(MeetingCoachPaneTest, RefreshWritesTheReviewThatThePanelShowsAndCopies)
{
    TranscriptionSession& s = showMeeting();
    QTest::mouseClick(panel().refreshButton(), Qt::LeftButton);
    const MeetingCoachReview& review = s.coachReview();
    ASSERT_TRUE(test::waitUntil([&] { return review.meetingCoachRecap().has_value() && !review.isGeneratingMeetingCoachRecap(); }));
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
    TranscriptionSessionTestAccess::setIsGeneratingMeetingCoachRecap(s, true);
    EXPECT_TRUE(panelTexts().contains(QStringLiteral("Writing meeting review\u2026")));
    EXPECT_EQ(panel().recap(), first);
    TranscriptionSessionTestAccess::setIsGeneratingMeetingCoachRecap(s, false);
    QTest::mouseClick(panel().refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return reviews == 2 && !s.coachReview().isGeneratingMeetingCoachRecap(); }));
    settle();
    ASSERT_TRUE(panel().recap());
    EXPECT_NE(panel().recap()->generatedAt, QDateTime());
    EXPECT_EQ(panel().recap()->summary, first.summary);

    TranscriptionSessionTestAccess::setMeetingCoachRecap(s, std::nullopt);
    EXPECT_FALSE(panel().recap());
    EXPECT_FALSE(panel().copyButton()->isEnabled());
}

TEST_F(MeetingCoachPaneTest, WithAModelServerOnThisComputerTheModelsReviewReachesThePanel)
{
    using namespace std::chrono_literals;
    test::FakeLocalModelServer models;
    ASSERT_TRUE(models.start()) << "the fake local model server could not listen";
    const QString summary = QStringLiteral("Agreed to deploy the Android app to Google Play on Friday.");
    const QJsonObject step{{"owner", "You"}, {"task", "Upload the build"}, {"priority", "critical"}};
    const QJsonArray takeaways{"Release on Friday.", "Screenshots come tomorrow.", "Photos are ready."};
    chooseModelOf(models, {{"summary", summary},
                           {"keyTakeaways", takeaways},
                           {"nextSteps", QJsonArray{step}},
                           {"coachingTip", "Confirm owners before you wrap."}});

    TranscriptionSession& s = showMeeting();
    QTest::mouseClick(panel().refreshButton(), Qt::LeftButton);
    const MeetingCoachReview& review = s.coachReview();
    ASSERT_TRUE(test::waitUntil([&] { return review.meetingCoachRecap().has_value() && !review.isGeneratingMeetingCoachRecap(); },
                                60s));
    settle();
    EXPECT_EQ(models.chatRequests().size(), 1);
    ASSERT_TRUE(panel().recap());
    EXPECT_EQ(panel().recap()->source, MeetingCoachRecap::Source::localModel);
    const QStringList texts = panelTexts();
    EXPECT_TRUE(texts.contains(summary)) << texts.join('\n').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("You \u2014 Upload the build"))) << texts.join('\n').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Coached by the language model on this computer")));

    // A review under way ends with its request as soon as the meeting leaves the screen, not minutes later.
    models.neverAnswer();
    QTest::mouseClick(panel().refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return models.chatRequests().size() == 2; }, 60s));
    EXPECT_EQ(reviewsEnded, 1);
    s.resetAfterMeeting();
    EXPECT_TRUE(test::waitUntil([&] { return reviewsEnded == 2; }, 60s)) << "the request was not cancelled";
    EXPECT_FALSE(s.coachReview().meetingCoachRecap());
}

TEST_F(MeetingCoachPaneTest, WhileAModelOnThisComputerWritesTheReviewThePanelSaysHowLongItMayTake)
{
    using namespace std::chrono_literals;
    const QString writing = QStringLiteral("Writing meeting review\u2026");
    const QString ofTheModel = QStringLiteral("The model on this computer is writing it");
    const auto working = [&] { return panelTexts().contains(writing); };

    // Without a model the rules write the review: working, but nothing to wait for.
    test::FakeClock clock;
    TranscriptionSession& s = showMeeting();
    QTest::mouseClick(panel().refreshButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(working());
    EXPECT_TRUE(panelTexts().filter(ofTheModel).isEmpty()) << panelTexts().join(" | ").toStdString();
    clock.advance(MeetingCoachReview::workingStateMinimum);
    ASSERT_TRUE(test::waitUntil([&] { return panel().recap().has_value() && !working(); }));

    // The model takes its time: the panel says how long the whole exchange may last, as the request was bounded.
    test::FakeLocalModelServer models;
    ASSERT_TRUE(models.start()) << "the fake local model server could not listen";
    const QString summary = QStringLiteral("Agreed to deploy the Android app to Google Play on Friday.");
    chooseModelOf(models, storeLaunchReview(summary));
    models.holdAnswers();
    QTest::mouseClick(panel().refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return models.chatRequests().size() == 1; }, 60s)) << "the model never asked";
    settle();
    const QJsonArray messages =
        QJsonDocument::fromJson(models.chatRequests().constFirst().body).object().value("messages").toArray();
    const auto bound = LocalModelServer::firstPieceDeadline(messages.at(0).toObject().value("content").toString(),
                                                            messages.at(1).toObject().value("content").toString())
                       + LocalModelServer::writingDeadline;
    const auto minutes = std::chrono::ceil<std::chrono::minutes>(bound).count();
    const QString line = ofTheModel + QStringLiteral("; this can take up to %1 minutes.").arg(minutes);
    QStringList texts = panelTexts();
    ASSERT_TRUE(texts.contains(writing)) << texts.join(" | ").toStdString();
    EXPECT_EQ(texts.value(texts.indexOf(writing) + 1).toStdString(), line.toStdString());

    // The line goes with the wait.
    models.releaseHeld();
    clock.advance(MeetingCoachReview::workingStateMinimum);
    ASSERT_TRUE(test::waitUntil([&] { return panel().recap() && panel().recap()->summary == summary && !working(); },
                                60s))
        << panelTexts().join(" | ").toStdString();
    texts = panelTexts();
    EXPECT_TRUE(texts.filter(ofTheModel).isEmpty()) << texts.join(" | ").toStdString();
    EXPECT_FALSE(s.coachReview().isGeneratingMeetingCoachRecap());
}

TEST_F(MeetingCoachPaneTest, ASavedChineseOrJapaneseMeetingIsReviewedByTheModelThoughItsLinesHaveNoSpaces)
{
    using namespace std::chrono_literals;
    test::FakeLocalModelServer models;
    ASSERT_TRUE(models.start()) << "the fake local model server could not listen";
    const struct {
        const char* language;
        QString title;
        QStringList lines;
        QString summary;
    } cases[] = {
        {"Chinese", QStringLiteral("新版上线"), test::chineseMeetingLines,
         QStringLiteral("决定先小范围发布新版应用，周五下午再开会确认上线时间。")},
        {"Japanese", QStringLiteral("新アプリの公開"), test::japaneseMeetingLines,
         QStringLiteral("新しいアプリはまず一部のユーザーに公開し、金曜日の午後に公開日を決めます。")},
    };
    TranscriptionSession& s = showSession();
    const MeetingCoachReview& review = s.coachReview();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        chooseModelOf(models, storeLaunchReview(c.summary));
        const qsizetype asked = models.chatRequests().size();
        s.openHistoryMeeting(savedMeeting(c.title, c.lines));
        // Done: a review, or the reason why there is none.
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return !review.isGeneratingMeetingCoachRecap()
                       && (review.noReviewReason() || (review.meetingCoachRecap() && models.chatRequests().size() > asked));
            },
            60s));
        settle();
        EXPECT_FALSE(review.noReviewReason().has_value()) << review.noReviewReason().value_or(QString()).toStdString();
        ASSERT_EQ(models.chatRequests().size(), asked + 1) << "the meeting never reached the model";
        const QJsonArray messages =
            QJsonDocument::fromJson(models.chatRequests().constLast().body).object().value("messages").toArray();
        const QString prompt = messages.at(1).toObject().value("content").toString();
        for (const QString& said : c.lines)
            EXPECT_TRUE(prompt.contains(said)) << "not sent: " << said.toStdString();
        ASSERT_TRUE(panel().recap());
        EXPECT_EQ(panel().recap()->source, MeetingCoachRecap::Source::localModel);
        EXPECT_TRUE(panelTexts().contains(c.summary)) << panelTexts().join(" | ").toStdString();
    }
}

TEST_F(MeetingCoachPaneTest, AReviewStillBeingWrittenForOneMeetingIsNeverShownBesideTheNext)
{
    using namespace std::chrono_literals;
    test::FakeLocalModelServer models;
    ASSERT_TRUE(models.start()) << "the fake local model server could not listen";
    const QString summaryOfA = QStringLiteral("Agreed to deploy the Android app to Google Play on Friday.");
    chooseModelOf(models, storeLaunchReview(summaryOfA));
    // The model takes its time, as a CPU does with a long transcript.
    models.holdAnswers();
    const MeetingHistoryEntry a = savedMeeting(
        "Store launch", {"We should deploy the android app to google play on Friday",
                         "I'll send the store screenshots and the photos tomorrow"});
    // Every line three words or shorter: no review of its own.
    const MeetingHistoryEntry b = savedMeeting("Quick hello", {"Hi there", "See you soon"});

    TranscriptionSession& s = showSession();
    s.openHistoryMeeting(a);
    ASSERT_TRUE(test::waitUntil([&] { return models.chatRequests().size() == 1; }, 60s)) << "A's review never asked";
    EXPECT_TRUE(s.coachReview().isGeneratingMeetingCoachRecap());

    s.openHistoryMeeting(b);
    ASSERT_EQ(s.transcript().segments().size(), 2);
    ASSERT_EQ(s.transcript().segments().constFirst().text, "Hi there");
    // B has no review to write: its request ends at once, A's with it.
    EXPECT_TRUE(test::waitUntil([&] { return !s.coachReview().isGeneratingMeetingCoachRecap(); }))
        << "a review is still being written";
    // A's answer comes after all; by then its request has ended with the meeting it was for.
    models.releaseHeld();
    ASSERT_TRUE(test::waitUntil([&] { return reviewsEnded == 1; }, 60s)) << "A's review never ended";
    settle();
    EXPECT_FALSE(s.coachReview().meetingCoachRecap().has_value())
        << "beside B: " << s.coachReview().meetingCoachRecap()->summary.toStdString();
    EXPECT_FALSE(s.coachReview().isGeneratingMeetingCoachRecap());
    EXPECT_FALSE(panelTexts().contains(summaryOfA));
    EXPECT_EQ(reviews, 1);
}

TEST_F(MeetingCoachPaneTest, TheReviewOfTheMeetingBeforeIsNeverShownNorCopiedBesideTheNextOne)
{
    using namespace std::chrono_literals;
    test::FakeLocalModelServer models;
    ASSERT_TRUE(models.start()) << "the fake local model server could not listen";
    const QString summaryOfA = QStringLiteral("Agreed to deploy the Android app to Google Play on Friday.");
    const QString takeawayOfA = QStringLiteral("Screenshots come tomorrow.");
    const QJsonObject reviewOfA{{"summary", summaryOfA},
                                {"keyTakeaways", QJsonArray{takeawayOfA}},
                                {"nextSteps", QJsonArray{}},
                                {"coachingTip", "Confirm owners before you wrap."}};
    const QString summaryOfB = QStringLiteral("Agreed to renew the domain before it lapses in March.");
    const MeetingHistoryEntry a = savedMeeting(
        "Store launch", {"We should deploy the android app to google play on Friday",
                         "I'll send the store screenshots and the photos tomorrow"});
    const MeetingHistoryEntry b = savedMeeting(
        "Hosting", {"We need to renew the domain before it lapses in March",
                    "I'll send the invoice for the hosting by the end of the week"});

    TranscriptionSession& s = showSession();
    const MeetingCoachReview& review = s.coachReview();

    // Whatever the panel shows or copies while B is on screen, looked at on every change of the review or the
    // transcript, after the panel has followed it.
    QStringList seenOfA;
    bool bOnScreen = false;
    const auto look = [&] {
        if (!bOnScreen)
            return;
        for (const QString& text : panelTexts()) {
            if (text == summaryOfA || text == takeawayOfA)
                seenOfA << "shown: " + text;
        }
        if (panel().copyButton()->isEnabled()) {
            panel().copyButton()->click();
            if (QApplication::clipboard()->text().contains(summaryOfA))
                seenOfA << "copied";
        }
    };
    for (auto signal : {&MeetingCoachReview::meetingCoachRecapChanged,
                        &MeetingCoachReview::isGeneratingMeetingCoachRecapChanged,
                        &MeetingCoachReview::noReviewReasonChanged})
        QObject::connect(&review, signal, &panel(), look);
    QObject::connect(&s.transcript(), &Transcript::segmentsChanged, &panel(), look);

    const struct {
        const char* name;
        std::function<void()> answerB;
        bool withheld;
        std::function<bool()> endsWithB;
    } cases[] = {
        {"B's review is written", [&] { chooseModelOf(models, {{"summary", summaryOfB},
                                                               {"keyTakeaways", QJsonArray{"The domain lapses in March."}},
                                                               {"nextSteps", QJsonArray{}},
                                                               {"coachingTip", "Name a date."}}); },
         false, [&] { return panel().recap() && panel().recap()->summary == summaryOfB; }},
        {"B's model fails and the rule-based review stands in",
         [&] { models.answerChatWith(test::ScriptedResponse::json(500, R"({"error":"model crashed"})")); }, false,
         [&] {
             return panel().recap() && panel().recap()->source == MeetingCoachRecap::Source::heuristic
                    && panelTexts().contains(
                        QStringLiteral("Quick local review \u2014 the model server answered with an error"));
         }},
        {"B's request ends without a review", [&] { models.answerChatWith(test::ScriptedResponse::json(500, "{}")); },
         true, [&] { return !panel().recap() && panelTexts().contains("Click Refresh to generate a review from the transcript."); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bOnScreen = false;
        countingCoach.withholdReviews = false;
        chooseModelOf(models, reviewOfA);
        s.openHistoryMeeting(a);
        ASSERT_TRUE(test::waitUntil([&] { return panel().recap() && panel().recap()->summary == summaryOfA
                                                 && !review.isGeneratingMeetingCoachRecap(); }, 60s))
            << "A's review never shown";
        settle();
        ASSERT_TRUE(panelTexts().contains(summaryOfA));

        // B's model takes its time, as a CPU does with a long transcript.
        c.answerB();
        models.holdAnswers();
        countingCoach.withholdReviews = c.withheld;
        const qsizetype asked = models.chatRequests().size();
        QApplication::clipboard()->setText(QStringLiteral("nothing copied yet"));
        bOnScreen = true;
        s.openHistoryMeeting(b);
        ASSERT_EQ(s.transcript().segments().constFirst().text, "We need to renew the domain before it lapses in March");
        ASSERT_TRUE(test::waitUntil([&] { return models.chatRequests().size() == asked + 1; }, 60s))
            << "B's review never asked";
        settle();
        EXPECT_TRUE(panel().findChild<QWidget*>("coachProgress")->isVisibleTo(&panel()));
        EXPECT_FALSE(panel().recap()) << panel().recap()->summary.toStdString();
        EXPECT_FALSE(panel().copyButton()->isEnabled());
        look();
        models.releaseHeld();
        ASSERT_TRUE(test::waitUntil([&] { return !review.isGeneratingMeetingCoachRecap() && c.endsWithB(); }, 60s))
            << "B's request did not end as it should: " << panelTexts().join(" | ").toStdString();
        settle();
        look();
        EXPECT_TRUE(seenOfA.isEmpty()) << seenOfA.join(" | ").toStdString();
        seenOfA.clear();
    }

    // A new meeting begins where A's review was shown: the review goes with A.
    bOnScreen = false;
    countingCoach.withholdReviews = false;
    chooseModelOf(models, reviewOfA);
    s.openHistoryMeeting(a);
    ASSERT_TRUE(test::waitUntil([&] { return panel().recap() && panel().recap()->summary == summaryOfA
                                             && !review.isGeneratingMeetingCoachRecap(); }, 60s));
    s.resetForNewMeeting();
    EXPECT_FALSE(review.meetingCoachRecap());
    EXPECT_FALSE(panel().recap());
}

TEST_F(MeetingCoachPaneTest, RefreshAfterTheMeetingEndedShowsTheWorkingStateThenTheReviewOrWhyThereIsNone)
{
    TranscriptionSession& s = showMeeting();
    // The meeting has ended and its review has not been written: the rule-based coach writes it in a moment.
    ASSERT_FALSE(s.hasActiveMeeting());
    ASSERT_FALSE(panel().recap());
    const auto working = [&] {
        return panel().findChild<QWidget*>("coachProgress")->isVisibleTo(&panel())
               && panelTexts().contains(QStringLiteral("Writing meeting review\u2026"));
    };

    QTest::mouseClick(panel().refreshButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(working()) << "no working state after Refresh: " << panelTexts().join(" | ").toStdString();
    EXPECT_FALSE(panel().refreshButton()->isEnabled());
    test::saveArtefact(panel(), QStringLiteral("walk"), QStringLiteral("coach-refresh-working"));
    ASSERT_TRUE(test::waitUntil([&] { return panel().recap().has_value() && !working(); }));
    settle();
    const QString step = QStringLiteral("Them \u2014 I'll send the store screenshots and the photos tomorrow");
    EXPECT_TRUE(panelTexts().contains(step)) << panelTexts().join(" | ").toStdString();
    test::saveArtefact(panel(), QStringLiteral("walk"), QStringLiteral("coach-refresh-review"));

    // Refreshed again: the review stays under the working state, and the new one is on the panel the moment the
    // working state ends, never a blank panel in between.
    const QDateTime firstWritten = panel().recap()->generatedAt;
    QStringList shownAtTheEnd;
    const QMetaObject::Connection atTheEnd =
        QObject::connect(&s.coachReview(), &MeetingCoachReview::isGeneratingMeetingCoachRecapChanged, [&] {
            if (!s.coachReview().isGeneratingMeetingCoachRecap())
                shownAtTheEnd = panelTexts();
        });
    QTest::mouseClick(panel().refreshButton(), Qt::LeftButton);
    EXPECT_TRUE(working());
    EXPECT_TRUE(panelTexts().contains(step));
    ASSERT_TRUE(test::waitUntil([&] { return panel().recap() && panel().recap()->generatedAt != firstWritten && !working(); }));
    QObject::disconnect(atTheEnd);
    EXPECT_TRUE(shownAtTheEnd.contains(step)) << "shown as the work ended: " << shownAtTheEnd.join(" | ").toStdString();

    // A transcript of short lines only has no review, and the panel says why.
    s.transcript().setSegments({segment("Me", "Hi there", 0), segment("Them", "See you soon", 2)});
    QTest::mouseClick(panel().refreshButton(), Qt::LeftButton);
    EXPECT_TRUE(working());
    ASSERT_TRUE(test::waitUntil([&] { return !working(); }));
    settle();
    EXPECT_FALSE(panel().recap());
    const QStringList texts = panelTexts();
    EXPECT_TRUE(texts.contains(QString::fromUtf8(MeetingCoachReview::noSubstanceReason)))
        << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("Click Refresh to generate a review from the transcript."));
    test::saveArtefact(panel(), QStringLiteral("walk"), QStringLiteral("coach-refresh-no-review"));
    // The reason goes with the next request.
    s.transcript().setSegments({segment("Me", "We should deploy the android app to google play on Friday", 0)});
    QTest::mouseClick(panel().refreshButton(), Qt::LeftButton);
    EXPECT_FALSE(panelTexts().contains(QString::fromUtf8(MeetingCoachReview::noSubstanceReason)));
    ASSERT_TRUE(test::waitUntil([&] { return panel().recap().has_value() && !working(); }));
}

TEST_F(MeetingCoachPaneTest, RefreshOnATranscriptWithoutSubstanceWorksForItsMinimumThenGivesTheSameReason)
{
    // The minimum is kept on the fake clock: the working state must last until the clock says so, however long
    // the machine takes meanwhile.
    test::FakeClock clock;
    TranscriptionSession& s = showMeeting();
    s.transcript().setSegments({segment("Me", "Hi there", 0), segment("Them", "See you soon", 2)});
    const QString reason = QString::fromUtf8(MeetingCoachReview::noSubstanceReason);
    const auto working = [&] {
        return panel().findChild<QWidget*>("coachProgress")->isVisibleTo(&panel())
               && panelTexts().contains(QStringLiteral("Writing meeting review\u2026"));
    };
    const auto showsReason = [&] {
        return !working() && panelTexts().contains(reason) && panel().refreshButton()->isEnabled();
    };
    QTest::mouseClick(panel().refreshButton(), Qt::LeftButton);
    clock.advance(MeetingCoachReview::workingStateMinimum);
    ASSERT_TRUE(test::waitUntil(showsReason)) << panelTexts().join(" | ").toStdString();

    // Pressed again under the reason: the panel works as long as the working state is shown at least, then says
    // the same again.
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        // The working state is on the panel as the click returns.
        QTest::mouseClick(panel().refreshButton(), Qt::LeftButton);
        EXPECT_TRUE(working()) << "no working state after Refresh: " << panelTexts().join(" | ").toStdString();
        EXPECT_FALSE(panel().refreshButton()->isEnabled());
        EXPECT_FALSE(panelTexts().contains(reason));
        // A millisecond short of the minimum it still works, also after a timer of the wall clock would have
        // ended it.
        clock.advance(MeetingCoachReview::workingStateMinimum - std::chrono::milliseconds(1));
        EXPECT_FALSE(test::waitUntil([&] { return !working(); }, 3 * MeetingCoachReview::workingStateMinimum))
            << "the working state ended before its minimum: " << panelTexts().join(" | ").toStdString();
        clock.advance(std::chrono::milliseconds(1));
        ASSERT_TRUE(test::waitUntil(showsReason)) << panelTexts().join(" | ").toStdString();
        EXPECT_FALSE(panel().recap());
    }
}

namespace {

// Thirty-five lines of a planning meeting in Polish, as the recogniser writes Polish. Five of them settle something;
// one names an English product word or two ("app", "android"), the only kind of line the coach's keyword tables see.
const QStringList polishPlanningMeeting{
    QString::fromUtf8("Dzień dobry wszystkim, zaczynamy od przeglądu zadań z zeszłego tygodnia."),
    QString::fromUtf8("Większość rzeczy jest zrobiona, ale zostało nam kilka otwartych spraw."),
    QString::fromUtf8("Klient prosi, żeby nowa app na android była gotowa przed świętami."),
    QString::fromUtf8("Najpierw chciałbym omówić harmonogram, bo terminy są dość napięte."),
    QString::fromUtf8("Zespół projektowy skończył makiety ekranów i czeka na uwagi."),
    QString::fromUtf8("Ustaliliśmy, że wersja testowa trafi do klienta w czwartek dwudziestego."),
    QString::fromUtf8("Czy ktoś ma zastrzeżenia do tego terminu, zanim pójdziemy dalej?"),
    QString::fromUtf8("Moim zdaniem to realne, jeśli nie dojdą nowe wymagania od klienta."),
    QString::fromUtf8("Druga sprawa to budżet na kampanię w mediach społecznościowych."),
    QString::fromUtf8("W zeszłym miesiącu wydaliśmy więcej, niż zakładał pierwotny plan."),
    QString::fromUtf8("Decyzja jest taka, że budżet na reklamy zostaje na poziomie czterdziestu tysięcy złotych."),
    QString::fromUtf8("Dobrze, zapiszę to w notatce ze spotkania i roześlę wszystkim."),
    QString::fromUtf8("Trzecia rzecz dotyczy nowego cennika dla stałych klientów firmy."),
    QString::fromUtf8("Obecne ceny nie uwzględniają wzrostu kosztów transportu w tym roku."),
    QString::fromUtf8("Marta przygotuje nowy cennik i wyśle go zarządowi do końca tygodnia."),
    QString::fromUtf8("Potrzebuję do tego danych sprzedażowych z ostatnich dwóch kwartałów."),
    QString::fromUtf8("Przekażę ci raport jeszcze dzisiaj po południu, najpóźniej jutro rano."),
    QString::fromUtf8("Teraz sprawa dostawcy, który spóźnia się z materiałami już drugi raz."),
    QString::fromUtf8("Rozmawiałem z nimi wczoraj i obiecali poprawę, ale wolałbym to potwierdzić."),
    QString::fromUtf8("Zgodziliśmy się przenieść spotkanie z dostawcą na przyszły wtorek o dziesiątej."),
    QString::fromUtf8("Warto przygotować listę pytań o terminy i kary umowne przed tym spotkaniem."),
    QString::fromUtf8("Mogę się tym zająć, mam jeszcze notatki z poprzednich negocjacji."),
    QString::fromUtf8("Kolejny punkt to umowa z drukarnią na materiały na targi w Poznaniu."),
    QString::fromUtf8("Oferta jest dobra, ale termin realizacji wydaje mi się zbyt długi."),
    QString::fromUtf8("Piotr odpowiada za umowę z drukarnią i podpisze ją w poniedziałek."),
    QString::fromUtf8("Upewnij się tylko, że w umowie jest zapis o możliwości wcześniejszej dostawy."),
    QString::fromUtf8("Jasne, dopiszę to i prześlę projekt umowy do działu prawnego."),
    QString::fromUtf8("Czy mamy już potwierdzoną listę osób, które jadą na targi?"),
    QString::fromUtf8("Jeszcze nie, czekam na odpowiedź od dwóch osób z działu sprzedaży."),
    QString::fromUtf8("Proszę, żeby wszyscy potwierdzili udział do środy, bo trzeba rezerwować hotel."),
    QString::fromUtf8("Hotel blisko hali targowej jest droższy, ale oszczędzimy czas na dojazdach."),
    QString::fromUtf8("Myślę, że to rozsądne, zwłaszcza że pierwszego dnia zaczynamy bardzo wcześnie."),
    QString::fromUtf8("Na koniec przypominam o raporcie kwartalnym, który trzeba oddać w piątek."),
    QString::fromUtf8("Dziękuję wszystkim, następne spotkanie w przyszły poniedziałek o tej samej porze."),
    QString::fromUtf8("Do zobaczenia, miłego dnia i powodzenia z przygotowaniami do targów."),
};

// What each of the meeting's five settled points says, as the model must read it.
const QStringList polishDecisions{
    QString::fromUtf8("wersja testowa trafi do klienta w czwartek"),
    QString::fromUtf8("budżet na reklamy zostaje na poziomie czterdziestu tysięcy"),
    QString::fromUtf8("Marta przygotuje nowy cennik"),
    QString::fromUtf8("przenieść spotkanie z dostawcą na przyszły wtorek"),
    QString::fromUtf8("Piotr odpowiada za umowę z drukarnią"),
};

}  // namespace

// A long Chinese meeting saved before its files kept its language, with only the language its recogniser reported:
// it is reviewed in Chinese, its excerpts held to the budget of a script without spaces, so that the request and
// its answer fit a model server's context of 8,192 tokens (reviewed as English, its lines came to some 19,000).
TEST_F(MeetingCoachPaneTest, AnOlderChineseMeetingIsReviewedInChineseWithinTheContext)
{
    using namespace std::chrono_literals;
    constexpr int reviewContextTokens = 8192;
    test::FakeLocalModelServer models;
    ASSERT_TRUE(models.start()) << "the fake local model server could not listen";
    chooseModelOf(models, storeLaunchReview(QStringLiteral("Planned the release.")));
    QStringList lines;
    for (const MeetingCoachEntry& entry : test::sprintMeetingLines(test::chineseSprintMeeting))
        lines << entry.text;
    TranscriptionSession& s = showSession();
    s.openHistoryMeeting(savedMeeting(QStringLiteral("发布计划"), lines, QStringLiteral("zh")));
    ASSERT_TRUE(test::waitUntil([&] { return models.chatRequests().size() == 1; }, 60s))
        << "the review never asked the model";
    const QJsonArray messages =
        QJsonDocument::fromJson(models.chatRequests().constLast().body).object().value("messages").toArray();
    int requestTokens = 0;
    for (const QJsonValue& message : messages)
        requestTokens += MeetingCoachChatCompletion::estimatedTokens(message.toObject().value("content").toString());
    EXPECT_LE(requestTokens + MeetingCoachChatCompletion::maxAnswerTokens, reviewContextTokens);
    // The meeting's latest line reaches the model: its lines are taken from the end, not by English keywords.
    EXPECT_TRUE(messages.at(1).toObject().value("content").toString().contains(lines.constLast()));
    ASSERT_TRUE(test::waitUntil([&] { return !s.coachReview().isGeneratingMeetingCoachRecap(); }, 60s));
}

TEST_F(MeetingCoachPaneTest, AMeetingNotInEnglishReachesTheModelWithItsDecisionsNotOnlyItsEnglishKeywords)
{
    using namespace std::chrono_literals;
    test::FakeLocalModelServer models;
    ASSERT_TRUE(models.start()) << "the fake local model server could not listen";
    chooseModelOf(models, storeLaunchReview(QStringLiteral("Planned the test release, the budget and the fair.")));
    const QString projectLine = polishPlanningMeeting.at(2);

    // The language is the one kept with the meeting when it was recorded, whatever Settings say now; left to the
    // recogniser, the one it reported for the meeting, kept with it in the history; an entry saved before the
    // history kept either reads as English.
    const auto kept = [](const char* language) {
        return KeptMeetingLanguage{QString::fromLatin1(language), QStringLiteral("american"), false, std::nullopt};
    };
    const struct {
        const char* name;
        const char* settingsLanguage;
        KeptMeetingLanguage meetingLanguage;
        std::optional<QString> recognised;
        bool wholeMeeting;  // every line reaches the model; else only the line the English keywords mark
    } cases[] = {
        {"Polish kept with the meeting", "en", kept("pl"), std::nullopt, true},
        {"Polish kept with the meeting, the recogniser told so", "en", kept("pl"), QStringLiteral("pl"), true},
        {"detected automatically: Polish", "en", kept("auto"), QStringLiteral("pl"), true},
        {"detected automatically, the recogniser reported none", "pl", kept("auto"), std::nullopt, false},
        {"English kept with the meeting", "pl", kept("en"), QStringLiteral("pl"), false},
        {"an older entry that kept no language, Polish in Settings now", "pl", {}, std::nullopt, false},
        {"Polish, recognised as English on the small model", "pl",
         {QStringLiteral("pl"), QStringLiteral("american"), true, std::nullopt},
         QStringLiteral("en"), false},
    };
    TranscriptionSession& s = showSession();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsStore::setValue(SettingsKeys::transcriptionSpeechLanguage, QString::fromLatin1(c.settingsLanguage));
        const qsizetype asked = models.chatRequests().size();
        s.openHistoryMeeting(
            savedMeeting(QStringLiteral("Planowanie"), polishPlanningMeeting, c.recognised, c.meetingLanguage));
        ASSERT_TRUE(test::waitUntil([&] { return models.chatRequests().size() == asked + 1; }, 60s))
            << "the review never asked the model";
        const QJsonArray messages =
            QJsonDocument::fromJson(models.chatRequests().constLast().body).object().value("messages").toArray();
        const QString lines = messages.at(1).toObject().value("content").toString();
        EXPECT_TRUE(lines.contains(projectLine)) << lines.toStdString();
        for (const QString& decision : polishDecisions)
            EXPECT_EQ(lines.contains(decision), c.wholeMeeting) << decision.toStdString() << "\n" << lines.toStdString();
        ASSERT_TRUE(test::waitUntil([&] { return !s.coachReview().isGeneratingMeetingCoachRecap(); }, 60s));
    }
    SettingsStore::setValue(SettingsKeys::transcriptionSpeechLanguage, QStringLiteral("en"));
}

TEST_F(MeetingCoachPaneTest, AnOpenedMeetingIsPaintedBeforeItsReviewIsBuiltAndOneLeftMeanwhileAsksNoModel)
{
    using namespace std::chrono_literals;
    test::FakeLocalModelServer models;
    ASSERT_TRUE(models.start()) << "the fake local model server could not listen";
    const QString summary = QStringLiteral("Agreed to deploy the Android app to Google Play on Friday.");
    chooseModelOf(models, storeLaunchReview(summary));
    // A long meeting, whose review's request takes a noticeable moment to build.
    QStringList texts;
    for (int i = 0; i < 4000; ++i)
        texts << QStringLiteral("We should deploy the android app to google play on Friday, build %1").arg(i);
    TranscriptionSession& s = showSession();
    TranscriptListView& list = pane().transcriptList();

    // Whether the list has painted the opened meeting's rows.
    struct PaintWatch final : QObject {
        std::function<void()> seen;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                seen();
            return false;
        }
    } paints;
    bool painted = false;
    paints.seen = [&] { painted = painted || list.model()->rowCount() == texts.size(); };
    list.viewport()->installEventFilter(&paints);
    std::optional<bool> paintedWhenAsked;
    countingCoach.whenAsked = [&] { paintedWhenAsked = painted; };
    s.openHistoryMeeting(savedMeeting("Store launch", texts));
    EXPECT_FALSE(paintedWhenAsked.has_value()) << "the review was asked for inside the opening";
    ASSERT_TRUE(test::waitUntil([&] { return paintedWhenAsked.has_value(); }, 60s)) << "no review asked for";
    EXPECT_TRUE(*paintedWhenAsked) << "the review was asked for before the meeting was painted";
    ASSERT_TRUE(test::waitUntil([&] { return !s.coachReview().isGeneratingMeetingCoachRecap()
                                             && panel().recap() && panel().recap()->summary == summary; }, 60s))
        << "the opened meeting's review never shown";
    countingCoach.whenAsked = nullptr;

    // Left while its request is being built: that request ends without a review, and no model is asked.
    const struct {
        const char* name;
        std::function<void(TranscriptionSession&, const MeetingHistoryEntry&)> leave;
    } cases[] = {
        {"another meeting opened",
         [](TranscriptionSession& session, const MeetingHistoryEntry&) {
             // Every line three words or shorter: no review of its own.
             session.openHistoryMeeting(savedMeeting("Quick hello", {"Hi there", "See you soon"}));
         }},
        {"the meeting deleted",
         [](TranscriptionSession& session, const MeetingHistoryEntry& entry) { session.deleteHistoryMeeting(entry.id); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MeetingHistoryEntry long_ = savedMeeting("Store launch", texts);
        const qsizetype requests = models.requests().size();
        const int ended = reviewsEnded;
        countingCoach.whileBuilding = [&] { c.leave(s, long_); };
        s.openHistoryMeeting(long_);
        ASSERT_TRUE(test::waitUntil([&] { return reviewsEnded > ended; }, 60s)) << "the review never ended";
        countingCoach.whileBuilding = nullptr;
        settle();
        EXPECT_FALSE(countingCoach.lastWritten.has_value()) << "a review was written for a meeting left";
        EXPECT_EQ(models.requests().size(), requests) << "a model was asked";
        EXPECT_FALSE(s.coachReview().meetingCoachRecap().has_value());
        // The working state ends after its minimum.
        EXPECT_TRUE(test::waitUntil([&] { return !s.coachReview().isGeneratingMeetingCoachRecap(); }, 60s));
        EXPECT_FALSE(panelTexts().contains(summary));
    }
}

TEST_F(MeetingCoachPaneTest, ALongSavedMeetingShowsItsLastRowsFirstAndIsLaidOutABatchAtATime)
{
    using namespace std::chrono_literals;
    const QStringList sentences{
        "We should deploy the android app to google play on Friday",
        "I'll send the store screenshots and the photos tomorrow, and the release notes with them once QA signs off",
        "Right",
        "The pixel fires twice on the checkout page, so the duplicate event goes from the app and the server keeps it"};
    QStringList texts;
    for (int i = 0; i < 3000; ++i)
        texts << sentences[i % sentences.size()] + QStringLiteral(" (%1)").arg(i);
    TranscriptionSession& s = showSession();
    TranscriptListView& list = pane().transcriptList();

    s.openHistoryMeeting(savedMeeting("Store launch", texts));
    // Nothing of the rows' layout ran inside the opening: it runs a batch at a time from the event loop.
    EXPECT_EQ(list.layoutMode(), QListView::Batched);
    // Painted now, before the rows are laid out.
    const QImage first = list.viewport()->grab().toImage();
    ASSERT_TRUE(test::waitUntil([&] { return list.layoutMode() == QListView::SinglePass; }, 60s))
        << "the rows were never all laid out";
    settle();
    QScrollBar* bar = list.verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum()) << "the list did not go to its end";
    const QModelIndex last = list.model()->index(list.model()->rowCount() - 1, 0);
    EXPECT_TRUE(list.viewport()->rect().contains(list.visualRect(last))) << "the last row is not on screen";
    // The first paint showed the rows the list ends on, where they end.
    EXPECT_TRUE(first == list.viewport()->grab().toImage()) << "the first paint showed other rows";

    // A line after the opening is laid out in one pass and followed at once.
    QList<TranscriptSegment> more = s.transcript().segments();
    more << segment("Them", "One more line about the release after it opened", 99999);
    s.transcript().setSegments(more);
    EXPECT_EQ(list.layoutMode(), QListView::SinglePass);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(list.viewport()->rect().contains(list.visualRect(list.model()->index(list.model()->rowCount() - 1, 0))));
}
