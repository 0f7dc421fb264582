#pragma once

#include <QStringList>

namespace vesk::test {

// The texts of a transcript's lines in order, live or as stored: what a check of which lines survived compares.
template <typename Segments>
QStringList textsOf(const Segments& segments)
{
    QStringList texts;
    for (const auto& segment : segments)
        texts.append(segment.text);
    return texts;
}

}  // namespace vesk::test
