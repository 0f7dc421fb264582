#include "meeting/transcript/PreparedCoalesce.h"

#include "core/EngineShutdown.h"

#include <algorithm>
#include <numeric>

namespace vesk {

PreparedCoalesce::~PreparedCoalesce()
{
    drop();
}

void PreparedCoalesce::prepare(const QList<TranscriptSegment>& rows, const Inputs& inputs)
{
    drop();
    m_stop.emplace();
    m_inputs = inputs;
    m_work = m_executor.run([rows, inputs, stopped = m_stop->get_token()]() -> std::optional<Prepared> {
        const JoinedStop stop(stopped, EngineShutdown::stopToken());
        // As the commit sorts them, its piece last: a piece dated after every row stays last.
        QList<qsizetype> byDate(rows.size());
        std::iota(byDate.begin(), byDate.end(), qsizetype(0));
        std::stable_sort(byDate.begin(), byDate.end(),
                         [&rows](qsizetype a, qsizetype b) { return rows.at(a).date < rows.at(b).date; });
        QList<TranscriptSegment> sorted;
        sorted.reserve(rows.size());
        for (const qsizetype place : std::as_const(byDate))
            sorted.append(rows.at(place));
        WholeCoalesce coalesce(sorted, inputs.window, inputs.savedAudioStartedAt, stop.token());
        if (coalesce.wasStopped())
            return std::nullopt;
        const QList<TranscriptSegment>& merged = coalesce.rows();
        qsizetype same = 0;
        while (same < merged.size() && same < rows.size() && merged.at(same).id == rows.at(same).id
               && merged.at(same).sameAs(rows.at(same)))
            ++same;
        const QDateTime latest = sorted.isEmpty() ? QDateTime() : sorted.constLast().date;
        return Prepared{std::move(coalesce), latest, same, std::move(byDate)};
    });
}

bool PreparedCoalesce::isReadyFor(const Inputs& inputs) const
{
    return m_inputs == inputs && m_work.isValid() && m_work.isFinished() && m_work.resultCount() > 0;
}

const QList<qsizetype>* PreparedCoalesce::rowsByDate(const Inputs& inputs) const
{
    if (!isReadyFor(inputs))
        return nullptr;
    // Read in place: a copy of the result would share the coalesced rows, which the commit then extends.
    const std::optional<Prepared>& prepared = *m_work.constBegin();
    return prepared ? &prepared->byDate : nullptr;
}

std::optional<PreparedCoalesce::Prepared> PreparedCoalesce::take(const Inputs& inputs)
{
    std::optional<Prepared> prepared;
    // Stopped work ends without a result of use; the inputs would have been dropped with it.
    if (isReadyFor(inputs))
        prepared = m_work.takeResult();
    drop();
    return prepared;
}

void PreparedCoalesce::drop()
{
    if (m_stop)
        m_stop->request_stop();
    m_stop.reset();
    m_inputs.reset();
    m_work = {};
}

}  // namespace vesk
