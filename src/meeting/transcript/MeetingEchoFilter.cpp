#include "meeting/transcript/MeetingEchoFilter.h"

#include "core/SentenceEnds.h"
#include "core/WordSplitter.h"

#include <algorithm>
#include <cmath>

namespace vesk::MeetingEchoFilter {

namespace {

// Thresholds of the echo tests.
constexpr int shortCandidateWords = 3;        // this many words or fewer are never an echo
constexpr int minimumContentWords = 5;
constexpr double contentMatchRatio = 0.7;
constexpr int orderOverlapWords = 80;
constexpr double orderOverlapRatio = 0.55;
constexpr int minimumWindowWords = 4;
constexpr int maximumWindowWords = 24;
constexpr int minimumUnspacedRunLetters = 10;  // a run in a script without spaces, besides its 4 words
constexpr int minimumContentLength = 3;
constexpr int fewKeptTotalWords = 5;
constexpr double fewKeptRatio = 0.35;
constexpr int fewKeptWords = 3;
constexpr int manyKeptWords = 4;
constexpr double manyKeptContentRatio = 0.5;
constexpr int shortKeptMinimum = 3;
constexpr int shortKeptMaximum = 8;
constexpr double shortKeptContentRatio = 0.85;
// Spoken length of a draft: this per word, within the bounds below.
constexpr double secondsPerToken = 0.4;
constexpr double minimumSpokenSeconds = 1.2;
constexpr double maximumSpokenSeconds = 20.0;

bool isPunctuation(QChar c)
{
    switch (c.category()) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
        return true;
    default:
        return false;
    }
}

QStringList normalizedWordsOf(const QStringList& tokens)
{
    QStringList words;
    words.reserve(tokens.size());
    for (const QString& token : tokens)
        words.append(normalizedWord(token));
    return words;
}

QStringList nonEmpty(QStringList words)
{
    words.removeAll(QString());
    return words;
}

QString joined(const QStringList& words)
{
    return words.join(QLatin1Char(' '));
}

// Whether the context holds the run of words as whole words: "so we can start" is not in "also we can start".
// Both are normalized word lists joined by single blanks.
bool containsRun(const QString& context, const QString& run)
{
    return (QLatin1Char(' ') + context + QLatin1Char(' ')).contains(QLatin1Char(' ') + run + QLatin1Char(' '));
}

int lettersIn(const QString& word)
{
    const QList<uint> codePoints = word.toUcs4();
    return static_cast<int>(
        std::count_if(codePoints.begin(), codePoints.end(), [](uint c) { return QChar::isLetterOrNumber(c); }));
}

bool endsSentence(const QString& word)
{
    return !word.isEmpty() && SentenceEnds::isUnspacedScriptMark(word.back());
}

double seconds(const QDateTime& from, const QDateTime& to)
{
    return static_cast<double>(from.msecsTo(to)) / 1000.0;
}

double spokenSeconds(const MeetingSegmentDraft& draft)
{
    const double length = secondsPerToken * std::max<qsizetype>(tokens(draft.text).size(), 1);
    return std::clamp(length, minimumSpokenSeconds, maximumSpokenSeconds);
}

}  // namespace

QStringList tokens(const QString& text)
{
    return WordSplitter::words(text);
}

QString normalizedWord(const QString& token)
{
    const QString lower = token.toLower();
    qsizetype begin = 0;
    qsizetype end = lower.size();
    while (begin < end && isPunctuation(lower.at(begin)))
        ++begin;
    while (end > begin && isPunctuation(lower.at(end - 1)))
        --end;
    return lower.mid(begin, end - begin);
}

QStringList normalizedWords(const QString& text)
{
    return normalizedWordsOf(tokens(text));
}

const QSet<QString>& stopWords()
{
    static const QSet<QString> words{
        "the", "and", "you", "for", "was", "that", "this", "with", "have", "are", "but", "not", "they", "his",
        "her", "she", "him", "from", "had", "were", "been", "has", "will", "would", "could", "should", "about",
        "into", "than", "then", "them", "their", "there", "what", "when", "where", "which", "who", "how", "why",
        "can", "all", "one", "out", "our", "also", "just", "like", "very", "more", "some", "because", "your",
        "youre", "dont", "didnt", "its", "im", "ive", "ill", "too", "got", "get", "now", "here", "over", "after",
        "before", "onto", "yeah", "yes", "okay", "well", "know", "think", "really", "much", "many", "back", "kind",
        "sort"};
    return words;
}

QStringList contentWords(const QStringList& normalizedWords)
{
    QStringList result;
    for (const QString& word : normalizedWords) {
        if (word.size() >= minimumContentLength && !stopWords().contains(word))
            result.append(word);
    }
    return result;
}

