#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <span>

// Shared pieces of the clean-up passes that work on word lists already turned into match forms, so that a pass
// computes each form once.
namespace vesk::DictationTextCleanup::detail {

using Words = std::span<const QString>;

inline Words view(const QStringList& list)
{
    return Words(list.constData(), static_cast<size_t>(list.size()));
}

// Numbers equal words alike, so that repeated comparisons are comparisons of integers.
class WordIds {
public:
    int idOf(const QString& word)
    {
        const auto found = m_ids.constFind(word);
        if (found != m_ids.constEnd())
            return *found;
        const int id = static_cast<int>(m_ids.size());
        m_ids.insert(word, id);
        return id;
    }
    int count() const { return static_cast<int>(m_ids.size()); }

private:
    QHash<QString, int> m_ids;
};

// Lower-cased, punctuation trimmed from both ends, and "ve", "ive" and "i've" all written "ive": the comparison
// form the stitcher uses, which the clean-up's match form extends.
QString bareLowerWord(const QString& word);
// Each word turned into a form by `form`, in order.
template <typename Form>
QStringList formsOf(const QStringList& words, Form form)
{
    QStringList forms;
    forms.reserve(words.size());
    for (const QString& word : words)
        forms.append(form(word));
    return forms;
}
QStringList matchForms(const QStringList& words);
// tailRepeatsAfterFirstWord's test of whether the tail's first word carries on from the head's last word.
bool firstWordJoinsHead(const QString& first, const QString& last);

// Sizes of tailRepeatsAfterFirstWord, shared by the plain and the fast near-duplicate search.
constexpr qsizetype kFewestTailWordsAfterFirst = 9;
constexpr qsizetype kFewestRestWordsForAlignment = 8;
constexpr qsizetype kFewestRestWordsWithoutJoin = 12;
// What any two matching words have in common: both empty, or both non-empty with the same first code unit.
inline int matchKey(const QString& word)
{
    return word.isEmpty() ? -1 : word.front().unicode();
}
inline bool mayMatch(const QString& a, const QString& b)
{
    return matchKey(a) == matchKey(b);
}
// How two words (forms) are compared in a run; the clean-up passes use `wordsMatch`. Any other rule must be at
// least as strict: the search skips starts where `mayMatch` fails.
using WordMatch = bool (*)(const QString&, const QString&);
bool containsRun(Words words, Words run, WordMatch match);
bool containsRun(Words words, Words run);
// tailCoverage on forms: `reference` with empty forms kept, `tail` without empty forms.
double coverageOfForms(Words reference, const QStringList& nonEmptyTail);
bool tailRepeatsEarlierForms(Words forms, qsizetype start);

struct RepeatedTailStart {
    qsizetype position = 0;
    bool glued = false;  // found by the glued-anchor test: the word before it carries the text's first word
};
std::optional<RepeatedTailStart> findRepeatedTail(const QStringList& words);

// Trimming that keeps a question or exclamation mark ending the text, and the full stop of Chinese and Japanese:
// recogniser output loses no sentence type, and text of those scripts, joined without a blank, keeps what parts
// its sentences. A Latin full stop still goes.
QString trimKeepingSentenceEnd(QStringView text);
bool isSentenceEndMark(QChar c);

}  // namespace vesk::DictationTextCleanup::detail
