#include "core/WordSplitter.h"

#include <QChar>

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace vesk::WordSplitter {
namespace {

// Below Thai nothing is written without spaces; most text never gets past this test.
constexpr char32_t firstUnspacedCodePoint = 0x0E00;

char32_t codePointAt(QStringView text, qsizetype& i)
{
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[++i]);
    return c.unicode();
}

char32_t lastCodePoint(QStringView text)
{
    const qsizetype n = text.size();
    if (n >= 2 && text[n - 1].isLowSurrogate() && text[n - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[n - 2], text[n - 1]);
    return text[n - 1].unicode();
}

char32_t firstCodePoint(QStringView text)
{
    qsizetype i = 0;
    return codePointAt(text, i);
}

struct Segment {
    QStringView text;
    bool unspaced = false;  // holds a character of an unspaced script
    bool cjkPunctuation = false;  // ideographic punctuation and nothing else
    bool wordLike = false;  // holds a letter or a digit
    bool opening = false;  // an opening bracket or quote and nothing else
};

Segment classify(QStringView text)
{
    Segment segment{text};
    bool allCjkPunctuation = true;
    bool allOpening = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char32_t c = codePointAt(text, i);
        segment.unspaced = segment.unspaced || isUnspacedScriptCharacter(c);
        segment.wordLike = segment.wordLike || QChar::isLetterOrNumber(c);
        allCjkPunctuation = allCjkPunctuation && isCjkPunctuation(c) && !QChar::isLetterOrNumber(c);
        const QChar::Category category = QChar::category(c);
        allOpening = allOpening
            && (category == QChar::Punctuation_Open || category == QChar::Punctuation_InitialQuote);
    }
    segment.cjkPunctuation = allCjkPunctuation;
    segment.opening = allOpening && !segment.wordLike;
    return segment;
}

// The segment `first` and `second` make together, when `second` follows `first` in the same text: what classify()
// gives for the whole, from the two classes alone. A segment that holds a letter or digit is never an opening one,
// so both being openings says that every character of the whole is one and none is a letter or digit.
Segment joined(const Segment& first, const Segment& second)
{
    Segment segment{QStringView(first.text.data(), second.text.data() + second.text.size())};
    segment.unspaced = first.unspaced || second.unspaced;
    segment.wordLike = first.wordLike || second.wordLike;
    segment.cjkPunctuation = first.cjkPunctuation && second.cjkPunctuation;
    segment.opening = first.opening && second.opening;
    return segment;
}

// Latin letters, digits and signs: "e", "-" and "mail" are one stretch again. Ideographic punctuation is not, so
// that "。" after Chinese is not glued onto the Latin word that follows it.
bool isPlain(const Segment& segment)
{
    return !segment.unspaced && !segment.cjkPunctuation;
}

// Each thread keeps its own: an ICU break iterator holds the text it walks and is not safe to share.
icu::BreakIterator* threadSegmenter()
{
    thread_local const std::unique_ptr<icu::BreakIterator> segmenter = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return segmenter.get();
}

// The dictionary segments of one piece without white space, with the Latin stretches between them put back
// together: "CRM系统" gives "CRM" and "系统", "e-mail" inside Chinese stays "e-mail".
QList<Segment> dictionarySegments(QStringView piece)
{
    QList<Segment> segments;
    icu::BreakIterator* segmenter = threadSegmenter();
    if (!segmenter) {
        segments.append(classify(piece));
        return segments;
    }
    const icu::UnicodeString text(false, reinterpret_cast<const char16_t*>(piece.utf16()),
                                  static_cast<int32_t>(piece.size()));
    segmenter->setText(text);
    int32_t start = segmenter->first();
    for (int32_t end = segmenter->next(); end != icu::BreakIterator::DONE; start = end, end = segmenter->next()) {
        const Segment segment = classify(piece.sliced(start, end - start));
        if (!segments.isEmpty() && isPlain(segment) && isPlain(segments.last())) {
            segments.last() = joined(segments.last(), segment);
        } else {
            segments.append(segment);
        }
    }
    // The segmenter keeps a pointer to the text, which goes out of scope here.
    segmenter->setText(icu::UnicodeString());
    return segments;
}

// The words of one piece of an unspaced script; punctuation is never a word of its own: an opening bracket or
// quote goes with the word after it, anything else with the word before it (or after it at the piece's start).
template <typename OnWord>
void splitUnspacedPiece(QStringView piece, OnWord&& onWord)
{
    QStringList pieceWords;
    QString pending;
    for (const Segment& segment : dictionarySegments(piece)) {
        if (segment.wordLike) {
            pieceWords.append(std::exchange(pending, QString()) + segment.text.toString());
        } else if (!segment.opening && pending.isEmpty() && !pieceWords.isEmpty()) {
            pieceWords.last() += segment.text;
        } else {
            pending += segment.text;
        }
    }
    if (!pending.isEmpty()) {
        if (pieceWords.isEmpty())
            pieceWords.append(pending);
        else
            pieceWords.last() += pending;
    }
    for (qsizetype i = 0; i < pieceWords.size(); ++i)
        onWord(pieceWords[i], i == 0);
}

// Calls `onWord(word, firstOfPiece)` for every word of the text, in order.
template <typename OnWord>
void forEachWord(QStringView text, OnWord&& onWord)
{
    qsizetype start = -1;
    bool unspaced = false;
    const auto endPiece = [&](qsizetype end) {
        const QStringView piece = text.sliced(start, end - start);
        if (unspaced)
            splitUnspacedPiece(piece, onWord);
        else
            onWord(piece.toString(), true);
        start = -1;
        unspaced = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Every white-space character lies in the Basic Multilingual Plane.
        if (text[i].isSpace()) {
            if (start >= 0)
                endPiece(i);
            continue;
        }
        if (start < 0)
            start = i;
        if (!unspaced && text[i].unicode() >= firstUnspacedCodePoint)
            unspaced = isUnspacedScriptCharacter(codePointAt(text, i));
        else if (text[i].isHighSurrogate())
            ++i;
    }
    if (start >= 0)
        endPiece(text.size());
}

}  // namespace

