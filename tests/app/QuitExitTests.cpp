// A quit whose wait for the work in progress runs out while a recognition computes inside the numeric library: the
// program gives the work up and leaves with status 0 and no signal, either after the recognition was stopped and its
// engine thread joined or, when the thread still computes past the join's bound, without tearing down. The program
// is this test program started again as a child; the test reads what it says and how it ended.
#include "ChildRole.h"
#include "ProcessLifetime.h"
#include "app/ProcessExit.h"
#include "app/QuitGuard.h"
#include "app/WorkInProgress.h"
#include "core/Async.h"
#include "core/SerialExecutor.h"
#include "speech/WhisperTranscriptionEngine.h"
#include "speech/whisper/Blas.h"
#include "speech/whisper/WhisperError.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>
#include <unistd.h>
#include <vector>

namespace vesk {

namespace {

using namespace std::chrono_literals;

constexpr auto kHonouringRole = "quit-gives-up";
constexpr auto kIgnoringRole = "quit-gives-up-on-a-recogniser-that-ignores-the-stop";
constexpr auto kGiveUpFileVariable = "VESK_TEST_GIVE_UP_FILE";
constexpr auto kFinishLimit = 100ms;
// Bounds in real time, there only to end a run that hangs. A child on one busy core at a low priority gets a
// thirtieth of it: its start-up has taken two minutes, and its way out after the quit takes a few seconds besides
// the guard's limit and the join's bound.
constexpr auto kStartUpLimit = 240s;
constexpr auto kWayOutMargin = 60s;

const QByteArray kComputing = "computing";
const QByteArray kStopReached = "stop reached the recogniser";
const QString kFallbackWarning = QStringLiteral("leaving without tearing down");
const QRegularExpression kJoinedLine(QStringLiteral("Engine threads joined (\\d+) ms after they were asked to stop"));

// One line on standard output at once, from any thread.
void say(const QByteArray& line)
{
    const QByteArray bytes = line + '\n';
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, bytes.constData(), size_t(bytes.size()));
}

enum class Stopping { honoured, ignored };

// A recogniser whose every call computes inside the numeric library, on its own engine thread: matrix-vector
// products over a model-sized matrix, as a decoder's steps run them, until it is stopped (or, ignoring the stop,
// for ever). Once it computes, the user quits.
class ComputingRecognizer final : public SpeechRecognizer {
public:
    ComputingRecognizer(Stopping stopping, QuitGuard* guard) : m_stopping(stopping), m_guard(guard) {}

    QCoro::Task<QList<RecognitionResult>> transcribe(QVector<float>, RecognitionOptions options) override
    {
        auto job = [stop = options.stop, stopping = m_stopping, guard = m_guard]() -> QList<RecognitionResult> {
            constexpr int width = 1024;
            const std::vector<float> matrix(std::size_t(width) * width, 0.001f);
            const std::vector<float> input(width, 1.0f);
            std::vector<float> output(width);
            say(kComputing);
            QMetaObject::invokeMethod(guard, &QuitGuard::requestQuit, Qt::QueuedConnection);
            do {
                Blas::gemv(Blas::Transpose::no, width, width, 1.0f, matrix.data(), width, input.data(), 0.0f,
                           output.data());
            } while (stopping == Stopping::ignored || !stop.stop_requested());
            say(kStopReached);
            throw WhisperRecognitionAbandoned();
        };
        auto results = m_worker.run(std::move(job));
        co_return co_await results;
    }

    const SpeechTokenizer* tokenizer() const override { return nullptr; }

private:
    Stopping m_stopping;
    QuitGuard* m_guard = nullptr;
    SerialExecutor m_worker{QStringLiteral("test.computing"), SerialExecutor::Role::engine};
};

class ComputingRecognizerFactory final : public SpeechRecognizerFactory {
public:
    explicit ComputingRecognizerFactory(Stopping stopping) : m_stopping(stopping) {}

