#include "meeting/speakers/ArchiveSpeakerLabelling.h"

#include "core/Async.h"
#include "meeting/base/ProgressText.h"
#include "meeting/speakers/SpeakerNameCarry.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

namespace vesk::ArchiveSpeakerLabelling {

namespace {

constexpr auto tickInterval = std::chrono::seconds(2);

// Shows the waiting time every 2 seconds until cancelled or no longer current.
QCoro::Task<> ticker(CancellationToken token, std::function<bool()> isCurrent, std::function<void(const QString&)> show,
                     std::function<QString(int)> text)
{
    int elapsed = 0;
    while (!token.isCancelled()) {
        co_await sleepFor(tickInterval, token);
        elapsed += 2;
        if (token.isCancelled() || !isCurrent())
            co_return;
        show(text(elapsed));
    }
}

qsizetype segmentsOf(const QList<TranscriptSegment>& segments, ArchivedPCMStream stream)
{
    return std::count_if(segments.cbegin(), segments.cend(),
                         [&](const TranscriptSegment& s) { return LineTimes::belongsTo(s, stream); });
}

// The ticker keeps the work alive while it waits.
std::function<bool()> currencyOf(const std::shared_ptr<SpeakerLabellingWork>& work)
{
    return [work] { return work->isCurrent(); };
}

std::function<void(const QString&)> statusOf(const std::shared_ptr<SpeakerLabellingWork>& work)
{
    return [work](const QString& text) { work->showStatus(text); };
}

QString seconds(double value)
{
    return QString::number(value, 'f', 1);
}

// Each speaker of before to the voice that took it, and the names the user should look at again.
void carrySpeakers(SpeakerNameCarry& names, SpeakerLabellingWork& work)
{
    ThemSpeakerRegistry& registry = work.themRegistry();
    const SpeakerNameCarry::Outcome outcome = names.apply(work.segments(), registry);
    work.setSegments(outcome.lines);
    work.relabelStream(ArchivedPCMStream::them);
    const qint64 offset = work.meRegistry().numberedSpeakerCount();
    QMap<qint64, QString> labels;
    for (const KeptSpeakerNames::Notice& notice : outcome.notices)
        if (notice.elsewhere)
            labels.insert(*notice.elsewhere, registry.label(*notice.elsewhere, offset));
    if (const std::optional<QString> notice = KeptSpeakerNames::noticeText(outcome.notices, labels))
        work.showNamesNotice(*notice);
}

}  // namespace

QCoro::Task<> run(std::optional<TranscriptPersistence> persistence, std::optional<QDateTime> recordedAt,
                  std::shared_ptr<SpeakerLabellingWork> work)
{
    if (!work->isCurrent() || !persistence || !recordedAt)
        co_return;
    work->showStatus(ProgressText::labelling);
    CancellationToken tick;
    ticker(tick, currencyOf(work), statusOf(work),
           [](int elapsed) { return QStringLiteral("Loading speaker model… (%1s)").arg(elapsed); });
    const double limit = speakerModelWaitSeconds;
    const bool ready = co_await work->waitForModel(limit);
    tick.cancel();
    if (!work->isCurrent())
        co_return;
    if (!ready) {
        work->log(modelTimeoutLine);
        work->modelNotReady();
        co_return;
    }
    work->showStatus(ProgressText::labelling);
    const TranscriptPersistence files = *persistence;
    const QDateTime start = *recordedAt;
    const ArchivedPCMStream me = ArchivedPCMStream::me;
    const ArchivedPCMStream them = ArchivedPCMStream::them;
    co_await diarizeStream(me, files, start, work);
    SpeakerNameCarry names(work->keptNames());
    co_await diarizeStream(them, files, start, work, &names);
    if (names.carried() && work->isCurrent())
        carrySpeakers(names, *work);
    applyLabels(*work);
    if (!names.turns().isEmpty() && work->isCurrent()) {
        QSet<qint64> ids;
        for (const TranscriptSegment& segment : work->segments())
            if (LineTimes::belongsTo(segment, them) && segment.themSpeakerIndex
                && SessionSpeakerIDs::isOrdinary(*segment.themSpeakerIndex))
                ids.insert(*segment.themSpeakerIndex);
        work->keepToldApart(ids);
    }
}

QCoro::Task<> diarizeStream(ArchivedPCMStream stream, TranscriptPersistence persistence, QDateTime recordedAt,
                            std::shared_ptr<SpeakerLabellingWork> work, SpeakerNameCarry* names)
{
    const QString path = stream == ArchivedPCMStream::me ? persistence.micPCMPath() : persistence.themPCMPath();
    const QString name = ArchiveAudio::streamName(stream);
    const qint64 total = TranscriptPersistence::sampleCount(path);
    if (total < ArchiveAudio::minimumSamples)
        co_return;
    const qsizetype channel = segmentsOf(work->segments(), stream);
    if (channel == 0)
        co_return;
    ThemSpeakerRegistry& registry = stream == ArchivedPCMStream::me ? work->meRegistry() : work->themRegistry();
    const LineTimes::Dating dating = work->linesDating();
    if (work->isCurrent()) {
        if (names) {
            names->reset(work->segments(), registry, dating);
            work->carrying(*names);
        } else {
            registry.reset();
        }
    }
    const qint64 totalSeconds = ArchiveAudio::totalSeconds(total);
    qint64 labelled = 0;
    for (const ArchiveAudio::SampleRange& window : ArchiveAudio::windows({0, total}, ArchiveAudio::diarizationWindowSamples)) {
        if (!work->isCurrent())
            co_return;
        const QByteArray bytes = TranscriptPersistence::readPCMSamples(path, window.start, window.end);
        const QList<float> floats = ArchiveAudio::toFloatSamples(bytes);
        if (floats.size() < ArchiveAudio::minimumSamples)
            continue;
        const float rms = ArchiveAudio::pcmRMS(bytes);
        if (rms < ArchiveAudio::silenceRMS) {
            work->log(QStringLiteral("archive_diarize_skip_silent stream=%1 rms=%2").arg(name, QString::number(double(rms), 'f', 5)));
            continue;
        }
        const double d = double(float(floats.size()) / float(ArchiveAudio::sampleRate));
        const double timeout = ArchiveAudio::diarizationTimeoutSeconds(d);
        work->log(QStringLiteral("archive_diarize_window stream=%1 offset=%2s duration=%3 timeout=%4")
                      .arg(name, seconds(double(window.start) / ArchiveAudio::sampleRate), seconds(d))
                      .arg(qint64(timeout)));
        const QString progress = QStringLiteral("Labelling speakers… %1s of %2s")
                                     .arg(window.start / ArchiveAudio::sampleRate)
                                     .arg(totalSeconds);
        if (work->isCurrent())
            work->showStatus(progress);
        CancellationToken tick;
        ticker(tick, currencyOf(work), statusOf(work),
               [progress](int elapsed) { return progress + QStringLiteral(" (%1s)").arg(elapsed); });
        const QVector<float> samples(floats.cbegin(), floats.cend());
        const std::optional<DiarizationResult> result = co_await work->diarize(samples, timeout);
        tick.cancel();
        if (!work->isCurrent())
            co_return;
        if (!result || result->segments.isEmpty() || result->speakerCount < 1) {
            work->log(QStringLiteral("archive_diarize_window_failed stream=%1 reason=%2 duration=%3 — keeping ASR text, continuing")
                          .arg(name, result ? QStringLiteral("empty_or_zero_speakers") : QStringLiteral("timeout_or_nil"),
                               seconds(d)));
            continue;
        }
        QSet<qint64> unique;
        for (const DiarizedSegment& segment : result->segments)
            for (qint64 id : segment.speakers)
                unique.insert(id);
        work->log(QStringLiteral("archive_diarize_window_ok stream=%1 speakerCount=%2 uniqueIds=%3 segments=%4")
                      .arg(name)
                      .arg(result->speakerCount)
                      .arg(unique.size())
                      .arg(result->segments.size()));
        const ArchiveSpeakerMapping::Window mapped{stream, *result, samples, window.start, recordedAt, dating};
        const ArchiveSpeakerMapping::Outcome made =
            ArchiveSpeakerMapping::map(mapped, work->segments(), {work->meRegistry(), work->themRegistry()});
        work->log(made.note);
        const SpeakerNameCarry::Taken outcome =
            names ? names->take(made) : SpeakerNameCarry::Taken{made.segments, made.relabelled, made.changed};
        if (outcome.changed)
            work->setSegments(outcome.segments);
        if (names)
            work->carrying(*names);
        if (outcome.relabelled >= 1)
            work->relabelStream(stream);
        labelled += outcome.relabelled;
    }
    work->log(QStringLiteral("archive_diarize_relabel_stream stream=%1 labelled=%2 channel=%3").arg(name).arg(labelled).arg(channel));
}

QString labelSummary(const QList<TranscriptSegment>& segments)
{
    QMap<QString, int> counts;
    QStringList order;
    for (const TranscriptSegment& segment : segments) {
        if (!counts.contains(segment.speakerLabel))
            order.append(segment.speakerLabel);
        ++counts[segment.speakerLabel];
    }
    QStringList texts;
    for (const QString& label : order)
        texts.append(QStringLiteral("%1=%2").arg(label).arg(counts.value(label)));
    std::sort(texts.begin(), texts.end());
    return texts.join(QLatin1Char(','));
}

void applyLabels(SpeakerLabellingWork& work)
{
    if (!work.isCurrent())
        return;
    work.tidyTranscript();
    const QList<TranscriptSegment> segments = work.segments();
    const qsizetype me = segmentsOf(segments, ArchivedPCMStream::me);
    work.log(QStringLiteral("archive_diarize_labels me=%1 them=%2 %3").arg(me).arg(segments.size() - me).arg(labelSummary(segments)));
    work.clearLabellingTexts();
}

}  // namespace vesk::ArchiveSpeakerLabelling
