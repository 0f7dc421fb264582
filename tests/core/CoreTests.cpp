#include "EventLoop.h"
#include "FakeClock.h"
#include "TestHome.h"
#include "core/AppPaths.h"
#include "core/Async.h"
#include "core/CancellationStop.h"
#include "core/JsonFile.h"
#include "core/QueueOutcome.h"
#include "core/ReferenceDate.h"
#include "core/SerialExecutor.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

using namespace vesk;
using namespace std::chrono_literals;

TEST(ReferenceDate, EpochIsTheStartOf2001InUtc)
{
    EXPECT_EQ(ReferenceDate::secondsSinceReference(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC)), 0.0);
    EXPECT_EQ(ReferenceDate::fromSecondsSinceReference(0).toUTC(), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    // 1970 → 2001 is 978307200 s; a Unix time converts with that offset.
    const QDateTime unix = QDateTime::fromSecsSinceEpoch(978307200 + 86400, Qt::UTC);
    EXPECT_EQ(ReferenceDate::secondsSinceReference(unix), 86400.0);
    EXPECT_EQ(ReferenceDate::secondsSinceReference(QDateTime(QDate(2000, 12, 31), QTime(23, 59, 59), Qt::UTC)), -1.0);
}

TEST(ReferenceDate, RoundTripKeepsMilliseconds)
{
    for (double seconds : {0.0, 1.5, 784111777.125, -12345.25, 1e9}) {
        const QDateTime date = ReferenceDate::fromSecondsSinceReference(seconds);
        EXPECT_DOUBLE_EQ(ReferenceDate::secondsSinceReference(date), seconds) << seconds;
    }
    EXPECT_FALSE(ReferenceDate::fromSecondsSinceReference(std::numeric_limits<double>::quiet_NaN()).isValid());
}

// Years 1 to 9999 in UTC: the dates our files hold and read back in every form they are written.
TEST(ReferenceDate, OnlyYearsOneToNineThousandNineHundredNinetyNineAreStorable)
{
    const QDateTime first(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime last(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
    for (const QDateTime& date : {first, last, ReferenceDate::epoch()}) {
        EXPECT_TRUE(ReferenceDate::isStorable(date)) << date.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(ReferenceDate::readStoredSeconds(ReferenceDate::secondsSinceReference(date)), date);
    }
    // A start late on the last day west of UTC is already the year 10000 in UTC.
    const QDateTime westOfUtc(QDate(9999, 12, 31), QTime(23, 30), QTimeZone(-5 * 3600));
    for (const QDateTime& date : {first.addMSecs(-1), last.addMSecs(1), westOfUtc, QDateTime()}) {
        EXPECT_FALSE(ReferenceDate::isStorable(date)) << date.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(ReferenceDate::storable(date), std::nullopt);
    }
    for (const double seconds : {1e14, -1e14, 3e11, -7e10, std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(ReferenceDate::fromSecondsSinceReference(seconds).isValid()) << seconds;
        EXPECT_EQ(ReferenceDate::readStoredSeconds(seconds), std::nullopt) << seconds;
    }
}

TEST(ReferenceDate, Iso8601)
{
    const QDateTime date(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC);
    EXPECT_EQ(ReferenceDate::toIso8601(date), "2026-03-04T05:06:07Z");
    EXPECT_EQ(ReferenceDate::toIso8601(date, true), "2026-03-04T05:06:07.089Z");
    EXPECT_EQ(ReferenceDate::fromIso8601("2026-03-04T05:06:07.089Z"), date);
    EXPECT_EQ(ReferenceDate::fromIso8601("2026-03-04T07:06:07+02:00"), date.addMSecs(-89));
    EXPECT_FALSE(ReferenceDate::fromIso8601("2026-03-04T05:06:07").has_value());  // no zone: ambiguous
    EXPECT_FALSE(ReferenceDate::fromIso8601("yesterday").has_value());
}

TEST(AppPaths, FollowTheXdgVariables)
{
    test::TestHome home;
    EXPECT_EQ(AppPaths::dataRoot(), home.dataHome() + "/VeskAssistant");
    EXPECT_EQ(AppPaths::modelsRoot(), home.dataHome() + "/OnDeviceModels");
    EXPECT_EQ(AppPaths::cacheRoot(), home.cacheHome() + "/VeskAssistant");
}

TEST(JsonFile, MissingFileReadsAsNothingAndWritesAreAtomic)
{
    test::TestHome home;
    const QString path = home.path() + "/a/b/file.json";
    EXPECT_FALSE(JsonFile::read(path).has_value());
    JsonFile::write(path, QJsonDocument(QJsonObject{{"k", 1}}));
    auto doc = JsonFile::read(path);
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(doc->object().value("k").toInt(), 1);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(home.path() + "/a/b").entryList(QDir::Files), QStringList{"file.json"});
}

TEST(JsonFile, CorruptFileIsMovedAsideBeforeAnythingOverwritesIt)
{
    test::TestHome home;
    const QString path = home.path() + "/history.json";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"entries\": [1, 2");  // truncated
    }
    QString aside;
    try {
        JsonFile::read(path);
        FAIL() << "a corrupt file must be reported";
    } catch (const JsonFileError& e) {
        aside = e.movedAsideTo();
        EXPECT_TRUE(e.description().contains("history.json"));
    }
    ASSERT_FALSE(aside.isEmpty());
    EXPECT_TRUE(aside.startsWith(path + ".corrupt-"));
    EXPECT_FALSE(QFile::exists(path));
    QFile kept(aside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{\"entries\": [1, 2"));
    // A new write now starts fresh without touching the kept bytes.
    JsonFile::write(path, QJsonDocument(QJsonArray{}));
    EXPECT_TRUE(QFile::exists(aside));
}

