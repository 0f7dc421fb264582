// Installing the speaker models into the models root, from the application's own files or from a web server,
// and creating the pipeline from what was installed.
#include "EventLoop.h"
#include "FakeClock.h"
#include "FakeWebService.h"
#include "TestHome.h"
#include "speech/diarization/DiarizationModel.h"
#include "speech/diarization/EngineDiarizerFactory.h"
#include "speech/diarization/SpeakerModelInstaller.h"

#include "core/Error.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

const QString kSource = QStringLiteral(VESK_TEST_SPEAKER_MODEL_SOURCE);
const QString kRepository = QStringLiteral("vesk/speaker-diarization");

QByteArray shipped(const QString& file)
{
    QFile f(kSource + "/" + kRepository + "/main/" + file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

SpeakerDiarizerConfiguration configuration(const QString& base, bool download, const QString& endpoint)
{
    SpeakerDiarizerConfiguration c;
    c.downloadBase = base;
    c.modelRepository = kRepository;
    c.download = download;
    c.endpoint = endpoint;
    c.segmentationWorkers = 2;
    return c;
}

}  // namespace

TEST(SpeakerModelInstaller, CopiesTheApplicationsFilesWithProgress)
{
    TestHome home;
    const QString destination = home.path() + "/models/" + kRepository;
    QList<double> progress;
    runTask(SpeakerModelInstaller::install(QUrl::fromLocalFile(kSource + "/"), kRepository, "main", destination,
                                           [&](double f) { progress.append(f); }));
    EXPECT_TRUE(SpeakerModelInstaller::isComplete(destination));
    for (const QString& file : DiarizationModel::files()) {
        QFile copy(destination + "/" + file);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << file.toStdString();
        EXPECT_EQ(copy.readAll(), shipped(file));
    }
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST(SpeakerModelInstaller, FetchesOnlyMissingFilesFromAWebServer)
{
    TestHome home;
    FakeWebService server;
    ASSERT_TRUE(server.start()) << "the local web service could not listen";
    const QStringList files = DiarizationModel::files();
    for (const QString& file : files)
        server.respond("GET", "/models/" + kRepository + "/main/" + file, ScriptedResponse{200, {}, shipped(file)});
    const QString destination = home.path() + "/root/models/" + kRepository;
    // One file is already there and must not be fetched again.
    QDir().mkpath(QFileInfo(destination + "/" + files[0]).absolutePath());
    QFile present(destination + "/" + files[0]);
    ASSERT_TRUE(present.open(QIODevice::WriteOnly));
    present.write(shipped(files[0]));
    present.close();

    QUrl source = server.baseUrl();
    source.setPath("/models/");
    runTask(SpeakerModelInstaller::install(source, kRepository, "main", destination));
    EXPECT_TRUE(SpeakerModelInstaller::isComplete(destination));
    QStringList fetched;
    for (const RecordedRequest& request : server.requests())
        fetched << request.path;
    EXPECT_EQ(fetched, (QStringList{"/models/" + kRepository + "/main/" + files[1], "/models/" + kRepository + "/main/" + files[2]}));
}

TEST(SpeakerModelInstaller, AFailedFetchLeavesNoFileBehind)
{
    TestHome home;
    FakeWebService server;
    ASSERT_TRUE(server.start()) << "the local web service could not listen";
    const QStringList files = DiarizationModel::files();
    server.respond("GET", "/" + kRepository + "/main/" + files[0], ScriptedResponse{200, {}, shipped(files[0])});
    // The second file answers 404 (unscripted); the third is never asked for.
    const QString destination = home.path() + "/models/" + kRepository;
    try {
        runTask(SpeakerModelInstaller::install(server.baseUrl(), kRepository, "main", destination));
        ADD_FAILURE() << "a missing file on the server was not reported";
    } catch (const Error& error) {
        EXPECT_TRUE(error.description().contains(files[1])) << error.description().toStdString();
    }
    EXPECT_TRUE(QFile::exists(destination + "/" + files[0]));
    EXPECT_FALSE(QFile::exists(destination + "/" + files[1]));
    EXPECT_FALSE(SpeakerModelInstaller::isComplete(destination));
}

TEST(SpeakerModelInstaller, AServerThatStopsSendingTimesOutOnTheSharedClock)
{
    TestHome home;
    FakeWebService server;
    ASSERT_TRUE(server.start()) << "the local web service could not listen";
    ScriptedResponse silent;
    silent.stall = true;
    server.setHandler([silent](const RecordedRequest&) { return std::optional<ScriptedResponse>(silent); });
    FakeClock clock;
    bool done = false;
    QString failure;
    [](QUrl source, QString destination, bool& d, QString& f) -> QCoro::Task<> {
        try {
            co_await SpeakerModelInstaller::install(source, kRepository, "main", destination);
        } catch (const Error& error) {
            f = error.description();
        }
        d = true;
    }(server.baseUrl(), home.path() + "/models/" + kRepository, done, failure);
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; })) << "the first file was never asked for";
    settle();
    clock.advance(SpeakerModelInstaller::transferTimeout - std::chrono::seconds(1));
    settle();
    EXPECT_FALSE(done) << "ended before its time-out: " << failure.toStdString();
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(failure.contains(DiarizationModel::files().first())) << failure.toStdString();
}

