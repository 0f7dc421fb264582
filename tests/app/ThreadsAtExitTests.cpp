// The threads that run beside the event loop (the X connection's reader, the accessibility connection's loop, a
// speaker model's load and a recognition model's install) are all gone by the time `main` returns, even when the
// coroutines waiting for them are never resumed: none may still run while the libraries' destructors do. The
// program is this test program started again as a child on the test desktop's X server and session bus; it starts
// each of them, quits, and says which threads it still has just before it returns.
#include "AccessibleDesktopSession.h"
#include "ChildRole.h"
#include "EventLoop.h"
#include "FakeWebService.h"
#include "TinyWhisperCheckpoint.h"
#include "app/ProcessExit.h"
#include "core/EngineShutdown.h"
#include "core/SerialExecutor.h"
#include "platform/linux/AtspiAccessibilityService.h"
#include "platform/linux/X11Connection.h"
#include "speech/diarization/EngineDiarizerFactory.h"
#include "speech/whisper/WhisperModelDownloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <semaphore>
#include <unistd.h>

namespace vesk {

namespace {

using namespace std::chrono_literals;

constexpr auto kRole = "threads-at-exit";
constexpr auto kModelsVariable = "VESK_TEST_MODELS";
const QByteArray kRunning = "running: ";
const QByteArray kLeft = "left: ";
const QByteArray kAccessibilityWork = "accessibility work after the stop: ";
constexpr auto kRepository = "openai/whisper-tiny";
constexpr auto kVariant = "openai_whisper-tiny";
// How long the child may take to have every thread running: a tiny model's download and install on a loaded machine.
constexpr auto kStartLimit = 60s;
constexpr auto kLookEvery = 10ms;
constexpr auto kStartUpMargin = 20s;

const auto* const desktopSession = test::AccessibleDesktopSession::install();

void say(const QByteArray& line)
{
    const QByteArray bytes = line + '\n';
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, bytes.constData(), size_t(bytes.size()));
}

// The names of this process's threads as the kernel keeps them.
QByteArrayList threadNames()
{
    QByteArrayList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly))
            names.append(comm.readAll().trimmed());
    }
    return names;
}

QByteArrayList watchedThreads()
{
    return {SerialExecutor::threadName(QString::fromLatin1(X11Connection::kReaderThreadName)),
            SerialExecutor::threadName(QString::fromLatin1(AtspiAccessibilityService::kThreadName)),
            SerialExecutor::threadName(QString::fromLatin1(EngineDiarizerFactory::kLoadThreadName)),
            SerialExecutor::threadName(QString::fromLatin1(WhisperModelDownloader::kInstallThreadName))};
}

// Holds back every future's result from the coroutines that wait for it, as the end of the event loop does: their
// frames are never resumed, and whatever they keep is never released.
class FrozenCoroutines final : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::FutureCallOut; }
};

// A model hub serving the files of one checkpoint folder.
void serveCheckpoint(test::FakeWebService& hub, const QString& folder)
{
    const QString prefix = QStringLiteral("/%1/resolve/main/").arg(QLatin1String(kRepository));
    hub.setHandler([folder, prefix](const test::RecordedRequest& request) -> std::optional<test::ScriptedResponse> {
        QFile file(QDir(folder).filePath(request.path.mid(prefix.size())));
        if (!request.path.startsWith(prefix) || !file.open(QIODevice::ReadOnly))
            return std::nullopt;
        test::ScriptedResponse answer;
        const QByteArray body = file.readAll();
        answer.headers = {{"Content-Length", QByteArray::number(body.size())}};
        if (request.method == "GET")
            answer.body = body;
        return answer;
    });
}

