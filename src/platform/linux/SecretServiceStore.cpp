#include "platform/linux/SecretServiceStore.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <qt6keychain/keychain.h>

namespace vesk {

namespace {

constexpr int kTimedOutStatus = QKeychain::OtherError;

// Runs one QtKeychain job to its end and returns its error code. QtKeychain only offers jobs that report through
// a signal, so the caller's thread waits in a local event loop that leaves user input queued. The job deletes
// itself when done; a job that outlives the time-out finishes on its own without anyone waiting for it.
template <typename Job, typename Prepare, typename Finish>
int runJob(const QString& service, const QString& account, Prepare prepare, Finish finish)
{
    auto* job = new Job(service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(account);
    prepare(*job);

    QEventLoop loop;
    auto status = std::make_shared<std::optional<int>>();
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&loop, status, finish](QKeychain::Job* done) {
        *status = static_cast<int>(done->error());
        if (done->error() == QKeychain::NoError)
            finish(*static_cast<Job*>(done));
        loop.quit();
    });
    QTimer::singleShot(SecretServiceStore::kTimeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!status->has_value())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return status->value_or(kTimedOutStatus);
}

}  // namespace

std::optional<QByteArray> SecretServiceStore::read(const QString& service, const QString& account)
{
    std::optional<QByteArray> secret;
    runJob<QKeychain::ReadPasswordJob>(
        service, account, [](QKeychain::ReadPasswordJob&) {},
        [&secret](QKeychain::ReadPasswordJob& job) { secret = job.binaryData(); });
    return secret;
}

int SecretServiceStore::write(const QString& service, const QString& account, const QString& secret)
{
    return runJob<QKeychain::WritePasswordJob>(
        service, account, [&secret](QKeychain::WritePasswordJob& job) { job.setTextData(secret); },
        [](QKeychain::WritePasswordJob&) {});
}

void SecretServiceStore::remove(const QString& service, const QString& account)
{
    runJob<QKeychain::DeletePasswordJob>(
        service, account, [](QKeychain::DeletePasswordJob&) {}, [](QKeychain::DeletePasswordJob&) {});
}

}  // namespace vesk
