#pragma once

#include <QString>

// Window-by-window forms of the two repeat passes whose library versions use faster searches. They follow the
// rules step by step, with no shortcut, so that the library's results can be checked against them on many texts.
namespace vesk::test::ReferencePasses {

QString removeRepeatedPhrases(const QString& text);
QString removeNearDuplicateTail(const QString& text);

}  // namespace vesk::test::ReferencePasses
