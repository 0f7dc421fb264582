#include "speech/text/CleanupInternals.h"
#include "speech/text/DictationTextCleanup.h"
#include "speech/text/TextUnits.h"

#include <vector>

// The near-duplicate pass asks, for every tail length L from half the text down to 8, whether the last L words
// (or all but their first) occur in, or line up closely with, the words before them. Asked window by window that
// is cubic in the number of words. Here every question is answered from one sweep over the tail lengths: a word
// pair (p, g) with matching forms lies on the diagonal d = g - p, the words aligned at a tail length L along
// diagonal d are the matching pairs with g in the tail, and the best alignment of the tail against the head is the
// largest diagonal count within the offsets the head allows. Which window is removed stays exactly the one the
// window-by-window search picks.
namespace vesk::DictationTextCleanup {

using namespace detail;

namespace {

constexpr qsizetype kFewestWordsForNearDuplicates = 16;
constexpr qsizetype kShortestTail = 8;
constexpr qsizetype kFewestRestWords = 8;
constexpr qsizetype kFewestTailWordsAfterFirst = 9;
constexpr qsizetype kFewestRestWordsWithoutJoin = 12;
constexpr qsizetype kMostExtraCharactersOfJoinedFirstWord = 4;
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

// Point increments, maximum over a range.
class MaxTree {
public:
    explicit MaxTree(qsizetype size) : m_size(size), m_nodes(static_cast<size_t>(2 * size), 0) {}

    void increment(qsizetype index)
    {
        size_t i = static_cast<size_t>(index + m_size);
        ++m_nodes[i];
        for (i /= 2; i >= 1; i /= 2)
            m_nodes[i] = std::max(m_nodes[2 * i], m_nodes[2 * i + 1]);
    }

    // Maximum over [from, to]; 0 for an empty range.
    qsizetype maximum(qsizetype from, qsizetype to) const
    {
        qsizetype best = 0;
        if (from > to)
            return best;
        size_t low = static_cast<size_t>(from + m_size);
        size_t high = static_cast<size_t>(to + m_size + 1);
        while (low < high) {
            if (low & 1)
                best = std::max(best, m_nodes[low++]);
            if (high & 1)
                best = std::max(best, m_nodes[--high]);
            low /= 2;
            high /= 2;
        }
        return best;
    }

private:
    qsizetype m_size;
    std::vector<qsizetype> m_nodes;
};

// What the sweep knows about one tail length ℓ (the last ℓ forms).
struct TailFacts {
    qsizetype bestAligned = 0;      // best alignment of the tail against the head before it
    qsizetype bestAlignedRest = 0;  // best alignment of these ℓ words as the rest of the tail of length ℓ + 1
    qsizetype coveredTail = 0;      // tail words whose form occurs in the head
    qsizetype coveredRest = 0;      // the same without the tail's first word
};

class NearDuplicateSearch {
public:
    explicit NearDuplicateSearch(const QStringList& forms) : m_forms(forms), m_n(forms.size())
    {
        WordIds ids;
        m_ids.reserve(static_cast<size_t>(m_n));
        for (const QString& form : forms)
            m_ids.push_back(ids.idOf(form));
        m_distinct.resize(static_cast<size_t>(ids.count()));
        m_positions.resize(static_cast<size_t>(ids.count()));
        for (qsizetype i = 0; i < m_n; ++i) {
            const size_t id = static_cast<size_t>(m_ids[static_cast<size_t>(i)]);
            m_distinct[id] = forms[i];
            m_positions[id].push_back(i);
        }
        findMatchingForms();
        sweep();
    }

    // The longest tail that counts as a near-duplicate, if any.
    std::optional<qsizetype> longestNearDuplicateTail() const
    {
        for (qsizetype length = m_n / 2; length >= kShortestTail; --length) {
            if (isNearDuplicate(length))
                return length;
        }
        return std::nullopt;
    }

private:
    void findMatchingForms()
    {
        // Matching forms are equal or share their first code unit, so only forms within one bucket are compared.
        QHash<QChar, std::vector<int>> buckets;
        for (size_t id = 0; id < m_distinct.size(); ++id) {
            const QString& form = m_distinct[id];
            buckets[form.isEmpty() ? QChar() : form.front()].push_back(static_cast<int>(id));
        }
        m_matching.resize(m_distinct.size());
        for (const std::vector<int>& bucket : std::as_const(buckets)) {
            for (int a : bucket) {
                for (int b : bucket) {
                    if (wordsMatch(m_distinct[static_cast<size_t>(a)], m_distinct[static_cast<size_t>(b)]))
                        m_matching[static_cast<size_t>(a)].push_back(b);
                }
            }
        }
    }

    void sweep()
    {
        const qsizetype longest = m_n / 2;
        m_facts.resize(static_cast<size_t>(longest + 1));
        MaxTree diagonals(m_n + 1);
        std::vector<qsizetype> inHead(m_distinct.size(), 0);
        std::vector<qsizetype> inTail(m_distinct.size(), 0);
        for (int id : m_ids)
            ++inHead[static_cast<size_t>(id)];
        qsizetype covered = 0;
        for (qsizetype length = 1; length <= longest; ++length) {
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
            // Pairs on diagonals shorter than the tail never line the tail up against the head.
            const qsizetype lastPartner = g - length;
            for (int partnerId : m_matching[id]) {
                for (qsizetype p : m_positions[static_cast<size_t>(partnerId)]) {
                    if (p > lastPartner)
                        break;
                    diagonals.increment(g - p);
                }
            }
            TailFacts& facts = m_facts[static_cast<size_t>(length)];
            facts.coveredTail = covered;
            facts.coveredRest = covered - (nonEmpty && inHead[id] > 0 ? 1 : 0);
            facts.bestAligned = diagonals.maximum(length, m_n - length);
            facts.bestAlignedRest = diagonals.maximum(length + 1, m_n - length);
        }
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

    // tailRepeatsAfterFirstWord for the tail of this length, from the sweep's alignment of its rest.
    bool repeatsAfterFirstWord(qsizetype length, bool restOccurs, qsizetype restAligned) const
    {
        const qsizetype r = length - 1;
        const QString& first = m_forms[m_n - length];
        if (length < kFewestTailWordsAfterFirst || first.isEmpty())
            return false;
        if (!restOccurs && (r < kFewestRestWords || !atLeastShare(restAligned, r, kRestAlignedShareAfterFirstWord)))
            return false;
        const QString& last = m_forms[m_n - length - 1];
        const bool joinsHead = first == last || wordsMatch(first, last)
            || (TextUnits::startsWithCharacters(first, last)
                && TextUnits::characterCount(first) - TextUnits::characterCount(last)
                    < kMostExtraCharactersOfJoinedFirstWord);
        return joinsHead || r >= kFewestRestWordsWithoutJoin;
    }

    const QStringList& m_forms;
    qsizetype m_n;
    std::vector<int> m_ids;
    std::vector<QString> m_distinct;
    std::vector<std::vector<qsizetype>> m_positions;
    std::vector<std::vector<int>> m_matching;
    std::vector<TailFacts> m_facts;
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
