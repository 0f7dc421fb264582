// Opening a long saved meeting in the meeting window on screen, to the end of the event-loop turn in which the
// window first paints its rows, against the session's own restore of the same lines (read, segments, registries;
// no window, no review), both in the same run; and the same opening followed to the end of the list's layout and the
// review, with the longest hold of the GUI thread after the first paint at 10,000 lines against 1,000. The session,
// the window, the history store and the coach (rule-based: no model is chosen) are the program's own, in a temporary
// home. A lines file far larger than any meeting writes, none of whose lines this version reads, is opened too: its
// read runs off the GUI thread, and the row gives the longest hold of that thread from the click to the file set aside
// and the window idle.
#include "app/ports/CompanionMeetingCoach.h"
#include "app/ports/SessionMeetingWindowServices.h"
#include "companion/MeetingCoachCompanion.h"
#include "meeting/history/MeetingHistoryStore.h"
#include "meeting/base/MeetingID.h"
#include "meeting/transcript/SavedSpeakerLabels.h"
#include "meeting/transcript/Transcript.h"
#include "meeting/session/TranscriptionSession.h"
#include "meetingwindow/MeetingTranscriptPane.h"
#include "meetingwindow/TranscriptListView.h"
#include "meetingwindow/TranscriptWindowPages.h"
#include "meetingwindow/TranscriptWindowView.h"
#include "platform/linux/LogindSleepInhibitor.h"
#include "platform/linux/PulseAudioConnection.h"
#include "platform/linux/PulseAudioSystem.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <array>
#include <ctime>
#include <memory>
#include <unistd.h>

using namespace vesk;

namespace {

constexpr int openedLines = 10000;
constexpr int comparedLines = 1000;
constexpr int windowWidth = 700;
constexpr int windowHeight = 900;

// HOME and the XDG folders inside a temporary folder while the benchmark runs, so that the history written here is
// nobody's.
class TemporaryHome {
public:
    TemporaryHome()
    {
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            qputenv(name, m_folder.filePath(QString::fromLatin1(name)).toUtf8());
    }

private:
    QTemporaryDir m_folder;
};

// A saved meeting of `lines` lines, the recorder and three remote speakers taking turns.
MeetingHistoryEntry savedMeeting(const QString& title, int lines)
{
    static const QStringList sentences{
        QStringLiteral("So the quarterly numbers look fine, we'll review them tomorrow."),
        QStringLiteral("Right, and the release notes go out with the build."),
        QStringLiteral("Can you send the budget (the revised one) to Priya before Friday; she asked twice already."),
        QStringLiteral("I think the launch date holds, unless the vendor slips again, which they did last time.")};
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-2 * 3600);
    QList<PersistedTranscriptSegment> saved;
    for (int i = 0; i < lines; ++i) {
        TranscriptSegment segment;
        const int speaker = i % 4;
        segment.speakerLabel = speaker == 0 ? QStringLiteral("Me") : QStringLiteral("Speaker %1").arg(speaker);
        if (speaker != 0)
            segment.themSpeakerIndex = speaker;
        segment.text = sentences[i % sentences.size()];
        segment.date = start.addSecs(i * 4);
        saved.append(PersistedTranscriptSegment::from(segment));
    }
    MeetingHistoryEntry entry;
    entry.id = MeetingID::create();
    entry.title = title;
    entry.startedAt = start;
    entry.updatedAt = start;
    entry.durationSeconds = lines * 4.0;
    MeetingHistoryStore::writeSegments(saved, entry.id);
    MeetingHistoryStore::mergeEntry(entry);
    return entry;
}

// Tells when the list's viewport paints `rows` rows.
class PaintWatch final : public QObject {
public:
    PaintWatch(TranscriptListView& list, int rows) : m_list(list), m_rows(rows) { list.viewport()->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_list.model()->rowCount() == m_rows)
            painted = true;
        return false;
    }

private:
    TranscriptListView& m_list;
    int m_rows;
};