TEST(SerialExecutor, RunsJobsOneAtATimeInOrderOnItsOwnThread)
{
    SerialExecutor executor("zz.vesk.test.serial");
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    QList<QFuture<void>> futures;
    for (int i = 0; i < 50; ++i) {
        futures.append(executor.run([&, i] {
            const int now = ++running;
            maxRunning = std::max(maxRunning.load(), now);
            std::this_thread::yield();
            {
                std::lock_guard lock(mutex);
                order.push_back(i);
            }
            --running;
        }));
    }
    for (auto& f : futures)
        f.waitForFinished();
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[size_t(i)], i);
    EXPECT_EQ(maxRunning.load(), 1);
    auto threadName = executor.run([] { return QThread::currentThread()->objectName(); });
    EXPECT_EQ(threadName.result(), "zz.vesk.test.serial");
    EXPECT_NE(executor.run([] { return QThread::currentThread(); }).result(), QThread::currentThread());
}

TEST(SerialExecutor, ResultsCanBeAwaitedFromTheGuiThread)
{
    SerialExecutor executor("zz.vesk.test.await");
    const int value = test::runTask([&]() -> QCoro::Task<int> {
        auto first = executor.run([] { return 20; });
        const int a = co_await first;
        auto second = executor.run([] { return 22; });
        const int b = co_await second;
        co_return a + b;
    }());
    EXPECT_EQ(value, 42);
}

TEST(Async, CancelledSleepEndsEarly)
{
    test::FakeClock clock;
    CancellationToken token;
    bool finished = false;
    bool completed = true;
    auto taskBody = [&]() -> QCoro::Task<> {
        completed = co_await sleepFor(60s, token);
        finished = true;
    };
    auto task = taskBody();
    clock.advance(10s);
    EXPECT_FALSE(finished);
    token.cancel();
    test::settle();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(completed);
}

TEST(Async, SleepOnTheFakeClockEndsWhenItsTimeComes)
{
    test::FakeClock clock;
    bool finished = false;
    auto taskBody = [&]() -> QCoro::Task<> {
        const bool slept = co_await sleepFor(48h);
        EXPECT_TRUE(slept);
        finished = true;
    };
    auto task = taskBody();
    clock.advance(47h);
    EXPECT_FALSE(finished);
    clock.advance(1h);
    EXPECT_TRUE(finished);
}

