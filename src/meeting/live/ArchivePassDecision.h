#pragma once

#include <QString>
#include <optional>

namespace vesk {

// What the live pipelines achieved by the time a stopped meeting's processors were flushed. Every count is in
// samples of the 16 kHz files.
struct DrainCounters {
    qint64 meTranscribed = 0;
    qint64 themTranscribed = 0;
    qint64 meDropped = 0;
    qint64 themDropped = 0;
    qint64 mePending = 0;
    qint64 themPending = 0;
    // Audio written to the files before a recogniser was attached (while the model loaded): no live processor
    // ever saw it, so its backlog does not count it, yet it is as unfinished as a backlog.
    qint64 meUnattached = 0;
    qint64 themUnattached = 0;

    qint64 meUnfinished() const { return mePending + meUnattached; }
    qint64 themUnfinished() const { return themPending + themUnattached; }
};

// Whether a stopped meeting's saved audio must be transcribed again, and the diagnostics lines of that decision.
namespace ArchivePassDecision {

// Pending audio of both sides together from which the live result counts as unfinished (0.5 s).
inline constexpr qint64 unfinishedThresholdSamples = 8000;

// The reason of the full pass, or none when the live transcript stands.
std::optional<QString> decide(const DrainCounters& counters, qsizetype liveSegmentCount, bool sparse);

QString metricsLine(const DrainCounters& counters, qint64 meOffset, qint64 themOffset, bool sparse);
QString skippedLine(const DrainCounters& counters);
QString fullPassStartLine(const QString& reason);
QString fullPassDoneLine(bool ok);

inline const QString staleLine = QStringLiteral("archive_drain_aborted stale_generation");
inline const QString relabelStartLine = QStringLiteral("archive_diarize_relabel_start");
inline const QString relabelDoneLine = QStringLiteral("archive_diarize_relabel_done");

}  // namespace ArchivePassDecision
}  // namespace vesk
