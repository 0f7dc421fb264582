#include "meeting/transcript/PreparedCoalesce.h"

#include "core/EngineShutdown.h"
#include "meeting/transcript/MeetingSegmentDraft.h"

#include <algorithm>
#include <numeric>

namespace vesk {

namespace {

// Relabels of the sides taking turns (a rename at each side) are not followed past this many: the coalesce is
// worked out anew instead.
constexpr qsizetype mostRelabelsFollowed = 8;

qsizetype placeOfWindow(double window)
{
    const auto& windows = MeetingSegmentDraft::mergeGapsSeconds;
    return std::find(windows.cbegin(), windows.cend(), window) - windows.cbegin();
}

}  // namespace

PreparedCoalesce::~PreparedCoalesce()
{
    drop();
}

void PreparedCoalesce::prepare(const QList<TranscriptSegment>& rows, const Inputs& inputs)
{
    drop();
    m_stop.emplace();
    m_inputs = inputs;
    m_work = m_executor.run([rows, inputs, stopped = m_stop->get_token()]() -> std::optional<Worked> {
        const JoinedStop stop(stopped, EngineShutdown::stopToken());
        Worked worked;
        // As the commit sorts them, its piece last: a piece dated after every row stays last.
        worked.byDate.resize(rows.size());
        std::iota(worked.byDate.begin(), worked.byDate.end(), qsizetype(0));
        std::stable_sort(worked.byDate.begin(), worked.byDate.end(),
                         [&rows](qsizetype a, qsizetype b) { return rows.at(a).date < rows.at(b).date; });
        QList<TranscriptSegment> sorted;
        sorted.reserve(rows.size());
        for (const qsizetype place : std::as_const(worked.byDate))
            sorted.append(rows.at(place));
        const QDateTime latest = sorted.isEmpty() ? QDateTime() : sorted.constLast().date;
        for (const double window : MeetingSegmentDraft::mergeGapsSeconds) {
            WholeCoalesce coalesce(sorted, window, inputs.savedAudioStartedAt, stop.token());
            if (coalesce.wasStopped())
                return std::nullopt;
            const QList<TranscriptSegment>& merged = coalesce.rows();
            qsizetype same = 0;
            while (same < merged.size() && same < rows.size() && merged.at(same).id == rows.at(same).id
                   && merged.at(same).sameAs(rows.at(same)))
                ++same;
            worked.byWindow.push_back(Prepared{std::move(coalesce), latest, same});
        }
        return worked;
    });
}

void PreparedCoalesce::followRelabel(const Inputs& before, const Inputs& after, SpeakerRelabel given)
{
    if (m_inputs != before)
        return;
    if (!m_relabels.isEmpty() && m_relabels.constLast().remote == given.remote)
        m_relabels.last() = std::move(given);
    else if (m_relabels.size() < mostRelabelsFollowed)
        m_relabels.append(std::move(given));
    else
        return drop();
    m_inputs = after;
}

const PreparedCoalesce::Worked* PreparedCoalesce::worked(const Inputs& inputs) const
{
    if (m_inputs != inputs || !m_work.isValid() || !m_work.isFinished() || m_work.resultCount() == 0)
        return nullptr;
    // Read in place: a copy of the result would share the coalesced rows, which the commit then extends.
    const std::optional<Worked>& result = *m_work.constBegin();
    return result ? &*result : nullptr;
}

bool PreparedCoalesce::isReadyFor(const Inputs& inputs, double window) const
{
    const Worked* result = worked(inputs);
    return result && placeOfWindow(window) < qsizetype(result->byWindow.size());
}

const QList<qsizetype>* PreparedCoalesce::rowsByDate(const Inputs& inputs) const
{
    const Worked* result = worked(inputs);
    return result ? &result->byDate : nullptr;
}

std::optional<PreparedCoalesce::Prepared> PreparedCoalesce::take(const Inputs& inputs, double window)
{
    std::optional<Prepared> prepared;
    // Stopped work ends without a result of use; the inputs would have been dropped with it.
    if (isReadyFor(inputs, window)) {
        std::optional<Worked> result = m_work.takeResult();
        prepared = std::move(result->byWindow[size_t(placeOfWindow(window))]);
        // As the rows were relabelled: the runs, and the rows they leave as set, stand as they were.
        for (const SpeakerRelabel& given : std::as_const(m_relabels))
            prepared->coalesce.relabel(given);
        // The coalesces for the other windows hold as many rows again: freeing them is no work for this turn.
        m_executor.run([unused = std::move(result)] {});
    }
    drop();
    return prepared;
}

void PreparedCoalesce::drop()
{
    if (m_stop)
        m_stop->request_stop();
    m_stop.reset();
    m_inputs.reset();
    m_relabels.clear();
    m_work = {};
}

}  // namespace vesk