    // The guard the recogniser asks to quit once it computes.
    void quitThrough(QuitGuard& guard) { m_guard = &guard; }

    QCoro::Task<std::shared_ptr<SpeechRecognizer>> create(RecognizerConfiguration) override
    {
        co_return std::make_shared<ComputingRecognizer>(m_stopping, m_guard);
    }
    QCoro::Task<QString> download(QString, QString, bool, ModelRepository, std::optional<QString>, QString,
                                  DownloadProgress) override
    {
        co_return QString();
    }
    QCoro::Task<std::optional<qint64>> downloadSize(QString, ModelRepository, std::optional<QString>, QString) override
    {
        co_return std::nullopt;
    }

private:
    Stopping m_stopping;
    QuitGuard* m_guard = nullptr;
};

// The finishing of a meeting's saved audio, under way when the user quits: 20 s of audio through the engine, with
// no stop of its own. Giving it up leaves a file, as the program's give-up leaves the meeting's text on disk.
class RecognitionWork final : public WorkInProgress {
public:
    RecognitionWork(WhisperTranscriptionEngine& engine, QString giveUpFile)
        : m_engine(engine), m_giveUpFile(std::move(giveUpFile))
    {
    }

    void start()
    {
        m_recognition = SharedTask<>([this](CancellationToken) { return recognise(); });
    }

    bool hasWorkToFinish() const override { return true; }
    QCoro::Task<> finishWork() override
    {
        QCoro::Task<> finishing = m_recognition.result();
        co_await finishing;
    }
    void giveUp() override
    {
        QFile file(m_giveUpFile);
        if (file.open(QIODevice::WriteOnly))
            file.write("gave up\n");
    }

private:
    QCoro::Task<> recognise()
    {
        QCoro::Task<> loading = m_engine.load();
        co_await loading;
        QCoro::Task<QString> recognition = m_engine.transcribe(QVector<float>(16000 * 20, 0.01f), false);
        co_await recognition;
    }

    WhisperTranscriptionEngine& m_engine;
    QString m_giveUpFile;
    SharedTask<> m_recognition;
};

int quitWhileComputing(Stopping stopping)
{
    Blas::load();
    auto factory = std::make_shared<ComputingRecognizerFactory>(stopping);
    WhisperTranscriptionEngine engine(
        QStringLiteral("tiny"), true,
        []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("/models/computing"); }, factory);
    RecognitionWork work(engine, qEnvironmentVariable(kGiveUpFileVariable));
    QuitGuard guard(work, {}, kFinishLimit);
    factory->quitThrough(guard);
    work.start();
    const int status = QCoreApplication::exec();
    return ProcessExit::afterEventLoop(status);
}

[[maybe_unused]] const bool honouringRegistered = test::registerChildRole(
    QString::fromLatin1(kHonouringRole), [] { return quitWhileComputing(Stopping::honoured); });
[[maybe_unused]] const bool ignoringRegistered = test::registerChildRole(
    QString::fromLatin1(kIgnoringRole), [] { return quitWhileComputing(Stopping::ignored); });

// How one child ran: the times are measured from its start and from its first line on.
struct QuitRun {
    bool saidFirstLine = false;
    bool ended = false;
    qint64 toFirstLine = 0;
    qint64 afterFirstLine = 0;
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    int exitCode = -1;
    QList<QByteArray> lines;
    QString log;
    bool gaveUp = false;

    std::string said() const
    {
        return "it said:\n" + lines.join('\n').toStdString() + "\nand logged:\n" + log.toStdString();
    }
};

