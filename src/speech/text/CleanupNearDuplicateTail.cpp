#include "speech/text/CleanupInternals.h"
#include "speech/text/DictationTextCleanup.h"
#include "speech/text/TextUnits.h"

#include <algorithm>
#include <queue>
#include <vector>

// The near-duplicate pass asks, for every tail length L from half the text down to 8, whether the last L words
// (or all but their first) occur in, or line up closely with, the words before them. Asked window by window that
// is cubic in the number of words. Here the questions are answered from the diagonals of the word-pair matrix: the
// tail lined up against the head at some offset is a diagonal d = g - p (g a tail position, p its partner), and
// its aligned matches are the matching pairs on that diagonal within the tail.
//
// Every test needs at least 80 % of a window of 8 or more positions to match. Such a window holds at most 0.2·ℓ
// mismatches, each of which spoils at most three starts of a run of three matches, so the window holds at least
// 0.4·ℓ − 2 such runs ("seeds"). Hence only diagonals with seeds can pass, and a diagonal with s seeds only for
// windows up to 2.5·(s + 2). Seeds are found through an index of word triples by their first code units (matching
// words share it), and each diagonal is walked only as far as its seeds allow: the work grows with the number of
// seeds, not with the square of the text. Which window is removed stays exactly the one the window-by-window
// search picks.
//
// A text that repeats itself heavily (one word over and over, a phrase in a loop) has seeds on nearly every pair
// of positions, yet its repeat is found among the longest tails. Such a text is searched from the longest tail
// down instead: diagonals join as the tails shorten, each counted once by walking it and afterwards only where it
// could still reach 80 % (a diagonal's count can only fall as the tail shortens). The search stops at the first
// tail that passes, or gives way to the seeded search once it has walked as far as the seeds would cost.
namespace vesk::DictationTextCleanup {

using namespace detail;

namespace {

constexpr qsizetype kFewestWordsForNearDuplicates = 16;
constexpr qsizetype kShortestTail = 8;
constexpr qsizetype kFewestRestWords = 8;
// Shares as whole-number percentages, compared without rounding.
constexpr qsizetype kTailSetCoverage = 85;
constexpr qsizetype kTailAlignedShare = 80;
constexpr qsizetype kRestSetCoverage = 90;
constexpr qsizetype kRestAlignedShare = 85;
constexpr qsizetype kRestAlignedShareAfterFirstWord = 90;

bool atLeastShare(qsizetype part, qsizetype whole, qsizetype percent)
{
    return part * 100 >= whole * percent;
}

// What is known about one tail length ℓ (the last ℓ forms).
struct TailFacts {
    qsizetype bestAligned = 0;      // best alignment of the tail against the head before it (exact from 80 %)
    qsizetype bestAlignedRest = 0;  // the same for these ℓ words as the rest of the tail of length ℓ + 1
    qsizetype coveredTail = 0;      // tail words whose form occurs in the head
    qsizetype coveredRest = 0;      // the same without the tail's first word
};

constexpr qsizetype kSeedLength = 3;
// Above this many seed candidates per word the text repeats itself heavily, and its repeat is looked for among
// the longest tails first.
constexpr qsizetype kSeedCandidatesPerWord = 16;

class NearDuplicateSearch {
public:
    explicit NearDuplicateSearch(const QStringList& forms) : m_forms(forms), m_n(forms.size()), m_longest(m_n / 2)
    {
        WordIds ids;
        m_ids.reserve(static_cast<size_t>(m_n));
        for (const QString& form : forms)
            m_ids.push_back(ids.idOf(form));
        m_facts.resize(static_cast<size_t>(m_longest + 1));
        countCoverage(ids.count());
        indexSeeds();
    }

    // The longest tail that counts as a near-duplicate, if any.
    std::optional<qsizetype> longestNearDuplicateTail()
    {
        qsizetype length = m_longest;
        if (length < kShortestTail)
            return std::nullopt;
        if (m_seedCandidates > kSeedCandidatesPerWord * m_n) {
            const std::optional<qsizetype> found = searchFromLongestTail(length);
            if (found || length < kShortestTail)
                return found;
        }
        alignAlongSeededDiagonals();
        for (; length >= kShortestTail; --length) {
            if (isNearDuplicate(length))
                return length;
        }
        return std::nullopt;
    }

private:
    bool match(qsizetype a, qsizetype b) const
    {
        if (m_ids[static_cast<size_t>(a)] == m_ids[static_cast<size_t>(b)])
            return true;
        const QString& x = m_forms[a];
        const QString& y = m_forms[b];
        if (x.isEmpty() || y.isEmpty() || x.front() != y.front())
            return false;
        return wordsMatch(x, y);
    }