// Runs the event loop a turn at a time until `done`: the turn that makes it true is the last one run, so nothing
// the loop does after it (the rest of the layout, the review) is counted with it.
template <typename Done>
void runUntil(Done done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Lets what is left of the last step (a window's first layout, a review's outcome) run, untimed.
void settle()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

// The calling thread's own CPU time so far.
double threadCpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.isEmpty() ? 0 : values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One iteration = the session alone restores a 10,000-line meeting's lines (timed), then the window comes on screen
// and the other of two such meetings is opened in it, timed to the end of the turn that paints its rows. The counters
// give the median of each and their ratio. A saved meeting is on screen before the first iteration, so that every
// opening replaces a saved meeting: none of them first saves a meeting being recorded to the history.
// The program's session with its window services and its coach, in a temporary home.
struct OpeningRig {
    OpeningRig()
    {
        SessionCompanions companions;
        companions.coach = &coachLink;
        session.wire({.companions = companions});
    }
    // Opens `entry` and lets its opening end (its layout, its review), untimed.
    void openAndSettle(const MeetingHistoryEntry& entry)
    {
        session.openHistoryMeeting(entry);
        runUntil([&] { return !session.coachReview().isGeneratingMeetingCoachRecap(); });
        settle();
    }
    std::unique_ptr<TranscriptWindowView> showWindow()
    {
        auto window = std::make_unique<TranscriptWindowView>(session, services, false);
        window->resize(windowWidth, windowHeight);
        window->show();
        settle();
        return window;
    }

    const TemporaryHome home;
    PulseAudioSystem audio{PulseAudioConnection::shared()};
    LogindSleepInhibitor inhibitor;
    MeetingCoachCompanion coach;
    CompanionMeetingCoach coachLink{coach};
    TranscriptionSession session{nullptr, nullptr, audio, inhibitor};
    SessionMeetingWindowServices services{session, nullptr};
};

void openSavedMeetingAgainstRestore(benchmark::State& state)
{
    OpeningRig rig;
    TranscriptionSession& session = rig.session;
    const std::array<MeetingHistoryEntry, 2> meetings{savedMeeting(QStringLiteral("Quarterly planning"), openedLines),
                                                       savedMeeting(QStringLiteral("Release review"), openedLines)};
    rig.openAndSettle(meetings[0]);

    QList<double> restoreTimes;
    QList<double> openTimes;
    int runs = 0;
    for (auto _ : state) {
        const MeetingHistoryEntry& restored = meetings[size_t(runs % 2)];
        const MeetingHistoryEntry& opened = meetings[size_t((runs + 1) % 2)];
        QElapsedTimer timer;
        timer.start();
        QList<TranscriptSegment> segments;
        for (const PersistedTranscriptSegment& line : MeetingHistoryStore::readSegments(restored.id))
            segments.append(line.toSegment());
        SavedSpeakerLabels::refill(segments, session.meSpeakerRegistry(), session.themSpeakerRegistry());
        session.transcript().setSegments(segments);
        session.transcript().registerAndRelabelSpeakers();
        restoreTimes.append(double(timer.nsecsElapsed()) / 1e6);

        state.PauseTiming();
        auto window = rig.showWindow();
        TranscriptListView& list = window->pages().meetingPane().transcriptList();
        PaintWatch watch(list, openedLines);
        state.ResumeTiming();

        timer.restart();
        session.openHistoryMeeting(opened);
        runUntil([&] { return watch.painted; });
        openTimes.append(double(timer.nsecsElapsed()) / 1e6);

        state.PauseTiming();
        // The rest of the opening (its layout, its review) ends before the next run.
        runUntil([&] { return !session.coachReview().isGeneratingMeetingCoachRecap(); });
        settle();
        window.reset();
        ++runs;
        state.ResumeTiming();
    }
    const double restoreMs = median(restoreTimes);
    const double openMs = median(openTimes);
    state.counters["restore_ms"] = restoreMs;
    state.counters["open_to_paint_ms"] = openMs;
    state.counters["ratio"] = restoreMs > 0 ? openMs / restoreMs : 0;
}
BENCHMARK(openSavedMeetingAgainstRestore)->Iterations(7)->Unit(benchmark::kMillisecond);

// The longest the GUI thread is held while it runs: the longest gap between two ticks of a fine timer, less the
// timer's own interval. A hold shorter than the interval does not show. Of that hold, the time the thread stood
// ready but waited for a core (the kernel's count for it): on a busy machine that much is the machine's, not the
// program's.
class HoldWatch : public QObject {
public:
    static constexpr int intervalMs = 1;

    HoldWatch()
    {
        m_schedule.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        m_waitedNs = waitedForACoreNs();
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 gap = m_sinceTick.restart();
            const qint64 waitedNs = waitedForACoreNs();
            if (gap > m_longest) {
                m_longest = gap;
                m_longestWaitedNs = waitedNs - m_waitedNs;
            }
            m_waitedNs = waitedNs;
        });
        m_timer.start(intervalMs);
        m_sinceTick.start();
    }
    // Forgets the holds seen so far.
    void restart()
    {
        m_longest = 0;
        m_longestWaitedNs = 0;
        m_sinceTick.restart();
        m_waitedNs = waitedForACoreNs();
    }
    double longestHoldMs() const { return double(std::max<qint64>(0, m_longest - intervalMs)); }
    double waitedForACoreInLongestHoldMs() const { return double(m_longestWaitedNs) / 1e6; }

