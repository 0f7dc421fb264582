// Takes that cannot be recorded as asked: no X server, no sound server, a take folder that fills up. Each runs
// in a child of this program, so that it meets the failure from its start (the shared X and sound connections
// open once per process); the child reports what the session showed as one line of JSON.
#include "ChildRole.h"
#include "EventLoop.h"
#include "PulseAudioEnvironment.h"
#include "TestHome.h"
#include "XvfbServer.h"
#include "platform/AudioSystem.h"
#include "platform/linux/FfmpegMediaFileProbe.h"
#include "platform/linux/X11ScreenCaptureRecorder.h"
#include "platform/linux/XInputClickMonitor.h"
#include "screenrecording/ScreenRecordingSession.h"
#include "screenrecording/ScreenRecordingTakeFolder.h"
#include "LinuxBackends.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

namespace vesk {
namespace {

using namespace std::chrono_literals;

[[maybe_unused]] const auto* const environment = test::PulseAudioEnvironment::install();

constexpr auto kNoDisplayRole = "take-without-x";
constexpr auto kNoSoundRole = "take-without-sound";
constexpr auto kFullDiskRole = "take-on-full-disk";
// Room for the file's start and a few fragments, well above the smallest take a failed stop still keeps.
constexpr auto kSmallDiskSize = "size=160k,mode=0700";

// What the session showed, for the test in the parent to judge.
QJsonObject report(const ScreenRecordingSession& session)
{
    QJsonArray drafts;
    for (const ScreenRecordingDraft& draft : ScreenRecordingDraft::loadDrafts()) {
        const std::optional<QString> path = ScreenRecordingDraft::filePath(draft.fileName);
        FfmpegMediaFileProbe probe;
        const auto media = path ? probe.inspect(*path) : std::nullopt;
        drafts.append(QJsonObject{{QStringLiteral("title"), draft.title},
                                  {QStringLiteral("bytes"), path ? QFileInfo(*path).size() : -1},
                                  {QStringLiteral("videoTracks"), media ? media->videoTracks : 0}});
    }
    return {{QStringLiteral("phase"), int(session.phase().kind())},
            {QStringLiteral("message"), session.phase().message()},
            {QStringLiteral("warning"), session.captureWarning().value_or(QString())},
            {QStringLiteral("drafts"), drafts}};
}

int printReport(QJsonObject object)
{
    std::fprintf(stdout, "%s\n", QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    return 0;
}

struct Desk {
    FfmpegMediaFileProbe probe;
    X11ScreenCaptureRecorder recorder{test::linuxAudio(), probe};
    XInputClickMonitor clicks;
    ScreenRecordingSession session{ScreenRecordingPlatform{&recorder, &probe, &clicks}};
};

const bool noDisplayRegistered = test::registerChildRole(QString::fromLatin1(kNoDisplayRole), [] {
    Desk desk;
    test::runTask(desk.session.preparePermissions());
    test::runTask(desk.session.startRecording());
    QJsonObject answer = report(desk.session);
    answer.insert(QStringLiteral("clicksUnavailable"), desk.clicks.unavailableReason());
    answer.insert(QStringLiteral("clicksStarted"), desk.clicks.start());
    return printReport(answer);
});

const bool noSoundRegistered = test::registerChildRole(QString::fromLatin1(kNoSoundRole), [] {
    Desk desk;
    test::runTask(desk.session.preparePermissions());
    test::runTask(desk.session.startRecording());
    QJsonObject answer = report(desk.session);
    QJsonArray leftInTakeFolder;
    for (const QString& name : QDir(ScreenRecordingTakeFolder::ensure()).entryList(QDir::Files))
        leftInTakeFolder.append(name);
    answer.insert(QStringLiteral("takeFolder"), leftInTakeFolder);
    return printReport(answer);
});

// Run in a mount namespace of its own: the take folder becomes a small tmpfs, gone with the child.
const bool fullDiskRegistered = test::registerChildRole(QString::fromLatin1(kFullDiskRole), [] {
    const QString folder = ScreenRecordingTakeFolder::ensure();
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, kSmallDiskSize) != 0)
        return printReport({{QStringLiteral("setup"), QStringLiteral("could not mount a small tmpfs: %1").arg(qt_error_string(errno))}});
    Desk desk;
    desk.session.setIncludeMicrophone(false);
    test::runTask(desk.session.preparePermissions());
    test::runTask(desk.session.startRecording());
    if (!desk.session.phase().isCapturing())
        return printReport(report(desk.session));
    // A picture that changes in every frame fills the folder within seconds.
    int pattern = 0;
    test::waitUntil([&] {
        QProcess::execute(QStringLiteral("xsetroot"), {QStringLiteral("-mod"), QString::number(2 + pattern % 7),
                                                       QString::number(3 + pattern % 5), QStringLiteral("-fg"),
                                                       pattern % 2 ? QStringLiteral("red") : QStringLiteral("yellow"),
                                                       QStringLiteral("-bg"), QStringLiteral("blue")});
        ++pattern;
        return desk.session.captureWarning().has_value();
    }, 120s);
    // What the warning asks of the user: press Stop to keep what was recorded.
    test::runTask(desk.session.stopRecording());
    test::waitUntil([&] { return !desk.session.phase().isCapturing(); }, 60s);
    return printReport(report(desk.session));
});

class TakeFailureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (server)
            return;
        server = new test::XvfbServer();
        server->start();
    }
    void SetUp() override
    {
        ASSERT_TRUE(server->isRunning()) << qPrintable(server->describe());
        ASSERT_TRUE(test::PulseAudioEnvironment::require());
        // A take of an earlier session, which no failure may take away.
        QFile earlier(home.path() + QStringLiteral("/earlier.mp4"));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly) && earlier.write(QByteArray(60000, 'x')) == 60000);
        earlier.close();
        ScreenRecordingDraft::importTake(earlier.fileName(), QStringLiteral("Earlier take"), 4.0, {}, std::nullopt);
    }

    // Runs this program as the child playing `role` with `environment` changed (an empty value removes the
    // variable), through `wrapper` when one is given, and reads the child's report.
    static QJsonObject runChild(const char* role, const QList<QPair<QString, QString>>& environment,
                                const QStringList& wrapper = {})
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VESK_TEST_ROLE"), QString::fromLatin1(role));
        env.insert(QStringLiteral("DISPLAY"), server->display());
        for (const auto& [name, value] : environment) {
            if (value.isEmpty())
                env.remove(name);
            else
                env.insert(name, value);
        }
        child.setProcessEnvironment(env);
        const QString self = QCoreApplication::applicationFilePath();
        if (wrapper.isEmpty())
            child.start(self, {});
        else
            child.start(wrapper.first(), wrapper.mid(1) + QStringList{self});
        EXPECT_TRUE(test::waitUntil([&] { return child.state() == QProcess::NotRunning; }, 240s)) << role;
        const QByteArray out = child.readAllStandardOutput();
        const QJsonObject answer = QJsonDocument::fromJson(out.trimmed().split('\n').last()).object();
        EXPECT_FALSE(answer.isEmpty()) << role << " said: " << out.constData() << child.readAllStandardError().constData();
        return answer;
    }

    static QStringList draftTitles(const QJsonObject& answer)
    {
        QStringList titles;
        for (const QJsonValue& draft : answer.value(QStringLiteral("drafts")).toArray())
            titles << draft.toObject().value(QStringLiteral("title")).toString();
        return titles;
    }

    static inline test::XvfbServer* server = nullptr;
    test::TestHome home;
};

