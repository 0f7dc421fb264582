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

QStringList matchForms(const QStringList& words);
// Both empty, or both non-empty with the same first code unit: what any two matching words have in common.
inline bool mayMatch(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() && b.isEmpty();
    return a.front() == b.front();
}
bool containsRun(Words words, Words run);
// tailCoverage on forms: `reference` with empty forms kept, `tail` without empty forms.
double coverageOfForms(Words reference, const QStringList& nonEmptyTail);
bool tailRepeatsEarlierForms(Words forms, qsizetype start);

struct RepeatedTailStart {
    qsizetype position = 0;
    bool glued = false;  // found by the glued-anchor test: the word before it carries the text's first word
};
std::optional<RepeatedTailStart> findRepeatedTail(const QStringList& words);

// Trimming that keeps a question or exclamation mark ending the text: recogniser output loses no sentence type.
QString trimKeepingSentenceEnd(QStringView text);
bool isSentenceEndMark(QChar c);

}  // namespace vesk::DictationTextCleanup::detail
