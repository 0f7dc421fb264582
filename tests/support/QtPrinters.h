#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <ostream>

// Readable gtest output for Qt strings: quoted, line breaks escaped, so that a failing row shows both texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    *out << '"' << shown.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '[';
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            *out << ", ";
        PrintTo(list[i], out);
    }
    *out << ']';
}


// A rectangle as "x,y w×h", for messages beside geometry checks.
inline std::ostream& operator<<(std::ostream& out, const QRect& rect)
{
    return out << rect.x() << ',' << rect.y() << ' ' << rect.width() << 'x' << rect.height();
}
