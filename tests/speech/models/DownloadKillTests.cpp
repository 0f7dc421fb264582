#include "AgedFile.h"
#include "ChildCommands.h"
#include "ChildRole.h"
#include "EventLoop.h"
#include "FakeSpeakerModels.h"
#include "FakeWebService.h"
#include "ProcessLifetime.h"
#include "TestHome.h"
#include "TinyWhisperCheckpoint.h"
#include "core/Error.h"
#include "speech/SpeechEngines.h"
#include "speech/WhisperModelService.h"
#include "speech/models/ModelPaths.h"
#include "speech/whisper/WhisperModel.h"
#include "speech/whisper/WhisperModelDownloader.h"
#include "speech/whisper/WhisperRecognizerFactory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

constexpr auto kChildRole = "model-download-child";
constexpr auto kKindVariable = "VESK_TEST_MODEL_FETCH";
constexpr auto kStopVariable = "VESK_TEST_MODEL_FETCH_STOP_AT";
constexpr auto kDownload = "download";  // "Download models", the meeting model missing
constexpr auto kRefetch = "refetch";    // "Download the meeting model again", over a damaged copy
constexpr auto kStarted = "started";
constexpr auto kDone = "done";
constexpr auto kFailed = "failed";

// Says each install step it is told of and, at the one it is to stop at, waits to be killed.
class StepReporter final : public WhisperModelDownloader::InstallObserver {
public:
    explicit StepReporter(QByteArray stopAt) : m_stopAt(std::move(stopAt)) {}
    void passed(WhisperModelDownloader::InstallStep step) override
    {
        const char* name = WhisperModelDownloader::stepName(step);
        test::answerLine(QString::fromLatin1(name));
        if (m_stopAt == name) {
            for (;;)
                ::pause();
        }
    }

private:
    const QByteArray m_stopAt;
};

// The model service of a process of its own, on the home and hub its environment names, running one download or
// fetch; it says each install step it passes and, at the step it is told to stop at, waits to be killed.
[[maybe_unused]] const bool childRegistered = test::registerChildRole(QString::fromLatin1(kChildRole), [] {
    auto factory = std::make_shared<WhisperRecognizerFactory>();
    auto speakers = std::make_shared<test::FakeSpeakerModels>();
    speakers->installed = true;
    SpeechEngines::install({factory, speakers, [] { return std::optional<qint64>(); }});
    WhisperModelService service(factory, speakers, nullptr, [](const QString&) { return std::optional<qint64>(); });
    StepReporter steps(qgetenv(kStopVariable));
    WhisperModelDownloader::setInstallObserver(&steps);
    test::answerLine(QString::fromLatin1(kStarted));
    std::optional<QString> failure;
    if (qgetenv(kKindVariable) == kRefetch) {
        test::runTask(service.refetchMeetingModel());
        if (const auto& refetch = service.meetingModelRefetch())
            failure = refetch->text();
    } else {
        test::runTask(service.downloadModels());
        if (service.state().kind() != WhisperModelService::State::ready)
            failure = service.state().text();
    }
    test::answerLine(failure ? QString::fromLatin1(kFailed) + QLatin1Char(' ') + *failure : QString::fromLatin1(kDone));
    // The warm-up a finished run starts is of no interest here; nothing of this process is needed any more.
    std::_Exit(0);
    return 0;
});

// A model hub on the loopback interface serving one tiny checkpoint for every repository, as
// "/<organisation>/<repository>/resolve/main/<file>". Its weights may be held back until the test lets them go.
class LoopbackHub {
public:
    explicit LoopbackHub(QString checkpoint) : m_checkpoint(std::move(checkpoint))
    {
        if (!m_service.start())
            ADD_FAILURE() << "the loopback hub could not listen";
        m_service.setHandler([this](const test::RecordedRequest& request) { return serve(request); });
    }
    QString url() const { return m_service.baseUrl().toString(); }
    qsizetype requests() const { return m_service.requests().size(); }
    bool weightsAsked() const
    {
        for (const auto& request : m_service.requests()) {
            if (request.method == "GET" && request.path.endsWith(QLatin1String("/model.safetensors")))
                return true;
        }
        return false;
    }
    void holdWeights(bool hold) { m_holdWeights = hold; }
    void release() { m_service.releaseHeld(); }
    void forget() { m_service.clearRequests(); }

private:
    std::optional<test::ScriptedResponse> serve(const test::RecordedRequest& request)
    {
        static const QRegularExpression path(QStringLiteral("^/[^/]+/[^/]+/resolve/main/([^/]+)$"));
        const auto match = path.match(request.path);
        if (!match.hasMatch())
            return std::nullopt;
        QFile file(QDir(m_checkpoint).filePath(match.captured(1)));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray bytes = file.readAll();
        test::ScriptedResponse response;
        response.headers = {{"Content-Length", QByteArray::number(bytes.size())}};
        if (request.method == "GET") {
            response.body = bytes;
            response.held = m_holdWeights && match.captured(1) == QLatin1String("model.safetensors");
        }
        return response;
    }

