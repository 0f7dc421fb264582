#pragma once

#include "companion/MeetingCoachContext.h"

#include <QString>

// What kind of line a transcript line or a generated text is. Every test lower-cases the text itself (except
// projectKeywordCount) and matches the tables as plain substrings.
namespace vesk::MeetingCoach {

bool isSmallTalk(const QString& text);
bool isOffTopic(const QString& text);
// A line of non-speech tags only.
bool isNoise(const QString& text);
// How strongly a line is about the project: −2 off topic, −1 small talk, else its keywords, client and title
// words. 2 or more marks project content.
int projectScore(const QString& text, const MeetingCoachContext& context);
inline constexpr int projectContentScore = 2;
bool hasDecisionCue(const QString& text);
bool isGreeting(const QString& text);
// A garbled line (short lines never are).
bool isJunk(const QString& text);
int projectKeywordCount(const QString& lowerText);

}  // namespace vesk::MeetingCoach
