#include "companion/MeetingCoachWords.h"

#include "core/WordSplitter.h"

namespace vesk::MeetingCoach {

namespace {

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber();
}

// How many table entries `matches` accepts, each entry once.
template <typename Match>
int countEntries(WordTable entries, Match matches)
{
    return int(std::count_if(entries.begin(), entries.end(),
                             [&](const char* entry) { return matches(QLatin1String(entry)); }));
}

}  // namespace

QStringList blankWords(const QString& text)
{
    return WordSplitter::words(text);
}

QStringList alphanumericWords(const QString& text)
{
    QStringList words;
    QString word;
    for (QChar c : text) {
        if (isWordCharacter(c)) {
            word += c;
        } else if (!word.isEmpty()) {
            words << word;
            word.clear();
        }
    }
    if (!word.isEmpty())
        words << word;
    return words;
}

bool containsAny(const QString& lowerText, WordTable entries)
{
    return countContained(lowerText, entries) > 0;
}

int countContained(const QString& lowerText, WordTable entries)
{
    return countEntries(entries, [&](QLatin1String entry) { return lowerText.contains(entry); });
}

bool startsWithAny(const QString& lowerText, WordTable entries)
{
    return std::any_of(entries.begin(), entries.end(),
                       [&](const char* entry) { return lowerText.startsWith(QLatin1String(entry)); });
}

bool containsWholeWords(const QString& lowerText, const QString& lowerPhrase)
{
    if (lowerPhrase.isEmpty())
        return false;
    for (qsizetype at = lowerText.indexOf(lowerPhrase); at >= 0; at = lowerText.indexOf(lowerPhrase, at + 1)) {
        if (at > 0 && isWordCharacter(lowerText[at - 1]))
            continue;
        qsizetype end = at + lowerPhrase.size();
        if (end < lowerText.size() && lowerText[end] == QLatin1Char('s'))
            ++end;
        if (end >= lowerText.size() || !isWordCharacter(lowerText[end]))
            return true;
    }
    return false;
}

bool containsAnyWholeWords(const QString& lowerText, WordTable entries)
{
    return countContainedWholeWords(lowerText, entries) > 0;
}

int countContainedWholeWords(const QString& lowerText, WordTable entries)
{
    return countEntries(entries, [&](QLatin1String entry) { return containsWholeWords(lowerText, entry); });
}

}  // namespace vesk::MeetingCoach
