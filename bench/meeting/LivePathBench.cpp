// What the live path costs per second of meeting audio, recognition left out: both streams' chunks counted and
// appended to their files on the capture queues, and the commit's per-piece reshaping of a growing transcript
// (the echo test against the remote text and the coalescing of the whole transcript); and the sync that brings
// each file's last seconds to the disk.
#include "core/DiagnosticsLogger.h"
#include "meeting/live/CapturedAudioRoute.h"
#include "meeting/transcript/MeetingEchoFilter.h"
#include "meeting/transcript/MeetingSegmentDraft.h"
#include "meeting/live/SavedAudioSync.h"
#include "meeting/transcript/TranscriptPersistence.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <sys/vfs.h>

namespace {

using namespace vesk;

constexpr int sampleRate = 16000;
constexpr int chunkSamples = 1600;  // the capture hands over 100 ms at a time

// One second of both streams through their routes: ten chunks each, counted and appended to the meeting's files.
void BM_CaptureRoutesPerSecondOfTwoStreams(benchmark::State& state)
{
    QTemporaryDir folder;
    auto micCounter = std::make_shared<DiagnosticsCaptureFrameCounter>();
    auto themCounter = std::make_shared<DiagnosticsCaptureFrameCounter>();
    CapturedAudioRoute mic(micCounter, folder.filePath(QStringLiteral("me.pcm")));
    CapturedAudioRoute them(themCounter, folder.filePath(QStringLiteral("them.pcm")));
    QByteArray chunk(chunkSamples * 2, '\x11');
    for (auto _ : state) {
        for (int i = 0; i < sampleRate / chunkSamples; ++i) {
            mic.deliver(chunk);
            them.deliver(chunk);
        }
    }
    state.SetLabel("per second of two-stream audio");
}
BENCHMARK(BM_CaptureRoutesPerSecondOfTwoStreams)->Unit(benchmark::kMicrosecond);

// One sync of a meeting file after the 5 s of audio appended since the last one, on a disk: the folder is made
// where the benchmark runs (its build folder), since on a memory file system a sync costs nothing. The appends are
// left out of the time.
void BM_SavedAudioSyncPerFiveSecondsOfAudio(benchmark::State& state)
{
    QTemporaryDir folder(QDir::currentPath() + QStringLiteral("/audio-sync-XXXXXX"));
    struct statfs where {};
    constexpr long tmpfsMagic = 0x01021994;
    if (!folder.isValid() || ::statfs(QFile::encodeName(folder.path()).constData(), &where) != 0
        || where.f_type == tmpfsMagic) {
        state.SkipWithError("no folder on a disk where the benchmark runs");
        return;
    }
    const QString file = folder.filePath(QStringLiteral("me.pcm"));
    const SavedAudioSync sync(file);
    const QByteArray fiveSeconds(SavedAudioSync::intervalSamples * 2, '\x11');
    for (auto _ : state) {
        state.PauseTiming();
        TranscriptPersistence::appendData(fiveSeconds, file);
        state.ResumeTiming();
        sync.carryOut({.file = true});
    }
    state.SetLabel("per sync of 5 s of audio");
}
BENCHMARK(BM_SavedAudioSyncPerFiveSecondsOfAudio)->Unit(benchmark::kMillisecond)->UseRealTime();

// What one piece of each side says, and what the microphone says against them, in English and in Chinese as the
// recogniser writes it (no spaces): the same talk at about the same number of words.
struct Talk {
    QString pieceFormat;  // %1 is the piece's number
    QString candidate;
};

const Talk englishTalk{QStringLiteral("piece %1 of a meeting about the quarterly budget and the next release"),
                       QStringLiteral("yes we can send the quarterly budget by friday")};
const Talk chineseTalk{QStringLiteral("第%1段会议内容是关于季度预算和下一个版本的发布安排"),
                       QStringLiteral("好的，我们可以在周五之前把季度预算发过去")};

QList<MeetingSegmentDraft> transcript(int pieces, const Talk& talk)
{
    const QDateTime start = QDateTime::currentDateTimeUtc();
    QList<MeetingSegmentDraft> drafts;
    for (int i = 0; i < pieces; ++i) {
        MeetingSegmentDraft draft;
        const bool remote = i % 2 == 1;
        draft.speakerLabel = remote ? QStringLiteral("Speaker 1") : QStringLiteral("Me");
        draft.text = talk.pieceFormat.arg(i);
        draft.date = start.addSecs(i * 15);
        if (remote)
            draft.themSpeakerIndex = 1;
        else
            draft.meSpeakerIndex = 1;
        drafts.append(draft);
    }
    return drafts;
}

// The reshaping one commit pays on a transcript of `range(0)` pieces: echo test of a microphone piece against the
// remote text around it, then the coalescing of the whole transcript.
void commitReshape(benchmark::State& state, const Talk& talk)
{
    const QList<MeetingSegmentDraft> drafts = transcript(int(state.range(0)), talk);
    QStringList context;
    for (const MeetingSegmentDraft& draft : drafts)
        if (draft.themSpeakerIndex)
            context.append(draft.text);
    const QString remote = context.mid(std::max<qsizetype>(0, context.size() - 4)).join(QLatin1Char(' '));
    for (auto _ : state) {
        benchmark::DoNotOptimize(MeetingEchoFilter::isLikelyEcho(talk.candidate, remote));
        benchmark::DoNotOptimize(MeetingSegmentDraft::coalesced(drafts, MeetingSegmentDraft::labelledMergeGapSeconds));
    }
}

void BM_CommitReshapeOfTranscript(benchmark::State& state)
{
    commitReshape(state, englishTalk);
}
BENCHMARK(BM_CommitReshapeOfTranscript)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_CommitReshapeOfChineseTranscript(benchmark::State& state)
{
    commitReshape(state, chineseTalk);
}
BENCHMARK(BM_CommitReshapeOfChineseTranscript)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

// The diagnostics log the routes report to runs its own thread and needs the application object.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