bool isUnspacedScriptCharacter(char32_t c)
{
    if (c < firstUnspacedCodePoint)
        return false;
    // Hiragana and Katakana blocks whole: the prolonged sound mark and the voicing marks are of no script of their own.
    if (c >= 0x3040 && c <= 0x30FF)
        return true;
    switch (QChar::script(c)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Thai:
    case QChar::Script_Lao:
    case QChar::Script_Khmer:
    case QChar::Script_Myanmar:
        return true;
    default:
        return false;
    }
}

bool isCjkPunctuation(char32_t c)
{
    return (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF);
}

bool hasUnspacedScript(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].unicode() >= firstUnspacedCodePoint && isUnspacedScriptCharacter(codePointAt(text, i)))
            return true;
    }
    return false;
}

QList<Word> split(QStringView text)
{
    QList<Word> result;
    forEachWord(text, [&](QString word, bool firstOfPiece) {
        const bool afterSpace = firstOfPiece && !result.isEmpty();
        result.append(Word{std::move(word), afterSpace});
    });
    return result;
}

QStringList words(QStringView text)
{
    QStringList result;
    forEachWord(text, [&](QString word, bool) { result.append(std::move(word)); });
    return result;
}

QString join(const QList<Word>& words)
{
    return join(words, {});
}

QString join(const QList<Word>& words, const QList<bool>& keep)
{
    QString text;
    bool spaceSinceKept = false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        spaceSinceKept = spaceSinceKept || words[i].afterSpace;
        if (i < keep.size() && !keep[i])
            continue;
        if (!text.isEmpty() && spaceSinceKept)
            text += QLatin1Char(' ');
        text += words[i].text;
        spaceSinceKept = false;
    }
    return text;
}

bool needsBlankAtSeam(QStringView left, QStringView right)
{
    if (left.isEmpty() || right.isEmpty())
        return false;
    const auto closesUp = [](char32_t c) { return isUnspacedScriptCharacter(c) || isCjkPunctuation(c); };
    return !(closesUp(lastCodePoint(left)) && closesUp(firstCodePoint(right)));
}

QString joinAtSeam(const QString& left, const QString& right)
{
    return needsBlankAtSeam(left, right) ? left + QLatin1Char(' ') + right : left + right;
}

QString joinAtSeams(const QStringList& texts)
{
    QString joined;
    for (const QString& text : texts) {
        if (needsBlankAtSeam(joined, text))
            joined += QLatin1Char(' ');
        joined += text;
    }
    return joined;
}

}  // namespace vesk::WordSplitter
