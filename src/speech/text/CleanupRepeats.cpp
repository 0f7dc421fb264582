#include "speech/text/CleanupInternals.h"
#include "speech/text/DictationTextCleanup.h"
#include "speech/text/TextUnits.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace vesk::DictationTextCleanup {

using namespace detail;

namespace {

constexpr qsizetype kFewestWordsForPhrases = 4;
constexpr int kLongestPhrase = 64;
constexpr int kShortestPhrase = 2;
// A repeat of the longest phrase spans this many words; a removal can change only the repeats that start within
// this distance before it.
constexpr int kLongestRepeatSpan = 2 * kLongestPhrase;

constexpr double kRepeatRestAlignedShare = 0.9;

constexpr qsizetype kShortestGluedLastWord = 5;
constexpr qsizetype kLongestGluedFragment = 3;
constexpr qsizetype kShortestStemAfterFragment = 3;

// Positions 0…n−1 in 64-bit words, with a summary level above each level down to a single word: insertion,
// removal and the first member each cost a few word operations whatever n is.
class PositionSet {
public:
    explicit PositionSet(size_t size)
    {
        do {
            size = (size + 63) / 64;
            m_levels.emplace_back(size, 0);
        } while (size > 1);
    }
    void insert(size_t position)
    {
        for (std::vector<quint64>& level : m_levels) {
            const bool wasEmpty = level[position / 64] == 0;
            level[position / 64] |= quint64(1) << (position % 64);
            if (!wasEmpty)
                return;
            position /= 64;
        }
    }
    void erase(size_t position)
    {
        for (std::vector<quint64>& level : m_levels) {
            level[position / 64] &= ~(quint64(1) << (position % 64));
            if (level[position / 64] != 0)
                return;
            position /= 64;
        }
    }
    bool empty() const { return m_levels.back().front() == 0; }
    // The smallest member; the set must not be empty.
    size_t first() const
    {
        size_t position = 0;
        for (auto level = m_levels.rbegin(); level != m_levels.rend(); ++level)
            position = position * 64 + static_cast<size_t>(std::countr_zero((*level)[position]));
        return position;
    }

private:
    std::vector<std::vector<quint64>> m_levels;  // the full level first
};

// Phrase sizes as bits: bit `size − 1` set where a repeat of that size starts.
using SizeMask = quint64;
static_assert(kLongestPhrase <= 64, "every phrase size needs its bit");

constexpr SizeMask sizeBit(int size)
{
    return SizeMask(1) << (size - 1);
}

// The sizes of the repeats that start at each of `starts` positions of `ids`: a repeat of size k at i is k equal
// pairs (i + j, i + k + j) in a row, read off the run of equal pairs at distance k that begins at i.
std::vector<SizeMask> repeatSizesAt(const std::vector<int>& ids, size_t starts)
{
    std::vector<SizeMask> masks(starts, 0);
    const size_t n = ids.size();
    for (int size = kShortestPhrase; size <= kLongestPhrase; ++size) {
        const size_t k = static_cast<size_t>(size);
        if (2 * k > n)
            break;
        size_t run = 0;
        for (size_t i = n - k; i-- > 0;) {
            run = ids[i] == ids[i + k] ? run + 1 : 0;
            if (run >= k && i < starts)
                masks[i] |= sizeBit(size);
        }
    }
    return masks;
}

// Finds repeats of every size once, then after each removal re-examines only the starts whose repeat could
// cross the removed words. The result is the one the plain search gives: always the longest repeat at its
// earliest position first.
class PhraseRepeatRemover {
public:
    explicit PhraseRepeatRemover(std::vector<int> ids)
        : m_ids(std::move(ids))
        , m_next(m_ids.size())
        , m_previous(m_ids.size())
        , m_alive(m_ids.size(), true)
        , m_count(static_cast<int>(m_ids.size()))
    {
        const int n = m_count;
        for (int i = 0; i < n; ++i) {
            m_next[static_cast<size_t>(i)] = i + 1 < n ? i + 1 : -1;
            m_previous[static_cast<size_t>(i)] = i - 1;
        }
        m_repeats.reserve(kLongestPhrase + 1);
        for (int size = 0; size <= kLongestPhrase; ++size)
            m_repeats.emplace_back(m_ids.size());
        m_sizes = repeatSizesAt(m_ids, m_ids.size());
        for (size_t i = 0; i < m_sizes.size(); ++i)
            changeSizes(i, 0, m_sizes[i]);
    }

