#include "speech/text/CleanupInternals.h"
#include "speech/text/DictationTextCleanup.h"
#include "speech/text/TextUnits.h"

#include <QSet>

#include <limits>
#include <vector>

namespace vesk::DictationTextCleanup {

using namespace detail;

namespace {

constexpr qsizetype kFewestWordsForRepeatedTail = 16;
constexpr qsizetype kShortestAnchor = 6;
constexpr qsizetype kLongestAnchor = 12;
constexpr qsizetype kFirstCandidatePosition = 6;
constexpr qsizetype kFewestReferenceWords = 8;
constexpr double kRepeatCoverage = 0.8;
constexpr qsizetype kFewestTailWordsToSkipFirst = 5;
constexpr qsizetype kGluedShortestFirstWord = 2;
constexpr qsizetype kGluedFewestExtraCharacters = 3;
constexpr qsizetype kMostLengthDifference = 3;

}  // namespace

QString matchForm(const QString& word)
{
    QString form = bareLowerWord(word);
    if (form == u"dont")
        return QStringLiteral("don't");
    return form;
}

bool wordsMatch(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    if (a.isEmpty() || b.isEmpty())
        return false;
    const bool aLonger = a.size() >= b.size();
    const QString& longer = aLonger ? a : b;
    const QString& shorter = aLonger ? b : a;
    if (!TextUnits::startsWithCharacters(longer, shorter))
        return false;
    return TextUnits::characterCount(longer) - TextUnits::characterCount(shorter) <= kMostLengthDifference;
}

namespace detail {

QString bareLowerWord(const QString& word)
{
    QString form = TextUnits::trimPunctuation(word.toLower());
    if (form == u"ve" || form == u"ive" || form == u"i've")
        return QStringLiteral("ive");
    return form;
}

bool firstWordJoinsHead(const QString& first, const QString& last)
{
    constexpr qsizetype kMostExtraCharacters = 3;
    return first == last || wordsMatch(first, last)
        || (TextUnits::startsWithCharacters(first, last)
            && TextUnits::characterCount(first) - TextUnits::characterCount(last) <= kMostExtraCharacters);
}

QStringList matchForms(const QStringList& words)
{
    return formsOf(words, matchForm);
}

namespace {

// For each shift δ of the run, how many of its first words equal (form for form) the words from δ on: the run's
// Z-array.
std::vector<size_t> selfOverlaps(Words run)
{
    const size_t m = run.size();
    std::vector<size_t> overlap(m, 0);
    overlap[0] = m;
    size_t boxStart = 0;
    size_t boxEnd = 0;
    for (size_t d = 1; d < m; ++d) {
        size_t k = d < boxEnd ? std::min(boxEnd - d, overlap[d - boxStart]) : 0;
        while (d + k < m && run[k] == run[d + k])
            ++k;
        overlap[d] = k;
        if (d + k > boxEnd) {
            boxStart = d;
            boxEnd = d + k;
        }
    }
    return overlap;
}

}  // namespace

bool containsRun(Words words, Words run)
{
    return containsRun(words, run, wordsMatch);
}

bool containsRun(Words words, Words run, WordMatch match)
{
    if (run.empty() || run.size() > words.size())
        return false;
    // A start is worth trying only where the run's rarest first code unit lines up with a word that has it: in a
    // text of one word said over and over, a run holding any other word is then settled without walking, where
    // trying every start would walk the whole run from each.
    QHash<int, qsizetype> wordsWithKey;
    for (const QString& word : words)
        ++wordsWithKey[matchKey(word)];
    size_t anchor = 0;
    qsizetype fewest = std::numeric_limits<qsizetype>::max();
    for (size_t j = 0; j < run.size() && fewest > 0; ++j) {
        const qsizetype count = wordsWithKey.value(matchKey(run[j]));
        if (count < fewest) {
            fewest = count;
            anchor = j;
        }
    }
    if (fewest == 0)
        return false;
    // In a text that says the same few words over and over, every period's start lines up with the anchor, and a
    // walk from each would go on almost to the run's end before it fails. What the furthest walk so far matched
    // serves the starts inside it: where the run equals itself shifted by the distance between two starts, the
    // text words the earlier walk matched against the shifted run match the run from the later start too, so the
    // later walk goes on from there. Every word is still compared as the run demands; only comparisons already
    // made are not made again.
    const std::vector<size_t> overlap = selfOverlaps(run);
    const int anchorKey = matchKey(run[anchor]);
    const size_t last = words.size() - run.size();
    size_t walkStart = 0;
    size_t walkEnd = 0;  // words [walkStart, walkEnd) matched the run from its first word
    for (size_t s = 0; s <= last; ++s) {
        if (matchKey(words[s + anchor]) != anchorKey)
            continue;
        size_t j = s < walkEnd ? std::min(walkEnd - s, overlap[s - walkStart]) : 0;
        while (j < run.size() && match(words[s + j], run[j]))
            ++j;
        if (j == run.size())
            return true;
        if (s + j > walkEnd) {
            walkStart = s;
            walkEnd = s + j;
        }
    }
    return false;
}

double coverageOfForms(Words reference, const QStringList& nonEmptyTail)
{
    if (nonEmptyTail.isEmpty())
        return 1.0;
    const Words tail = view(nonEmptyTail);
    if (containsRun(reference, tail))
        return 1.0;
    if (tail.size() >= kFewestTailWordsToSkipFirst && containsRun(reference, tail.subspan(1)))
        return 1.0;
    QSet<QString> known;
    known.reserve(static_cast<qsizetype>(reference.size()));
    for (const QString& form : reference) {
        if (!form.isEmpty())
            known.insert(form);
    }
    qsizetype covered = 0;
    for (const QString& form : nonEmptyTail) {
        if (known.contains(form))
            ++covered;
    }
    return static_cast<double>(covered) / static_cast<double>(nonEmptyTail.size());
}

bool tailRepeatsEarlierForms(Words forms, qsizetype start)
{
    const qsizetype n = static_cast<qsizetype>(forms.size());
    const Words tail = forms.subspan(static_cast<size_t>(start));
    if (static_cast<qsizetype>(tail.size()) < std::max(kFewestWordsForRepeatedTail, n / 3))
        return false;
    const Words before = forms.first(static_cast<size_t>(start));
    const Words shorter = before.empty() ? before : before.subspan(1);
    const Words reference = shorter.size() < tail.size() ? before : shorter;
    if (static_cast<qsizetype>(reference.size()) < kFewestReferenceWords)
        return false;
    QStringList nonEmptyTail;
    for (const QString& form : tail) {
        if (!form.isEmpty())
            nonEmptyTail.append(form);
    }
    return coverageOfForms(reference, nonEmptyTail) >= kRepeatCoverage;
}

std::optional<RepeatedTailStart> findRepeatedTail(const QStringList& words)
{
    const qsizetype n = words.size();
    if (n < kFewestWordsForRepeatedTail)
        return std::nullopt;
    const QStringList forms = matchForms(words);
    const Words all = view(forms);
    const qsizetype m = std::clamp(n / 5, kShortestAnchor, kLongestAnchor);
    const Words anchor = all.first(static_cast<size_t>(m));
    const QString& a0 = anchor[0];
    const qsizetype a0Length = TextUnits::characterCount(a0);
    const qsizetype first = std::max(kFirstCandidatePosition, n / 5);
    for (qsizetype p = first; p <= n - m; ++p) {
        bool wholeAnchor = true;
        for (qsizetype j = 0; j < m && wholeAnchor; ++j)
            wholeAnchor = wordsMatch(forms[p + j], anchor[static_cast<size_t>(j)]);
        if (wholeAnchor && tailRepeatsEarlierForms(all, p))
            return RepeatedTailStart{p, false};

        const QString& w = forms[p - 1];
        if (a0Length < kGluedShortestFirstWord || !TextUnits::endsWithCharacters(w, a0)
            || TextUnits::characterCount(w) < a0Length + kGluedFewestExtraCharacters)
            continue;
        bool restMatches = true;
        for (qsizetype j = 1; j < m && restMatches; ++j)
            restMatches = wordsMatch(forms[p + j - 1], anchor[static_cast<size_t>(j)]);
        if (restMatches && tailRepeatsEarlierForms(all, p))
            return RepeatedTailStart{p, true};
    }
    return std::nullopt;
}

}  // namespace detail

bool containsWordRun(const QStringList& words, const QStringList& run)
{
    return containsRun(view(words), view(run));
}

bool runMatchesAt(const QStringList& words, qsizetype start, const QStringList& run)
{
    if (start < 0 || run.isEmpty() || start + run.size() > words.size())
        return false;
    for (qsizetype j = 0; j < run.size(); ++j) {
        if (!wordsMatch(matchForm(words[start + j]), run[j]))
            return false;
    }
    return true;
}

double tailCoverage(const QStringList& reference, const QStringList& tail)
{
    if (tail.isEmpty())
        return 1.0;
    QStringList nonEmptyTail;
    for (const QString& word : tail) {
        QString form = matchForm(word);
        if (!form.isEmpty())
            nonEmptyTail.append(std::move(form));
    }
    const QStringList referenceForms = matchForms(reference);
    return coverageOfForms(view(referenceForms), nonEmptyTail);
}

bool tailRepeatsEarlierText(const QStringList& words, qsizetype start)
{
    if (start < 0 || start > words.size())
        return false;
    const QStringList forms = matchForms(words);
    return tailRepeatsEarlierForms(view(forms), start);
}

std::optional<qsizetype> findRepeatedTailStart(const QStringList& words)
{
    if (const std::optional<RepeatedTailStart> found = findRepeatedTail(words))
        return found->position;
    return std::nullopt;
}

void repairGluedWord(QStringList& words, qsizetype index, const QString& firstWord)
{
    if (index < 0 || index >= words.size())
        return;
    const QString f = TextUnits::trimPunctuation(firstWord);
    const QString& w = words[index];
    const qsizetype fLength = TextUnits::characterCount(f);
    const qsizetype wLength = TextUnits::characterCount(w);
    if (fLength < kGluedShortestFirstWord || fLength >= wLength
        || !TextUnits::endsWithCharacters(w.toLower(), f.toLower()))
        return;
    const qsizetype d = wLength - fLength;
    if (d < kGluedFewestExtraCharacters)
        return;
    const QString r = TextUnits::trimPunctuation(TextUnits::firstCharacters(w, d));
    if (!r.isEmpty())
        words[index] = r;
}

QString removeRepeatedTail(const QString& text)
{
    QStringList words = TextUnits::words(text);
    if (words.size() < kFewestWordsForRepeatedTail)
        return text;
    while (const std::optional<RepeatedTailStart> found = findRepeatedTail(words)) {
        // Only a repeat found glued onto the word before it leaves a piece of the text's first word behind; a
        // repeat that starts cleanly leaves the word before it as spoken.
        if (found->glued)
            repairGluedWord(words, found->position - 1, words[0]);
        words.resize(found->position);
    }
    return TextUnits::joinWords(words);
}

}  // namespace vesk::DictationTextCleanup