TEST(Async, SharedTaskGivesEveryWaiterTheSameResult)
{
    test::FakeClock clock;
    int runs = 0;
    SharedTask<int> shared([&](CancellationToken token) -> QCoro::Task<int> {
        ++runs;
        co_await sleepFor(5s, token);
        co_return 7;
    });
    int first = 0, second = 0;
    auto aBody = [&]() -> QCoro::Task<> { first = co_await shared.result(); };
    auto a = aBody();
    auto bBody = [&]() -> QCoro::Task<> { second = co_await shared.result(); };
    auto b = bBody();
    clock.advance(5s);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(first, 7);
    EXPECT_EQ(second, 7);
    // A waiter arriving after the end gets the stored value at once.
    EXPECT_EQ(test::runTask(shared.result()), 7);
}

TEST(Async, SharedTaskCancellationReachesTheWorkAndEveryWaiter)
{
    test::FakeClock clock;
    SharedTask<int> shared([](CancellationToken token) -> QCoro::Task<int> {
        co_await sleepFor(1h, token);
        token.throwIfCancelled();
        co_return 1;
    });
    int errors = 0;
    auto waiter = [&]() -> QCoro::Task<> {
        try {
            co_await shared.result();
        } catch (const CancelledError&) {
            ++errors;
        }
    };
    auto a = waiter();
    auto b = waiter();
    shared.cancel();
    test::settle();
    EXPECT_EQ(errors, 2);
}

TEST(Async, TimeoutWinsAndCancelsTheWork)
{
    test::FakeClock clock;
    bool workSawCancel = false;
    bool threw = false;
    bool done = false;
    auto taskBody = [&]() -> QCoro::Task<> {
        try {
            co_await withTimeout<int>(
                [&](CancellationToken token) -> QCoro::Task<int> {
                    const bool slept = co_await sleepFor(10s, token);
                    workSawCancel = !slept;
                    co_return 1;
                },
                3s, QStringLiteral("Too slow."));
        } catch (const TimeoutError& e) {
            threw = e.description() == "Too slow.";
        }
        done = true;
    };
    auto task = taskBody();
    clock.advance(2s);
    EXPECT_FALSE(done);
    clock.advance(1s);
    test::settle();
    EXPECT_TRUE(done);
    EXPECT_TRUE(threw);
    EXPECT_TRUE(workSawCancel);
    EXPECT_EQ(clock.sleeperCount(), 0);
}

// A worker thread's view of a cancellation: requested when the token is cancelled, at once for one already
// cancelled, and no longer followed once the piece of work it served has ended.
TEST(Async, ACancellationStopFollowsItsTokenWhileItLives)
{
    CancellationToken token;
    std::optional<CancellationStop> stop(std::in_place, token);
    const std::stop_token asked = stop->token();
    EXPECT_TRUE(asked.stop_possible());
    EXPECT_FALSE(asked.stop_requested());
    token.cancel();
    EXPECT_TRUE(asked.stop_requested());

    const CancellationStop late(token);
    EXPECT_TRUE(late.token().stop_requested());

    CancellationToken next;
    stop.emplace(next);
    const std::stop_token served = stop->token();
    stop.reset();
    next.cancel();
    EXPECT_FALSE(served.stop_requested());
}

TEST(Async, WorkWinsAndTheTimerStops)
{
    test::FakeClock clock;
    int value = 0;
    auto taskBody = [&]() -> QCoro::Task<> {
        value = co_await withTimeout<int>(
            [](CancellationToken token) -> QCoro::Task<int> {
                co_await sleepFor(1s, token);
                co_return 5;
            },
            3s);
    };
    auto task = taskBody();
    clock.advance(1s);
    test::settle();
    EXPECT_EQ(value, 5);
    EXPECT_EQ(clock.sleeperCount(), 0);  // the losing timer was cancelled, not left pending
}

