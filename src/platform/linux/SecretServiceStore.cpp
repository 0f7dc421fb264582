#include "platform/linux/SecretServiceStore.h"

#include <QCoroSignal>
#include <memory>
#include <qt6keychain/keychain.h>

namespace vesk {

namespace {

constexpr int kTimedOutStatus = QKeychain::OtherError;

// Owns a job until the caller is done with it. A job that ended is deleted at once. A job that the store has not
// answered in time is left to end on its own (QtKeychain deletes it then): its store callbacks still point at
// it, so deleting it earlier would free memory that an answer arriving later writes to.
struct JobOwner {
    bool finished = false;
    void operator()(QKeychain::Job* job) const
    {
        if (finished)
            job->deleteLater();
        else
            job->setAutoDelete(true);
    }
};

template <typename Job>
using OwnedJob = std::unique_ptr<Job, JobOwner>;

template <typename Job>
OwnedJob<Job> makeJob(const QString& service, const QString& account)
{
    OwnedJob<Job> job(new Job(service));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(account);
    return job;
}

// Starts the job and waits for its end, at most `timeout`. QtKeychain starts jobs through its queue, from the
// event loop, so `finished` cannot fire before the await below is in place. The error code, or the time-out's.
template <typename Job>
QCoro::Task<int> runJob(OwnedJob<Job>& job, std::chrono::milliseconds timeout)
{
    job->start();
    const std::optional<QKeychain::Job*> done = co_await qCoro(job.get(), &QKeychain::Job::finished, timeout);
    if (!done)
        co_return kTimedOutStatus;
    job.get_deleter().finished = true;
    co_return static_cast<int>(job->error());
}

}  // namespace

QCoro::Task<std::optional<QByteArray>> SecretServiceStore::read(QString service, QString account)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(service, account);
    const int status = co_await runJob(job, m_timeout);
    if (status != QKeychain::NoError)
        co_return std::nullopt;
    co_return job->binaryData();
}

QCoro::Task<int> SecretServiceStore::write(QString service, QString account, QString secret)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(service, account);
    job->setTextData(secret);
    co_return co_await runJob(job, m_timeout);
}

QCoro::Task<int> SecretServiceStore::remove(QString service, QString account)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(service, account);
    const int status = co_await runJob(job, m_timeout);
    co_return status == QKeychain::EntryNotFound ? QKeychain::NoError : status;
}

}  // namespace vesk