int commonSubsequenceLength(const QStringList& first, const QStringList& second)
{
    if (first.isEmpty() || second.isEmpty())
        return 0;
    QList<int> previous(second.size() + 1, 0);
    QList<int> current(second.size() + 1, 0);
    for (const QString& word : first) {
        for (qsizetype j = 1; j <= second.size(); ++j)
            current[j] = word == second[j - 1] ? previous[j - 1] + 1 : std::max(current[j - 1], previous[j]);
        std::swap(previous, current);
    }
    return previous.last();
}

bool isLikelyEcho(const QString& candidate, const QString& context)
{
    const QStringList a = nonEmpty(normalizedWords(candidate));
    const QStringList b = nonEmpty(normalizedWords(context));
    if (a.size() <= shortCandidateWords || b.isEmpty())
        return false;
    if (containsRun(joined(b), joined(a)))
        return true;
    const QStringList contentA = contentWords(a);
    const QStringList contentB = contentWords(b);
    if (contentA.size() >= minimumContentWords && !contentB.isEmpty()) {
        const QSet<QString> contextSet(contentB.begin(), contentB.end());
        const auto matches = std::count_if(contentA.begin(), contentA.end(),
                                           [&](const QString& word) { return contextSet.contains(word); });
        if (static_cast<double>(matches) / static_cast<double>(contentA.size()) >= contentMatchRatio)
            return true;
    }
    if (a.size() == shortCandidateWords + 1)
        return false;
    const int overlap = commonSubsequenceLength(a.mid(0, orderOverlapWords), b.mid(0, orderOverlapWords));
    return static_cast<double>(overlap) / static_cast<double>(a.size()) >= orderOverlapRatio;
}

bool isEchoRun(const QStringList& writtenWords, qsizetype from, qsizetype length)
{
    if (length < minimumWindowWords || from < 0 || from + length > writtenWords.size())
        return false;
    const QStringList run = writtenWords.mid(from, length);
    if (std::none_of(run.begin(), run.end(), [](const QString& word) { return WordSplitter::hasUnspacedScript(word); }))
        return true;
    if (std::any_of(run.begin(), run.end() - 1, endsSentence))
        return false;
    int letters = 0;
    for (const QString& word : run)
        letters += lettersIn(word);
    return letters >= minimumUnspacedRunLetters;
}

QList<bool> echoKeepMask(const QStringList& candidateWords, const QStringList& contextWords)
{
    return echoKeepMask(candidateWords, contextWords, candidateWords);
}

QList<bool> echoKeepMask(const QStringList& candidateWords, const QStringList& contextWords,
                         const QStringList& writtenWords)
{
    QList<bool> keep(candidateWords.size(), true);
    if (candidateWords.size() < minimumWindowWords || contextWords.size() < minimumWindowWords)
        return keep;
    const QString context = joined(contextWords);
    qsizetype i = 0;
    while (i < candidateWords.size()) {
        const qsizetype remaining = candidateWords.size() - i;
        qsizetype matched = 0;
        if (remaining >= minimumWindowWords) {
            for (qsizetype length = std::min<qsizetype>(remaining, maximumWindowWords); length >= minimumWindowWords;
                 --length) {
                if (containsRun(context, joined(candidateWords.mid(i, length)))
                    && isEchoRun(writtenWords, i, length)) {
                    matched = length;
                    break;
                }
            }
        }
        if (matched == 0) {
            ++i;
            continue;
        }
        std::fill(keep.begin() + i, keep.begin() + i + matched, false);
        i += matched;
    }
    return keep;
}

