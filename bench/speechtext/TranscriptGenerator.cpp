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

// Words of a meeting in Chinese, the frequent ones first.
const char16_t* const kChineseWords[] = {
    u"的", u"我们", u"这个", u"了", u"是", u"一下", u"就是", u"然后", u"大家", u"在", u"项目", u"客户", u"需要",
    u"可能", u"今天", u"下周", u"还是", u"已经", u"觉得", u"应该", u"问题", u"方案", u"时间", u"计划", u"进度",
    u"会议", u"预算", u"报告", u"团队", u"数据", u"系统", u"测试", u"上线", u"市场", u"产品", u"销售", u"目标",
    u"季度", u"负责", u"安排", u"确认", u"完成", u"因为", u"所以", u"但是", u"如果", u"没有", u"现在", u"后面",
    u"合同", u"价格", u"成本", u"用户", u"反馈", u"功能", u"版本", u"设计", u"开发", u"部门", u"经理", u"同事",
    u"邮件", u"文档", u"资料", u"和", u"也", u"就", u"都", u"要", u"会", u"把", u"给", u"说", u"看", u"做", u"有",
    u"先", u"再", u"比较", u"重要", u"情况", u"讨论", u"准备", u"发给", u"介绍", u"增加", u"减少", u"百分之十",
};

class ChineseWordSource {
public:
    explicit ChineseWordSource(unsigned seed) : m_random(seed)
    {
        std::vector<double> weights;
        for (size_t i = 0; i < std::size(kChineseWords); ++i)
            weights.push_back(1.0 / std::pow(static_cast<double>(i + 1), 0.8));
        m_pick = std::discrete_distribution<size_t>(weights.begin(), weights.end());
    }

    // A sentence as words, its marks attached to the word before them.
    QStringList sentence()
    {
        QStringList words;
        const int length = std::uniform_int_distribution<int>(4, 16)(m_random);
        for (int i = 0; i < length; ++i)
            words.append(QString::fromUtf16(kChineseWords[m_pick(m_random)]));
        const int roll = std::uniform_int_distribution<int>(0, 99)(m_random);
        if (length > 8 && roll % 2 == 0)
            words[length / 2] += u'，';
        words.back() += roll < 10 ? u'？' : u'。';
        return words;
    }

private:
    std::mt19937 m_random;
    std::discrete_distribution<size_t> m_pick;
};

qsizetype characterCount(const QStringList& words)
{
    qsizetype count = 0;
    for (const QString& word : words)
        count += word.size();
    return count;
}

}  // namespace

QString generateChineseTranscript(int characters, unsigned seed)
{
    ChineseWordSource source(seed);
    QString text;
    while (text.size() < characters)
        text += source.sentence().join(QString());
    return text;
}

QStringList generateChineseWindows(int windows, int charactersPerWindow, int overlapCharacters, unsigned seed)
{
    ChineseWordSource source(seed);
    QStringList words;
    QStringList result;
    qsizetype start = 0;
    while (result.size() < windows) {
        QStringList window;
        qsizetype end = start;
        while (characterCount(window) < charactersPerWindow) {
            while (end >= words.size())
                words += source.sentence();
            window.append(words[end++]);
        }
        result.append(window.join(QString()));
        // The next window starts early enough to say the last `overlapCharacters` again.
        qsizetype repeated = 0;
        start = end;
        while (start > 0 && repeated < overlapCharacters)
            repeated += words[--start].size();
    }
    return result;
}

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
