// A quit whose wait for the work in progress runs out while a recognition computes inside the numeric library: the
// program leaves with status 0 and no signal, after the recognition was stopped and its engine thread joined. The
// program is this test program started again as a child; the test reads what it says and how it ended.
#include "ChildRole.h"
#include "app/ProcessExit.h"
#include "app/QuitGuard.h"
#include "app/WorkInProgress.h"
#include "core/SerialExecutor.h"
#include "speech/WhisperTranscriptionEngine.h"
#include "speech/whisper/Blas.h"
#include "speech/whisper/WhisperError.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace vesk {

namespace {

using namespace std::chrono_literals;

constexpr auto kRole = "quit-gives-up";
constexpr auto kFinishLimit = 100ms;
// What a child needs to start and to reach its quit, under a sanitizer on a loaded machine.
constexpr auto kStartUpMargin = 20s;

const QByteArray kComputing = "computing";
const QByteArray kStopReached = "stop reached the recogniser";
const QByteArray kJoinedLine = "engine threads joined after ";

// One line on standard output at once, from any thread.
void say(const QByteArray& line)
{
    const QByteArray bytes = line + '\n';
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, bytes.constData(), size_t(bytes.size()));
}

// A recogniser whose every call computes inside the numeric library, on its own engine thread, until it is stopped:
// matrix-vector products over a model-sized matrix, as a decoder's steps run them.
class ComputingRecognizer final : public SpeechRecognizer {
public:
    QCoro::Task<QList<RecognitionResult>> transcribe(QVector<float>, RecognitionOptions options) override
    {
        auto job = [stop = options.stop]() -> QList<RecognitionResult> {
            constexpr int width = 1024;
            const std::vector<float> matrix(std::size_t(width) * width, 0.001f);
            const std::vector<float> input(width, 1.0f);
            std::vector<float> output(width);
            say(kComputing);
            do {
                Blas::gemv(Blas::Transpose::no, width, width, 1.0f, matrix.data(), width, input.data(), 0.0f,
                           output.data());
            } while (!stop.stop_requested());
            say(kStopReached);
            throw WhisperRecognitionAbandoned();
        };
        auto results = m_worker.run(std::move(job));
        co_return co_await results;
    }

    const SpeechTokenizer* tokenizer() const override { return nullptr; }

private:
    SerialExecutor m_worker{QStringLiteral("test.computing"), SerialExecutor::Role::engine};
};

class ComputingRecognizerFactory final : public SpeechRecognizerFactory {
public:
    QCoro::Task<std::shared_ptr<SpeechRecognizer>> create(RecognizerConfiguration) override
    {
        co_return std::make_shared<ComputingRecognizer>();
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
};

// The finishing of a meeting's saved audio as the quit waits for it: 20 s of audio through the engine, with no
// stop of its own.
class RecognitionWork final : public WorkInProgress {
public:
    explicit RecognitionWork(WhisperTranscriptionEngine& engine) : m_engine(engine) {}

    bool hasWorkToFinish() const override { return true; }
    QCoro::Task<> finishWork() override
    {
        QCoro::Task<> loading = m_engine.load();
        co_await loading;
        QCoro::Task<QString> recognition = m_engine.transcribe(QVector<float>(16000 * 20, 0.01f), false);
        co_await recognition;
    }

private:
    WhisperTranscriptionEngine& m_engine;
};

int quitWhileComputing()
{
    Blas::load();
    WhisperTranscriptionEngine engine(
        QStringLiteral("tiny"), true,
        []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("/models/computing"); },
        std::make_shared<ComputingRecognizerFactory>());
    RecognitionWork work(engine);
    QuitGuard guard(work, {}, kFinishLimit);
    QElapsedTimer sinceQuit;
    sinceQuit.start();
    guard.requestQuit();
    const int status = QCoreApplication::exec();
    const int left = ProcessExit::afterEventLoop(status);
    say(kJoinedLine + QByteArray::number(sinceQuit.elapsed()) + " ms");
    return left;
}

[[maybe_unused]] const bool registered = test::registerChildRole(QString::fromLatin1(kRole), quitWhileComputing);

TEST(QuitExit, AQuitThatGivesUpStopsTheRecognitionAndJoinsItsThreadBeforeLeaving)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VESK_TEST_ROLE"), QString::fromLatin1(kRole));
    child.setProcessEnvironment(environment);
    const auto bound = kFinishLimit + ProcessExit::kEngineJoinLimit;
    QElapsedTimer running;
    running.start();
    child.start(QCoreApplication::applicationFilePath());
    ASSERT_TRUE(child.waitForStarted()) << child.errorString().toStdString();
    const bool ended = child.waitForFinished(int(std::chrono::milliseconds(bound + kStartUpMargin).count()));
    const qint64 took = running.elapsed();
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    const QByteArray said = child.readAllStandardOutput();
    const std::string log = child.readAllStandardError().toStdString();
    ASSERT_TRUE(ended) << "the program did not end within " << took << " ms; it said:\n" << said.toStdString() << log;

    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "it died of a signal; it said:\n" << said.toStdString() << log;
    EXPECT_EQ(child.exitCode(), 0) << log;
    const QList<QByteArray> lines = said.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3) << said.toStdString() << log;
    EXPECT_EQ(lines[0], kComputing) << "the quit did not give up while the recogniser computed";
    EXPECT_EQ(lines[1], kStopReached);
    ASSERT_TRUE(lines[2].startsWith(kJoinedLine)) << lines[2].toStdString();
    const qint64 joinedAfter = lines[2].mid(kJoinedLine.size()).split(' ').constFirst().toLongLong();
    EXPECT_LT(joinedAfter, std::chrono::milliseconds(bound).count())
        << "the quit and the join took longer than the guard's limit and the join's bound";
    EXPECT_LT(took, std::chrono::milliseconds(bound + kStartUpMargin).count());
}

}  // namespace

}  // namespace vesk