    void run()
    {
        while (removeLongestRepeat()) {
        }
    }

    std::vector<bool> alive() const { return m_alive; }

private:
    bool removeLongestRepeat()
    {
        const int longest = std::min(m_count / 2, kLongestPhrase);
        for (int size = longest; size >= kShortestPhrase; --size) {
            const PositionSet& starts = m_repeats[static_cast<size_t>(size)];
            if (!starts.empty()) {
                removeSecondCopy(static_cast<int>(starts.first()), size);
                return true;
            }
        }
        return false;
    }

    void removeSecondCopy(int start, int size)
    {
        int lastKept = start;
        for (int j = 1; j < size; ++j)
            lastKept = m_next[static_cast<size_t>(lastKept)];
        int node = m_next[static_cast<size_t>(lastKept)];
        for (int j = 0; j < size; ++j) {
            const int following = m_next[static_cast<size_t>(node)];
            unlink(node);
            node = following;
        }
        m_count -= size;
        reexamineBefore(lastKept, node);
    }

    void changeSizes(size_t node, SizeMask before, SizeMask after)
    {
        for (SizeMask changed = before ^ after; changed != 0; changed &= changed - 1) {
            const int size = std::countr_zero(changed) + 1;
            if (after & sizeBit(size))
                m_repeats[static_cast<size_t>(size)].insert(node);
            else
                m_repeats[static_cast<size_t>(size)].erase(node);
        }
    }

    void unlink(int node)
    {
        const size_t index = static_cast<size_t>(node);
        changeSizes(index, m_sizes[index], 0);
        m_sizes[index] = 0;
        const int before = m_previous[index];
        const int after = m_next[index];
        if (before >= 0)
            m_next[static_cast<size_t>(before)] = after;
        if (after >= 0)
            m_previous[static_cast<size_t>(after)] = before;
        m_alive[index] = false;
    }

    // `lastKept` is the word before the removed ones, `firstAfter` the word after them (-1 at the end).
    void reexamineBefore(int lastKept, int firstAfter)
    {
        std::vector<int> nodes;
        for (int node = lastKept; node >= 0 && static_cast<int>(nodes.size()) < kLongestRepeatSpan - 1;
             node = m_previous[static_cast<size_t>(node)])
            nodes.push_back(node);
        std::reverse(nodes.begin(), nodes.end());
        const size_t startsToCheck = nodes.size();
        for (int node = firstAfter; node >= 0 && nodes.size() < startsToCheck + kLongestRepeatSpan;
             node = m_next[static_cast<size_t>(node)])
            nodes.push_back(node);
        std::vector<int> localIds;
        localIds.reserve(nodes.size());
        for (int node : nodes)
            localIds.push_back(m_ids[static_cast<size_t>(node)]);
        const std::vector<SizeMask> sizes = repeatSizesAt(localIds, startsToCheck);
        for (size_t i = 0; i < startsToCheck; ++i) {
            const size_t node = static_cast<size_t>(nodes[i]);
            changeSizes(node, m_sizes[node], sizes[i]);
            m_sizes[node] = sizes[i];
        }
    }

    std::vector<int> m_ids;
    std::vector<int> m_next;
    std::vector<int> m_previous;
    std::vector<bool> m_alive;
    int m_count;
    std::vector<SizeMask> m_sizes;
    std::vector<PositionSet> m_repeats;  // by size
};

qsizetype alignedMatches(Words window, Words run)
{
    const size_t count = std::min(window.size(), run.size());
    qsizetype matches = 0;
    for (size_t j = 0; j < count; ++j) {
        if (wordsMatch(window[j], run[j]))
            ++matches;
    }
    return matches;
}

bool isLetters(QStringView text)
{
    for (const char32_t c : TextUnits::codePoints(text)) {
        if (!QChar::isLetter(c))
            return false;
    }
    return true;
}

}  // namespace

const QStringList& gluedFragmentWords()
{
    static const QStringList words{QStringLiteral("the"), QStringLiteral("and"), QStringLiteral("that"),
                                   QStringLiteral("this"), QStringLiteral("to"), QStringLiteral("of"),
                                   QStringLiteral("a"), QStringLiteral("i"), QStringLiteral("it"),
                                   QStringLiteral("in"), QStringLiteral("for"), QStringLiteral("you"),
                                   QStringLiteral("we")};
    return words;
}

