#include "speech/text/TranscriptStitcher.h"

#include "speech/text/CleanupInternals.h"
#include "speech/text/DictationTextCleanup.h"
#include "speech/text/TextUnits.h"

#include "core/SentenceEnds.h"
#include "core/WordSplitter.h"

#include <QSet>

namespace vesk::TranscriptStitcher {

namespace {

using DictationTextCleanup::detail::Words;
using DictationTextCleanup::detail::view;

constexpr int kSmallestWindow = 8;
constexpr int kWideLimit = 48;
constexpr int kExactOverlapGoodEnough = 4;
constexpr int kFuzzyShortestTail = 5;
constexpr int kFuzzyFewestNonEmpty = 4;
constexpr int kWideShortestHead = 8;
constexpr int kWideSkipFirstFrom = 9;
constexpr qsizetype kRepeatSkipFirstFrom = 5;
constexpr qsizetype kFewestWordsForLooseRepeat = 3;

QStringList comparisonForms(const QStringList& words)
{
    return DictationTextCleanup::detail::formsOf(words, comparisonForm);
}

bool containsExactRun(Words words, Words run)
{
    return !run.empty() && std::search(words.begin(), words.end(), run.begin(), run.end()) != words.end();
}

// The clean-up's word match, except for words of a script written without spaces: there the begins-with
// tolerance, meant for English endings, would take "一" for "一下", so those match only when equal.
bool seamWordsMatch(const QString& a, const QString& b)
{
    if (WordSplitter::hasUnspacedScript(a) || WordSplitter::hasUnspacedScript(b))
        return a == b;
    return DictationTextCleanup::wordsMatch(a, b);
}

bool containsRun(Words words, Words run)
{
    if (run.size() < static_cast<size_t>(kFewestWordsForLooseRepeat))
        return containsExactRun(words, run);
    return DictationTextCleanup::detail::containsRun(words, run, seamWordsMatch);
}

// The longest prefix of `run` that matches, word by word, somewhere in `words` (capped at `cap`).
qsizetype longestMatchingPrefix(Words words, Words run, qsizetype cap)
{
    qsizetype best = 0;
    const size_t limit = std::min(run.size(), static_cast<size_t>(cap));
    for (size_t s = 0; s < words.size() && best < static_cast<qsizetype>(limit); ++s) {
        if (!DictationTextCleanup::detail::mayMatch(words[s], run[0]))
            continue;
        size_t j = 0;
        while (j < limit && s + j < words.size() && seamWordsMatch(words[s + j], run[j]))
            ++j;
        best = std::max(best, static_cast<qsizetype>(j));
    }
    return best;
}

// A text split into words with their comparison forms.
struct SplitText {
    QString text;
    QStringList words;
    QStringList forms;
};

// The last text this thread's stitching returned. Windows are stitched one after another onto what the previous
// call returned, so its words and forms are taken over instead of being split and compared afresh: the work per
// window then grows with the window rather than with the transcript so far.
SplitText& lastStitched()
{
    thread_local SplitText last;
    return last;
}

QStringList textsOf(const QList<WordSplitter::Word>& words)
{
    QStringList texts;
    texts.reserve(words.size());
    for (const WordSplitter::Word& word : words)
        texts.append(word.text);
    return texts;
}

SplitText splitPrevious(const QString& previous)
{
    SplitText& last = lastStitched();
    if (!last.text.isEmpty() && previous == last.text)
        return std::exchange(last, SplitText{});
    SplitText split;
    split.text = TextUnits::trimWhitespace(previous);
    split.words = WordSplitter::words(split.text);
    split.forms = comparisonForms(split.words);
    return split;
}

// Puts the kept new text after the previous one and splits what changed: a word kept from inside a piece of the
// new text may be cut differently on its own, and where no blank goes at the seam the end of the previous text and
// the new text's first run on as one piece, which the splitter may cut differently than the two apart ("一" and
// "下" become "一下"). The words are then those a fresh split of the stitched text gives. Chinese and Japanese run
// on without a blank for a whole transcript, so the split starts again at the last sentence's start, not the
// piece's.
void append(SplitText& split, const QString& kept)
{
    QStringList fresh;
    if (WordSplitter::needsBlankAtSeam(split.text, kept)) {
        split.text += u' ' + kept;
        fresh = WordSplitter::words(kept);
    } else {
        const QStringView tail = QStringView(split.text).sliced(resplitStart(split.text, split.text.size() - 1));
        const qsizetype stale = WordSplitter::words(tail).size();
        fresh = WordSplitter::words(tail.toString() + kept);
        split.words.resize(split.words.size() - stale);
        split.forms.resize(split.forms.size() - stale);
        split.text += kept;
    }
    split.forms += comparisonForms(fresh);
    split.words += fresh;
}

QString remember(SplitText split)
{
    SplitText& last = lastStitched();
    last = std::move(split);
    return last.text;
}

// A letter of the scripts whose words the splitter finds with its dictionary and that no mark joins to the text
// before it.
bool isDictionaryLetter(char32_t c)
{
    switch (QChar::script(c)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
        return QChar::isLetter(c);
    default:
        return false;
    }
}

// A mark that ends a sentence between a letter or digit and a Chinese or Japanese letter at `position`: the split
// of the text before it ends with a word that holds the mark, and the dictionary cut after it starts afresh.
bool followsSentenceEnd(QStringView text, qsizetype position)
{
    if (position < 2 || position >= text.size() || !text[position - 1].isPunct()
        || !isDictionaryLetter(TextUnits::firstCodePoint(text.sliced(position))))
        return false;
    // The letter or digit before the mark may take two code units.
    qsizetype before = position - 2;
    if (before > 0 && text[before].isLowSurrogate() && text[before - 1].isHighSurrogate())
        --before;
    return QChar::isLetterOrNumber(TextUnits::firstCodePoint(text.sliced(before)))
        && endsSentence(text.sliced(before, position - before).toString());
}

bool isUpperLetter(char32_t c)
{
    return QChar::isUpper(c);
}

// "I'm", "I’ll", "I've", "I'd": the pronoun keeps its capital with any contraction.
bool isFirstPersonContraction(const QString& word)
{
    return word.size() >= 3 && word[0] == u'I' && (word[1] == u'\'' || word[1] == u'\u2019');
}

bool isCalendarName(const QString& word)
{
    static const QSet<QString> names{
        QStringLiteral("Monday"), QStringLiteral("Tuesday"), QStringLiteral("Wednesday"),
        QStringLiteral("Thursday"), QStringLiteral("Friday"), QStringLiteral("Saturday"),
        QStringLiteral("Sunday"), QStringLiteral("January"), QStringLiteral("February"),
        QStringLiteral("March"), QStringLiteral("April"), QStringLiteral("May"), QStringLiteral("June"),
        QStringLiteral("July"), QStringLiteral("August"), QStringLiteral("September"),
        QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December"),
    };
    return names.contains(TextUnits::trimPunctuation(word));
}

bool endsWithSentenceMark(const QString& word)
{
    return !word.isEmpty() && SentenceEnds::isMark(word.back());
}

// Forms of the new words with the empty ones left out.
QStringList nonEmptyForms(const QStringList& words)
{
    QStringList forms;
    for (const QString& word : words) {
        QString form = comparisonForm(word);
        if (!form.isEmpty())
            forms.append(std::move(form));
    }
    return forms;
}

bool repeatsForms(Words haystack, const QStringList& newWords)
{
    if (newWords.isEmpty())
        return true;
    const QStringList needle = nonEmptyForms(newWords);
    if (needle.isEmpty())
        return true;
    if (containsRun(haystack, view(needle)))
        return true;
    return needle.size() >= kRepeatSkipFirstFrom && containsRun(haystack, view(needle).subspan(1));
}

int wideOverlapForms(Words haystack, const QStringList& newWords, int limit)
{
    const qsizetype nmax = std::min(static_cast<qsizetype>(limit), newWords.size());
    if (nmax < kWideShortestHead)
        return 0;
    const QStringList head = comparisonForms(newWords.first(nmax));
    // A head of n words occurs exactly when some position of the previous text starts a match of at least n of
    // them, so one scan answers every n.
    const qsizetype longestWhole = longestMatchingPrefix(haystack, view(head), nmax);
    const qsizetype longestWithoutFirst = longestMatchingPrefix(haystack, view(head).subspan(1), nmax - 1);
    for (qsizetype n = nmax; n >= kWideShortestHead; --n) {
        if (longestWhole >= n)
            return static_cast<int>(n);
        if (n >= kWideSkipFirstFrom && longestWithoutFirst >= n - 1)
            return static_cast<int>(n);
    }
    return 0;
}

// A word the texts write capitalised inside a sentence (never counting the first word of a text) is a name, and
// keeps its capital at the seam too.
bool isWrittenAsName(const QString& word, const QList<const QStringList*>& texts)
{
    const QString bare = TextUnits::trimPunctuation(word);
    if (bare.isEmpty())
        return false;
    for (const QStringList* words : texts) {
        for (qsizetype i = 1; i < words->size(); ++i) {
            const QString& candidate = (*words)[i];
            if (candidate.contains(bare) && !endsWithSentenceMark((*words)[i - 1])
                && TextUnits::trimPunctuation(candidate) == bare)
                return true;
        }
    }
    return false;
}

}  // namespace

QString comparisonForm(const QString& word)
{
    return DictationTextCleanup::detail::bareLowerWord(word);
}

bool isRepeatOfPrevious(const QStringList& previousWords, const QStringList& newWords)
{
    const QStringList haystack = comparisonForms(previousWords);
    return repeatsForms(view(haystack), newWords);
}

int exactOverlap(const QStringList& previousWords, const QStringList& newWords, int window)
{
    const qsizetype kmax = std::min({static_cast<qsizetype>(window), newWords.size(), previousWords.size()});
    for (qsizetype k = kmax; k >= 1; --k) {
        bool equal = true;
        for (qsizetype j = 0; j < k && equal; ++j)
            equal = comparisonForm(previousWords[previousWords.size() - k + j]) == comparisonForm(newWords[j]);
        if (equal)
            return static_cast<int>(k);
    }
    return 0;
}

int fuzzyOverlap(const QStringList& previousWords, const QStringList& newWords, int window)
{
    const qsizetype kmax = std::min({static_cast<qsizetype>(window), previousWords.size(), newWords.size()});
    if (kmax < kFuzzyShortestTail)
        return 0;
    const QStringList previousTail = comparisonForms(previousWords.mid(previousWords.size() - kmax));
    const QStringList next = comparisonForms(newWords);
    for (qsizetype k = kmax; k >= kFuzzyShortestTail; --k) {
        const Words tail = view(previousTail).subspan(static_cast<size_t>(kmax - k));
        const auto nonEmpty = std::count_if(tail.begin(), tail.end(), [](const QString& f) { return !f.isEmpty(); });
        if (nonEmpty < kFuzzyFewestNonEmpty)
            continue;
        for (qsizetype o = 0; o + k <= next.size(); ++o) {
            if (std::equal(tail.begin(), tail.end(), next.begin() + o))
                return static_cast<int>(o + k);
        }
    }
    return 0;
}

int wideOverlap(const QStringList& previousWords, const QStringList& newWords, int limit)
{
    const QStringList haystack = comparisonForms(previousWords);
    return wideOverlapForms(view(haystack), newWords, limit);
}

bool endsSentence(const QString& text)
{
    const QString trimmed = TextUnits::trimWhitespace(text);
    return trimmed.isEmpty() || endsWithSentenceMark(trimmed);
}

qsizetype resplitStart(QStringView text, qsizetype position)
{
    for (qsizetype p = std::min(position, text.size()); p > 0; --p) {
        if (text[p - 1].isSpace() || followsSentenceEnd(text, p))
            return p;
    }
    return 0;
}

QString capitalizeFirstLetter(const QString& word)
{
    const QString first = TextUnits::firstCharacters(word, 1);
    if (first.isEmpty())
        return word;
    const char32_t c = TextUnits::firstCodePoint(first);
    if (!QChar::isLetter(c) || !QChar::isLower(c))
        return word;
    return first.toUpper() + word.sliced(first.size());
}

QString lowercaseFirstLetter(const QString& word)
{
    if (word.isEmpty() || word == u"I" || isFirstPersonContraction(word) || isCalendarName(word))
        return word;
    const QString first = TextUnits::firstCharacters(word, 1);
    if (!isUpperLetter(TextUnits::firstCodePoint(first)))
        return word;
    const QString rest = word.sliced(first.size());
    if (!rest.isEmpty()) {
        bool allUpper = true;
        for (const char32_t c : TextUnits::codePoints(rest))
            allUpper = allUpper && isUpperLetter(c);
        if (allUpper)
            return word;
    }
    return first.toLower() + rest;
}

QString sentenceCased(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && text[start].isSpace())
        ++start;
    if (start == text.size())
        return text;
    qsizetype end = start;
    while (end < text.size() && !text[end].isSpace())
        ++end;
    return text.first(start) + capitalizeFirstLetter(text.sliced(start, end - start)) + text.sliced(end);
}

