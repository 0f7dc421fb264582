// A meeting as it grows, through the real session into the meeting window on screen: each new line is committed by
// the session (its coalescing and row identifiers as the session gives them), told to the window, laid out and
// painted; with and without a synced record that the session compares the lines with. Each row reports, in one
// run, the time at a large meeting against the same at 100 lines, next to the list alone growing by one row whose
// neighbours keep their identifiers. A rename of a speaker with 50 lines is timed the same way. The first line after
// a meeting is opened with its rows as its history holds them and resumed is timed against the ordinary lines that
// follow it, also where the meeting is opened from the history with its files and Stop's pass hands its rows back
// (or the transcript from before the pass is put back), or where it is restored from its files after a kill, before
// a resume through the session; those lines are timed from their arrival until the event loop is idle.
#include "FakeMeetingWindowServices.h"
#include "IdleEventLoop.h"
#include "LinuxBackends.h"
#include "SavedMeetingWithFiles.h"
#include "TestHome.h"
#include "TranscriptionSessionTestAccess.h"
#include "config/AppSettings.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "meeting/finishing/MeetingFinisher.h"
#include "meeting/history/MeetingHistoryEntry.h"
#include "meeting/live/MeetingRun.h"
#include "meeting/transcript/Transcript.h"
#include "speech/speakers/ThemSpeakerRegistry.h"
#include "meeting/session/TranscriptionSession.h"
#include "meetingwindow/MeetingTranscriptPane.h"
#include "meetingwindow/TranscriptListView.h"
#include "meetingwindow/TranscriptWindowPages.h"
#include "meetingwindow/TranscriptWindowView.h"
#include "speech/text/DictationTextCleanup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <utility>
#include <ctime>
#include <functional>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>

using namespace vesk;