    // Matching words are equal or share their first code unit; an empty form matches only an empty form.
    quint64 seedKey(qsizetype p) const
    {
        quint64 key = 0;
        for (qsizetype i = 0; i < kSeedLength; ++i) {
            const QString& form = m_forms[p + i];
            key = (key << 16) | (form.isEmpty() ? 0u : form.front().unicode());
        }
        return key;
    }

    void countCoverage(int distinctForms)
    {
        std::vector<qsizetype> inHead(static_cast<size_t>(distinctForms), 0);
        std::vector<qsizetype> inTail(static_cast<size_t>(distinctForms), 0);
        for (int id : m_ids)
            ++inHead[static_cast<size_t>(id)];
        qsizetype covered = 0;
        for (qsizetype length = 1; length <= m_longest; ++length) {
            const qsizetype g = m_n - length;
            const size_t id = static_cast<size_t>(m_ids[static_cast<size_t>(g)]);
            const bool nonEmpty = !m_forms[g].isEmpty();
            if (nonEmpty) {
                if (--inHead[id] == 0)
                    covered -= inTail[id];
                ++inTail[id];
                if (inHead[id] > 0)
                    ++covered;
            }
            TailFacts& facts = m_facts[static_cast<size_t>(length)];
            facts.coveredTail = covered;
            facts.coveredRest = covered - (nonEmpty && inHead[id] > 0 ? 1 : 0);
        }
    }

    // Positions by the key of the triple starting there, and how many pairs the seed count would compare.
    void indexSeeds()
    {
        if (m_n < kSeedLength)
            return;
        for (qsizetype p = 0; p + kSeedLength <= m_n; ++p)
            m_starts[seedKey(p)].push_back(p);
        for (qsizetype g = m_n - m_longest; g + kSeedLength <= m_n; ++g) {
            const std::vector<qsizetype>& bucket = *m_starts.constFind(seedKey(g));
            m_seedCandidates += std::upper_bound(bucket.begin(), bucket.end(), g - kShortestTail) - bucket.begin();
        }
    }

    void alignAlongSeededDiagonals()
    {
        if (m_n < kSeedLength)
            return;
        // Seeds per diagonal, from tail positions within the longest tail.
        QHash<qsizetype, qsizetype> seeds;
        for (qsizetype g = m_n - m_longest; g + kSeedLength <= m_n; ++g) {
            const auto bucket = m_starts.constFind(seedKey(g));
            for (qsizetype p : *bucket) {
                if (p > g - kShortestTail)
                    break;
                if (match(g, p) && match(g + 1, p + 1) && match(g + 2, p + 2))
                    ++seeds[g - p];
            }
        }
        for (auto it = seeds.constBegin(); it != seeds.constEnd(); ++it)
            walkDiagonal(it.key(), it.value());
    }

    void walkDiagonal(qsizetype d, qsizetype seedCount)
    {
        // A window passes only with at least 0.4·ℓ − 2 seeds, so longer windows need not be counted.
        const qsizetype reach = std::min({m_longest, (5 * (seedCount + 2)) / 2, d, m_n - d});
        qsizetype aligned = 0;
        for (qsizetype length = 1; length <= reach; ++length) {
            const qsizetype g = m_n - length;
            if (match(g, g - d))
                ++aligned;
            TailFacts& facts = m_facts[static_cast<size_t>(length)];
            if (d >= length && d <= m_n - length)
                facts.bestAligned = std::max(facts.bestAligned, aligned);
            if (d >= length + 1 && d <= m_n - length)
                facts.bestAlignedRest = std::max(facts.bestAlignedRest, aligned);
        }
    }

    // A diagonal as the descending search knows it: its count of matches over the last `length` tail positions.
    struct DiagonalCount {
        qsizetype count = 0;
        qsizetype d = 0;
        qsizetype length = 0;
        bool operator<(const DiagonalCount& other) const { return count < other.count; }
    };

    // The smallest count that is at least 80 % of the length; below it no test can pass.
    static qsizetype leastPassingCount(qsizetype length)
    {
        return (length * kTailAlignedShare + 99) / 100;
    }

    // Matches on diagonal d at tail positions [from, to).
    qsizetype matchesOnDiagonal(qsizetype d, qsizetype from, qsizetype to)
    {
        qsizetype matches = 0;
        for (qsizetype g = from; g < to; ++g) {
            if (match(g, g - d))
                ++matches;
        }
        m_walked += to - from;
        return matches;
    }

    void joinDiagonal(qsizetype d, qsizetype length)
    {
        m_diagonals.push({matchesOnDiagonal(d, m_n - length, m_n), d, length});
    }

