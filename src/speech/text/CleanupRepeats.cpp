#include "speech/text/CleanupInternals.h"
#include "speech/text/DictationTextCleanup.h"
#include "speech/text/TextUnits.h"

#include <array>
#include <set>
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

bool isRepeatAt(const std::vector<int>& ids, size_t start, int size)
{
    const size_t k = static_cast<size_t>(size);
    if (start + 2 * k > ids.size())
        return false;
    for (size_t j = 0; j < k; ++j) {
        if (ids[start + j] != ids[start + k + j])
            return false;
    }
    return true;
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
        for (int size = kShortestPhrase; size <= kLongestPhrase; ++size) {
            for (int i = 0; i + 2 * size <= n; ++i) {
                if (isRepeatAt(m_ids, static_cast<size_t>(i), size))
                    m_repeats[static_cast<size_t>(size)].insert(i);
            }
        }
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
            const std::set<int>& starts = m_repeats[static_cast<size_t>(size)];
            if (!starts.empty()) {
                removeSecondCopy(*starts.begin(), size);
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

    void unlink(int node)
    {
        const size_t index = static_cast<size_t>(node);
        for (std::set<int>& starts : m_repeats)
            starts.erase(node);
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
        for (size_t i = 0; i < startsToCheck; ++i) {
            for (int size = kShortestPhrase; size <= kLongestPhrase; ++size) {
                std::set<int>& starts = m_repeats[static_cast<size_t>(size)];
                if (isRepeatAt(localIds, i, size))
                    starts.insert(nodes[i]);
                else
                    starts.erase(nodes[i]);
            }
        }
    }

    std::vector<int> m_ids;
    std::vector<int> m_next;
    std::vector<int> m_previous;
    std::vector<bool> m_alive;
    int m_count;
    std::array<std::set<int>, kLongestPhrase + 1> m_repeats;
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