QuitRun runChild(const char* role)
{
    QuitRun run;
    QTemporaryDir folder;
    const QString giveUpFile = folder.filePath(QStringLiteral("gave-up"));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VESK_TEST_ROLE"), QString::fromLatin1(role));
    environment.insert(QString::fromLatin1(kGiveUpFileVariable), giveUpFile);
    child.setProcessEnvironment(environment);
    test::endWithThisProcess(child);
    QElapsedTimer running;
    running.start();
    child.start(QCoreApplication::applicationFilePath());
    if (!child.waitForStarted())
        return run;
    const qint64 startUpLimit = std::chrono::milliseconds(kStartUpLimit).count();
    while (!child.canReadLine() && child.state() == QProcess::Running && running.elapsed() < startUpLimit)
        child.waitForReadyRead(int(std::max<qint64>(1, startUpLimit - running.elapsed())));
    run.toFirstLine = running.elapsed();
    run.saidFirstLine = child.canReadLine();
    QElapsedTimer sinceFirstLine;
    sinceFirstLine.start();
    if (run.saidFirstLine)
        run.ended = child.waitForFinished(int(std::chrono::milliseconds(kFinishLimit + ProcessExit::kEngineJoinLimit +
                                                                        kWayOutMargin)
                                                  .count()));
    run.afterFirstLine = sinceFirstLine.elapsed();
    if (!run.ended) {
        child.kill();
        child.waitForFinished();
    }
    run.exitStatus = child.exitStatus();
    run.exitCode = child.exitCode();
    run.lines = child.readAllStandardOutput().trimmed().split('\n');
    run.log = QString::fromUtf8(child.readAllStandardError());
    run.gaveUp = QFile::exists(giveUpFile);
    return run;
}

TEST(QuitExit, AQuitThatGivesUpStopsTheRecognitionAndLeavesWithoutASignal)
{
    const struct {
        const char* name;
        const char* role;
        Stopping stopping;
    } rows[] = {
        {"a recogniser that stops when asked", kHonouringRole, Stopping::honoured},
        {"a recogniser that ignores the stop", kIgnoringRole, Stopping::ignored},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QuitRun run = runChild(row.role);
        ASSERT_TRUE(run.saidFirstLine) << "the program said nothing within " << run.toFirstLine << " ms of its start; "
                                       << run.said();
        ASSERT_TRUE(run.ended) << "the program did not end within " << run.afterFirstLine
                               << " ms of its first line; " << run.said();
        EXPECT_EQ(run.exitStatus, QProcess::NormalExit) << "it died of a signal; " << run.said();
        EXPECT_EQ(run.exitCode, 0) << run.said();
        EXPECT_EQ(run.lines.value(0), kComputing) << run.said();
        EXPECT_TRUE(run.gaveUp) << "the quit left without giving the work up; " << run.said();

        const QRegularExpressionMatch joined = kJoinedLine.match(run.log);
        const bool leftWithoutTearingDown = run.log.contains(kFallbackWarning);
        EXPECT_NE(joined.hasMatch(), leftWithoutTearingDown) << "neither or both ways out; " << run.said();
        if (row.stopping == Stopping::ignored) {
            EXPECT_TRUE(leftWithoutTearingDown) << run.said();
            EXPECT_EQ(run.lines, QList<QByteArray>{kComputing}) << run.said();
        } else if (joined.hasMatch()) {
            // How long the join took is the log's to tell, not a bound to hold: a program that gets a thirtieth of
            // the processor hears of its joined threads late.
            EXPECT_EQ(run.lines, (QList<QByteArray>{kComputing, kStopReached})) << run.said();
        } else if (leftWithoutTearingDown) {
            // The engine thread did not get the processor within the join's bound: the way out for that.
            std::cout << "[ note ] " << row.name << ": the engine thread was not joined in time; " << run.said()
                      << std::endl;
        }
        std::cout << "[ note ] " << row.name << ": first line after " << run.toFirstLine << " ms, ended "
                  << run.afterFirstLine << " ms later, "
                  << (joined.hasMatch() ? "joined after " + joined.captured(1).toStdString() + " ms"
                                        : std::string("left without tearing down"))
                  << std::endl;
    }
}

}  // namespace

}  // namespace vesk