namespace {

constexpr int smallMeeting = 100;
// A median over this many lines at each size: on a shared machine a few dozen lines steady the figure.
constexpr int timedLines = 61;
constexpr int renamedSpeakerLines = 50;
constexpr int timedRenames = 5;
constexpr int windowWidth = 700;
constexpr int windowHeight = 900;
// Lines of one speaker farther apart than the merge window, speakers taking turns: each line is a row of its own.
constexpr int secondsBetweenLines = 15;
const QDateTime meetingStart = QDateTime(QDate(2026, 3, 4), QTime(9, 0), Qt::UTC);
const QString meetingID = QStringLiteral("bench-meeting");

const QStringList sentences{
    QStringLiteral("So the quarterly numbers look fine, we'll review them tomorrow."),
    QStringLiteral("Can you send the budget (the revised one) to Priya before Friday; she asked twice already."),
    QStringLiteral("I think the launch date holds, unless the vendor slips again, which they did last time."),
    QStringLiteral("Right, and the hiring plan waits until the numbers are in.")};

// Remote speakers 1 to 3 in turn; speaker 1 also has the lines a rename relabels.
TranscriptSegment lineNumber(int i, int renamedEvery)
{
    TranscriptSegment segment;
    const qint64 speaker = renamedEvery > 0 && i % renamedEvery == 0 ? 1 : 2 + i % 2;
    segment.themSpeakerIndex = speaker;
    segment.speakerLabel = QStringLiteral("Speaker %1").arg(speaker);
    segment.text = sentences[i % sentences.size()];
    segment.date = meetingStart.addSecs(qint64(i) * secondsBetweenLines);
    return segment;
}

QList<TranscriptSegment> meetingOf(int lines, int renamedEvery = 0)
{
    QList<TranscriptSegment> segments;
    for (int i = 0; i < lines; ++i)
        segments.append(lineNumber(i, renamedEvery));
    return segments;
}

void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// A step's wall time and the CPU time of the thread that ran it (the GUI thread): on a busy machine the first also
// holds the waits for a core, the second only the work.
struct Timing {
    double wallMs = 0;
    double cpuMs = 0;
};

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

class Stopwatch {
public:
    Stopwatch() : m_cpuStart(threadCpuMs()) { m_wall.start(); }
    Timing elapsed() const { return {double(m_wall.nsecsElapsed()) / 1e6, threadCpuMs() - m_cpuStart}; }

private:
    QElapsedTimer m_wall;
    double m_cpuStart;
};

Timing median(const QList<Timing>& timings)
{
    QList<double> wall, cpu;
    for (const Timing& t : timings) {
        wall.append(t.wallMs);
        cpu.append(t.cpuMs);
    }
    return {median(wall), median(cpu)};
}

// Who speaks the lines of a meeting: remote speakers 2 and 3 in turn, told apart; or, with the speaker labels off,
// one remote speaker (2) and the microphone in turn, and after a resume remote chunks not told apart, each committed
// under the speaker the registry falls back to, as the live capture commits them. The first of those is a second
// remote voice beside the rows' one: the speakers registered from it narrow the merge window.
enum class Speakers { twoRemote, oneRemoteUnlabelled };

// A line of a meeting of one remote speaker and the microphone, labelled as with the speaker labels off.
TranscriptSegment unlabelledLineNumber(int i)
{
    TranscriptSegment segment = lineNumber(i, 0);
    const bool remote = i % 2 == 0;
    segment.themSpeakerIndex = remote ? std::optional<qint64>(2) : std::nullopt;
    segment.meSpeakerIndex = remote ? std::nullopt : std::optional<qint64>(SessionSpeakerIDs::first);
    segment.speakerLabel = remote ? ThemSpeakerRegistry::themLabel : ThemSpeakerRegistry::meLabel;
    return segment;
}

QList<TranscriptSegment> meetingOf(int lines, Speakers speakers)
{
    if (speakers == Speakers::twoRemote)
        return meetingOf(lines);
    QList<TranscriptSegment> segments;
    for (int i = 0; i < lines; ++i)
        segments.append(unlabelledLineNumber(i));
    return segments;
}

// How long a line is timed: until the window has shown it (its posted events handled), or until the event loop is
// idle, what the line set off on the GUI thread handled too.
enum class Until { shown, idle };

// One line committed by the session and shown: the commit, the window's update, layout and painting. The line is
// dated `shiftSecs` after its place in the meeting.
Timing commitLineOf(TranscriptionSession& session, int i, Until until = Until::shown, qint64 shiftSecs = 0,
                    Speakers speakers = Speakers::twoRemote)
{
    const TranscriptSegment line = lineNumber(i, 0);
    std::optional<qint64> speaker = line.themSpeakerIndex;
    QString label = line.speakerLabel;
    if (speakers == Speakers::oneRemoteUnlabelled) {
        ThemSpeakerRegistry& them = session.themSpeakerRegistry();
        speaker = them.fallbackSpeakerID();
        label = them.label(*speaker, session.meSpeakerRegistry().numberedSpeakerCount());
    }
    const Stopwatch stopwatch;
    session.committer().commit(line.text, label, line.date.addSecs(shiftSecs), speaker, std::nullopt, std::nullopt);
    if (until == Until::idle)
        bench::longestTurnUntilIdle();
    else
        settle();
    return stopwatch.elapsed();
}

// The session's meeting window, shown with its `lines` rows: the figures mean something only while the list is on
// screen with the meeting's rows.
std::unique_ptr<TranscriptWindowView> windowShowing(TranscriptionSession& session,
                                                    test::FakeMeetingWindowServices& services, int lines)
{
    auto window = std::make_unique<TranscriptWindowView>(session, services, false);
    window->resize(windowWidth, windowHeight);
    window->show();
    settle();
    const TranscriptListView& list = window->pages().meetingPane().transcriptList();
    if (!list.isVisible() || list.model()->rowCount() != lines)
        qFatal("the meeting's list is not on screen");
    return window;
}

// A session with a meeting of `lines` lines shown in its window, optionally synced to a record that its lines no
// longer match (the session then compares them at every change).
class ShownMeeting {
public:
    ShownMeeting(QList<TranscriptSegment> lines, bool synced)
        : session(nullptr, nullptr, test::linuxAudio(), test::linuxSleepInhibitor())
    {
        session.transcript().setSegments(lines);
        session.themSpeakerRegistry().registerThemSpeakerIDs(lines);
        TranscriptionSessionTestAccess::setViewingHistoryMeetingID(session, meetingID);
        if (synced)
            TranscriptionSessionTestAccess::keepSyncedRecord(
                session, {meetingID, QStringLiteral("a record of other lines"), SessionSyncState::idle()});
        window = windowShowing(session, services, int(lines.size()));
    }
    ~ShownMeeting() { window.reset(); settle(); }

