#pragma once

#include "companion/MeetingCoachContext.h"
#include "companion/MeetingCoachEntry.h"
#include "companion/MeetingCoachGeneration.h"

#include <QList>
#include <QString>
#include <optional>
#include <stop_token>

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

// What a review asks a language model with: the excerpts, the context as its instructions tell it, and the talk
// split. Where the instructions of a long guest list leave no room for even the meeting's latest line (or, for a
// latest line longer than the whole budget, which is cut to its end however many are named, room for less than
// 1,200 tokens of it), they name fewer guests than the meeting's context (the main counterpart always stays); the
// review's answer is still checked against the meeting's own context.
struct ReviewRequest {
    QString excerpts;
    MeetingCoachContext told;
    TalkSplit split;
};
// The request for a meeting's review, built line by line; none once `stop` is requested.
std::optional<ReviewRequest> reviewRequest(const QList<MeetingCoachEntry>& segments, const MeetingCoachContext& context,
                                           std::stop_token stop = {});

}  // namespace vesk::MeetingCoach