    QString m_checkpoint;
    test::FakeWebService m_service;
    bool m_holdWeights = false;
};

QStringList hiddenEntriesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter(QRegularExpression("^\\."));
}

QStringList foldersIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

bool loads(const QString& folder)
{
    try {
        WhisperModel::load(folder);
        return true;
    } catch (const Error&) {
        return false;
    }
}

// What a download or a fetch left, as the next start finds it when it comes later.
void age(qint64 secondsAgo)
{
    EXPECT_TRUE(test::ageHiddenFoldersBelow(ModelPaths::modelsRoot(), secondsAgo));
}

class DownloadKillTest : public ::testing::Test {
protected:
    DownloadKillTest()
    {
        EXPECT_TRUE(m_scratch.isValid());
        test::TinyWhisperCheckpoint tiny;
        tiny.writeCheckpoint(m_scratch.filePath(QStringLiteral("served")));
        hub = std::make_unique<LoopbackHub>(m_scratch.filePath(QStringLiteral("served")));
        factory = std::make_shared<WhisperRecognizerFactory>(QUrl(hub->url()));
        tiny.writeVariant(m_scratch.filePath(QStringLiteral("dictation")), ModelPaths::speechRepositoryFolder(),
                          QLatin1String(ModelPaths::dictationVariant));
        speakers->installed = true;
        SpeechEngines::install({factory, speakers, [] { return std::optional<qint64>(); }});
    }
    ~DownloadKillTest() override
    {
        test::settle();
        SpeechEngines::install({});
    }

    QString meeting() const { return ModelPaths::defaultSpeechModelFolder(QLatin1String(ModelPaths::meetingVariant)); }
    QString dictation() const { return ModelPaths::defaultSpeechModelFolder(QLatin1String(ModelPaths::dictationVariant)); }

    // A meeting model in place whose encoder weights a crash cut short.
    void installDamagedMeetingModel()
    {
        QDir(meeting()).removeRecursively();
        test::TinyWhisperCheckpoint().writeVariant(m_scratch.filePath(QStringLiteral("meeting")),
                                                   ModelPaths::speechRepositoryFolder(),
                                                   QLatin1String(ModelPaths::meetingVariant));
        QFile weights(meeting() + QStringLiteral("/AudioEncoder.mlmodelc/model.safetensors"));
        ASSERT_TRUE(weights.open(QIODevice::ReadWrite));
        ASSERT_TRUE(weights.resize(weights.size() / 2));
    }