    Timing commitLine(int i) { return commitLineOf(session, i); }
    Timing rename(const QString& name)
    {
        const Stopwatch stopwatch;
        session.beginEditingSpeaker(1);
        session.namingEdit().setEditingThemSpeakerName(name);
        session.commitSpeakerRename();
        settle();
        return stopwatch.elapsed();
    }

    test::TestHome home;
    test::FakeMeetingWindowServices services;
    TranscriptionSession session;
    std::unique_ptr<TranscriptWindowView> window;
};

// The median time of a new line in a meeting of `lines` lines; the first line after opening coalesces the whole
// meeting once and is not counted.
Timing perNewLine(int lines, bool synced)
{
    ShownMeeting meeting(meetingOf(lines), synced);
    meeting.commitLine(lines);
    QList<Timing> times;
    for (int i = 1; i <= timedLines; ++i)
        times.append(meeting.commitLine(lines + i));
    return median(times);
}

// A resumed meeting's first line is recognised seconds after the resume: the event loop runs this long before it.
constexpr std::chrono::milliseconds untilTheFirstLine{3000};
constexpr int linesAfterAWait = 3;

// A meeting's rows as its history holds them: each text as the commit that made it left it (cleaned of noise and
// of the recogniser's trailing full stop), so that coalescing them whole again changes none.
QList<TranscriptSegment> savedMeetingOf(int lines, Speakers speakers = Speakers::twoRemote)
{
    QList<TranscriptSegment> segments = meetingOf(lines, speakers);
    for (TranscriptSegment& segment : segments)
        segment.text = DictationTextCleanup::filterTranscriptNoise(segment.text);
    return segments;
}

void runTheEventLoopFor(std::chrono::milliseconds span)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < span.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The first line after a resume, and the median of the ordinary lines after it, with what that first commit found.
struct FirstLine {
    Timing first;
    // The line after it: the speakers registered from the first line may have changed the merge window.
    Timing second;
    Timing ordinary;
    // The median of ordinary lines that each come after the same wait as the first: the caches and the core the
    // GUI thread finds after seconds of idling, without the first line's own work.
    Timing afterAWait;
    // Whether the whole coalesce of the rows set was worked out for them when the line came.
    bool prepared = false;
    // How many rows the first commit left as they were: all but the last few when the coalesce worked out
    // beforehand served it, none when it coalesced the meeting itself.
    qsizetype unchangedRows = 0;
};

// Resumes the meeting on screen in a session and returns when: the lines after it are dated from then on.
using Resume = std::function<QDateTime(TranscriptionSession&)>;

// The meeting of `lines` rows on screen in `session` resumed by `resume`; its first line comes once recognised.
// Each line is timed until `until`.
FirstLine firstLineAfterResumeOf(TranscriptionSession& session, int lines, const Resume& resume,
                                 Until until = Until::shown, Speakers speakers = Speakers::twoRemote)
{
    // A meeting opened from the history follows lines committed before on this computer: the vocabulary that the
    // first line ever seeds and saves is there already.
    AppSettings::seedVocabularyCorrectionsIfNeeded();
    AppSettings::migrateVocabularyCorrectionsBoostV2();
    Transcript& transcript = session.transcript();
    const QDateTime resumedAt = resume(session);
    const qint64 shiftSecs = lineNumber(lines, 0).date.secsTo(resumedAt)
                             + std::chrono::duration_cast<std::chrono::seconds>(untilTheFirstLine).count();
    runTheEventLoopFor(untilTheFirstLine);
    FirstLine result;
    result.prepared = transcript.isWholeCoalescePrepared();
    const quint64 before = transcript.revision();
    result.first = commitLineOf(session, lines, until, shiftSecs, speakers);
    result.unchangedRows = transcript.rowsUnchangedSince(before);
    QList<Timing> times;
    for (int i = 1; i <= timedLines; ++i)
        times.append(commitLineOf(session, lines + i, until, shiftSecs, speakers));
    result.second = times.constFirst();
    result.ordinary = median(times);
    QList<Timing> afterWaits;
    for (int i = 1; i <= linesAfterAWait; ++i) {
        runTheEventLoopFor(untilTheFirstLine);
        afterWaits.append(commitLineOf(session, lines + timedLines + i, until, shiftSecs, speakers));
    }
    result.afterAWait = median(afterWaits);
    return result;
}

// A meeting of `lines` rows opened on screen (`rows`) and resumed, its new files beginning after its text as a
// capture begins them where the meeting's audio is gone (a resume through the transcript, as no capture runs).
// The rows are handed over as an opening hands them: nothing else holds them once they are shown.
FirstLine firstLineAndOrdinaryLine(QList<TranscriptSegment> rows)
{
    const int lines = int(rows.size());
    ShownMeeting meeting(std::move(rows), false);
    return firstLineAfterResumeOf(meeting.session, lines, [lines](TranscriptionSession& session) {
        const QDateTime resumedAt = lineNumber(lines, 0).date;
        session.transcript().startSavedAudioAfterText(resumedAt);
        return resumedAt;
    });
}

// How a meeting with its Recordings files comes on screen: opened from the history, or restored from its files at
// a start after a kill, its catch-up run to its end.
enum class BroughtBack { openedFromTheHistory, restoredAfterAKill };

// A meeting of `lines` lines with its Recordings files, brought back in a temporary home as `how` says and shown in
// its window. It was recorded today: the history lets go of meetings older than it keeps them. Its lines keep their
// own dates; the lines committed after its resume are dated from the resume on.
class MeetingWithFiles {
public:
    MeetingWithFiles(int lines, BroughtBack how, Speakers speakers = Speakers::twoRemote)
        : session(nullptr, nullptr, test::linuxAudio(), test::linuxSleepInhibitor())
    {
        constexpr qint64 recordedSecondsAgo = 2 * 3600;
        // Its lines were committed on this computer before it was brought back: the vocabulary that the first line
        // ever seeds and saves is there when the meeting comes back.
        AppSettings::seedVocabularyCorrectionsIfNeeded();
        AppSettings::migrateVocabularyCorrectionsBoostV2();
        SettingsStore::setValue(SettingsKeys::speakerLabelsEnabled, speakers != Speakers::oneRemoteUnlabelled);
        const QList<PersistedTranscriptSegment> saved =
            PersistedTranscriptSegment::fromSegments(savedMeetingOf(lines, speakers));
        const QString title = QStringLiteral("Quarterly planning");
        const QDateTime startedAt = QDateTime::currentDateTimeUtc().addSecs(-recordedSecondsAgo);
        const double duration = double(lines) * secondsBetweenLines;
        if (how == BroughtBack::openedFromTheHistory) {
            const MeetingHistoryEntry entry = test::listMeetingWithItsFiles(saved, title, startedAt, duration);
            session.openHistoryMeeting(entry);
            if (session.viewingHistoryMeetingID() != entry.id)
                qFatal("the meeting is not open");
        } else {
            const TranscriptCheckpoint left = test::meetingFilesLeftByAKill(saved, title, startedAt, duration);
            TranscriptionSessionTestAccess::restoreMeeting(session, left);
            QElapsedTimer waited;
            waited.start();
            while (session.finisher().recoveryTask() && waited.elapsed() < mostCatchUpMs)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            if (session.finisher().recoveryTask() || session.run().id() != left.meetingID)
                qFatal("the restored meeting's catch-up did not end");
        }
        if (!session.run().files())
            qFatal("the meeting is not on screen with its files");
        window = windowShowing(session, services, lines);
    }
    ~MeetingWithFiles() { window.reset(); settle(); }