TEST(Async, ErrorsOfTheWorkPassThroughTheRace)
{
    test::FakeClock clock;
    EXPECT_THROW(test::runTask(withTimeout<int>(
                     [](CancellationToken) -> QCoro::Task<int> {
                         throw Error("boom");
                         co_return 0;
                     },
                     3s)),
                 Error);
}

TEST(Async, RealClockTimeoutFires)
{
    // The boot-time clock drives real timers; a short race proves the wiring outside the fake.
    EXPECT_THROW(test::runTask(withTimeout<void>(
                     [](CancellationToken token) -> QCoro::Task<> { co_await sleepFor(10s, token); }, 20ms)),
                 TimeoutError);
}

// A job already on a serial queue: the wait ends at the deadline, the job runs on to its end, and the queue's next
// job waits behind it.
TEST(Async, QueueJobTimeoutStopsTheWaitNotTheJob)
{
    test::FakeClock clock;
    SerialExecutor queue("zz.vesk.test.deadline");
    std::mutex gate;
    std::unique_lock held(gate);
    std::atomic<bool> jobEnded = false;
    QFuture<QueueOutcome<int>> job = submitCaught(queue, [&] {
        std::lock_guard wait(gate);
        jobEnded = true;
        return 7;
    });
    bool timedOut = false;
    bool done = false;
    auto waiter = [&]() -> QCoro::Task<> {
        try {
            co_await withTimeout(job, 2s);
        } catch (const TimeoutError&) {
            timedOut = true;
        }
        done = true;
    };
    auto task = waiter();
    clock.advance(1s);
    test::settle();
    EXPECT_FALSE(done);
    clock.advance(1s);
    test::settle();
    EXPECT_TRUE(done);
    EXPECT_TRUE(timedOut);
    EXPECT_FALSE(jobEnded);
    EXPECT_EQ(clock.sleeperCount(), 0);

    auto next = queue.run([&] { return jobEnded.load(); });
    held.unlock();
    next.waitForFinished();
    EXPECT_TRUE(next.result()) << "the queue ran the timed-out job to its end before the next one";
    EXPECT_EQ(job.result().take(), 7);
}

TEST(Async, QueueJobWithinItsTimeGivesItsValueOrItsError)
{
    test::FakeClock clock;
    SerialExecutor queue("zz.vesk.test.deadline-ok");
    QFuture<QueueOutcome<int>> value = submitCaught(queue, [] { return 11; });
    EXPECT_EQ(test::runTask(withTimeout(value, 2s)), 11);
    QFuture<QueueOutcome<void>> failing = submitCaught(queue, [] { throw Error("boom"); });
    EXPECT_THROW(test::runTask(withTimeout(failing, 2s)), Error);
    test::settle();
    EXPECT_EQ(clock.sleeperCount(), 0);
}

TEST(SerialExecutor, AFailingJobReachesItsAwaiterAndTheQueueGoesOn)
{
    SerialExecutor executor("zz.vesk.test.failing");
    auto bodyFn = [&]() -> QCoro::Task<int> {
        int caught = 0;
        for (int round = 0; round < 3; ++round) {
            try {
                auto failing = executor.run([]() -> int { throw Error("job failed"); });
                co_await failing;
            } catch (const Error& e) {
                caught += e.description() == "job failed" ? 1 : 0;
            }
            auto next = executor.run([round] { return round; });
            const int after = co_await next;
            caught += after == round ? 10 : 0;
        }
        co_return caught;
    };
    EXPECT_EQ(test::runTask(bodyFn()), 33);
}

TEST(Async, SleepCancelledAsItsTimeComesResumesOnce)
{
    test::FakeClock clock;
    CancellationToken token;
    int resumes = 0;
    bool completed = true;
    auto bodyFn = [&]() -> QCoro::Task<> {
        const bool slept = co_await sleepFor(5s, token);
        completed = slept;
        ++resumes;
    };
    auto task = bodyFn();
    token.cancel();        // fires the wakeup…
    clock.advance(5s);     // …and the deadline passes before the resumption runs
    test::settle();
    EXPECT_EQ(resumes, 1);
    EXPECT_FALSE(completed);
}