private:
    // The second figure of the thread's schedstat: the time it has waited on a run queue; none where unreadable.
    qint64 waitedForACoreNs()
    {
        if (!m_schedule.isOpen() || !m_schedule.seek(0))
            return 0;
        const QList<QByteArray> figures = m_schedule.readAll().split(' ');
        return figures.size() > 1 ? figures[1].toLongLong() : 0;
    }

    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    QFile m_schedule{QStringLiteral("/proc/thread-self/schedstat")};
    qint64 m_longest = 0;
    qint64 m_waitedNs = 0;
    qint64 m_longestWaitedNs = 0;
};

struct OpeningHolds {
    double clickMs = 0;        // the opening's own call, inside the click's turn
    double toPaintMs = 0;      // from the click to the end of the turn that paints its rows
    double afterPaintMs = 0;   // the longest hold after that turn, until the list is laid out and the review is done
    double toSettledMs = 0;    // from the click to the end of both
};

// Opens `entry` in the window on screen and follows it to the end of its layout and its review.
OpeningHolds openedToTheEndOfItsLayout(OpeningRig& rig, const MeetingHistoryEntry& entry, int lines)
{
    auto window = rig.showWindow();
    TranscriptListView& list = window->pages().meetingPane().transcriptList();
    PaintWatch watch(list, lines);
    OpeningHolds holds;
    QElapsedTimer timer;
    timer.start();
    rig.session.openHistoryMeeting(entry);
    holds.clickMs = double(timer.nsecsElapsed()) / 1e6;
    runUntil([&] { return watch.painted; });
    holds.toPaintMs = double(timer.nsecsElapsed()) / 1e6;
    HoldWatch hold;
    runUntil([&] {
        return list.layoutMode() == QListView::SinglePass && !rig.session.coachReview().isGeneratingMeetingCoachRecap();
    });
    holds.toSettledMs = double(timer.nsecsElapsed()) / 1e6;
    holds.afterPaintMs = hold.longestHoldMs();
    settle();
    return holds;
}

// One iteration = a 1,000-line and a 10,000-line meeting opened in turn, each in a window on screen, followed to the
// end of its layout and its review. The counters give the medians at each size and the ratio of the longest holds
// after the first paint.
void openSavedMeetingToTheEndOfItsLayout(benchmark::State& state)
{
    OpeningRig rig;
    const std::array<MeetingHistoryEntry, 2> meetings{savedMeeting(QStringLiteral("Weekly sync"), comparedLines),
                                                       savedMeeting(QStringLiteral("Quarterly planning"), openedLines)};
    const std::array<int, 2> sizes{comparedLines, openedLines};
    // Every opening replaces a saved meeting, as in the row above.
    rig.openAndSettle(savedMeeting(QStringLiteral("Before"), comparedLines));
    std::array<QList<double>, 2> clicks, toPaint, afterPaint, toSettled;
    for (auto _ : state) {
        for (size_t i = 0; i < meetings.size(); ++i) {
            const OpeningHolds holds = openedToTheEndOfItsLayout(rig, meetings[i], sizes[i]);
            clicks[i].append(holds.clickMs);
            toPaint[i].append(holds.toPaintMs);
            afterPaint[i].append(holds.afterPaintMs);
            toSettled[i].append(holds.toSettledMs);
        }
    }
    state.counters["click_ms_at_1000"] = median(clicks[0]);
    state.counters["click_ms"] = median(clicks[1]);
    state.counters["paint_ms"] = median(toPaint[1]);
    state.counters["hold_after_paint_ms_at_1000"] = median(afterPaint[0]);
    state.counters["hold_after_paint_ms"] = median(afterPaint[1]);
    state.counters["hold_ratio"] = median(afterPaint[0]) > 0 ? median(afterPaint[1]) / median(afterPaint[0]) : 0;
    state.counters["settled_ms_at_1000"] = median(toSettled[0]);
    state.counters["settled_ms"] = median(toSettled[1]);
}
BENCHMARK(openSavedMeetingToTheEndOfItsLayout)->Iterations(5)->Unit(benchmark::kMillisecond);

