#include "ReferencePasses.h"

#include "speech/text/DictationTextCleanup.h"
#include "speech/text/TextUnits.h"

#include <QSet>

namespace vesk::test::ReferencePasses {

namespace DTC = DictationTextCleanup;

namespace {

qsizetype aligned(const QStringList& window, const QStringList& run)
{
    qsizetype count = 0;
    for (qsizetype j = 0; j < std::min(window.size(), run.size()); ++j) {
        if (DTC::wordsMatch(window[j], run[j]))
            ++count;
    }
    return count;
}

double setShare(const QStringList& words, const QSet<QString>& known)
{
    qsizetype count = 0;
    for (const QString& word : words) {
        if (known.contains(word))
            ++count;
    }
    return static_cast<double>(count) / static_cast<double>(words.size());
}

bool alignsAtLeast(const QStringList& head, const QStringList& run, double share)
{
    const std::optional<qsizetype> offset = DTC::bestAlignmentOffset(head, run);
    if (!offset || *offset + run.size() > head.size())
        return false;
    return static_cast<double>(aligned(head.mid(*offset, run.size()), run)) / static_cast<double>(run.size())
        >= share;
}

bool isNearDuplicate(const QStringList& forms, qsizetype length)
{
    const qsizetype n = forms.size();
    const QStringList head = forms.first(n - length);
    const QStringList tail = forms.sliced(n - length);
    const QStringList rest = tail.mid(1);
    if (DTC::containsWordRun(head, tail))
        return true;
    if (rest.size() >= 8 && DTC::containsWordRun(head, rest))
        return true;
    if (DTC::tailRepeatsAfterFirstWord(head, tail))
        return true;
    QSet<QString> known;
    for (const QString& form : head) {
        if (!form.isEmpty())
            known.insert(form);
    }
    if (setShare(tail, known) >= 0.85 && alignsAtLeast(head, tail, 0.8))
        return true;
    return rest.size() >= 8 && setShare(rest, known) >= 0.9 && alignsAtLeast(head, rest, 0.85);
}

}  // namespace

QString removeRepeatedPhrases(const QString& text)
{
    QStringList words = TextUnits::words(text);
    if (words.size() < 4)
        return text;
    bool removed = true;
    while (removed) {
        removed = false;
        const qsizetype n = words.size();
        for (qsizetype k = std::min<qsizetype>(n / 2, 64); k >= 2 && !removed; --k) {
            for (qsizetype i = 0; i + 2 * k <= n && !removed; ++i) {
                bool equal = true;
                for (qsizetype j = 0; j < k && equal; ++j)
                    equal = words[i + j].toLower() == words[i + k + j].toLower();
                if (equal) {
                    words.remove(i + k, k);
                    removed = true;
                }
            }
        }
    }
    return TextUnits::joinWords(words);
}

QString removeNearDuplicateTail(const QString& text)
{
    QStringList words = TextUnits::words(text);
    if (words.size() < 16)
        return text;
    bool removedAny = false;
    bool removed = true;
    while (removed && words.size() >= 16) {
        removed = false;
        QStringList forms;
        for (const QString& word : words)
            forms.append(DTC::matchForm(word));
        for (qsizetype length = forms.size() / 2; length >= 8 && !removed; --length) {
            if (isNearDuplicate(forms, length)) {
                words.resize(words.size() - length);
                removed = true;
                removedAny = true;
            }
        }
    }
    if (removedAny)
        DTC::trimGluedLastWord(words);
    return TextUnits::joinWords(words);
}

}  // namespace vesk::test::ReferencePasses
