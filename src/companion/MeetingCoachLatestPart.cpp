#include "companion/MeetingCoachLatestPart.h"

#include "companion/MeetingCoachChatCompletion.h"
#include "core/WordSplitter.h"

#include <QChar>
#include <QTextBoundaryFinder>

namespace vesk::MeetingCoach {

namespace {

// The code point that ends at `end`, and how many code units it takes.
std::pair<char32_t, qsizetype> codePointEndingAt(QStringView text, qsizetype end)
{
    const QChar last = text[end - 1];
    if (last.isLowSurrogate() && end >= 2 && text[end - 2].isHighSurrogate())
        return {QChar::surrogateToUcs4(text[end - 2], last), 2};
    return {last.unicode(), 1};
}

// The earliest place from which `text` weighs at most `tenths`, counted code point by code point.
qsizetype latestCodePointsStart(QStringView text, qsizetype tenths)
{
    // The text from `start` weighs what the estimate gives that text alone: the run of letters and digits it
    // begins with weighed by the length it has there.
    qsizetype start = text.size();
    qsizetype weightAfterRun = 0;
    qsizetype run = 0;
    while (start > 0) {
        const auto [character, width] = codePointEndingAt(text, start);
        qsizetype weight = 0;
        if (MeetingCoachChatCompletion::isUnspacedRunCharacter(character)) {
            weight = weightAfterRun + MeetingCoachChatCompletion::estimatedRunTenths(run + 1);
        } else {
            weight = weightAfterRun + MeetingCoachChatCompletion::estimatedRunTenths(run)
                     + MeetingCoachChatCompletion::estimatedTokenTenths(character);
        }
        if (weight > tenths)
            break;
        if (MeetingCoachChatCompletion::isUnspacedRunCharacter(character)) {
            ++run;
        } else {
            weightAfterRun = weight;
            run = 0;
        }
        start -= width;
    }
    return start;
}

// Whether the first letter of `text` is of a script written with spaces between words. Thai, Chinese or Japanese
// have no word a reader would miss the start of, and their word breaks come from a dictionary.
bool startsInSpacedScript(QStringView text)
{
    for (const char32_t character : text.toUcs4()) {
        if (QChar::isLetter(character))
            return !WordSplitter::isUnspacedScriptCharacter(character);
    }
    return true;
}

}  // namespace

qsizetype latestPartStart(QStringView text, qsizetype tenths)
{
    qsizetype start = latestCodePointsStart(text, tenths);
    if (start == text.size())
        return start;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    characters.setPosition(start);
    if (!characters.isAtBoundary())
        start = characters.toNextBoundary();
    if (start == text.size() || !startsInSpacedScript(text.sliced(start)))
        return start;
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text.data(), text.size());
    words.setPosition(start);
    for (qsizetype at = start; at >= 0 && at < text.size(); at = words.toNextBoundary()) {
        if (words.isAtBoundary() && words.boundaryReasons().testFlag(QTextBoundaryFinder::StartOfItem))
            return at;
    }
    return start;
}

}  // namespace vesk::MeetingCoach
