#include "meetingwindow/TranscriptTextLayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTransform>

namespace vesk {

TranscriptTextLayout::TranscriptTextLayout(const QString& text, const QFont& font)
    : m_font(font), m_words(words(text))
{
    const QFontMetricsF metrics(font);
    m_sizes.reserve(m_words.size());
    for (const QString& word : m_words)
        m_sizes.append({metrics.horizontalAdvance(word), metrics.height()});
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

QSizeF TranscriptTextLayout::sizeThatFits(std::optional<double> width) const
{
    return m_flow.sizeThatFits(width, m_sizes);
}

QList<QRectF> TranscriptTextLayout::wordRects(const QRectF& bounds) const
{
    const QList<QPointF> origins = m_flow.place(bounds, m_sizes);
    QList<QRectF> rects;
    rects.reserve(origins.size());
    for (qsizetype i = 0; i < origins.size(); ++i)
        rects.append(QRectF(origins[i], m_sizes[i]));
    return rects;
}

std::optional<qsizetype> TranscriptTextLayout::wordAt(const QRectF& bounds, const QPointF& point) const
{
    const QList<QRectF> rects = wordRects(bounds);
    for (qsizetype i = 0; i < rects.size(); ++i) {
        if (rects[i].contains(point))
            return i;
    }
    return std::nullopt;
}

void TranscriptTextLayout::paint(QPainter& painter, const QRectF& bounds, const QColor& color) const
{
    painter.save();
    painter.setFont(m_font);
    painter.setPen(color);
    const QList<QRectF> rects = wordRects(bounds);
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
    for (qsizetype i = 0; i < rects.size(); ++i)
        painter.drawStaticText(rects[i].topLeft(), m_staticWords[i]);
    painter.restore();
}

}  // namespace vesk
