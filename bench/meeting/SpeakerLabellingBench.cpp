// What one window of Stop's labelling costs the GUI thread on a long meeting: the mapping of the window's turns onto
// the transcript, and the line stretches it hands the carry with each piece.
#include "meeting/speakers/ArchiveSpeakerMapping.h"
#include "meeting/speakers/LineTimes.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

#include <QDateTime>
#include <QTimeZone>
#include <benchmark/benchmark.h>
#include <cmath>
#include <numbers>

namespace {

using namespace vesk;

constexpr double lineSeconds = 5;
constexpr double windowSeconds = 30;

const QDateTime recordedAt = QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc());

// `count` remote lines of ten words, `lineSeconds` apart, two live voices in turn.
QList<TranscriptSegment> remoteLines(qsizetype count)
{
    QList<TranscriptSegment> lines;
    for (qsizetype i = 0; i < count; ++i) {
        TranscriptSegment line;
        line.text = QStringLiteral("line %1 of a meeting about the quarterly budget and the release").arg(i);
        line.date = recordedAt.addMSecs(qint64(double(i) * lineSeconds * 1000));
        line.themSpeakerIndex = 1 + i % 2;
        line.speakerLabel = QStringLiteral("Speaker %1").arg(*line.themSpeakerIndex);
        lines.append(line);
    }
    return lines;
}

// A window in the middle of the meeting: two voices (tones far apart) taking turns line by line.
ArchiveSpeakerMapping::Window middleWindow(qsizetype lines)
{
    ArchiveSpeakerMapping::Window window;
    window.stream = ArchivedPCMStream::them;
    window.recordedAt = recordedAt;
    window.startSample = qint64(double(lines / 2) * lineSeconds) * ArchiveAudio::sampleRate;
    window.samples.resize(qsizetype(windowSeconds * ArchiveAudio::sampleRate));
    for (double at = 0; at + lineSeconds <= windowSeconds; at += lineSeconds) {
        const int voice = int(at / lineSeconds) % 2;
        const double step = 2 * std::numbers::pi * (voice == 0 ? 180.0 : 2400.0) / ArchiveAudio::sampleRate;
        for (qsizetype i = qsizetype(at * ArchiveAudio::sampleRate);
             i < qsizetype((at + lineSeconds - 0.5) * ArchiveAudio::sampleRate); ++i)
            window.samples[i] = float(0.3 * std::sin(step * double(i)));
        window.result.segments.append({{voice}, float(at), float(at + lineSeconds - 0.5)});
    }
    window.result.speakerCount = 2;
    return window;
}

// One window mapped onto a transcript of `range(0)` remote lines.
void BM_SpeakerLabellingWindowMapping(benchmark::State& state)
{
    const QList<TranscriptSegment> lines = remoteLines(state.range(0));
    const ArchiveSpeakerMapping::Window window = middleWindow(lines.size());
    for (auto _ : state) {
        ThemSpeakerRegistry me{ThemSpeakerRegistry::meLabel};
        ThemSpeakerRegistry them{ThemSpeakerRegistry::themLabel};
        benchmark::DoNotOptimize(ArchiveSpeakerMapping::map(window, lines, {me, them}));
    }
}
BENCHMARK(BM_SpeakerLabellingWindowMapping)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The stretches of the lines one window of the real length (480 s) reaches in the middle of a transcript of
// `range(0)` remote lines: what the mapping hands the carry with each piece.
void BM_SpeakerLabellingWindowLineStretches(benchmark::State& state)
{
    const QList<TranscriptSegment> lines = remoteLines(state.range(0));
    QList<qsizetype> rows;
    const double windowLines = double(ArchiveAudio::diarizationWindowSamples) / ArchiveAudio::sampleRate / lineSeconds;
    for (qsizetype i = lines.size() / 2; i < std::min(lines.size(), lines.size() / 2 + qsizetype(windowLines)); ++i)
        rows.append(i);
    for (auto _ : state)
        benchmark::DoNotOptimize(LineTimes::lineStretches(lines, rows));
}
BENCHMARK(BM_SpeakerLabellingWindowLineStretches)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
