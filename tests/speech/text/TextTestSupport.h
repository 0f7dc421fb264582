#pragma once

#include "QtPrinters.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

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