std::optional<QString> containsEchoWindow(const QString& candidate, const QString& context)
{
    const QList<WordSplitter::Word> candidateTokens = WordSplitter::split(candidate);
    const QStringList contextTokens = tokens(context);
    if (candidateTokens.isEmpty())
        return std::nullopt;
    if (contextTokens.isEmpty())
        return candidate.trimmed();
    QStringList writtenWords;
    writtenWords.reserve(candidateTokens.size());
    for (const WordSplitter::Word& token : candidateTokens)
        writtenWords.append(token.text);
    const QStringList candidateWords = normalizedWordsOf(writtenWords);
    const QStringList contextWords = normalizedWordsOf(contextTokens);
    if (containsRun(joined(contextWords), joined(candidateWords)) && isEchoRun(writtenWords, 0, writtenWords.size()))
        return std::nullopt;

    const QList<bool> keep = echoKeepMask(candidateWords, contextWords, writtenWords);
    qsizetype k = 0;
    QStringList keptContent;
    for (qsizetype i = 0; i < candidateTokens.size(); ++i) {
        if (!keep[i])
            continue;
        ++k;
        if (candidateWords[i].size() >= minimumContentLength)
            keptContent.append(candidateWords[i]);
    }
    // Kept words close up again where the candidate had no space between them, as in Chinese or Japanese.
    const QString residual = WordSplitter::join(candidateTokens, keep).trimmed();
    if (residual.isEmpty())
        return std::nullopt;
    const auto total = candidateTokens.size();
    if (total >= fewKeptTotalWords && static_cast<double>(k) / static_cast<double>(total) < fewKeptRatio
        && k <= fewKeptWords)
        return std::nullopt;
    // In a script without spaces a word of 3 letters is as often a verb ending or half of a compound as a word of
    // its own: such words shared with the context do not make a line an echo; only its runs (above) do.
    if (std::any_of(writtenWords.begin(), writtenWords.end(),
                    [](const QString& word) { return WordSplitter::hasUnspacedScript(word); }))
        return residual;

    QSet<QString> contextSet;
    for (const QString& word : contextWords) {
        if (word.size() >= minimumContentLength)
            contextSet.insert(word);
    }
    const auto found = std::count_if(keptContent.begin(), keptContent.end(),
                                     [&](const QString& word) { return contextSet.contains(word); });
    const double ratio = static_cast<double>(found) / static_cast<double>(std::max<qsizetype>(keptContent.size(), 1));
    if (k > manyKeptWords && ratio >= manyKeptContentRatio)
        return std::nullopt;
    if (k >= shortKeptMinimum && k <= shortKeptMaximum && keptContent.size() >= 2 && ratio >= shortKeptContentRatio)
        return std::nullopt;
    return residual;
}

QList<MeetingSegmentDraft> nearbyThemDrafts(const MeetingSegmentDraft& meDraft,
                                            const QList<MeetingSegmentDraft>& themDrafts)
{
    QList<MeetingSegmentDraft> near;
    const double meLength = spokenSeconds(meDraft);
    for (const MeetingSegmentDraft& them : themDrafts) {
        const double offset = seconds(meDraft.date, them.date);  // them − me
        const bool close = std::abs(offset) <= nearbySeconds;
        const bool overlapping = 0 < offset + spokenSeconds(them) && offset < meLength;
        if (close || overlapping)
            near.append(them);
    }
    return near;
}

QString themTextAround(const QDateTime& date, const QList<MeetingSegmentDraft>& themDrafts)
{
    const QDateTime from = date.addMSecs(static_cast<qint64>(-contextWindowSeconds * 1000));
    const QDateTime to = date.addMSecs(static_cast<qint64>(contextWindowSeconds * 1000));
    auto it = std::partition_point(themDrafts.begin(), themDrafts.end(),
                                   [&](const MeetingSegmentDraft& draft) { return draft.date < from; });
    QStringList texts;
    for (; it != themDrafts.end() && it->date <= to; ++it)
        texts.append(it->text);
    return joined(texts);
}

QList<MeetingSegmentDraft> stripEcho(const QList<MeetingSegmentDraft>& drafts)
{
    QList<MeetingSegmentDraft> them;
    for (const MeetingSegmentDraft& draft : drafts) {
        if (!draft.isMeDraft())
            them.append(draft);
    }
    if (them.isEmpty())
        return drafts;
    std::stable_sort(them.begin(), them.end(),
                     [](const MeetingSegmentDraft& a, const MeetingSegmentDraft& b) { return a.date < b.date; });

    QList<MeetingSegmentDraft> result;
    for (const MeetingSegmentDraft& draft : drafts) {
        if (!draft.isMeDraft()) {
            result.append(draft);
            continue;
        }
        const QList<MeetingSegmentDraft> near = nearbyThemDrafts(draft, them);
        QString context;
        if (near.isEmpty()) {
            context = themTextAround(draft.date, them);
        } else {
            QStringList texts;
            for (const MeetingSegmentDraft& t : near)
                texts.append(t.text);
            context = joined(texts);
        }
        if (context.trimmed().isEmpty() || (!near.isEmpty() && !isLikelyEcho(draft.text, context))) {
            result.append(draft);
            continue;
        }
        const auto residual = containsEchoWindow(draft.text, context);
        if (!residual && !near.isEmpty())
            continue;  // an echo of speech close by: dropped
        MeetingSegmentDraft kept = draft;
        if (residual)
            kept.text = *residual;
        result.append(kept);  // the wide context may shorten a draft but never removes it
    }
    return result;
}

}  // namespace vesk::MeetingEchoFilter
