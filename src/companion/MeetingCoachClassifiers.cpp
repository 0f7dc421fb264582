#include "companion/MeetingCoachClassifiers.h"

#include "companion/MeetingCoachTables.h"
#include "companion/MeetingCoachWords.h"

namespace vesk::MeetingCoach {

namespace {

constexpr int offTopicScore = -2;
constexpr int smallTalkScore = -1;
constexpr int clientNameScore = 3;
constexpr qsizetype shortestClientName = 3;
constexpr qsizetype shortestTitleWord = 4;
// A noise line holds more than one tag, or one tag among fewer than this many words.
constexpr qsizetype noiseLineWordLimit = 5;
constexpr qsizetype shortestJunkLine = 30;
constexpr int junkNoiseEntries = 2;
constexpr qsizetype fillerLineWords = 12;
constexpr int fillerLineFillers = 4;

const char* const greetingOpeners[] = {"aww ", "oh hey", "hi mate"};
const char* const greetingWords[] = {"hey", "thanks"};

}  // namespace

bool isSmallTalk(const QString& text)
{
    return containsAny(text.toLower(), smallTalkPhrases);
}

bool isOffTopic(const QString& text)
{
    return containsAny(text.toLower(), offTopicPhrases);
}

bool isNoise(const QString& text)
{
    const QStringList words = alphanumericWords(text.toLower());
    if (words.isEmpty())
        return true;
    const auto noisy = std::count_if(words.cbegin(), words.cend(),
                                     [](const QString& word) { return containsAny(word, noiseWords); });
    return noisy > 1 || (words.size() < noiseLineWordLimit && noisy == 1);
}

int projectScore(const QString& text, const MeetingCoachContext& context)
{
    const QString line = text.toLower();
    if (isOffTopic(line))
        return offTopicScore;
    if (isSmallTalk(line))
        return smallTalkScore;
    int score = countContained(line, projectKeywords);
    if (context.clientName) {
        const QString client = context.clientName->toLower();
        if (client.size() >= shortestClientName && line.contains(client))
            score += clientNameScore;
    }
    for (const QString& word : context.meetingTitle.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const bool stopWord = std::any_of(std::begin(titleStopWords), std::end(titleStopWords),
                                          [&](const char* stop) { return word == QLatin1String(stop); });
        if (word.size() >= shortestTitleWord && !stopWord && line.contains(word))
            ++score;
    }
    return score;
}

bool hasDecisionCue(const QString& text)
{
    return containsAny(text.toLower(), decisionCues);
}

bool isGreeting(const QString& text)
{
    const QString line = text.toLower();
    if (startsWithAny(line, greetingOpeners))
        return true;
    if (containsAny(line, actionWords))
        return false;
    return containsAny(line, greetingWords);
}

bool isJunk(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() < shortestJunkLine)
        return false;
    const QString line = trimmed.toLower();
    if (containsAny(line, junkPhrases) || countContained(line, noiseWords) >= junkNoiseEntries)
        return true;
    const QStringList words = blankWords(line);
    const auto fillers = std::count_if(words.cbegin(), words.cend(),
                                       [](const QString& word) { return startsWithAny(word, fillerWords); });
    if (words.size() >= fillerLineWords && fillers >= fillerLineFillers && !hasDecisionCue(line))
        return true;
    return startsWithAny(line, junkOpeners);
}

int projectKeywordCount(const QString& lowerText)
{
    return countContained(lowerText, projectKeywords);
}

}  // namespace vesk::MeetingCoach
