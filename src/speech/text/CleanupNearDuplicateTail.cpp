#include "speech/text/CleanupInternals.h"
#include "speech/text/DictationTextCleanup.h"
#include "speech/text/TextUnits.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <span>
#include <queue>
#include <vector>

// The near-duplicate pass asks, for every tail length L from half the text down to 8, whether the last L words
// (or all but their first) occur in, or line up closely with, the words before them. Asked window by window that
// is cubic in the number of words. Here the questions are answered from the diagonals of the word-pair matrix: the
// tail lined up against the head at some offset is a diagonal d = g - p (g a tail position, p its partner), and
// its aligned matches are the matching pairs on that diagonal within the tail.
//
// Every test needs at least 80 % of a window of 8 or more positions to match. Such a window holds at most 0.2·ℓ
// mismatches, each of which spoils at most k starts of a run of k matches, so it holds at least ℓ − (k − 1) − 0.2·k·ℓ
// runs of k ("seeds"): for k = 3 at least 0.4·ℓ − 2, for k = 4 at least 0.2·ℓ − 3, which is one or more from 16
// positions on. Hence only diagonals with seeds can pass: windows of 8 to 15 positions through runs of three within
// the last 15 positions, longer windows through runs of four, and a window holding s runs of four only up to
// 5·(s + 3) positions. Each diagonal is walked only as far as the seeds near its end allow: runs of four that agree
// by chance lie far from the end on most diagonals and allow nothing. Runs of four are found through an index of
// word quadruples by keys that matching words share: everyday speech says its common words over and over, and the
// pairs of positions that agree by chance on three of them grow with the square of the text, while those that agree
// on four are rarer by the chance of a fourth. Which window is removed stays exactly the one the window-by-window
// search picks.
//
// Two matching words are equal or one is a prefix of the other, so words of two or more code units match only
// words with the same first two, and a word of one code unit only words that begin with it. A key holds, per
// word, the first code unit and either the second or which side of the pair is the one-unit word; a word has that
// second key only where words of the other kind begin with its first code unit, and each pair of words that may
// match shares exactly one key.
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

// Runs of matches that every passing window holds: short ones near the end of the text, long ones anywhere.
constexpr qsizetype kShortSeedLength = 3;
constexpr qsizetype kSeedLength = 4;
// The longest window that need not hold a run of four.
constexpr qsizetype kLongestShortSeededWindow = 15;
// FNV-1a's start and factor, over the words' keys.
constexpr quint64 kSeedHashStart = 14695981039346656037ull;
constexpr quint64 kSeedHashFactor = 1099511628211ull;
// Above this many seed candidates per word the text repeats itself heavily, and its repeat is looked for among
// the longest tails first.
constexpr qsizetype kSeedCandidatesPerWord = 16;
// ... and above one pair of positions in this many. A few kinds of words said in no order agree by chance on runs
// of four at a number of pairs that grows with the square of the text, but as a small share of all pairs, and the
// longest tails of such a text do not repeat.
constexpr qsizetype kPairsPerSeedCandidateInRepeats = 256;