int startThreadsAndQuit()
{
    if (!X11Connection::shared().display()) {
        say("no X display: " + X11Connection::shared().error().toUtf8());
        return 2;
    }
    // The accessibility thread's first job connects to the accessibility bus. The next one holds the thread until
    // the program leaves, with one more queued behind it.
    AtspiAccessibilityService& accessibility = AtspiAccessibilityService::instance();
    const QFuture<void> connected = accessibility.run([] {});
    // The connection is made within this thread's loop, which runs meanwhile.
    test::waitUntil([&connected] { return connected.isFinished(); }, std::chrono::seconds(60));
    std::binary_semaphore holding(0);
    const std::stop_callback leaving(EngineShutdown::stopToken(), [&holding] { holding.release(); });
    const QFuture<void> held = accessibility.run([&holding] { holding.acquire(); });
    std::atomic<bool> queuedRan = false;
    const QFuture<void> queued = accessibility.run([&queuedRan] { queuedRan = true; });

    FrozenCoroutines frozen;
    QCoreApplication::instance()->installEventFilter(&frozen);

    const QDir models(qEnvironmentVariable(kModelsVariable));
    test::TinyWhisperCheckpoint().writeCheckpoint(models.filePath(QStringLiteral("served")));
    test::FakeWebService hub;
    if (!hub.start()) {
        say("the model hub cannot listen");
        return 2;
    }
    serveCheckpoint(hub, models.filePath(QStringLiteral("served")));
    WhisperModelDownloader::Settings hubSettings;
    hubSettings.hub = hub.baseUrl();
    WhisperModelDownloader downloader(hubSettings);
    QCoro::Task<QString> installing = downloader.download(
        QString::fromLatin1(kRepository), models.filePath(QString::fromLatin1(kVariant)), {});

    EngineDiarizerFactory diarizers;
    SpeakerDiarizerConfiguration speakerModels;
    speakerModels.modelRepository = QStringLiteral("vesk/speaker-diarization");
    speakerModels.modelFolder = QStringLiteral(VESK_TEST_SPEAKER_MODEL_SOURCE "/vesk/speaker-diarization/main");
    QCoro::Task<std::shared_ptr<SpeakerDiarizationPipeline>> loading = diarizers.create(speakerModels);

    // Quits once every watched thread runs, or says what ran when they did not all start in time.
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [] {
        const QByteArrayList names = threadNames();
        const QByteArrayList watched = watchedThreads();
        if (std::ranges::all_of(watched, [&names](const QByteArray& name) { return names.contains(name); })) {
            say(kRunning + names.join(','));
            QCoreApplication::quit();
        }
    });
    look.start(kLookEvery);
    QTimer::singleShot(kStartLimit, [] {
        say(kRunning + threadNames().join(','));
        QCoreApplication::exit(3);
    });
    const int status = QCoreApplication::exec();
    const int left = ProcessExit::afterEventLoop(status);
    say(kLeft + threadNames().join(','));
    std::atomic<bool> laterRan = false;
    const QFuture<void> later = accessibility.run([&laterRan] { laterRan = true; });
    say(kAccessibilityWork + "queued finished " + QByteArray::number(queued.isFinished()) + " ran "
        + QByteArray::number(queuedRan.load()) + ", handed over finished " + QByteArray::number(later.isFinished())
        + " ran " + QByteArray::number(laterRan.load()));
    return left;
}

[[maybe_unused]] const bool registered = test::registerChildRole(QString::fromLatin1(kRole), startThreadsAndQuit);

QByteArrayList namesAfter(const QByteArray& said, const QByteArray& label)
{
    for (const QByteArray& line : said.split('\n')) {
        if (line.startsWith(label))
            return line.mid(label.size()).split(',');
    }
    return {};
}

TEST(ThreadsAtExit, NoThreadStartedBesideTheEventLoopIsLeftWhenMainReturns)
{
    QTemporaryDir models;
    ASSERT_TRUE(models.isValid());
    QProcess child;
    QProcessEnvironment environment = desktopSession->environment();
    environment.insert(QStringLiteral("VESK_TEST_ROLE"), QString::fromLatin1(kRole));
    environment.insert(QString::fromLatin1(kModelsVariable), models.path());
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath());
    ASSERT_TRUE(child.waitForStarted()) << child.errorString().toStdString();
    const auto bound = kStartLimit + ProcessExit::kEngineJoinLimit + kStartUpMargin;
    const bool ended = child.waitForFinished(int(std::chrono::milliseconds(bound).count()));
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    const QByteArray said = child.readAllStandardOutput();
    const std::string log = said.toStdString() + child.readAllStandardError().toStdString();
    ASSERT_TRUE(ended) << "the child did not end; it said:\n" << log;
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << log;
    EXPECT_EQ(child.exitCode(), 0) << log;

    const QByteArrayList running = namesAfter(said, kRunning);
    const QByteArrayList left = namesAfter(said, kLeft);
    ASSERT_FALSE(left.isEmpty()) << "the child never listed its threads before returning from main:\n" << log;
    for (const QByteArray& thread : watchedThreads()) {
        EXPECT_TRUE(running.contains(thread)) << thread.toStdString() << " never ran; the threads were "
                                              << running.join(' ').toStdString();
        EXPECT_FALSE(left.contains(thread)) << thread.toStdString() << " still runs as main returns; left: "
                                            << left.join(' ').toStdString();
    }
    // What waits for the accessibility thread goes on once it has ended, without the work it had not begun.
    EXPECT_TRUE(said.contains(kAccessibilityWork + "queued finished 1 ran 0, handed over finished 1 ran 0")) << log;
    // The install never finished: nothing in the models folder counts as the model.
    EXPECT_FALSE(QFileInfo::exists(QDir(models.path()).filePath(QString::fromLatin1(kVariant)))) << log;
}

}  // namespace

}  // namespace vesk
