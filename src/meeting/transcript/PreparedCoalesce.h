#pragma once

#include "core/SerialExecutor.h"
#include "meeting/transcript/SpeakerRelabel.h"
#include "meeting/transcript/TranscriptSegment.h"
#include "meeting/transcript/WholeCoalesce.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <optional>
#include <stop_token>
#include <vector>

namespace vesk {

// The whole coalesce that rows set from outside a commit need (a meeting opened, a restore, a pass's text), worked
// out on a thread of its own while they stand: the first line after an opening, a resume or a restore would
// otherwise coalesce a long meeting on the GUI thread. It is worked out for each merge window the presentation may
// choose, since the window can change in the very turn of that line (a second speaker heard just before it, the
// labels setting toggled). It serves only the rows and the saved-audio start it was worked out for, and those rows
// relabelled since, and only once.
class PreparedCoalesce {
public:
    // What the coalesce was worked out for: the rows by the count of their changes, the saved-audio start.
    struct Inputs {
        quint64 rowsChanges = 0;
        std::optional<QDateTime> savedAudioStartedAt;
        bool operator==(const Inputs&) const = default;
    };
    struct Prepared {
        WholeCoalesce coalesce;
        // The latest date among the rows: a piece dated before it would fall among them.
        QDateTime latestDate;
        // The first row at which the coalesced rows differ from the rows as they were set.
        qsizetype firstDifferent = 0;
    };

    PreparedCoalesce() = default;
    // Stops the work under way and waits for it.
    ~PreparedCoalesce();
    PreparedCoalesce(const PreparedCoalesce&) = delete;
    PreparedCoalesce& operator=(const PreparedCoalesce&) = delete;

    // Starts working out the coalesce of `rows` (in any order), in place of any earlier one.
    void prepare(const QList<TranscriptSegment>& rows, const Inputs& inputs);
    // Whether the coalesce under way or worked out is that of the rows standing at `inputs`.
    bool serves(const Inputs& inputs) const { return m_inputs == inputs; }
    // The rows standing at `before` were relabelled and stand at `after`: the coalesce for `before` serves `after`,
    // its rows taking the labels when it is taken, so that a first line in the very turn of a relabel (a second
    // voice heard) need not coalesce the meeting itself. Nothing changes where it serves other rows.
    void followRelabel(const Inputs& before, const Inputs& after, SpeakerRelabel given);
    // Whether the coalesce for `inputs` and the merge window `window` is worked out and waits to be taken.
    bool isReadyFor(const Inputs& inputs, double window) const;
    // While the coalesce for `inputs` is ready, the places of its rows as they were set, in date order (rows of one
    // date in their order), which stay prepared; none otherwise. Rows set from outside need not be in date order,
    // and the rows near a date are found without reading them all.
    const QList<qsizetype>* rowsByDate(const Inputs& inputs) const;
    // The coalesce for `inputs` and `window`, relabelled as the rows were since, when it is ready; none otherwise.
    // Either way nothing stays prepared, and what was worked out in vain is let go on the coalesce's own thread.
    std::optional<Prepared> take(const Inputs& inputs, double window);
    // Nothing stays prepared; the work under way stops.
    void drop();

private:
    struct Worked {
        // One for each of `MeetingSegmentDraft::mergeGapsSeconds`, in its order.
        std::vector<Prepared> byWindow;
        QList<qsizetype> byDate;
    };
    const Worked* worked(const Inputs& inputs) const;

    // Declared first, so that it is destroyed last, once the work under way has been told to stop.
    SerialExecutor m_executor{QStringLiteral("zz.vesk.VeskAssistant.transcriptCoalesce"),
                              SerialExecutor::Role::engine};
    std::optional<std::stop_source> m_stop;
    std::optional<Inputs> m_inputs;
    // The relabels since the rows were set, in their order; one a side in a row, as a relabel names every speaker
    // of its side that the rows hold.
    QList<SpeakerRelabel> m_relabels;
    QFuture<std::optional<Worked>> m_work;
};

}  // namespace vesk
