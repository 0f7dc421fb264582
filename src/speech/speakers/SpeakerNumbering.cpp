#include "speech/speakers/SpeakerNumbering.h"

#include <QSet>

namespace vesk {

int SpeakerNumbering::number(const QString& stream, qint64 id)
{
    const QPair<QString, qint64> key(stream, id);
    if (auto found = m_numbers.constFind(key); found != m_numbers.cend())
        return *found;
    QSet<int> taken;
    for (int n : std::as_const(m_numbers))
        taken.insert(n);
    int next = 1;
    while (taken.contains(next))
        ++next;
    m_numbers.insert(key, next);
    return next;
}

std::optional<int> SpeakerNumbering::held(const QString& stream, qint64 id) const
{
    const auto found = m_numbers.constFind(QPair<QString, qint64>(stream, id));
    return found != m_numbers.cend() ? std::optional<int>(*found) : std::nullopt;
}

void SpeakerNumbering::keep(const QString& stream, qint64 id, int number)
{
    m_numbers.insert(QPair<QString, qint64>(stream, id), number);
}

void SpeakerNumbering::release(const QString& stream)
{
    for (auto it = m_numbers.begin(); it != m_numbers.end();) {
        if (it.key().first == stream)
            it = m_numbers.erase(it);
        else
            ++it;
    }
}

}  // namespace vesk
