#include "meeting/history/WeighedWords.h"

#include <QCryptographicHash>

namespace vesk {

namespace {

// Lines weighed between two looks at the stop.
constexpr qsizetype linesBetweenStopChecks = 256;

struct ThreadWeighing {
    WeighedWords last;
    quint64 weighings = 0;
};

ThreadWeighing& thisThread()
{
    thread_local ThreadWeighing weighing;
    return weighing;
}

// The digest of the words of `lines`, their texts appended to `texts`; none once `stop` is asked.
template <typename Lines>
std::optional<QString> weigh(const Lines& lines, QStringList& texts, const std::stop_token& stop)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    texts.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i % linesBetweenStopChecks == 0 && stop.stop_requested())
            return std::nullopt;
        QString words = lines[i].text;
        words.removeIf([](QChar c) { return c.isSpace(); });
        hash.addData(words.toUtf8());
        texts.append(lines[i].text);
    }
    return QString::fromLatin1(hash.result().toHex());
}

}  // namespace

QString WeighedWords::digestOf(const QList<PersistedTranscriptSegment>& lines)
{
    ThreadWeighing& weighing = thisThread();
    const WeighedWords& last = weighing.last;
    const auto sameTexts = [&] {
        if (last.m_texts.size() != lines.size())
            return false;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString& text = lines[i].text;
            const QString& weighed = last.m_texts[i];
            if (weighed.size() != text.size() || (weighed.constData() != text.constData() && weighed != text))
                return false;
        }
        return true;
    };
    if (!last.m_digest.isEmpty() && sameTexts())
        return last.m_digest;
    ++weighing.weighings;
    WeighedWords weighed;
    weighed.m_digest = *weigh(lines, weighed.m_texts, {});
    weighing.last = std::move(weighed);
    return weighing.last.m_digest;
}

std::optional<WeighedWords> WeighedWords::of(const QList<TranscriptSegment>& lines, std::stop_token stop)
{
    WeighedWords weighed;
    const std::optional<QString> digest = weigh(lines, weighed.m_texts, stop);
    if (!digest)
        return std::nullopt;
    weighed.m_digest = *digest;
    return weighed;
}

quint64 WeighedWords::weighingsOnThisThread()
{
    return thisThread().weighings;
}

WeighedWords WeighedWords::keepOnThisThread(WeighedWords weighed)
{
    std::swap(thisThread().last, weighed);
    return weighed;
}

}  // namespace vesk