QString removeRepeatedPhrases(const QString& text)
{
    const QStringList words = TextUnits::words(text);
    if (words.size() < kFewestWordsForPhrases)
        return text;
    WordIds idOfLowered;
    std::vector<int> ids;
    ids.reserve(static_cast<size_t>(words.size()));
    for (const QString& word : words)
        ids.push_back(idOfLowered.idOf(word.toLower()));
    PhraseRepeatRemover remover(std::move(ids));
    remover.run();
    const std::vector<bool> alive = remover.alive();
    QStringList kept;
    kept.reserve(words.size());
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (alive[static_cast<size_t>(i)])
            kept.append(words[i]);
    }
    return TextUnits::joinWords(kept);
}

QString collapseRepeatedWords(const QString& text)
{
    const QStringList words = TextUnits::words(text);
    if (words.size() < 2)
        return text;
    QStringList kept{words.front()};
    for (qsizetype i = 1; i < words.size(); ++i) {
        if (QString::compare(words[i], kept.back(), Qt::CaseInsensitive) != 0)
            kept.append(words[i]);
    }
    return TextUnits::joinWords(kept);
}

std::optional<qsizetype> bestAlignmentOffset(const QStringList& words, const QStringList& run)
{
    if (run.isEmpty() || run.size() > words.size())
        return std::nullopt;
    const Words all = view(words);
    qsizetype best = 0;
    qsizetype bestOffset = 0;
    for (qsizetype offset = 0; offset + run.size() <= words.size(); ++offset) {
        const qsizetype matches = alignedMatches(all.subspan(static_cast<size_t>(offset), run.size()), view(run));
        if (matches > best) {
            best = matches;
            bestOffset = offset;
        }
    }
    if (best == 0)
        return std::nullopt;
    return bestOffset;
}

std::optional<qsizetype> tailRepeatsAfterFirstWord(const QStringList& head, const QStringList& tail)
{
    if (tail.size() < kFewestTailWordsAfterFirst || tail.front().isEmpty())
        return std::nullopt;
    const QStringList rest = tail.mid(1);
    const qsizetype r = rest.size();
    if (!containsWordRun(head, rest)) {
        if (r < kFewestRestWordsForAlignment)
            return std::nullopt;
        const std::optional<qsizetype> b = bestAlignmentOffset(head, rest);
        if (!b || *b + r > head.size())
            return std::nullopt;
        const qsizetype matches = alignedMatches(view(head).subspan(static_cast<size_t>(*b), rest.size()), view(rest));
        if (static_cast<double>(matches) / static_cast<double>(r) < kRepeatRestAlignedShare)
            return std::nullopt;
    }
    if (head.isEmpty())
        return r >= kFewestRestWordsWithoutJoin ? std::optional<qsizetype>(tail.size()) : std::nullopt;
    if (firstWordJoinsHead(tail.front(), head.back()) || r >= kFewestRestWordsWithoutJoin)
        return tail.size();
    return std::nullopt;
}

void trimGluedLastWord(QStringList& words)
{
    if (words.isEmpty())
        return;
    QString& last = words.back();
    const QString form = matchForm(last);
    const qsizetype formLength = TextUnits::characterCount(form);
    if (formLength < kShortestGluedLastWord)
        return;
    const qsizetype longest = std::min(kLongestGluedFragment, formLength - kShortestStemAfterFragment);
    for (qsizetype k = 1; k <= longest; ++k) {
        const qsizetype stemLength = formLength - k;
        const QString fragment = TextUnits::lastCharacters(form, k);
        if (stemLength < kShortestStemAfterFragment || !isLetters(fragment))
            continue;
        const bool qualifies = std::any_of(gluedFragmentWords().begin(), gluedFragmentWords().end(),
                                           [&](const QString& w) {
                                               return w.startsWith(fragment) || fragment.startsWith(w)
                                                   || (k >= 2 && w.endsWith(fragment));
                                           });
        if (!qualifies)
            continue;
        const QString kept = TextUnits::trimPunctuation(TextUnits::firstCharacters(last, stemLength));
        if (!kept.isEmpty()) {
            last = kept;
            return;
        }
    }
}

}  // namespace vesk::DictationTextCleanup