// Positions by the key of the run of words starting there, each key's positions ascending: the keys in an
// open-addressed table, the positions counted into place key by key. Built and read in time linear in the entries.
// A slot holds its key beside where its positions lie, so that a look-up reads one place in the table: on a long
// text the table outgrows the caches, and every further place read costs a miss.
class SeedIndex {
public:
    // `entries` in ascending order of position.
    explicit SeedIndex(const std::vector<std::pair<quint64, qsizetype>>& entries)
    {
        size_t size = 2;
        while (size < 2 * entries.size())
            size *= 2;
        m_mask = size - 1;
        m_slots.resize(size);
        // While building, a slot's `begin` holds its key's group and `end` how many positions the key has.
        std::vector<size_t> slotOfGroup;
        std::vector<size_t> slotOfEntry;
        slotOfEntry.reserve(entries.size());
        for (const auto& [key, position] : entries) {
            size_t slot = slotOf(key);
            while (m_slots[slot].begin >= 0 && m_slots[slot].key != key)
                slot = (slot + 1) & m_mask;
            if (m_slots[slot].begin < 0) {
                m_slots[slot].key = key;
                m_slots[slot].begin = static_cast<qsizetype>(slotOfGroup.size());
                slotOfGroup.push_back(slot);
            }
            ++m_slots[slot].end;
            slotOfEntry.push_back(slot);
        }
        qsizetype offset = 0;
        for (size_t slot : slotOfGroup) {
            Slot& group = m_slots[slot];
            group.begin = offset;
            offset += group.end;
            group.end = group.begin;
        }
        // Each group's `end` advances over its positions as they are placed, and ends where the group ends.
        m_positions.resize(entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
            m_positions[static_cast<size_t>(m_slots[slotOfEntry[i]].end++)] = entries[i].second;
    }

    std::span<const qsizetype> positions(quint64 key) const
    {
        for (size_t slot = slotOf(key); m_slots[slot].begin >= 0; slot = (slot + 1) & m_mask) {
            const Slot& found = m_slots[slot];
            if (found.key == key) {
                return std::span<const qsizetype>(m_positions)
                    .subspan(static_cast<size_t>(found.begin), static_cast<size_t>(found.end - found.begin));
            }
        }
        return {};
    }

private:
    struct Slot {
        quint64 key = 0;
        qsizetype begin = -1;  // -1 for an empty slot
        qsizetype end = 0;
    };

    size_t slotOf(quint64 key) const
    {
        return static_cast<size_t>((key ^ (key >> 31)) * 0x9E3779B97F4A7C15ull >> 17) & m_mask;
    }

    size_t m_mask = 0;
    std::vector<Slot> m_slots;
    std::vector<qsizetype> m_positions;
};

class NearDuplicateSearch {
public:
    explicit NearDuplicateSearch(const QStringList& forms) : m_forms(forms), m_n(forms.size()), m_longest(m_n / 2)
    {
        WordIds ids;
        m_words.reserve(static_cast<size_t>(m_n));
        for (const QString& form : forms)
            m_words.push_back({headOf(form), ids.idOf(form)});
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
        if (m_seedCandidates > kSeedCandidatesPerWord * m_n
            && m_seedCandidates * kPairsPerSeedCandidateInRepeats > m_longest * m_n) {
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
        const WordKey& wordA = m_words[static_cast<size_t>(a)];
        const WordKey& wordB = m_words[static_cast<size_t>(b)];
        if (wordA.id == wordB.id)
            return true;
        if (!headsMayMatch(wordA.head, wordB.head))
            return false;
        const QString& x = m_forms[a];
        const QString& y = m_forms[b];
        if (x.isEmpty() || y.isEmpty() || x.front() != y.front())
            return false;
        // Matching words begin with the shorter one: most pairs that share a first code unit part here, before
        // the characters are counted.
        const bool xLonger = x.size() >= y.size();
        if (!QStringView(xLonger ? x : y).startsWith(QStringView(xLonger ? y : x)))
            return false;
        return wordsMatch(x, y);
    }

    // A word's first code units and how many of them there are, packed side by side. Most pairs that do not match
    // differ on these, read from one array, instead of on the characters that each word keeps elsewhere in memory:
    // on a long text those lie far apart and out of the caches, so each pair read there costs misses.
    static constexpr int kHeadUnits = 3;
    static constexpr int kUnitBits = 16;
    static constexpr int kHeadLengthShift = kHeadUnits * kUnitBits;

    static quint64 headOf(const QString& form)
    {
        const qsizetype units = std::min<qsizetype>(form.size(), kHeadUnits);
        quint64 head = quint64(units) << kHeadLengthShift;
        for (qsizetype i = 0; i < units; ++i)
            head |= quint64(form.at(i).unicode()) << (kUnitBits * i);
        return head;
    }

    // False only where neither word begins with the other.
    static bool headsMayMatch(quint64 x, quint64 y)
    {
        const quint64 shared = std::min(x >> kHeadLengthShift, y >> kHeadLengthShift);
        const quint64 mask = (quint64(1) << (kUnitBits * shared)) - 1;
        return ((x ^ y) & mask) == 0;
    }

    // The keys of the run of words starting at p: per word its own key, and where a partner of the other kind
    // exists at all, also the key it shares with such a partner (see the top of the file). `later` for the tail
    // position of a pair, otherwise for the earlier one. Two runs whose words may all match share exactly one key.
    void appendSeedKeys(qsizetype p, bool later, std::vector<quint64>& keys) const
    {
        const size_t first = keys.size();
        keys.push_back(kSeedHashStart);
        for (qsizetype i = 0; i < kSeedLength; ++i) {
            const QString& form = m_forms[p + i];
            const quint64 own = ownKey(form);
            const std::optional<quint64> shared = keyWithOtherKind(form, later);
            const size_t last = keys.size();
            for (size_t k = first; k < last; ++k) {
                if (shared)
                    keys.push_back((keys[k] ^ *shared) * kSeedHashFactor);
                keys[k] = (keys[k] ^ own) * kSeedHashFactor;
            }
        }
    }

    // Markers in place of a second code unit, above every code unit.
    static constexpr quint64 kOneUnit = 0x10000;
    static constexpr quint64 kLaterOneUnit = 0x10001;
    static constexpr quint64 kEarlierOneUnit = 0x10002;
    static constexpr quint64 kEmpty = 0x10003;

    // The first two code units; a word of one code unit marked as such; an empty form matches only an empty one.
    static quint64 ownKey(const QString& form)
    {
        if (form.isEmpty())
            return kEmpty;
        return (quint64(form.front().unicode()) << 20) | (form.size() == 1 ? kOneUnit : quint64(form.at(1).unicode()));
    }

    // The key a word shares with a partner of the other kind (one code unit against more), when such partners
    // exist: the first code unit and which side of the pair has the word of one unit.
    std::optional<quint64> keyWithOtherKind(const QString& form, bool later) const
    {
        if (form.isEmpty())
            return std::nullopt;
        const char16_t first = form.front().unicode();
        const bool oneUnit = form.size() == 1;
        if (!(oneUnit ? m_longFirstUnits : m_oneUnitWords).contains(first))
            return std::nullopt;
        return (quint64(first) << 20) | (oneUnit == later ? kLaterOneUnit : kEarlierOneUnit);
    }

    void countCoverage(int distinctForms)
    {
        std::vector<qsizetype> inHead(static_cast<size_t>(distinctForms), 0);
        std::vector<qsizetype> inTail(static_cast<size_t>(distinctForms), 0);
        for (const WordKey& word : m_words)
            ++inHead[static_cast<size_t>(word.id)];
        qsizetype covered = 0;
        for (qsizetype length = 1; length <= m_longest; ++length) {
            const qsizetype g = m_n - length;
            const size_t id = static_cast<size_t>(m_words[static_cast<size_t>(g)].id);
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

    // The runs' keys on the earlier side with their positions, and how many pairs the seed count would compare.
    void indexSeeds()
    {
        if (m_n < kSeedLength)
            return;
        for (const QString& form : m_forms) {
            if (form.size() == 1)
                m_oneUnitWords.insert(form.front().unicode());
            else if (!form.isEmpty())
                m_longFirstUnits.insert(form.front().unicode());
        }
        std::vector<quint64> keys;
        std::vector<std::pair<quint64, qsizetype>> entries;
        for (qsizetype p = 0; p + kSeedLength <= m_n; ++p) {
            keys.clear();
            appendSeedKeys(p, false, keys);
            for (quint64 key : keys)
                entries.push_back({key, p});
        }
        const SeedIndex& starts = m_starts.emplace(entries);
        // Kept rather than looked up again when the seeds are counted: the index outgrows the caches on a long text.
        for (qsizetype g = m_n - m_longest; g + kSeedLength <= m_n; ++g) {
            keys.clear();
            appendSeedKeys(g, true, keys);
            for (quint64 key : keys) {
                const std::span<const qsizetype> all = starts.positions(key);
                const auto candidates = std::upper_bound(all.begin(), all.end(), g - kShortestTail) - all.begin();
                if (candidates > 0)
                    m_seedBuckets.push_back({g, all.first(static_cast<size_t>(candidates))});
                m_seedCandidates += candidates;
            }
        }
    }

    bool runMatches(qsizetype g, qsizetype p, qsizetype length) const
    {
        for (qsizetype i = 0; i < length; ++i) {
            if (!match(g + i, p + i))
                return false;
        }
        return true;
    }

    struct DiagonalSeeds {
        qsizetype shortRuns = 0;  // runs of three within the last positions
        qsizetype longReach = 0;  // the longest window of 16 or more positions that its runs of four allow
    };

    // Counts a candidate for a run of four at tail position g against p into `runs`, the candidates of its
    // diagonal nearer the end of the text, and returns the longest window it allows, if any. A window of ℓ
    // positions holds the runs that start at most ℓ positions before the end, so it holds this run from its
    // distance from the end on, and there as many runs as are counted with it: the window passes only up to
    // 5·(runs + 3), whatever runs lie further back. A candidate too far back to allow any window is counted
    // unverified: most chance candidates lie there, and counting too many only lengthens walks.
    qsizetype countRunCandidate(qsizetype& runs, qsizetype g, qsizetype p) const
    {
        const qsizetype allowed = 5 * (runs + 1 + 3);
        if (m_n - g > allowed) {
            ++runs;
            return 0;
        }
        if (!runMatches(g, p, kSeedLength))
            return 0;
        ++runs;
        return allowed;
    }

    void alignAlongSeededDiagonals()
    {
        if (m_n < kShortSeedLength)
            return;
        std::vector<DiagonalSeeds> seeds(static_cast<size_t>(m_n + 1));
        std::vector<qsizetype> seeded;
        const auto note = [&](qsizetype d) -> DiagonalSeeds& {
            DiagonalSeeds& found = seeds[static_cast<size_t>(d)];
            if (found.shortRuns == 0 && found.longReach == 0)
                seeded.push_back(d);
            return found;
        };
        // The last positions against every earlier one: a fixed number of rows, taken together so that the
        // words are read once rather than once per row.
        const qsizetype shortFrom = std::max(m_n - m_longest, m_n - kLongestShortSeededWindow);
        const qsizetype lastShortRow = m_n - kShortSeedLength;
        for (qsizetype p = 0; p <= lastShortRow - kShortestTail; ++p) {
            for (qsizetype g = std::max(shortFrom, p + kShortestTail); g <= lastShortRow; ++g) {
                if (runMatches(g, p, kShortSeedLength))
                    ++note(g - p).shortRuns;
            }
        }
        // From the end of the text back, so that each run is counted after the runs nearer the end. The counts
        // lie apart from the rest, compact: chance candidates on a long text touch every diagonal's count.
        std::vector<qsizetype> runs(static_cast<size_t>(m_n + 1), 0);
        for (auto bucket = m_seedBuckets.rbegin(); bucket != m_seedBuckets.rend(); ++bucket) {
            for (qsizetype p : bucket->starts) {
                const qsizetype d = bucket->g - p;
                if (const qsizetype reach = countRunCandidate(runs[static_cast<size_t>(d)], bucket->g, p))
                    note(d).longReach = reach;
            }
        }
        for (qsizetype d : seeded)
            walkDiagonal(d, seeds[static_cast<size_t>(d)]);
    }

    void walkDiagonal(qsizetype d, const DiagonalSeeds& seeds)
    {
        // A window passes only with at least 0.4·ℓ − 2 runs of three and, from 16 positions, 0.2·ℓ − 3 runs of
        // four, so longer windows need not be counted.
        const qsizetype shortReach =
            seeds.shortRuns > 0 ? std::min(kLongestShortSeededWindow, (5 * (seeds.shortRuns + 2)) / 2) : 0;
        const qsizetype reach = std::min({m_longest, std::max(shortReach, seeds.longReach), d, m_n - d});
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
    // Side by side, so that comparing two words reads one place for each.
    struct WordKey {
        quint64 head = 0;
        int id = 0;
    };
    std::vector<WordKey> m_words;
    std::vector<TailFacts> m_facts;
    QSet<char16_t> m_oneUnitWords;    // first code units of forms of one code unit
    QSet<char16_t> m_longFirstUnits;  // first code units of longer forms
    // Per tail position g and key, the earlier starts with that key up to g minus the shortest tail.
    struct SeedBucket {
        qsizetype g = 0;
        std::span<const qsizetype> starts;
    };
    std::optional<SeedIndex> m_starts;
    std::vector<SeedBucket> m_seedBuckets;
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
    // Each word's form depends on that word alone, so a removal cuts the forms as it cuts the words.
    QStringList forms = matchForms(words);
    while (words.size() >= kFewestWordsForNearDuplicates) {
        const std::optional<qsizetype> tail = NearDuplicateSearch(forms).longestNearDuplicateTail();
        if (!tail)
            break;
        words.resize(words.size() - *tail);
        forms.resize(words.size());
        removed = true;
    }
    // A fragment of a common word glued onto the last word only arises where a repeat was cut off; trimming
    // anything from a text that kept all its words would cut real words ("update" → "upd").
    if (removed)
        trimGluedLastWord(words);
    return TextUnits::joinWords(words);
}

}  // namespace vesk::DictationTextCleanup
