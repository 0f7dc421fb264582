// Naming a remote speaker the way a user does, in a meeting opened from the history with its Recordings files and
// shown in the meeting window on screen: a tap on one of the speaker's bubbles, each letter of the new name typed,
// then Return, and the event loop left to run until it is idle. What is measured is the longest hold of the GUI
// thread over those steps (a step itself, the rename's save included, or any one turn of the event loop after it),
// with the save (the meeting's files and the history) also reported on its own: a speaker holding 2,500 of 10,000
// lines against one holding 50 of 100, in one run, the first naming after the opening apart from the later ones.
#include "FakeMeetingWindowServices.h"
#include "IdleEventLoop.h"
#include "LinuxBackends.h"
#include "SavedMeetingWithFiles.h"
#include "TestHome.h"
#include "meeting/history/MeetingHistoryStore.h"
#include "meeting/transcript/Transcript.h"
#include "meeting/session/TranscriptionSession.h"
#include "meetingwindow/MeetingTranscriptPane.h"
#include "meetingwindow/SpeakerNamingControls.h"
#include "meetingwindow/TranscriptBubbleDelegate.h"
#include "meetingwindow/TranscriptListModel.h"
#include "meetingwindow/TranscriptListView.h"
#include "meetingwindow/TranscriptWindowPages.h"
#include "meetingwindow/TranscriptWindowView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>

using namespace vesk;

namespace {

constexpr int namingWindowWidth = 700;
constexpr int namingWindowHeight = 900;
constexpr qint64 namedSpeakerIndex = 1;
constexpr int timedNamings = 5;

double millisecondsOf(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// A saved meeting of `lines` lines in the history, with its files, in which the named speaker says every
// `namedEvery`-th line, the user and a second remote speaker the others, in turns.
MeetingHistoryEntry meetingInTheHistory(int lines, int namedEvery)
{
    static const QStringList sayings{
        QStringLiteral("So the quarterly numbers look fine, we'll review them tomorrow."),
        QStringLiteral("Can you send the budget (the revised one) to Priya before Friday; she asked twice already."),
        QStringLiteral("I think the launch date holds, unless the vendor slips again, which they did last time."),
        QStringLiteral("Right, and the hiring plan waits until the numbers are in.")};
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-3 * 3600);
    QList<PersistedTranscriptSegment> saved;
    for (int i = 0; i < lines; ++i) {
        TranscriptSegment line;
        const qint64 speaker = i % namedEvery == 0 ? namedSpeakerIndex : (i / namedEvery) % 2 ? 2 : 0;
        line.speakerLabel = speaker == 0 ? QStringLiteral("Me") : QStringLiteral("Speaker %1").arg(speaker);
        if (speaker != 0)
            line.themSpeakerIndex = speaker;
        line.text = sayings[i % sayings.size()];
        line.date = start.addSecs(i * 4);
        saved.append(PersistedTranscriptSegment::from(line));
    }
    return test::listMeetingWithItsFiles(saved, QStringLiteral("Naming"), start, lines * 4.0);
}

struct NamingHolds {
    double longestMs = 0;  // the save included
    double saveMs = 0;
};

// A meeting opened from the history in the window on screen, its list laid out.
class OpenedMeeting {
public:
    OpenedMeeting(int lines, int namedEvery)
        : session(nullptr, nullptr, test::linuxAudio(), test::linuxSleepInhibitor())
    {
        m_clock.start();
        const MeetingHistoryEntry entry = meetingInTheHistory(lines, namedEvery);
        // The save runs between the list taking the new labels and the naming's end; these mark both ends. The
        // end is told before the window hears of it, the start once the window has shown the labels.
        QObject::connect(&session.namingEdit(), &SpeakerNamingEdit::editingThemSpeakerIndexChanged, &marks, [this] {
            if (!session.namingEdit().editingThemSpeakerIndex() && m_saveStart)
                m_saveMs = millisecondsOf(m_clock) - *m_saveStart;
        });
        window = std::make_unique<TranscriptWindowView>(session, services, false);
        QObject::connect(&session.transcript(), &Transcript::segmentsChanged, &marks,
                         [this] { m_saveStart = millisecondsOf(m_clock); });
        window->resize(namingWindowWidth, namingWindowHeight);
        window->show();
        bench::longestTurnUntilIdle();
        session.openHistoryMeeting(entry);
        while (list().model()->rowCount() != lines || list().isOpening())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        bench::longestTurnUntilIdle();
        if (!list().isVisible() || list().model()->rowCount() != lines || !session.run().files())
            qFatal("the opened meeting's list is not on screen with its files");
        test::lookAtTheOpenedMeeting();
    }
    ~OpenedMeeting()
    {
        window.reset();
        bench::longestTurnUntilIdle();
    }