QString firstWordAfterSeam(const QString& previousText, const QStringList& previousWords, const QStringList& nextWords)
{
    const QString& word = nextWords.front();
    if (endsSentence(previousText))
        return capitalizeFirstLetter(word);
    if (isWrittenAsName(word, {&previousWords, &nextWords}))
        return word;
    return lowercaseFirstLetter(word);
}

QString stitch(const QString& previous, const QString& next, int maxOverlapWords)
{
    const QString trimmedNew = TextUnits::trimWhitespace(next);
    if (trimmedNew.isEmpty())
        return previous;
    SplitText before = splitPrevious(previous);
    if (before.text.isEmpty())
        return sentenceCased(trimmedNew);
    const QList<WordSplitter::Word> newSplit = WordSplitter::split(trimmedNew);
    const QStringList newWords = textsOf(newSplit);
    const Words haystack = view(before.forms);
    if (newWords.isEmpty() || repeatsForms(haystack, newWords))
        return remember(std::move(before));
    const int window = std::max(maxOverlapWords, kSmallestWindow);
    int overlap = exactOverlap(before.words, newWords, window);
    if (overlap < kExactOverlapGoodEnough)
        overlap = std::max(overlap, fuzzyOverlap(before.words, newWords, window));
    if (overlap < kWideShortestHead)
        overlap = std::max(overlap, wideOverlapForms(haystack, newWords, std::min(window, kWideLimit)));
    QStringList rest = newWords.mid(overlap);
    if (rest.isEmpty() || repeatsForms(haystack, rest))
        return remember(std::move(before));
    rest.front() = firstWordAfterSeam(before.text, before.words, rest);
    QList<WordSplitter::Word> kept = newSplit.mid(overlap);
    kept.front().text = rest.front();
    append(before, WordSplitter::join(kept));
    return remember(std::move(before));
}

}  // namespace vesk::TranscriptStitcher
