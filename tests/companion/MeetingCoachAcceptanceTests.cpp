#include "CoachTestMeetings.h"
#include "companion/MeetingCoachAcceptance.h"

using namespace vesk;
using namespace vesk::MeetingCoach;
using test::coachContext;
using test::line;

namespace {

// A review a careful model could write about the meeting below.
MeetingCoachRecap goodReview()
{
    MeetingCoachRecap recap;
    recap.summary = "Agreed to publish the Android build to Google Play this week.";
    recap.keyTakeaways = {"Release goes out on Friday.", "The offline cache stays as it is.",
                          "Verification of the domain is still open."};
    recap.nextSteps = {{QUuid::createUuid(), "You", "Upload the signed build", "critical"},
                       {QUuid::createUuid(), "Alex", "Confirm the store listing", "normal"}};
    recap.coachingTip = "Confirm owners before you wrap.";
    recap.source = MeetingCoachRecap::Source::localModel;
    return recap;
}

// The review cut to a summary and the tip.
void empty(MeetingCoachRecap& recap, const QString& summary)
{
    recap.summary = summary;
    recap.keyTakeaways.clear();
    recap.nextSteps.clear();
}

// 45 characters, and no project line of its own.
const QString copiedLine = "we need the new chairs before the big release";

QList<MeetingCoachEntry> projectMeeting(int projectLines)
{
    QList<MeetingCoachEntry> meeting{line("Them", copiedLine)};
    const QStringList lines{"deploy the android app to google play", "the profile page needs the carousel",
                            "the offline cache breaks the photo upload", "domain verification in search console",
                            "the admin page lost its sharing page link"};
    for (int i = 0; i < projectLines; ++i)
        meeting << line(i % 2 ? "Me" : "Them", lines[i]);
    return meeting;
}

}  // namespace

