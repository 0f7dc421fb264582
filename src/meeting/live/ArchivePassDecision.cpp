#include "meeting/live/ArchivePassDecision.h"

namespace vesk::ArchivePassDecision {

namespace {
QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
}  // namespace

std::optional<QString> decide(const DrainCounters& counters, qsizetype liveSegmentCount, bool sparse)
{
    if (liveSegmentCount == 0)
        return QStringLiteral("empty_live");
    const qint64 dropped = counters.meDropped + counters.themDropped;
    const qint64 unfinished = counters.meUnfinished() + counters.themUnfinished();
    if (!sparse && dropped == 0 && unfinished < unfinishedThresholdSamples)
        return std::nullopt;
    if (dropped >= 1)
        return QStringLiteral("live_drops me=%1 them=%2").arg(counters.meDropped).arg(counters.themDropped);
    if (unfinished >= unfinishedThresholdSamples)
        return QStringLiteral("live_unfinished me=%1 them=%2")
            .arg(counters.meUnfinished())
            .arg(counters.themUnfinished());
    return QStringLiteral("sparse_live segments=%1").arg(liveSegmentCount);
}

QString metricsLine(const DrainCounters& counters, qint64 meOffset, qint64 themOffset, bool sparse)
{
    QString line = QStringLiteral("archive_drain_metrics meTranscribed=%1 themTranscribed=%2 meDropped=%3 "
                                  "themDropped=%4 mePending=%5 themPending=%6 meOffset=%7 themOffset=%8 sparse=%9")
                       .arg(counters.meTranscribed)
                       .arg(counters.themTranscribed)
                       .arg(counters.meDropped)
                       .arg(counters.themDropped)
                       .arg(counters.mePending)
                       .arg(counters.themPending)
                       .arg(meOffset)
                       .arg(themOffset)
                       .arg(flag(sparse));
    // Audio nobody transcribed live is named only when there is some, so the usual line keeps its shape.
    if (counters.meUnattached > 0 || counters.themUnattached > 0)
        line += QStringLiteral(" meUnattached=%1 themUnattached=%2").arg(counters.meUnattached).arg(counters.themUnattached);
    return line;
}

QString skippedLine(const DrainCounters& counters)
{
    return QStringLiteral("archive_catchup_skipped live_dense_no_drops meTranscribed=%1 themTranscribed=%2")
        .arg(counters.meTranscribed)
        .arg(counters.themTranscribed);
}

QString fullPassStartLine(const QString& reason)
{
    return QStringLiteral("archive_full_pass_start reason=") + reason;
}

QString fullPassDoneLine(bool ok)
{
    return QStringLiteral("archive_full_pass_done ok=") + flag(ok);
}

}  // namespace vesk::ArchivePassDecision
