#include "TranscriptGenerator.h"

#include <cmath>
#include <random>
#include <vector>

namespace vesk::bench {

namespace {

const char* const kCommonWords[] = {
    "the", "to", "and", "a", "of", "I", "we", "you", "that", "it", "is", "in", "so", "for", "this", "on", "be",
    "have", "they", "just", "with", "think", "can", "do", "was", "are", "what", "but", "if", "know", "not",
    "about", "like", "at", "yeah", "going", "there", "get", "all", "one", "then", "would", "our", "from", "right",
    "okay", "will", "need", "some", "which", "more", "how", "as", "when", "maybe", "also", "really", "could",
    "next", "week", "team", "because", "time", "work", "make", "sure", "go", "see", "want", "people", "other",
    "project", "meeting", "customer", "launch", "plan", "budget", "numbers", "update", "today", "tomorrow",
    "again", "them", "their", "here", "now", "well", "good", "still", "already", "last", "new", "first",
    "should", "those", "these", "said", "thing", "things", "way", "back", "out", "up", "down", "over",
};

QString syllableWord(std::mt19937& random)
{
    static const char* const syllables[] = {"ra", "ven", "to", "mi", "sta", "lor", "pe", "an", "dre", "qui", "ne",
                                            "sol", "ber", "ti", "go", "ma", "ri", "con", "fel", "ux"};
    std::uniform_int_distribution<int> count(2, 4);
    std::uniform_int_distribution<int> pick(0, std::size(syllables) - 1);
    QString word;
    for (int i = count(random); i > 0; --i)
        word += QLatin1String(syllables[pick(random)]);
    return word;
}

class WordSource {
public:
    explicit WordSource(unsigned seed) : m_random(seed)
    {
        for (const char* word : kCommonWords)
            m_words.append(QString::fromLatin1(word));
        while (m_words.size() < 3000)
            m_words.append(syllableWord(m_random));
        // Zipf weights: the n-th word is about 1/n as frequent as the first.
        std::vector<double> weights;
        for (qsizetype i = 0; i < m_words.size(); ++i)
            weights.push_back(1.0 / std::pow(static_cast<double>(i + 1), 1.05));
        m_pick = std::discrete_distribution<qsizetype>(weights.begin(), weights.end());
    }

    QStringList sentence()
    {
        QStringList words;
        const int length = std::uniform_int_distribution<int>(4, 22)(m_random);
        for (int i = 0; i < length; ++i)
            words.append(m_words[m_pick(m_random)]);
        const int roll = std::uniform_int_distribution<int>(0, 99)(m_random);
        if (roll < 6)
            words.insert(1, words.mid(0, 2).join(u' '));  // "I think I think"
        else if (roll < 9)
            words.insert(words.size() / 2, words[words.size() / 2]);  // a doubled word
        words.front()[0] = words.front()[0].toUpper();
        if (length > 8 && roll % 3 == 0)
            words[length / 2] += u',';
        words.back() += roll < 10 ? u'?' : u'.';
        return words;
    }

    std::mt19937& random() { return m_random; }

private:
    std::mt19937 m_random;
    QStringList m_words;
    std::discrete_distribution<qsizetype> m_pick;
};

}  // namespace

QString generateTranscript(int words, unsigned seed)
{
    WordSource source(seed);
    QStringList text;
    while (text.size() < words)
        text += source.sentence().join(u' ').split(u' ');
    return text.first(words).join(u' ');
}

QStringList generateWindows(int windows, int wordsPerWindow, unsigned seed)
{
    WordSource source(seed);
    QStringList all;
    while (all.size() < windows * wordsPerWindow)
        all += source.sentence().join(u' ').split(u' ');
    QStringList result;
    for (int w = 0; w < windows; ++w) {
        const qsizetype start = std::max<qsizetype>(0, w * wordsPerWindow - 6);
        result.append(all.mid(start, wordsPerWindow + (w == 0 ? 0 : 6)).join(u' '));
    }
    return result;
}

}  // namespace vesk::bench
