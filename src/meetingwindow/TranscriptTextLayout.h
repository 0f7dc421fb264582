#pragma once

#include "meetingwindow/FlowLayout.h"

#include <QFont>
#include <QList>
#include <QRectF>
#include <QStaticText>
#include <QString>
#include <QStringList>
#include <optional>

class QPainter;
class QColor;

namespace vesk {

// The words of one transcript segment laid out as a paragraph, with hit-testing: one object that a widget and a
// list delegate both use, so a long transcript can be painted row by row without one widget per word. Each word
// is measured by itself in the font and flowed with 4 points after it and 2 points between rows.
class TranscriptTextLayout {
public:
    static constexpr double wordSpacing = 4;
    static constexpr double rowSpacing = 2;

    TranscriptTextLayout(const QString& text, const QFont& font);

    // The text split at every white-space character, empty pieces dropped, in order.
    static QStringList words(const QString& text);
    // What a fix request hands on for `word`: the word without the punctuation at either end (symbols stay).
    static QString fixRequestText(const QString& word);

    const QStringList& wordList() const { return m_words; }
    const QList<QSizeF>& wordSizes() const { return m_sizes; }
    // The size the words need within `width` (none: one row).
    QSizeF sizeThatFits(std::optional<double> width) const;
    // The rectangle of each word when laid out in `bounds`.
    QList<QRectF> wordRects(const QRectF& bounds) const;
    // The index of the word under `point` when laid out in `bounds`; none between words.
    std::optional<qsizetype> wordAt(const QRectF& bounds, const QPointF& point) const;
    void paint(QPainter& painter, const QRectF& bounds, const QColor& color) const;

private:
    QFont m_font;
    QStringList m_words;
    QList<QSizeF> m_sizes;
    mutable QList<QStaticText> m_staticWords;  // the words shaped for painting, made at the first painting
    FlowLayout m_flow{wordSpacing, rowSpacing};
};

}  // namespace vesk
