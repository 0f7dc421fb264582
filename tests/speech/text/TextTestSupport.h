#pragma once

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

// gtest prints Qt strings readably, line breaks escaped, so a failing table row shows both texts.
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

// One row of an input → output table.
struct TextCase {
    const char* name;
    QString input;
    QString expected;
};

// Runs every row of a table through one text pass.
template <typename Pass>
void expectTable(Pass pass, const std::vector<TextCase>& cases)
{
    for (const TextCase& row : cases)
        EXPECT_EQ(pass(row.input), row.expected) << row.name;
}
