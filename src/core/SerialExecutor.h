#pragma once

#include <QFuture>
#include <QString>
#include <QThreadPool>
#include <QPromise>
#include <QRunnable>
#include <QThread>
#include <atomic>
#include <chrono>
#include <exception>
#include <type_traits>

namespace vesk {

// One worker thread that runs submitted jobs one at a time, first in, first out. Workers of the program (engines,
// stream processors, diarization, the block buffer, named queues) own one each and hop back to the GUI thread
// with the returned future. Hold the future in a variable and await that (`auto job = executor.run(...);
// co_await job;`), by the await rule of core/Async.h: the job's lambda is a temporary.
class SerialExecutor {
public:
    // An engine's thread is one whose work must end before the libraries are torn down: a recogniser's or the
    // diarization's, computing for seconds at a time inside the numeric libraries, a model's load or install, and
    // the threads that serve a library's connection (X, AT-SPI). Its jobs ask EngineShutdown's stop between their
    // steps, and the program joins these threads before it leaves (core/EngineShutdown.h).
    enum class Role { ordinary, engine };

    explicit SerialExecutor(QString name, Role role = Role::ordinary);
    ~SerialExecutor();  // waits for the jobs already submitted

    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    const QString& name() const { return m_name; }

    template <typename F>
    auto run(F&& job) -> QFuture<std::invoke_result_t<std::decay_t<F>>>
    {
        using R = std::invoke_result_t<std::decay_t<F>>;
        // A promise rather than QtConcurrent::run: a QtConcurrent future may run a queued job on whichever thread
        // waits for it, which would break the one-at-a-time guarantee.
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        m_pool.start(QRunnable::create([this, promise, job = std::forward<F>(job)]() mutable {
            adoptCurrentThread();
            try {
                if constexpr (std::is_void_v<R>) {
                    job();
                } else {
                    promise->addResult(job());
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        }));
        return future;
    }

    // Blocks the caller until every job submitted so far has run.
    void waitForIdle();

    // Blocks the caller until every engine executor has run the jobs submitted so far, for at most `bound`; true
    // when all of them did.
    static bool waitForEngines(std::chrono::milliseconds bound);

    // Whether the caller is one of this executor's jobs (a job may wait on another queue only where that can never
    // wait back, and never on the GUI thread).
    bool runsHere() const { return m_worker.load() == QThread::currentThread(); }

    // The name the kernel keeps for a thread of the executor `name` (what /proc/<pid>/task/<tid>/comm shows).
    static QByteArray threadName(const QString& name);

private:
    // Names the pool's thread after the executor and remembers it: the pool may replace an idle thread.
    void adoptCurrentThread();

    QString m_name;
    Role m_role;
    std::atomic<QThread*> m_worker = nullptr;
    QThreadPool m_pool;
};

}  // namespace vesk
