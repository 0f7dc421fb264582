#include "core/SentenceEnds.h"

namespace vesk::SentenceEnds {

namespace {

bool isFullStop(QChar c)
{
    return c == u'.' || c == u'\uFF0E';
}

}  // namespace

bool isLatinMark(QChar c)
{
    return latinMarks.contains(c);
}

bool isUnspacedScriptMark(QChar c)
{
    return unspacedScriptMarks.contains(c);
}

bool isMark(QChar c)
{
    return isLatinMark(c) || isUnspacedScriptMark(c);
}

bool closesSentenceAt(QStringView text, qsizetype index)
{
    if (index < 0 || index >= text.size() || !isMark(text[index]))
        return false;
    const bool betweenDigits = index > 0 && index + 1 < text.size() && text[index - 1].isDigit()
        && text[index + 1].isDigit();
    return !(isFullStop(text[index]) && betweenDigits);
}

QStringList cutAfterEnds(QStringView text)
{
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!closesSentenceAt(text, i))
            continue;
        qsizetype end = i + 1;
        while (end < text.size() && closesSentenceAt(text, end))
            ++end;
        pieces.append(text.sliced(start, end - start).toString());
        start = end;
        i = end - 1;
    }
    if (start < text.size())
        pieces.append(text.sliced(start).toString());
    return pieces;
}

}  // namespace vesk::SentenceEnds