    TranscriptListView& list() const { return window->pages().meetingPane().transcriptList(); }

    // The last row of the named speaker wholly in view.
    int rowToTap() const
    {
        const TranscriptListModel& model = list().transcriptModel();
        for (int row = model.rowCount() - 1; row >= 0; --row) {
            const QRect rect = list().visualRect(model.index(row));
            if (rect.bottom() < 0)
                break;
            if (rect.top() >= 0 && rect.bottom() < list().viewport()->height()
                && model.segments()[row].themSpeakerIndex == namedSpeakerIndex)
                return row;
        }
        qFatal("no row of the named speaker in view");
    }

    // Tap, each letter, Return, the loop left to settle; each step's hold and the turns after it.
    NamingHolds name(const QString& newName)
    {
        NamingHolds holds;
        const auto step = [&](auto&& action, bool saves) {
            m_saveStart.reset();
            m_saveMs = 0;
            QElapsedTimer timer;
            timer.start();
            action();
            const double stepMs = millisecondsOf(timer);
            const double saveMs = saves ? m_saveMs : 0;
            holds.saveMs = std::max(holds.saveMs, saveMs);
            holds.longestMs = std::max({holds.longestMs, stepMs, bench::longestTurnUntilIdle()});
        };
        const int row = rowToTap();
        const QModelIndex index = list().transcriptModel().index(row);
        const QPoint bubble = list().bubbleDelegate().geometry(QRectF(list().visualRect(index)), index).bubble.center().toPoint();
        step([&] { QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, bubble); }, false);
        auto* controls = qobject_cast<SpeakerNamingControls*>(list().namingControls(row));
        if (!controls || session.namingEdit().editingThemSpeakerIndex() != namedSpeakerIndex)
            qFatal("the tap did not open the naming row");
        QLineEdit* field = controls->nameField();
        field->selectAll();
        for (const QChar letter : newName)
            step([&] { QTest::keyClick(field, letter.toLatin1()); }, false);
        step([&] { QTest::keyClick(field, Qt::Key_Return); }, true);
        if (session.namingEdit().editingThemSpeakerIndex())
            qFatal("Return did not end the naming");
        return holds;
    }

    test::TestHome home;
    test::FakeMeetingWindowServices services;
    TranscriptionSession session;
    QObject marks;
    std::unique_ptr<TranscriptWindowView> window;

private:
    QElapsedTimer m_clock;
    std::optional<double> m_saveStart;
    double m_saveMs = 0;
};

// The first naming after the opening, and the medians of the later ones.
struct Namings {
    NamingHolds first;
    NamingHolds later;
};

// A few namings, the names taking turns so that each one relabels the speaker's rows.
Namings namingsOfOpenedMeeting(int lines, int namedEvery)
{
    OpenedMeeting meeting(lines, namedEvery);
    QList<double> longest, saves;
    for (int i = 0; i < timedNamings; ++i) {
        const NamingHolds holds = meeting.name(i % 2 ? QStringLiteral("Zed") : QStringLiteral("Yan"));
        longest.append(holds.longestMs);
        saves.append(holds.saveMs);
    }
    const NamingHolds first{longest.takeFirst(), saves.takeFirst()};
    std::sort(longest.begin(), longest.end());
    std::sort(saves.begin(), saves.end());
    return {first, {longest[longest.size() / 2], saves[saves.size() / 2]}};
}

// `Args`: the meeting's lines and the named speaker's share (every n-th line), against 100 lines of which the named
// speaker says every other one. `first_hold_ms` is the first naming after the opening, `hold_ms` the later ones.
void nameSpeakerOfOpenedMeeting(benchmark::State& state)
{
    Namings small, large;
    for (auto _ : state) {
        small = namingsOfOpenedMeeting(100, 2);
        large = namingsOfOpenedMeeting(int(state.range(0)), int(state.range(1)));
    }
    state.counters["hold_ms_at_100"] = small.later.longestMs;
    state.counters["first_hold_ms"] = large.first.longestMs;
    state.counters["hold_ms"] = large.later.longestMs;
    state.counters["ratio"] = small.later.longestMs > 0 ? large.later.longestMs / small.later.longestMs : 0;
    state.counters["first_ratio"] = large.later.longestMs > 0 ? large.first.longestMs / large.later.longestMs : 0;
    state.counters["first_save_ms"] = large.first.saveMs;
    state.counters["save_ms"] = large.later.saveMs;
}
BENCHMARK(nameSpeakerOfOpenedMeeting)
    ->Args({10000, 4})
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