TEST(SpeakerModelInstaller, RepositoryAndRevisionMustBePlainNames)
{
    struct Case { QString repository; QString revision; bool valid; };
    const QList<Case> cases = {
        {"vesk/speaker-diarization", "main", true},
        {"a.b/c_d-1", "v1.2", true},
        {"vesk", "main", false},
        {"vesk/../x", "main", false},
        {"../vesk", "main", false},
        {"vesk/a/b", "main", false},
        {"vesk/name", "..", false},
        {"vesk/name", "a/b", false},
        {"vesk/na me", "main", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpeakerModelInstaller::isValidRepository(c.repository) && SpeakerModelInstaller::isValidRevision(c.revision),
                  c.valid)
            << c.repository.toStdString() << " " << c.revision.toStdString();
    TestHome home;
    EXPECT_THROW(runTask(SpeakerModelInstaller::install(QUrl::fromLocalFile(kSource + "/"), "../escape", "main",
                                                        home.path() + "/x")),
                 Error);
}

TEST(EngineDiarizerFactory, DownloadsThenLoadsFromTheRepositoryFolder)
{
    TestHome home;
    EngineDiarizerFactory factory;
    const QString base = home.path() + "/OnDeviceModels";
    // Without a download nothing is there to load.
    EXPECT_THROW(runTask(factory.create(configuration(base, false, {}))), Error);
    const auto pipeline = runTask(factory.create(configuration(base, true, QUrl::fromLocalFile(kSource + "/").toString())));
    ASSERT_NE(pipeline, nullptr);
    EXPECT_EQ(pipeline->modelFolder(), EngineDiarizerFactory::repositoryFolder(configuration(base, false, {})));
    // Now a plain load finds the installed models.
    EXPECT_NE(runTask(factory.create(configuration(base, false, {}))), nullptr);
}

TEST(EngineDiarizerFactory, AConfiguredFolderWinsWhenComplete)
{
    TestHome home;
    EngineDiarizerFactory factory;
    const QString shippedFolder = kSource + "/" + kRepository + "/main";
    SpeakerDiarizerConfiguration c = configuration(home.path() + "/empty", false, {});
    c.modelFolder = shippedFolder;
    EXPECT_EQ(runTask(factory.create(c))->modelFolder(), shippedFolder);
    c.modelFolder = home.path() + "/not-a-model";
    EXPECT_THROW(runTask(factory.create(c)), Error);
}

TEST(EngineDiarizerFactory, ADamagedModelFileIsReportedAsAnError)
{
    TestHome home;
    const QString folder = home.path() + "/model";
    for (const QString& file : DiarizationModel::files()) {
        QDir().mkpath(QFileInfo(folder + "/" + file).absolutePath());
        QFile out(folder + "/" + file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file.contains("Projector") ? QByteArray("[]") : shipped(file));
    }
    EngineDiarizerFactory factory;
    SpeakerDiarizerConfiguration c = configuration(home.path(), false, {});
    c.modelFolder = folder;
    try {
        runTask(factory.create(c));
        ADD_FAILURE() << "a damaged projector file was accepted";
    } catch (const Error& error) {
        EXPECT_TRUE(error.description().contains("PldaProjector")) << error.description().toStdString();
    }
}