    std::unique_ptr<QProcess> startChild(const char* kind, const QString& stopAt, const QString& runtimeFolder = {})
    {
        auto child = std::make_unique<QProcess>();
        m_output.erase(child.get());  // a child before may have had the same address
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VESK_TEST_ROLE"), QString::fromLatin1(kChildRole));
        environment.insert(QString::fromLatin1(kKindVariable), QString::fromLatin1(kind));
        environment.insert(QString::fromLatin1(kStopVariable), stopAt);
        environment.insert(QString::fromLatin1(WhisperRecognizerFactory::hubEnvironmentVariable), hub->url());
        if (!runtimeFolder.isEmpty()) {
            QDir().mkpath(runtimeFolder);
            QFile::setPermissions(runtimeFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
        }
        child->setProcessEnvironment(environment);
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        test::endWithThisProcess(*child);
        child->start(QCoreApplication::applicationFilePath(), {});
        EXPECT_TRUE(child->waitForStarted(30'000)) << child->errorString().toStdString();
        return child;
    }

    // The lines the child said so far (the event loop runs meanwhile, so the hub answers it).
    QStringList said(QProcess& child)
    {
        m_output[&child] += child.readAllStandardOutput();
        return QString::fromUtf8(m_output[&child]).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    bool waitForLine(QProcess& child, const QString& line, std::chrono::milliseconds bound = 120s)
    {
        return test::waitUntil([&] { return said(child).contains(line) || child.state() == QProcess::NotRunning; }, bound)
               && said(child).contains(line);
    }
    // Waits for the child's run to end; true when it ended well.
    bool waitForTheEnd(QProcess& child)
    {
        const auto ended = [&] {
            const QStringList lines = said(child);
            return lines.contains(QLatin1String(kDone)) || !lines.filter(QRegularExpression(QStringLiteral("^failed"))).isEmpty();
        };
        test::waitUntil([&] { return ended() || child.state() == QProcess::NotRunning; }, 120s);
        return said(child).contains(QLatin1String(kDone));
    }
    // Kills the child unless its run already ended.
    void kill(QProcess& child)
    {
        if (child.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        EXPECT_TRUE(child.waitForFinished(30'000));
        said(child);
    }

    // The next start: a new model service's check, a minute or more after the kill.
    void startAgain(WhisperModelService& started)
    {
        age(120);
        test::runTask(started.refresh());
        test::settle();
    }

    void expectNothingHidden()
    {
        EXPECT_EQ(hiddenEntriesIn(ModelPaths::modelsRoot()), QStringList());
        EXPECT_EQ(hiddenEntriesIn(ModelPaths::speechRepositoryFolder()), QStringList());
    }

    test::TestHome home;
    QTemporaryDir m_scratch;
    std::unique_ptr<LoopbackHub> hub;
    std::shared_ptr<WhisperRecognizerFactory> factory;
    std::shared_ptr<test::FakeSpeakerModels> speakers = std::make_shared<test::FakeSpeakerModels>();
    std::map<QProcess*, QByteArray> m_output;
};

using InstallStep = WhisperModelDownloader::InstallStep;
const InstallStep kArrangedOrLater[] = {
    InstallStep::arranged,      InstallStep::verified, InstallStep::fetchedFilesRemoved,
    InstallStep::cachesWritten, InstallStep::setAside, InstallStep::installed,
};

}  // namespace

// A download or a fetch killed at each step from the end of the arranging to the rename into place, and at random
// moments: the next start leaves one meeting model, loadable where the arranged copy was complete, and nothing
// hidden beside it, and the copy that was arranged is never fetched again. A copy killed before it was arranged is
// fetched again in full.
TEST_F(DownloadKillTest, AKilledDownloadOrFetchLeavesOneModelAndFetchesNoArrangedCopyAgain)
{
    struct Row {
        const char* kind;
        QString stopAt;              // empty: killed at a random moment
        bool replacing = false;      // a damaged copy is at the download's target (a download over it)
    };
    QList<Row> rows;
    for (const char* kind : {kDownload, kRefetch}) {
        for (const InstallStep step : kArrangedOrLater) {
            const bool setAside = step == InstallStep::setAside;
            // A fetch installs into a folder of its own, where nothing is set aside.
            if (!(setAside && QLatin1String(kind) == QLatin1String(kRefetch)))
                rows.append({kind, QString::fromLatin1(WhisperModelDownloader::stepName(step)), setAside});
        }
    }
    // The download over an incomplete copy, killed before anything was arranged.
    rows.append({kDownload, QStringLiteral("before arranging"), true});
    // Random moments between the start and the end of the run, as long as an uninterrupted run takes.
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(::testing::Message() << "random seed " << seed);
    QRandomGenerator random(seed);
    for (const char* kind : {kDownload, kRefetch}) {
        for (int i = 0; i < 3; ++i)
            rows.append({kind, QString(), false});
    }

    // How long an uninterrupted download takes here, for the random moments.
    qint64 wholeRun = 0;
    {
        QDir(meeting()).removeRecursively();
        QElapsedTimer timer;
        timer.start();
        auto child = startChild(kDownload, QString());
        ASSERT_TRUE(waitForTheEnd(*child)) << said(*child).join(QLatin1Char('|')).toStdString();
        wholeRun = timer.elapsed();
        EXPECT_TRUE(loads(meeting()));
        expectNothingHidden();
    }

    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.kind << " killed at " << (row.stopAt.isEmpty() ? "random" : qPrintable(row.stopAt)));
        QDir(meeting()).removeRecursively();
        const bool refetch = QLatin1String(row.kind) == QLatin1String(kRefetch);
        if (refetch || row.replacing) {
            installDamagedMeetingModel();
            ASSERT_FALSE(loads(meeting()));
        }
        if (row.replacing) {
            // Incomplete rather than damaged, so that "Download models" takes it for missing and downloads over it.
            ASSERT_TRUE(QDir(meeting() + QStringLiteral("/TextDecoder.mlmodelc")).removeRecursively());
            ASSERT_FALSE(ModelPaths::meetingModelFolder());
        }
        const bool beforeArranging = row.stopAt == QLatin1String("before arranging");
        // The last file on its way: nothing arranged yet.
        hub->holdWeights(beforeArranging);

        const bool atRandom = row.stopAt.isEmpty();
        auto child = startChild(row.kind, beforeArranging ? QString() : row.stopAt);
        ASSERT_TRUE(waitForLine(*child, QString::fromLatin1(kStarted)));
        if (atRandom) {
            const auto delay = std::chrono::milliseconds(random.bounded(std::max<qint64>(wholeRun, 1)));
            test::waitUntil([&] { return child->state() == QProcess::NotRunning; }, delay);
        } else if (beforeArranging) {
            ASSERT_TRUE(test::waitUntil([&] { return hub->weightsAsked(); }, 120s));
        } else {
            ASSERT_TRUE(waitForLine(*child, row.stopAt)) << said(*child).join(QLatin1Char('|')).toStdString();
        }
        kill(*child);
        hub->holdWeights(false);
        hub->release();
        const bool arranged = said(*child).contains(QLatin1String(WhisperModelDownloader::stepName(InstallStep::arranged)));
        const bool finished = said(*child).contains(QLatin1String(kDone));
        SCOPED_TRACE(said(*child).join(QLatin1Char('|')).toStdString());
        if (!atRandom) {
            EXPECT_FALSE(finished);
        }
        hub->forget();

        WhisperModelService started(factory, speakers);
        startAgain(started);
        expectNothingHidden();
        if (arranged) {
            EXPECT_EQ(foldersIn(ModelPaths::speechRepositoryFolder()),
                      QStringList({QFileInfo(meeting()).fileName(), QFileInfo(dictation()).fileName()}));
            EXPECT_TRUE(loads(meeting()));
            EXPECT_EQ(ModelPaths::meetingModelFolder(), meeting());
            // "Use installed models": nothing is fetched.
            test::runTask(started.downloadModels());
            EXPECT_EQ(started.state(), WhisperModelService::State::makeReady());
            EXPECT_EQ(hub->requests(), 0) << "the arranged copy was fetched again";
        } else if (!finished) {
            // Nothing arranged survives: the model is fetched again, in full.
            if (refetch)
                test::runTask(started.refetchMeetingModel());
            else
                test::runTask(started.downloadModels());
            test::settle();
            EXPECT_TRUE(loads(meeting()));
            if (!atRandom) {
                EXPECT_GT(hub->requests(), 0);
            }
        }
        expectNothingHidden();
        EXPECT_EQ(foldersIn(ModelPaths::speechRepositoryFolder()),
                  QStringList({QFileInfo(meeting()).fileName(), QFileInfo(dictation()).fileName()}));
        EXPECT_EQ(hiddenEntriesIn(meeting()), QStringList());
    }
}

// Two processes on one home, each with its own runtime folder: the second one's start leaves the first one's
// running fetch alone, and that fetch ends with its model in place. Once the first is killed, the next start
// clears what its fetch left.
TEST_F(DownloadKillTest, AStartLeavesAFetchRunningInAnotherProcess)
{
    installDamagedMeetingModel();
    const auto fetchFolders = [] {
        return QDir(ModelPaths::modelsRoot()).entryList({QStringLiteral(".meeting-model-fetch-*")},
                                                        QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    };

    hub->holdWeights(true);
    auto first = startChild(kRefetch, QString(), home.path() + QStringLiteral("/run-first"));
    ASSERT_TRUE(test::waitUntil([&] { return hub->weightsAsked(); }, 120s));
    ASSERT_EQ(fetchFolders().size(), 1);
    // Old enough that only the fetch's lock tells that it runs.
    age(120);
    {
        WhisperModelService second(factory, speakers);
        test::runTask(second.refresh());
        EXPECT_EQ(fetchFolders().size(), 1) << "the running fetch's folder was swept";
    }
    hub->holdWeights(false);
    hub->release();
    EXPECT_TRUE(waitForTheEnd(*first)) << said(*first).join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(loads(meeting()));
    EXPECT_EQ(fetchFolders(), QStringList());
    expectNothingHidden();
    first->waitForFinished(30'000);

    // The same, killed: its folder stays while the kill is recent, and goes at the next start after that.
    installDamagedMeetingModel();
    hub->forget();
    hub->holdWeights(true);
    auto killed = startChild(kRefetch, QString(), home.path() + QStringLiteral("/run-first"));
    ASSERT_TRUE(test::waitUntil([&] { return hub->weightsAsked(); }, 120s));
    kill(*killed);
    hub->holdWeights(false);
    hub->release();
    ASSERT_EQ(fetchFolders().size(), 1);
    {
        WhisperModelService next(factory, speakers);
        test::runTask(next.refresh());
        EXPECT_EQ(fetchFolders().size(), 1) << "a fetch folder less than a minute old is left alone";
        startAgain(next);
        EXPECT_EQ(fetchFolders(), QStringList());
        expectNothingHidden();
        EXPECT_EQ(foldersIn(ModelPaths::speechRepositoryFolder()),
                  QStringList({QFileInfo(meeting()).fileName(), QFileInfo(dictation()).fileName()}));
    }
}