    test::TestHome home;
    test::FakeMeetingWindowServices services;
    TranscriptionSession session;
    std::unique_ptr<TranscriptWindowView> window;

private:
    static constexpr qint64 mostCatchUpMs = 60000;
};

// A meeting opened from the history, its rows set again by a pass over its saved audio that ends as `end` says,
// then resumed.
FirstLine firstLineAfterRowsSetAgain(int lines, test::PassEnd end, Speakers speakers)
{
    MeetingWithFiles meeting(lines, BroughtBack::openedFromTheHistory, speakers);
    test::lookAtTheOpenedMeeting();
    test::passOverTheSavedAudio(meeting.session, end);
    return firstLineAfterResumeOf(meeting.session, lines, test::resumeWithItsFiles, Until::idle, speakers);
}

// A meeting restored from its files after a kill, its catch-up ended, then resumed.
FirstLine firstLineAfterRestore(int lines)
{
    MeetingWithFiles meeting(lines, BroughtBack::restoredAfterAKill);
    test::lookAtTheOpenedMeeting();
    return firstLineAfterResumeOf(meeting.session, lines, test::resumeWithItsFiles, Until::idle);
}

// Reports `measured` against `reference` (its counters named with `referenceName`): wall time and the GUI thread's
// CPU time, and their ratios.
void reportAgainst(benchmark::State& state, const Timing& measured, const Timing& reference,
                   const std::string& referenceName)
{
    state.counters["ms_" + referenceName] = reference.wallMs;
    state.counters["ms"] = measured.wallMs;
    state.counters["ratio"] = measured.wallMs / reference.wallMs;
    state.counters["cpu_ms_" + referenceName] = reference.cpuMs;
    state.counters["cpu_ms"] = measured.cpuMs;
    state.counters["cpu_ratio"] = measured.cpuMs / reference.cpuMs;
}

// The first line after a resume that `measure` times at the row's size (`ms`) against an ordinary line of the
// same meeting, in one run, and against ordinary lines that come after the same wait (`ratio_after_a_wait`), so
// that the first line's own cost stands apart from what any line finds after seconds of idling; `prepared` is 1
// when the coalesce worked out beforehand was ready for that line, `unchanged_rows` how many rows it left as they
// were.
template <typename Measure>
void reportFirstLine(benchmark::State& state, Measure measure)
{
    FirstLine line;
    for (auto _ : state)
        line = measure(int(state.range(0)));
    reportAgainst(state, line.first, line.ordinary, "of_a_line");
    state.counters["prepared"] = line.prepared ? 1 : 0;
    state.counters["ms_after_a_wait"] = line.afterAWait.wallMs;
    state.counters["ratio_after_a_wait"] = line.first.wallMs / line.afterAWait.wallMs;
    state.counters["unchanged_rows"] = double(line.unchangedRows);
    state.counters["ms_second"] = line.second.wallMs;
    state.counters["ratio_second"] = line.second.wallMs / line.ordinary.wallMs;
    state.counters["cpu_ratio_second"] = line.second.cpuMs / line.ordinary.cpuMs;
}

// The rows as the meeting's history holds them.
void firstLineAfterResume(benchmark::State& state)
{
    reportFirstLine(state, [](int lines) { return firstLineAndOrdinaryLine(savedMeetingOf(lines)); });
}
BENCHMARK(firstLineAfterResume)->Arg(1000)->Arg(10000)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

// Rows whose every text the whole coalesce cleans anew (each ends with a full stop, which no commit leaves): the
// first line then tells every row as changed, and the list takes them all again. Beside the row above, it tells
// what that line costs in the list from what it costs in the coalesce.
void firstLineAfterRowsTheCoalesceChanges(benchmark::State& state)
{
    reportFirstLine(state, [](int lines) { return firstLineAndOrdinaryLine(meetingOf(lines)); });
}
BENCHMARK(firstLineAfterRowsTheCoalesceChanges)->Arg(10000)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

// The user's path: a meeting opened from the history with its Recordings files, Stop's pass handing its rows back
// and the finisher choosing them (`Arg` 1: or the pass left without a choice, the transcript from before it put
// back), then Resume through the session and the first lines, against the ordinary lines after them; each line
// timed from its arrival until the event loop is idle. Third `Arg` 1: the speaker labels off, one remote speaker in
// the rows and the lines after the resume remote chunks not told apart, whose first narrows the merge window.
void firstLineAfterStopsPassAndResume(benchmark::State& state)
{
    const test::PassEnd end = state.range(1) != 0 ? test::PassEnd::putBack : test::PassEnd::chosen;
    const Speakers speakers = state.range(2) != 0 ? Speakers::oneRemoteUnlabelled : Speakers::twoRemote;
    reportFirstLine(state, [end, speakers](int lines) { return firstLineAfterRowsSetAgain(lines, end, speakers); });
}
BENCHMARK(firstLineAfterStopsPassAndResume)
    ->ArgsProduct({{10000}, {0, 1}, {0, 1}})
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

// The same after a kill: the meeting restored from its files at the next start and its catch-up ended, then
// Resume and the first line.
void firstLineAfterRestoreAndResume(benchmark::State& state)
{
    reportFirstLine(state, firstLineAfterRestore);
}
BENCHMARK(firstLineAfterRestoreAndResume)->Arg(10000)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

// Reports, in one run, the times `measure` gives at the row's size against the same at 100 lines: wall time and
// the GUI thread's CPU time.
template <typename Measure>
void againstSmallMeeting(benchmark::State& state, int lines, Measure measure)
{
    Timing small, large;
    for (auto _ : state) {
        small = measure(smallMeeting);
        large = measure(lines);
    }
    reportAgainst(state, large, small, "at_100");
}

// `Args`: the meeting's lines, and 1 with a synced record.
void liveLineThroughSession(benchmark::State& state)
{
    const bool synced = state.range(1) != 0;
    againstSmallMeeting(state, int(state.range(0)), [synced](int lines) { return perNewLine(lines, synced); });
}
BENCHMARK(liveLineThroughSession)
    ->ArgsProduct({{smallMeeting, 1000, 5000, 10000}, {0, 1}})
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

// The list alone: one row appended to a shown list of `lines` rows whose identifiers stay, laid out and painted.
Timing perListAppend(int lines)
{
    TranscriptListView view;
    view.resize(windowWidth, windowHeight);
    view.show();
    QList<TranscriptSegment> segments = meetingOf(lines);
    view.setTranscript(segments, QString());
    settle();
    QList<Timing> times;
    for (int i = 0; i < timedLines; ++i) {
        segments.append(lineNumber(lines + i, 0));
        const Stopwatch stopwatch;
        view.setTranscript(segments, QString());
        settle();
        times.append(stopwatch.elapsed());
    }
    return median(times);
}

void appendToList(benchmark::State& state)
{
    againstSmallMeeting(state, int(state.range(0)), perListAppend);
}
BENCHMARK(appendToList)
    ->Arg(smallMeeting)
    ->Arg(5000)
    ->Arg(10000)
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

// The median time of renaming a speaker with 50 lines in a meeting of `lines` lines, names taking turns.
Timing perRename(int lines, bool synced)
{
    ShownMeeting meeting(meetingOf(lines, lines / renamedSpeakerLines), synced);
    QList<Timing> times;
    for (int i = 0; i < timedRenames; ++i)
        times.append(meeting.rename(i % 2 ? QStringLiteral("Priya") : QStringLiteral("Dana")));
    return median(times);
}

// `Args`: the meeting's lines, and 1 with a synced record.
void renameSpeaker(benchmark::State& state)
{
    const bool synced = state.range(1) != 0;
    againstSmallMeeting(state, int(state.range(0)), [synced](int lines) { return perRename(lines, synced); });
}
BENCHMARK(renameSpeaker)->ArgsProduct({{5000}, {0, 1}})->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace
