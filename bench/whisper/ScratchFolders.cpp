#include "ScratchFolders.h"

#include <QDir>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace vesk::bench {

namespace {

std::mutex& foldersMutex()
{
    static auto* mutex = new std::mutex();
    return *mutex;
}

// Never destroyed: the handlers may run while static objects are being torn down.
QStringList& folders()
{
    static auto* list = new QStringList();
    return *list;
}

int signalPipe[2] = {-1, -1};
std::terminate_handler previousTerminate = nullptr;

// Runs on whichever thread the signal lands on, so it does only what is safe there: it hands the signal to the
// watcher thread.
void onSignal(int number)
{
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

void watchSignals()
{
    unsigned char number = 0;
    while (::read(signalPipe[0], &number, 1) != 1) {
    }
    ScratchFolders::removeAll();
    // Ends as the signal would have without the handler, so the caller sees the same status.
    std::signal(number, SIG_DFL);
    std::raise(number);
}

void onTerminate()
{
    ScratchFolders::removeAll();
    if (previousTerminate)
        previousTerminate();
    std::abort();
}

}  // namespace

void ScratchFolders::install()
{
    if (::pipe(signalPipe) != 0) {
        std::perror("bench scratch folders: pipe");
        return;
    }
    std::thread(watchSignals).detach();
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGINT, SIGTERM})
        sigaction(number, &action, nullptr);
    previousTerminate = std::set_terminate(onTerminate);
}

void ScratchFolders::removeAll()
{
    const std::lock_guard lock(foldersMutex());
    for (const QString& path : folders()) {
        QDir(path).removeRecursively();
        std::fprintf(stderr, "removed %s\n", qPrintable(path));
    }
    folders().clear();
}

ScratchFolders::Guard::Guard(QString path) : m_path(std::move(path))
{
    const std::lock_guard lock(foldersMutex());
    folders().append(m_path);
}

ScratchFolders::Guard::~Guard()
{
    keep();
}

void ScratchFolders::Guard::keep()
{
    if (!m_guarded)
        return;
    m_guarded = false;
    const std::lock_guard lock(foldersMutex());
    folders().removeOne(m_path);
}

}  // namespace vesk::bench
