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
// is measured by itself in the font and flowed with 4 points after it and 2 points between rows. A word wider than
// the line (a long URL, a run of characters with no space) is broken between characters into pieces that each fit,
// so nothing runs past the trailing edge.
class TranscriptTextLayout {
public:
    static constexpr double wordSpacing = 4;
    static constexpr double rowSpacing = 2;

    // One laid-out run of a word's characters: the whole word, or a piece of one broken over several rows.
    struct Piece {
        qsizetype word = 0;
        qsizetype from = 0;  // the first character of the piece inside its word
        qsizetype length = 0;
        QRectF rect;

        bool operator==(const Piece&) const = default;
    };

    TranscriptTextLayout(const QString& text, const QFont& font);

    // The text split at every white-space character, empty pieces dropped, in order.
    static QStringList words(const QString& text);
    // What a fix request hands on for `word`: the word without the punctuation at either end (symbols stay).
    static QString fixRequestText(const QString& word);

    const QStringList& wordList() const { return m_words; }
    const QList<QSizeF>& wordSizes() const { return m_sizes; }
    // The size the words need within `width` (none: one row, nothing broken).
    QSizeF sizeThatFits(std::optional<double> width) const;
    // The pieces of the words when laid out in `bounds`, in reading order; a word that fits is one piece.
    QList<Piece> pieces(const QRectF& bounds) const;
    // The index of the word under `point` when laid out in `bounds`; none between words.
    std::optional<qsizetype> wordAt(const QRectF& bounds, const QPointF& point) const;
    void paint(QPainter& painter, const QRectF& bounds, const QColor& color) const;

private:
    // The pieces of every word within `width`, each sized and placed at the origin.
    QList<Piece> measuredPieces(std::optional<double> width) const;
    QList<Piece> brokenWord(qsizetype word, double width) const;

    QFont m_font;
    QStringList m_words;
    QList<QSizeF> m_sizes;
    double m_widestWord = 0;
    mutable QList<QStaticText> m_staticWords;  // the words shaped for painting, made at the first painting
    FlowLayout m_flow{wordSpacing, rowSpacing};
};

}  // namespace vesk
