#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace vesk {

// The language the recogniser reported for a meeting's speech (a language code such as "pl"): the one it reported
// for most of the chunks it recognised, the earliest reported of equals. A recogniser told the language reports
// that one; one left to detect it reports what it found. A meeting taken from disk starts from the language its
// files kept, counted as many times as it has lines, so that a few chunks after a resume do not outvote it.
class RecognisedLanguage {
public:
    // One recognised chunk; an empty code (nothing recognised) is not counted.
    void note(const QString& code);
    // The language kept with a meeting read from disk, in place of everything counted so far.
    void restore(const std::optional<QString>& code, qint64 lines);
    void reset() { m_counts.clear(); }
    // None before any chunk was recognised and for a meeting whose files kept none.
    std::optional<QString> code() const;

private:
    struct Count {
        QString code;
        qint64 chunks = 0;
    };
    QList<Count> m_counts;  // in the order the languages were first reported
};

}  // namespace vesk
