// Naming a speaker of 50 lines in a meeting opened from the history, on screen in the meeting window: from the tap
// that opens the naming row through the typed name and Done to the end of the turn that shows it, the rename's save
// included. The meeting's files are real ones in a temporary home (the history's lines and list, its Recordings
// files with their audio), so the save writes what it writes for the user: the segment file emptied, the checkpoint,
// the segment file, the history's lines and list, and the look at the history after it. The first rename after the
// opening is reported apart from the later ones, and the later ones at a large meeting against the same at 100
// lines, in one run.
#include "FakeMeetingWindowServices.h"
#include "LinuxBackends.h"
#include "SavedMeetingWithFiles.h"
#include "TestHome.h"
#include "meeting/history/MeetingHistoryStore.h"
#include "meeting/session/TranscriptionSession.h"
#include "meetingwindow/MeetingTranscriptPane.h"
#include "meetingwindow/TranscriptListView.h"
#include "meetingwindow/TranscriptWindowPages.h"
#include "meetingwindow/TranscriptWindowView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>
#include <sys/resource.h>

using namespace vesk;

namespace {

constexpr int renameBenchSmallMeeting = 100;
constexpr int renameBenchSpeakerLines = 50;
constexpr int renameBenchRenames = 7;
constexpr int renameBenchWidth = 700;
constexpr int renameBenchHeight = 900;
constexpr int renameBenchSecondsApart = 15;

const QStringList renameBenchSentences{
    QStringLiteral("So the quarterly numbers look fine, we'll review them tomorrow."),
    QStringLiteral("Can you send the budget (the revised one) to Priya before Friday; she asked twice already."),
    QStringLiteral("I think the launch date holds, unless the vendor slips again, which they did last time."),
    QStringLiteral("Right, and the hiring plan waits until the numbers are in.")};

// Remote speakers 2 and 3 in turn, and speaker 1 on every (lines / 50)th line: the one renamed.
QList<PersistedTranscriptSegment> renameBenchLines(int lines, const QDateTime& start)
{
    const int renamedEvery = lines / renameBenchSpeakerLines;
    QList<PersistedTranscriptSegment> saved;
    for (int i = 0; i < lines; ++i) {
        PersistedTranscriptSegment line;
        const qint64 speaker = i % renamedEvery == 0 ? 1 : 2 + i % 2;
        line.themSpeakerIndex = speaker;
        line.speakerLabel = QStringLiteral("Speaker %1").arg(speaker);
        line.text = renameBenchSentences[i % renameBenchSentences.size()];
        line.date = start.addSecs(qint64(i) * renameBenchSecondsApart);
        saved.append(line);
    }
    return saved;
}

void renameBenchSettle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

double renameBenchThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The page faults the GUI thread took so far: memory it touches for the first time (a copy of every row) shows here
// when the run is too busy for its time to.
double renameBenchThreadFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_minflt + usage.ru_majflt);
}

double renameBenchMedian(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

struct RenameTiming {
    double wallMs = 0;
    double cpuMs = 0;  // the GUI thread's
    double faults = 0;  // the GUI thread's page faults
};

// The first rename after the opening, and the median of the later ones.
struct RenameTimings {
    RenameTiming first;
    RenameTiming later;
};

// Renames of the 50-line speaker, names taking turns, in a meeting of `lines` lines opened from the history in its
// own temporary home.
RenameTimings renamesOfOpenedMeeting(int lines)
{
    const test::TestHome home;
    test::FakeMeetingWindowServices services;
    TranscriptionSession session(nullptr, nullptr, test::linuxAudio(), test::linuxSleepInhibitor());
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-2 * 3600);
    const MeetingHistoryEntry entry = test::listMeetingWithItsFiles(
        renameBenchLines(lines, start), QStringLiteral("Quarterly planning"), start,
        double(lines) * renameBenchSecondsApart);
    session.openHistoryMeeting(entry);
    auto window = std::make_unique<TranscriptWindowView>(session, services, false);
    window->resize(renameBenchWidth, renameBenchHeight);
    window->show();
    renameBenchSettle();
    const TranscriptListView& list = window->pages().meetingPane().transcriptList();
    if (session.viewingHistoryMeetingID() != entry.id || !session.run().files() || !list.isVisible()
        || list.model()->rowCount() != lines)
        qFatal("the meeting is not on screen with its files");
    test::lookAtTheOpenedMeeting();

    QList<double> wall, cpu, faults;
    for (int i = 0; i < renameBenchRenames; ++i) {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = renameBenchThreadCpuMs();
        const double faultsStart = renameBenchThreadFaults();
        session.beginEditingSpeaker(1);
        session.namingEdit().setEditingThemSpeakerName(i % 2 ? QStringLiteral("Priya") : QStringLiteral("Dana"));
        session.commitSpeakerRename();
        renameBenchSettle();
        wall.append(double(timer.nsecsElapsed()) / 1e6);
        cpu.append(renameBenchThreadCpuMs() - cpuStart);
        faults.append(renameBenchThreadFaults() - faultsStart);
    }
    if (MeetingHistoryStore::readSegments(entry.id).constFirst().speakerLabel != QStringLiteral("Dana"))
        qFatal("the rename was not saved");
    window.reset();
    renameBenchSettle();
    return {{wall.takeFirst(), cpu.takeFirst(), faults.takeFirst()},
            {renameBenchMedian(wall), renameBenchMedian(cpu), renameBenchMedian(faults)}};
}

// `Arg`: the meeting's lines. `first_ms` is the first rename after the opening, `ms` the later ones, `first_ratio`
// the one against the other; `ratio` the later ones against the same at 100 lines; `first_faults` and `faults` the
// GUI thread's page faults in the first and the later ones.
void renameSpeakerOfOpenedMeeting(benchmark::State& state)
{
    RenameTimings small, large;
    for (auto _ : state) {
        small = renamesOfOpenedMeeting(renameBenchSmallMeeting);
        large = renamesOfOpenedMeeting(int(state.range(0)));
    }
    state.counters["ms_at_100"] = small.later.wallMs;
    state.counters["first_ms"] = large.first.wallMs;
    state.counters["ms"] = large.later.wallMs;
    state.counters["first_ratio"] = large.first.wallMs / large.later.wallMs;
    state.counters["ratio"] = large.later.wallMs / small.later.wallMs;
    state.counters["first_cpu_ms"] = large.first.cpuMs;
    state.counters["cpu_ms"] = large.later.cpuMs;
    state.counters["cpu_ratio"] = large.later.cpuMs / small.later.cpuMs;
    state.counters["first_faults"] = large.first.faults;
    state.counters["faults"] = large.later.faults;
}
BENCHMARK(renameSpeakerOfOpenedMeeting)
    ->Arg(5000)
    ->Arg(10000)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
