#include "meetingwindow/TranscriptTextLayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTransform>
#include <algorithm>

namespace vesk {

TranscriptTextLayout::TranscriptTextLayout(const QString& text, const QFont& font)
    : m_font(font), m_words(words(text))
{
    const QFontMetricsF metrics(font);
    m_sizes.reserve(m_words.size());
    for (const QString& word : m_words) {
        m_sizes.append({metrics.horizontalAdvance(word), metrics.height()});
        m_widestWord = std::max(m_widestWord, m_sizes.last().width());
    }
}

QStringList TranscriptTextLayout::words(const QString& text)
{
    QStringList result;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool separator = i == text.size() || text.at(i).isSpace();
        if (separator && start >= 0) {
            result.append(text.mid(start, i - start));
            start = -1;
        } else if (!separator && start < 0) {
            start = i;
        }
    }
    return result;
}

QString TranscriptTextLayout::fixRequestText(const QString& word)
{
    // Punctuation is tested per code point so that characters outside the basic plane are judged whole.
    const QList<uint> points = word.toUcs4();
    qsizetype first = 0;
    qsizetype last = points.size();
    const auto isPunct = [](uint point) { return QChar::isPunct(char32_t(point)); };
    while (first < last && isPunct(points[first]))
        ++first;
    while (last > first && isPunct(points[last - 1]))
        --last;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData() + first), last - first);
}

QList<TranscriptTextLayout::Piece> TranscriptTextLayout::brokenWord(qsizetype word, double width) const
{
    // Breaks fall between grapheme clusters, so an accent or an emoji sequence is never split. Each piece takes as
    // many clusters as fit (at least one, so that even a zero width makes progress), measured as a whole because
    // kerning and shaping make a run narrower or wider than the sum of its characters.
    const QString& text = m_words[word];
    const QFontMetricsF metrics(m_font);
    QList<qsizetype> boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        boundaries.append(at);
    QList<Piece> pieces;
    qsizetype from = 0;
    qsizetype next = 0;  // index into boundaries of the first cluster end after `from`
    while (next < boundaries.size()) {
        qsizetype end = next;
        while (end + 1 < boundaries.size()
               && metrics.horizontalAdvance(text.mid(from, boundaries[end + 1] - from)) <= width)
            ++end;
        const qsizetype length = boundaries[end] - from;
        pieces.append({word, from, length, QRectF(QPointF(), QSizeF(metrics.horizontalAdvance(text.mid(from, length)),
                                                                   m_sizes[word].height()))});
        from = boundaries[end];
        next = end + 1;
    }
    return pieces;
}

QList<TranscriptTextLayout::Piece> TranscriptTextLayout::measuredPieces(std::optional<double> width) const
{
    QList<Piece> pieces;
    pieces.reserve(m_words.size());
    const bool breaks = width && m_widestWord > *width;
    for (qsizetype i = 0; i < m_words.size(); ++i) {
        if (breaks && m_sizes[i].width() > *width)
            pieces.append(brokenWord(i, *width));
        else
            pieces.append({i, 0, m_words[i].size(), QRectF(QPointF(), m_sizes[i])});
    }
    return pieces;
}

QSizeF TranscriptTextLayout::sizeThatFits(std::optional<double> width) const
{
    if (!width || m_widestWord <= *width)
        return m_flow.sizeThatFits(width, m_sizes);
    QList<QSizeF> sizes;
    for (const Piece& piece : measuredPieces(width))
        sizes.append(piece.rect.size());
    return m_flow.sizeThatFits(width, sizes);
}

QList<TranscriptTextLayout::Piece> TranscriptTextLayout::pieces(const QRectF& bounds) const
{
    QList<Piece> pieces = measuredPieces(bounds.width());
    QList<QSizeF> sizes;
    sizes.reserve(pieces.size());
    for (const Piece& piece : pieces)
        sizes.append(piece.rect.size());
    const QList<QPointF> origins = m_flow.place(bounds, sizes);
    for (qsizetype i = 0; i < origins.size(); ++i)
        pieces[i].rect.moveTopLeft(origins[i]);
    return pieces;
}

std::optional<qsizetype> TranscriptTextLayout::wordAt(const QRectF& bounds, const QPointF& point) const
{
    for (const Piece& piece : pieces(bounds)) {
        if (piece.rect.contains(point))
            return piece.word;
    }
    return std::nullopt;
}

void TranscriptTextLayout::paint(QPainter& painter, const QRectF& bounds, const QColor& color) const
{
    painter.save();
    painter.setFont(m_font);
    painter.setPen(color);
    const QList<Piece> placed = pieces(bounds);
    // Each word is drawn verbatim (plain text, never markup) from glyphs shaped once, at the first painting: a
    // list repaints the same rows at every change of the transcript.
    if (m_staticWords.size() != m_words.size()) {
        m_staticWords.clear();
        m_staticWords.reserve(m_words.size());
        for (const QString& word : m_words) {
            QStaticText staticWord(word);
            staticWord.setTextFormat(Qt::PlainText);
            staticWord.setPerformanceHint(QStaticText::AggressiveCaching);
            staticWord.prepare(QTransform(), m_font);
            m_staticWords.append(staticWord);
        }
    }
    for (const Piece& piece : placed) {
        const QString& word = m_words[piece.word];
        if (piece.length == word.size())
            painter.drawStaticText(piece.rect.topLeft(), m_staticWords[piece.word]);
        else
            painter.drawText(piece.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                             word.mid(piece.from, piece.length));
    }
    painter.restore();
}

}  // namespace vesk
