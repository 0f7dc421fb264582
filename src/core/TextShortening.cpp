#include "core/TextShortening.h"

#include <QTextBoundaryFinder>

namespace vesk::TextShortening {

namespace {

const QChar kEllipsis(0x2026);

// Code-unit offset just past the first `count` user-perceived characters, and whether the text goes on after it.
struct Cut {
    qsizetype offset = 0;
    bool more = false;
};

Cut cutAfter(QStringView text, qsizetype count)
{
    if (count <= 0)
        return {0, !text.isEmpty()};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype seen = 0;
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary()) {
        if (++seen == count)
            return {at, at < text.size()};
    }
    return {text.size(), false};
}

}  // namespace

qsizetype length(QStringView text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString first(QStringView text, qsizetype count)
{
    return text.first(cutAfter(text, count).offset).toString();
}

QString shortened(QStringView text, qsizetype longest, qsizetype kept)
{
    if (!cutAfter(text, longest).more)
        return text.toString();
    return text.first(cutAfter(text, kept).offset).toString() + kEllipsis;
}

}  // namespace vesk::TextShortening