TEST(MeetingCoachAcceptance, ReviewsAreAcceptedOrRejectedByTheirContent)
{
    const MeetingCoachContext alex = coachContext({"Alex"});
    const QString longLine = "the carousel needs three more photos from the shared drive before we can deploy";
    const struct {
        const char* name;
        std::function<void(MeetingCoachRecap&)> change;
        MeetingCoachContext context;
        QList<MeetingCoachEntry> extraLines;
        bool rejected;
    } cases[] = {
        {"a careful review", [](MeetingCoachRecap&) {}, alex, {}, false},
        {"two small-talk texts", [](MeetingCoachRecap& r) { r.keyTakeaways << "Have a great day" << "Take care"; },
         alex, {}, true},
        {"one small-talk text", [](MeetingCoachRecap& r) { r.keyTakeaways << "Have a great day"; }, alex, {}, false},
        {"a greeting as summary", [](MeetingCoachRecap& r) { r.summary = "Hey, thanks everyone"; }, alex, {}, true},
        {"junk summary", [](MeetingCoachRecap& r) { r.summary = "so this yeah we looked at the build again"; }, alex,
         {}, true},
        {"one junk takeaway among three",
         [](MeetingCoachRecap& r) { r.keyTakeaways[0] = "i've shared my tab so you can see the store"; }, alex, {},
         true},
        {"one junk takeaway among four",
         [](MeetingCoachRecap& r) { r.keyTakeaways << "i've shared my tab so you can see the store"; }, alex, {},
         false},
        {"a copied 45-character line", [&](MeetingCoachRecap& r) { r.summary = "So " + copiedLine + "."; }, alex, {},
         true},
        {"the first 60 characters of a longer line",
         [&](MeetingCoachRecap& r) { r.summary = "Noted: " + longLine.left(60) + "."; }, alex,
         {line("Them", longLine)}, true},
        {"a copied 39-character line", [](MeetingCoachRecap& r) { r.summary = "Then: we ship the build on friday at 9 am now."; },
         alex, {line("Me", "we ship the build on friday at 9 am now")}, false},
        {"a step owned by Them without counterparts",
         [](MeetingCoachRecap& r) { r.nextSteps[1].owner = "Them"; }, coachContext(), {}, true},
        {"a step owned by a stranger", [](MeetingCoachRecap& r) { r.nextSteps[1].owner = "Quentin"; }, alex, {}, true},
        {"a step owned by a padded known name", [](MeetingCoachRecap& r) { r.nextSteps[1].owner = " alex\n"; }, alex,
         {}, false},
        {"a step owned by the client", [](MeetingCoachRecap& r) { r.nextSteps[1].owner = "Brightmoor"; },
         coachContext({"Alex"}, {}, QString("Brightmoor")), {}, false},
        {"an unsupported deadline",
         [](MeetingCoachRecap& r) { r.keyTakeaways << "Testing will begin in 3 weeks."; }, alex, {}, true},
        {"a supported deadline", [](MeetingCoachRecap& r) { r.keyTakeaways << "Testing will begin in 3 weeks."; },
         alex, {line("Them", "we start testing in 3 weeks")}, false},
        // A review with nothing in it: no letter or digit in the summary, no takeaway, no step.
        {"punctuation only", [](MeetingCoachRecap& r) { empty(r, "]. "); }, alex, {}, true},
        {"a summary of one blank", [](MeetingCoachRecap& r) { empty(r, " "); }, alex, {}, true},
        {"an empty summary with a tip", [](MeetingCoachRecap& r) { empty(r, ""); }, alex, {}, true},
        {"a one-word summary alone", [](MeetingCoachRecap& r) { empty(r, "Shipped."); }, alex, {}, false},
        {"a digit as summary alone", [](MeetingCoachRecap& r) { empty(r, "3"); }, alex, {}, false},
        {"a summary in another script alone", [](MeetingCoachRecap& r) { empty(r, "\u5b8c\u6210"); }, alex, {}, false},
        {"a blank summary with a takeaway",
         [](MeetingCoachRecap& r) { r.summary = "]. "; r.nextSteps.clear(); }, alex, {}, false},
        {"a blank summary with a step",
         [](MeetingCoachRecap& r) { r.summary = "]. "; r.keyTakeaways.clear(); }, alex, {}, false},
        // Takeaways and steps that say nothing count as absent.
        {"a blank summary with a takeaway of punctuation",
         [](MeetingCoachRecap& r) { empty(r, "]. "); r.keyTakeaways = {" . "}; }, alex, {}, true},
        {"a blank summary with a step of blanks",
         [](MeetingCoachRecap& r) { empty(r, "]. "); r.nextSteps = {{QUuid::createUuid(), " ", " ", " "}}; }, alex,
         {}, true},
        {"a blank summary with a step of punctuation owned by a known name",
         [](MeetingCoachRecap& r) { empty(r, ""); r.nextSteps = {{QUuid::createUuid(), "Alex", "\u2014 .", "low"}}; },
         alex, {}, true},
        {"a blank summary with empty parts beside a takeaway with letters",
         [](MeetingCoachRecap& r) {
             empty(r, "]. ");
             r.keyTakeaways = {" . ", "Release goes out on Friday."};
             r.nextSteps = {{QUuid::createUuid(), " ", " ", " "}};
         },
         alex, {}, false},
        // One junk takeaway among three is refused; a fourth that says nothing does not make it tolerable.
        {"one junk takeaway among three and one of punctuation",
         [](MeetingCoachRecap& r) {
             r.keyTakeaways[0] = "i've shared my tab so you can see the store";
             r.keyTakeaways << "...";
         },
         alex, {}, true},
        // A step that says nothing is absent, so its stranger of an owner does not refuse the review.
        {"a contentless step owned by a stranger",
         [](MeetingCoachRecap& r) { r.nextSteps << MeetingCoachNextStep{QUuid::createUuid(), "Quentin", " - ", ""}; },
         alex, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingCoachRecap recap = goodReview();
        c.change(recap);
        QList<MeetingCoachEntry> meeting = projectMeeting(2);
        meeting += c.extraLines;
        EXPECT_EQ(shouldRejectOnDeviceRecap(recap, meeting, c.context), c.rejected);
    }
}

TEST(MeetingCoachAcceptance, TheReviewShownKeepsOnlyTheTakeawaysAndStepsThatSaySomething)
{
    MeetingCoachRecap recap = goodReview();
    recap.keyTakeaways = {" . ", "Release goes out on Friday.", "\u2014", "3", "\u5b8c\u6210"};
    recap.nextSteps << MeetingCoachNextStep{QUuid::createUuid(), " ", " ", " "}
                    << MeetingCoachNextStep{QUuid::createUuid(), "Alex", "?!", "critical"};
    const MeetingCoachRecap kept = withoutContentlessParts(recap);
    EXPECT_EQ(kept.keyTakeaways, (QStringList{"Release goes out on Friday.", "3", "\u5b8c\u6210"}));
    EXPECT_EQ(kept.nextSteps, recap.nextSteps.mid(0, 2));
    EXPECT_EQ(kept.summary, recap.summary);
    EXPECT_EQ(kept.coachingTip, recap.coachingTip);
}

TEST(MeetingCoachAcceptance, ADriftingReviewIsRejectedOnlyInAProjectMeeting)
{
    MeetingCoachRecap drifting = goodReview();
    drifting.summary = "The worship team planned the next service.";
    drifting.keyTakeaways = {"Everybody enjoyed the evening.", "More chairs are needed.", "The choir wants a break."};
    drifting.nextSteps = {{QUuid::createUuid(), "Alex", "Book the hall", "normal"}};
    const MeetingCoachContext alex = coachContext({"Alex"});
    EXPECT_TRUE(shouldRejectOnDeviceRecap(drifting, projectMeeting(4), alex));
    EXPECT_FALSE(shouldRejectOnDeviceRecap(drifting, projectMeeting(3), alex));

    MeetingCoachRecap onTopic = drifting;
    onTopic.keyTakeaways << "The android app and the photo upload ship together.";
    EXPECT_FALSE(shouldRejectOnDeviceRecap(onTopic, projectMeeting(4), alex));

    MeetingCoachRecap collaborating = goodReview();
    collaborating.summary = "We will collaborate with them on next steps.";
    collaborating.keyTakeaways = {"Everybody enjoyed the evening.", "More chairs are needed.", "Book a room."};
    EXPECT_TRUE(shouldRejectOnDeviceRecap(collaborating, projectMeeting(5), alex));
}

TEST(MeetingCoachAcceptance, NoiseStageAlone)
{
    MeetingCoachRecap recap = goodReview();
    EXPECT_FALSE(recapLooksNoisy(recap, {}));
    recap.nextSteps[0].owner = "THEM";
    EXPECT_FALSE(recapLooksNoisy(recap, {}));  // one bad step is tolerated here
    recap.nextSteps[1].task = "and then kind of we had the store thing going on";
    EXPECT_TRUE(recapLooksNoisy(recap, {}));
}