TEST_F(TakeFailureTest, WithoutAnXServerTheSessionSaysWhatIsMissingAndKeepsTheTakes)
{
    ASSERT_TRUE(noDisplayRegistered);
    const QJsonObject answer = runChild(kNoDisplayRole, {{QStringLiteral("DISPLAY"), QString()}});
    EXPECT_EQ(answer.value(QStringLiteral("phase")).toInt(), int(ScreenRecordingPhase::Case::permissionRequired));
    EXPECT_TRUE(answer.value(QStringLiteral("message")).toString().startsWith(
        QLatin1String(X11ScreenCaptureRecorder::unavailablePrefix)))
        << qPrintable(answer.value(QStringLiteral("message")).toString());
    EXPECT_EQ(answer.value(QStringLiteral("clicksUnavailable")).toString(),
              QStringLiteral("Clicks need an X11 display, and none is reachable."));
    EXPECT_FALSE(answer.value(QStringLiteral("clicksStarted")).toBool());
    EXPECT_EQ(draftTitles(answer), QStringList{QStringLiteral("Earlier take")});
}

TEST_F(TakeFailureTest, WithoutASoundServerTheTakeDoesNotStartSilentlyAndSaysWhy)
{
    ASSERT_TRUE(noSoundRegistered);
    const QJsonObject answer = runChild(kNoSoundRole, {{QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent/pulse/native")}});
    EXPECT_EQ(answer.value(QStringLiteral("phase")).toInt(), int(ScreenRecordingPhase::Case::failed));
    EXPECT_EQ(answer.value(QStringLiteral("message")).toString().section(QLatin1String(" (status"), 0, 0),
              QStringLiteral("Could not connect to the audio server"));
    EXPECT_TRUE(answer.value(QStringLiteral("takeFolder")).toArray().isEmpty()) << "a failed start leaves no file";
    EXPECT_EQ(draftTitles(answer), QStringList{QStringLiteral("Earlier take")});
}

TEST_F(TakeFailureTest, ATakeFolderThatFillsUpWarnsAndWhatWasRecordedIsKeptAsADraftThatOpens)
{
    ASSERT_TRUE(fullDiskRegistered);
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    ASSERT_FALSE(unshare.isEmpty()) << "unshare (util-linux) is needed for a mount namespace of the test's own";
    // A mount namespace needs privilege; a user namespace gives it to an ordinary user.
    QStringList wrapper{unshare, QStringLiteral("--mount")};
    if (::geteuid() != 0)
        wrapper << QStringLiteral("--map-root-user");
    const QJsonObject answer = runChild(kFullDiskRole, {}, wrapper);
    ASSERT_FALSE(answer.contains(QStringLiteral("setup"))) << qPrintable(answer.value(QStringLiteral("setup")).toString());
    EXPECT_EQ(answer.value(QStringLiteral("phase")).toInt(), int(ScreenRecordingPhase::Case::trimming))
        << qPrintable(answer.value(QStringLiteral("message")).toString());
    const QString warning = answer.value(QStringLiteral("warning")).toString();
    EXPECT_TRUE(warning.startsWith(QLatin1String("Screen file recorder failed (")) && warning.endsWith(
        QLatin1String("). Press Stop to salvage what we can.")))
        << qPrintable(warning);
    const QJsonArray drafts = answer.value(QStringLiteral("drafts")).toArray();
    ASSERT_EQ(drafts.size(), 2) << "the partial take is kept beside the earlier one";
    const QJsonObject partial = drafts.first().toObject();
    EXPECT_GT(partial.value(QStringLiteral("bytes")).toInteger(), ScreenRecordingSession::smallestSalvagedBytes);
    EXPECT_EQ(partial.value(QStringLiteral("videoTracks")).toInt(), 1) << "the kept part opens";
    EXPECT_EQ(drafts.last().toObject().value(QStringLiteral("title")).toString(), QStringLiteral("Earlier take"));
}

}  // namespace
}  // namespace vesk
