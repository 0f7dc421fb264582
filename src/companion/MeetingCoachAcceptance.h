#pragma once

#include "companion/MeetingCoachContext.h"
#include "companion/MeetingCoachEntry.h"
#include "companion/MeetingCoachRecap.h"

#include <QList>
#include <QString>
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

// Small talk, greetings, garbled text or a copied transcript line.
bool recapLooksNoisy(const MeetingCoachRecap& recap, const QList<MeetingCoachEntry>& segments);
// True rejects the (polished) review: blank, noisy, drifted off a project meeting's topic, owned by strangers,
// or claiming what the transcript does not say.
bool shouldRejectOnDeviceRecap(const MeetingCoachRecap& recap, const QList<MeetingCoachEntry>& segments,
                               const MeetingCoachContext& context);

}  // namespace vesk::MeetingCoach
