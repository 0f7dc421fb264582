#pragma once

#include "companion/MeetingCoachContext.h"
#include "companion/MeetingCoachEntry.h"

#include <QList>
#include <QString>

namespace vesk::MeetingCoach {

// The longest excerpt text the walk keeps adding to, and how many lines it keeps before it starts dropping the
// earliest ones to make room. A meeting in a language of another script than Latin is held to the estimated tokens
// of that many ASCII letters instead, and so is any other whose request would not fit a model's context otherwise.
inline constexpr qsizetype excerptCharacterBudget = 12000;
inline constexpr qsizetype excerptLinesBeforeDropping = 9;
// Lines of the raw transcript's end used when no line qualifies.
inline constexpr qsizetype excerptFallbackLines = 40;

// The speaker-labelled lines given to a language model: the transcript's project lines ("HH:mm Label: text", in
// the local time zone), bounded in length so that the review's request and its longest answer fit a context of
// MeetingCoachChatCompletion::reviewContextTokens by the estimate.
QString transcriptExcerpts(const QList<MeetingCoachEntry>& segments, const MeetingCoachContext& context);

}  // namespace vesk::MeetingCoach
