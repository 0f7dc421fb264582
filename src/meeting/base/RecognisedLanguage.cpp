#include "meeting/base/RecognisedLanguage.h"

#include <algorithm>

namespace vesk {

void RecognisedLanguage::note(const QString& code)
{
    if (code.isEmpty())
        return;
    const auto it = std::find_if(m_counts.begin(), m_counts.end(), [&](const Count& c) { return c.code == code; });
    if (it != m_counts.end())
        ++it->chunks;
    else
        m_counts.append({code, 1});
}

void RecognisedLanguage::restore(const std::optional<QString>& code, qint64 lines)
{
    m_counts.clear();
    if (code && !code->isEmpty())
        m_counts.append({*code, std::max<qint64>(lines, 1)});
}

std::optional<QString> RecognisedLanguage::code() const
{
    // The first of equal counts wins: max_element keeps the earliest largest.
    const auto most = std::max_element(m_counts.cbegin(), m_counts.cend(),
                                       [](const Count& a, const Count& b) { return a.chunks < b.chunks; });
    if (most == m_counts.cend())
        return std::nullopt;
    return most->code;
}

}  // namespace vesk
