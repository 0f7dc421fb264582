#include "widgets/TextBreaks.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>

namespace vesk {

QString withBreaksInOverlongWords(const QString& text, const QFont& font, int width)
{
    const QFontMetricsF metrics(font);
    QString broken;
    broken.reserve(text.size());
    QTextBoundaryFinder words(QTextBoundaryFinder::Line, text);
    qsizetype start = 0;
    for (qsizetype end = words.toNextBoundary(); end != -1; end = words.toNextBoundary()) {
        const QString word = text.mid(start, end - start);
        start = end;
        if (metrics.horizontalAdvance(word) <= width) {
            broken += word;
            continue;
        }
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, word);
        qsizetype from = 0;
        for (qsizetype to = characters.toNextBoundary(); to != -1; to = characters.toNextBoundary()) {
            if (from > 0)
                broken += QChar(0x200B);
            broken += word.mid(from, to - from);
            from = to;
        }
    }
    return broken;
}

}  // namespace vesk
