// The home pane while a meeting runs: each iteration is one minute of the meeting as the pane sees it (sixty
// seconds of its clock, and the changes a running meeting makes to the session), with the pane shown and laid
// out. `widgets_per_minute` counts the widgets made under the pane during those minutes; the goal is none after
// the first layout. `widgets_in_pane` is what a pane built afresh on every change would make each time.
#include "WidgetBirths.h"
#include "TestHome.h"
#include "TranscriptionSessionTestAccess.h"
#include "app/mainwindow/HomePane.h"
#include "app/mainwindow/MainWindowNavigation.h"
#include "app/mainwindow/MainWindowState.h"
#include "app/mainwindow/NoteQueue.h"
#include "meeting/account/CalendarFeed.h"
#include "meeting/session/TranscriptionSession.h"
#include "platform/AudioSystem.h"
#include "LinuxBackends.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace vesk;

namespace {

constexpr int secondsPerMinute = 60;
// How often, in seconds, the session announces a change of its own during the meeting (the title, the status).
constexpr int sessionChangeEvery = 5;

// A queue with nothing queued: the pane only reads its count.
class IdleNoteQueue : public NoteQueue {
public:
    using NoteQueue::NoteQueue;
    int unsyncedCount() const override { return 0; }
    QList<QueuedNote> unsyncedNotes() const override { return {}; }
    void present() override {}
    QCoro::Task<> loadRecentNotes() override { co_return; }

protected:
    QCoro::Task<> runSync() override { co_return; }
};

void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void homeWhileAMeetingRuns(benchmark::State& state)
{
    test::TestHome home;
    TranscriptionSession session(nullptr, nullptr, test::linuxAudio(), test::linuxSleepInhibitor());
    MainWindowNavigation navigation;
    IdleNoteQueue notes;
    ActivityTrackingState activity;
    MainWindowServices services;
    services.session = &session;
    services.navigation = &navigation;
    services.notes = &notes;
    services.activity = &activity;
    HomePane pane(services, notes, activity, [](MainWindowSection) {});
    pane.resize(900, 1000);
    pane.show();
    TranscriptionSessionTestAccess::setStatus(session, SessionStatus::recording());
    settle();

    test::WidgetBirths births(&pane);
    int second = 0;
    for (auto _ : state) {
        for (int i = 0; i < secondsPerMinute; ++i, ++second) {
            if (second % sessionChangeEvery == 0) {
                session.run().setTitle(QStringLiteral("Weekly sync %1").arg(second));
                TranscriptionSessionTestAccess::setStatus(session, second % (2 * sessionChangeEvery) == 0
                                                                       ? SessionStatus::recording()
                                                                       : SessionStatus::paused());
                notes.setPendingNotesCount(second % 3);
            }
            pane.tick();
            settle();
        }
    }
    // What one rebuild of the whole pane would make.
    state.counters["widgets_in_pane"] = double(pane.findChildren<QWidget*>().size());
    state.counters["widgets_per_minute"] = double(births.count()) / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(homeWhileAMeetingRuns)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