// The click of the first long opening of a process: a 10,000-line meeting listed in the history is opened through the
// window's services in a window on screen, with nothing opened before it, timed over the click's own call (the
// look-up of its entry and the whole opening inside the click's turn). Later openings find the process warm (fonts,
// caches, the allocator's pages), so only the first tells what a user meets after starting the program: run this row
// alone (--benchmark_filter) and in a new process for each figure.
// The counters give the click's wall time and the GUI thread's own CPU time in it, which leaves out the time the thread
// waited for a core on a busy machine. bench/meetingwindow/compare-first-opening.sh runs it against an earlier version.
void openFirstLongMeetingClick(benchmark::State& state)
{
    OpeningRig rig;
    const MeetingHistoryEntry entry = savedMeeting(QStringLiteral("Quarterly planning"), openedLines);
    auto window = rig.showWindow();
    TranscriptListView& list = window->pages().meetingPane().transcriptList();
    double clickMs = 0;
    double clickCpuMs = 0;
    for (auto _ : state) {
        PaintWatch watch(list, openedLines);
        QElapsedTimer timer;
        const double cpuBefore = threadCpuMs();
        timer.start();
        rig.services.openHistoryMeeting(entry.id);
        clickMs = double(timer.nsecsElapsed()) / 1e6;
        clickCpuMs = threadCpuMs() - cpuBefore;
        state.PauseTiming();
        runUntil([&] { return watch.painted && !rig.session.coachReview().isGeneratingMeetingCoachRecap(); });
        settle();
        state.ResumeTiming();
    }
    state.counters["first_click_ms"] = clickMs;
    state.counters["first_click_cpu_ms"] = clickCpuMs;
}
BENCHMARK(openFirstLongMeetingClick)->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr int unreadableMegabytes = 200;

// A meeting listed in the history whose lines file holds `megabytes` of lines no version reads, written and synced
// untimed: a damaged file met on opening was written long before, and its pages are on the disk. Ends the run where
// the disk refuses it.
std::pair<MeetingHistoryEntry, QString> savedWithUnreadableLines(int megabytes)
{
    const MeetingHistoryEntry entry = savedMeeting(QStringLiteral("Damaged"), 1);
    const QString path = MeetingHistoryStore::segmentsFilePath(entry.id).value();
    const QByteArray line("{\"speakerLabel\":\"Me\",\"text\":\"written by a later version\",\"date\":\"soon\"}\n");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(line.repeated(qsizetype(megabytes) * 1024 * 1024 / line.size() + 1)) < 0 || !file.flush()
        || ::fdatasync(file.handle()) != 0)
        qFatal("The unreadable lines file could not be written.");
    return {entry, path};
}

// One iteration = a 200 MB lines file none of whose lines reads is opened in a window on screen, a saved meeting
// shown in it, and followed from the click until the file is set aside and the event loop is idle. The counters give
// the longest hold of the GUI thread over all of that, the worst of the runs, with how much of it the thread only
// waited for a core, and the median wall time of the read.
void openHugeUnreadableLinesFile(benchmark::State& state)
{
    OpeningRig rig;
    rig.openAndSettle(savedMeeting(QStringLiteral("On screen"), comparedLines));
    auto window = rig.showWindow();
    QList<double> reads;
    double longestHoldMs = 0;
    double waitedForACoreMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto [entry, path] = savedWithUnreadableLines(unreadableMegabytes);
        const QFileInfo lines(path);
        state.ResumeTiming();
        HoldWatch hold;
        QElapsedTimer timer;
        timer.start();
        rig.session.openHistoryMeeting(entry);
        runUntil([&lines] { return !QFileInfo::exists(lines.filePath()); });
        settle();
        reads.append(double(timer.nsecsElapsed()) / 1e6);
        if (hold.longestHoldMs() > longestHoldMs) {
            longestHoldMs = hold.longestHoldMs();
            waitedForACoreMs = hold.waitedForACoreInLongestHoldMs();
        }
        state.PauseTiming();
        QDir folder = lines.dir();
        for (const QString& kept : folder.entryList({lines.fileName() + QStringLiteral(".unreadable-*")}, QDir::Files))
            folder.remove(kept);
        state.ResumeTiming();
    }
    state.counters["longest_hold_ms"] = longestHoldMs;
    state.counters["waited_for_a_core_in_it_ms"] = waitedForACoreMs;
    state.counters["read_ms"] = median(reads);
}
BENCHMARK(openHugeUnreadableLinesFile)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