    // Sets both alignment facts of this length (exact from 80 %, zero below) from the diagonals d in
    // [length, n - length], which join as the length falls.
    void alignAtLength(qsizetype length)
    {
        if (length == m_longest) {
            for (qsizetype d = length; d <= m_n - length; ++d)
                joinDiagonal(d, length);
        } else {
            joinDiagonal(length, length);
            if (m_n - length != length)
                joinDiagonal(m_n - length, length);
        }
        const qsizetype least = leastPassingCount(length);
        std::vector<DiagonalCount> refreshed;
        TailFacts& facts = m_facts[static_cast<size_t>(length)];
        facts.bestAligned = 0;
        facts.bestAlignedRest = 0;
        while (!m_diagonals.empty() && m_diagonals.top().count >= least) {
            DiagonalCount diagonal = m_diagonals.top();
            m_diagonals.pop();
            // The positions the tail lost since the diagonal was last counted.
            diagonal.count -= matchesOnDiagonal(diagonal.d, m_n - diagonal.length, m_n - length);
            diagonal.length = length;
            if (diagonal.count >= least) {
                facts.bestAligned = std::max(facts.bestAligned, diagonal.count);
                if (diagonal.d >= length + 1)
                    facts.bestAlignedRest = std::max(facts.bestAlignedRest, diagonal.count);
            }
            refreshed.push_back(diagonal);
        }
        for (const DiagonalCount& diagonal : refreshed)
            m_diagonals.push(diagonal);
    }

    // Tests tails from the longest down, counting diagonals as they join. Stops at the first tail that passes,
    // or, with `length` left at the first tail not yet tested, once the walking has cost what seeding would.
    std::optional<qsizetype> searchFromLongestTail(qsizetype& length)
    {
        alignAtLength(length);
        for (; length >= kShortestTail; --length) {
            if (m_walked > m_seedCandidates)
                return std::nullopt;
            alignAtLength(length - 1);
            if (isNearDuplicate(length))
                return length;
        }
        return std::nullopt;
    }

    bool isNearDuplicate(qsizetype length) const
    {
        const TailFacts& tail = m_facts[static_cast<size_t>(length)];
        const qsizetype r = length - 1;
        const TailFacts& rest = m_facts[static_cast<size_t>(r)];
        const bool tailOccurs = tail.bestAligned == length;
        const bool restOccurs = rest.bestAlignedRest == r;
        if (tailOccurs || (r >= kFewestRestWords && restOccurs))
            return true;
        if (repeatsAfterFirstWord(length, restOccurs, rest.bestAlignedRest))
            return true;
        if (atLeastShare(tail.coveredTail, length, kTailSetCoverage)
            && atLeastShare(tail.bestAligned, length, kTailAlignedShare))
            return true;
        return r >= kFewestRestWords && atLeastShare(tail.coveredRest, r, kRestSetCoverage)
            && atLeastShare(rest.bestAlignedRest, r, kRestAlignedShare);
    }

    // tailRepeatsAfterFirstWord for the tail of this length, from the alignment of its rest.
    bool repeatsAfterFirstWord(qsizetype length, bool restOccurs, qsizetype restAligned) const
    {
        const qsizetype r = length - 1;
        const QString& first = m_forms[m_n - length];
        if (length < kFewestTailWordsAfterFirst || first.isEmpty())
            return false;
        if (!restOccurs
            && (r < kFewestRestWordsForAlignment || !atLeastShare(restAligned, r, kRestAlignedShareAfterFirstWord)))
            return false;
        return firstWordJoinsHead(first, m_forms[m_n - length - 1]) || r >= kFewestRestWordsWithoutJoin;
    }

    const QStringList& m_forms;
    qsizetype m_n;
    qsizetype m_longest;
    std::vector<int> m_ids;
    std::vector<TailFacts> m_facts;
    QHash<quint64, std::vector<qsizetype>> m_starts;
    qsizetype m_seedCandidates = 0;
    std::priority_queue<DiagonalCount> m_diagonals;
    qsizetype m_walked = 0;
};

}  // namespace

QString removeNearDuplicateTail(const QString& text)
{
    QStringList words = TextUnits::words(text);
    if (words.size() < kFewestWordsForNearDuplicates)
        return text;
    bool removed = false;
    while (words.size() >= kFewestWordsForNearDuplicates) {
        const QStringList forms = matchForms(words);
        const std::optional<qsizetype> tail = NearDuplicateSearch(forms).longestNearDuplicateTail();
        if (!tail)
            break;
        words.resize(words.size() - *tail);
        removed = true;
    }
    // A fragment of a common word glued onto the last word only arises where a repeat was cut off; trimming
    // anything from a text that kept all its words would cut real words ("update" → "upd").
    if (removed)
        trimGluedLastWord(words);
    return TextUnits::joinWords(words);
}

}  // namespace vesk::DictationTextCleanup
