#pragma once

#include "companion/MeetingCoachContext.h"
#include "companion/MeetingCoachEntry.h"
#include "companion/MeetingCoachRecap.h"

#include <QList>
#include <QString>
#include <stop_token>
#include <utility>

// Whether a review written by a language model may be shown, or the rule-based review is used instead.
namespace vesk::MeetingCoach {

// Claims a model makes up, each with the words the transcript needs for it to stand.
inline const std::pair<const char*, const char*> unsupportedClaims[] = {
    {"contact meta support", "contact meta"},
    {"prepare testing environment", "testing environment"},
    {"testing will begin in 3 weeks", "3 week"},
    {"testing in 3 weeks", "3 week"},
};

// The review without the takeaways and steps that say nothing (no letter or digit in the takeaway or the task):
// they count as absent for the check, and a review that passes is shown without them.
MeetingCoachRecap withoutContentlessParts(const MeetingCoachRecap& recap);
// Small talk, greetings, garbled text or a copied transcript line.
bool recapLooksNoisy(const MeetingCoachRecap& recap, const QList<MeetingCoachEntry>& segments);
// True rejects the (polished) review, judged without its contentless parts: blank, noisy, drifted off a project
// meeting's topic, owned by strangers, or claiming what the transcript does not say. It asks `stop` between the
// segments it reads; a check stopped early refuses.
bool shouldRejectOnDeviceRecap(const MeetingCoachRecap& recap, const QList<MeetingCoachEntry>& segments,
                               const MeetingCoachContext& context, std::stop_token stop = {});

}  // namespace vesk::MeetingCoach
