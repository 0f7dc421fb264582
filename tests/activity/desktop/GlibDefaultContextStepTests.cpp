// A step that must run where no other thread dispatches GLib's default context (joining the accessibility bus): in
// the GUI thread's own iteration while its loop runs, and never once the caller has stopped waiting for it. (Qt's
// GUI thread owns that context for its life, so in a test program the caller never takes the step itself.)
#include "EventLoop.h"
#include "platform/linux/GlibDefaultContextStep.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include <atomic>
#include <future>
#include <thread>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

// Long enough for a busy machine's GUI thread to come round; the cases that give up do so because it cannot.
constexpr std::chrono::milliseconds kRoundWait = 30s;

// Runs a step from a thread of its own, recording which thread ran it.
struct StepFromAnotherThread {
    std::atomic<bool> ran = false;
    std::thread::id runner;
    std::future<bool> answer;

    void start(std::chrono::milliseconds within, std::function<bool()> leaving = [] { return false; })
    {
        answer = std::async(std::launch::async, [this, within, leaving] {
            return GlibDefaultContextStep::run([this] {
                runner = std::this_thread::get_id();
                ran = true;
            }, within, leaving);
        });
    }
};

TEST(GlibDefaultContextStep, RunsInTheGuiThreadsIterationWhileItsLoopRuns)
{
    // Inside one of its iterations the GUI thread owns the context throughout, the loops it runs there included.
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    StepFromAnotherThread step;
    bool answered = false;
    QTimer::singleShot(0, [&] {
        step.start(kRoundWait);
        answered = test::waitUntil([&] { return step.answer.wait_for(0s) == std::future_status::ready; }, kRoundWait);
    });
    ASSERT_TRUE(test::waitUntil([&] { return answered; }, kRoundWait));
    EXPECT_TRUE(step.answer.get());
    EXPECT_TRUE(step.ran);
    EXPECT_EQ(step.runner, std::this_thread::get_id());
}

TEST(GlibDefaultContextStep, AStepNoOneCouldTakeIsWithdrawnAndNeverRuns)
{
    const struct {
        const char* name;
        std::chrono::milliseconds within;
        bool leaving;
    } cases[] = {
        {"the wait ran out", 200ms, false},
        {"the program is leaving", kRoundWait, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The GUI thread owns the context, held up inside one of its iterations until the caller gives up.
        StepFromAnotherThread step;
        bool answered = true;
        bool held = false;
        QTimer::singleShot(0, [&] {
            held = true;
            step.start(c.within, [leaving = c.leaving] { return leaving; });
            answered = step.answer.get();
        });
        ASSERT_TRUE(test::waitUntil([&] { return held; }, kRoundWait));
        EXPECT_FALSE(answered);
        // Its loop running again, the GUI thread finds nothing left to run.
        test::settle();
        EXPECT_FALSE(test::waitUntil([&] { return step.ran.load(); }, 200ms));
    }
}

}  // namespace
