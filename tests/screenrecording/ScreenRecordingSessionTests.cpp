#include "EventLoop.h"
#include "FakeClock.h"
#include "FakeScreenCapture.h"
#include "PhasePrinter.h"
#include "QtPrinters.h"
#include "TestHome.h"
#include "core/AppPaths.h"
#include "screenrecording/ScreenRecordingSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using Case = ScreenRecordingPhase::Case;

class ScreenRecordingSessionTest : public ::testing::Test {
protected:
    ScreenRecordingSessionTest()
    {
        session = std::make_unique<ScreenRecordingSession>(
            ScreenRecordingPlatform{&recorder, &probe, &clicks, &overlay, nullptr, nullptr});
        QObject::connect(session.get(), &ScreenRecordingSession::focusRequested, [this] { ++focusRequests; });
        test::runTask(session->preparePermissions());
    }

    // Moves the fake time on in small steps, so that every repeating tick fires in turn.
    void pass(std::chrono::milliseconds span)
    {
        for (auto done = 0ms; done < span; done += 50ms) {
            clock.advance(50ms);
            test::settle();
        }
    }
    void start()
    {
        session->startRecording();
        test::settle();
        ASSERT_EQ(session->phase(), ScreenRecordingPhase::recording());
    }
    void stop()
    {
        session->stopRecording();
        pass(ScreenRecordingSession::pauseBeforeStop);
        test::settle();
    }

    test::TestHome home;
    test::FakeClock clock;
    test::FakeScreenCaptureRecorder recorder;
    test::FakeMediaFileProbe probe;
    test::FakeClickMonitor clicks;
    test::FakeOverlay overlay;
    std::unique_ptr<ScreenRecordingSession> session;
    int focusRequests = 0;
};

TEST_F(ScreenRecordingSessionTest, AFreshSessionIsIdleWithItsDefaultsAndTheDisplays)
{
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::idle());
    EXPECT_TRUE(session->includeCamera());
    EXPECT_TRUE(session->includeMicrophone());
    EXPECT_FALSE(session->includeTranscript());
    EXPECT_EQ(session->trimEnd(), 1.0);
    EXPECT_EQ(session->videoQuality(), ScreenRecordingQuality::ultra);
    EXPECT_EQ(session->selectedDisplayID(), std::optional<quint32>(1));
}

TEST_F(ScreenRecordingSessionTest, ADesktopThatCannotRecordAsksForWhatIsMissingInOneSentence)
{
    recorder.unavailable = QStringLiteral("Screen recording needs an X11 session: this is a Wayland session.");
    test::runTask(session->preparePermissions());
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::permissionRequired(recorder.unavailable));
}

TEST_F(ScreenRecordingSessionTest, NoDisplayFailsTheStartWithItsSentence)
{
    recorder.displays.clear();
    test::runTask(session->preparePermissions());
    EXPECT_EQ(session->selectedDisplayID(), std::nullopt);
    test::runTask(session->startRecording());
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::failed("No display selected."));
    EXPECT_EQ(recorder.startCount, 0);
}

TEST_F(ScreenRecordingSessionTest, TheSelectedDisplayIsRecordedWithoutTheOverlayPanels)
{
    recorder.displays.append({2, QRect(1920, 0, 1280, 1024), QStringLiteral("Second")});
    test::runTask(session->preparePermissions());
    session->setSelectedDisplayID(2);
    start();
    EXPECT_EQ(recorder.startedDisplay->displayID, 2u);
    EXPECT_EQ(recorder.startedExcluding, (QList<quint32>{7, 8}));
    EXPECT_EQ(recorder.startedSettings.longEdge, 2560);
    EXPECT_EQ(recorder.startedSettings.framesPerSecond, 15);
    EXPECT_TRUE(overlay.shown);
}

// A computer without a camera records no bubble: the overlay is asked for none, whatever the switch says.
TEST_F(ScreenRecordingSessionTest, TheWebcamBubbleComesWithATakeOnlyWhenWantedAndACameraIsThere)
{
    const struct {
        bool camera;
        bool wanted;
        bool bubble;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "camera " << c.camera << ", wanted " << c.wanted);
        overlay.camera = c.camera;
        ScreenRecordingSession take(ScreenRecordingPlatform{&recorder, &probe, &clicks, &overlay, nullptr, nullptr});
        test::runTask(take.preparePermissions());
        take.setIncludeCamera(c.wanted);
        EXPECT_EQ(take.cameraAvailable(), c.camera);
        take.startRecording();
        test::settle();
        ASSERT_EQ(take.phase(), ScreenRecordingPhase::recording());
        EXPECT_TRUE(overlay.shown);
        EXPECT_EQ(overlay.webcamShown, c.bubble);
        take.stopRecording();
        pass(ScreenRecordingSession::pauseBeforeStop);
        test::settle();
        EXPECT_NE(take.phase(), ScreenRecordingPhase::recording()) << "the take was still recording when it went";
    }
    // A camera plugged in later counts at the next look, which tells the page.
    overlay.camera = false;
    session->refreshCameraPermission();
    ASSERT_FALSE(session->cameraAvailable());
    int changes = 0;
    QObject::connect(session.get(), &ScreenRecordingSession::optionsChanged, [&] { ++changes; });
    overlay.camera = true;
    session->refreshCameraPermission();
    EXPECT_TRUE(session->cameraAvailable());
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(session->showsWebcam());
}

TEST_F(ScreenRecordingSessionTest, ASecondStartWhileTheFirstIsUnderWayOrRecordingIsRefused)
{
    recorder.holdStart = true;
    session->startRecording();
    session->startRecording();
    test::settle();
    EXPECT_EQ(recorder.startCount, 1);
    recorder.releaseStart();
    test::settle();
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::recording());
    test::runTask(session->startRecording());
    EXPECT_EQ(recorder.startCount, 1);
}

TEST_F(ScreenRecordingSessionTest, AFailedStartLeavesFailedWithTheOverlayHiddenAndAllowsAnotherStart)
{
    recorder.startError = std::make_exception_ptr(Error("The X server refused the capture."));
    test::runTask(session->startRecording());
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::failed("The X server refused the capture."));
    EXPECT_FALSE(overlay.shown);
    recorder.startError = nullptr;
    start();
    EXPECT_EQ(recorder.startCount, 2);
}

TEST_F(ScreenRecordingSessionTest, PausedTimeIsNotCountedAndAPauseTwiceChangesNothing)
{
    start();
    recorder.health.videoFrameCount = 1;
    pass(10s);
    session->pauseRecording();
    session->pauseRecording();
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::paused());
    EXPECT_TRUE(overlay.paused);
    pass(5s);
    EXPECT_EQ(session->elapsedSeconds(), 10);
    overlay.pressPauseResume();
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::recording());
    pass(3s);
    EXPECT_EQ(session->elapsedSeconds(), 13);
    EXPECT_EQ(overlay.elapsed, 13);
    EXPECT_EQ(recorder.pauseCount, 1);
}

TEST_F(ScreenRecordingSessionTest, MissingFramesWarnAtThreeSecondsAndFramesClearTheWarning)
{
    start();
    pass(2s);
    EXPECT_EQ(session->captureWarning(), std::nullopt);
    pass(1s);
    ASSERT_TRUE(session->captureWarning().has_value());
    EXPECT_EQ(*session->captureWarning(),
              QString::fromUtf8("Screen file isn\u2019t growing yet \u2014 check that the display being recorded is still "
                                "connected and that its X server answers (screen recording needs an X11 session)."));
    EXPECT_EQ(focusRequests, 1);
    recorder.health.videoFrameCount = 5;
    pass(2s);
    EXPECT_EQ(session->captureWarning(), std::nullopt);
}

TEST_F(ScreenRecordingSessionTest, NoFramesAtTwelveSecondsStopsTheTakeOnce)
{
    start();
    pass(12s);
    pass(1s);
    EXPECT_EQ(recorder.stopCount, 1);
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::trimming());
    pass(3s);
    EXPECT_EQ(recorder.stopCount, 1);
}

TEST_F(ScreenRecordingSessionTest, AnInterruptionStopsAfterTheDelayAndAStopPressedMeanwhileRunsOnce)
{
    start();
    recorder.health.videoFrameCount = 3;
    recorder.health.streamInterruptedMessage = QStringLiteral("Screen capture stopped unexpectedly.");
    pass(1s);
    EXPECT_EQ(session->captureWarning(), recorder.health.streamInterruptedMessage);
    overlay.pressStop();
    pass(3s);
    EXPECT_EQ(recorder.stopCount, 1);
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::trimming());
    // The saved take carries the interruption as its warning.
    EXPECT_EQ(session->captureWarning(), recorder.health.streamInterruptedMessage);
}

// A failure the recorder reports at once, before the next health tick: which of its two messages carries it.
class ReportedFailureTest : public ScreenRecordingSessionTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ReportedFailureTest, AFailureShownByTheRecordersOwnReportStillStopsTheTakeByItself)
{
    const bool writerFailed = GetParam();
    start();
    recorder.health.videoFrameCount = 3;
    const QString message = writerFailed ? QStringLiteral("The recording file could not be written.")
                                         : QStringLiteral("Screen capture stopped unexpectedly.");
    (writerFailed ? recorder.health.writerFailedMessage : recorder.health.streamInterruptedMessage) = message;
    emit recorder.streamInterrupted(message);
    test::settle();
    EXPECT_EQ(session->captureWarning(), message);
    EXPECT_EQ(recorder.stopCount, 0);
    pass(3s);
    EXPECT_EQ(recorder.stopCount, 1);
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::trimming());
}

INSTANTIATE_TEST_SUITE_P(WriterOrStream, ReportedFailureTest, ::testing::Bool());

TEST_F(ScreenRecordingSessionTest, AStoppedTakeBecomesTheActiveDraftWithItsClicksAndItsFileLeavesTheTakeFolder)
{
    probe.durations.insert(QStringLiteral("take-1.mp4"), 6.25);
    start();
    const QString takeFolder = QFileInfo(*recorder.file).absolutePath();
    pass(1s);
    clicks.click(QPoint(960, 540));
    stop();
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::trimming());
    ASSERT_EQ(session->drafts().size(), 1);
    EXPECT_EQ(session->activeDraftID(), session->drafts().first().id);
    EXPECT_EQ(session->duration(), 6.25);
    EXPECT_EQ(session->trimEnd(), 6.25);
    EXPECT_TRUE(session->title().startsWith("Screen recording "));
    EXPECT_FALSE(QFileInfo::exists(*recorder.file));
    EXPECT_TRUE(QDir(takeFolder).isEmpty());
    QFile clicksFile(QDir(ScreenRecordingDraft::supportFolderURL()).filePath(session->drafts().first().id + ".clicks.json"));
    ASSERT_TRUE(clicksFile.open(QIODevice::ReadOnly));
    const QJsonArray saved = QJsonDocument::fromJson(clicksFile.readAll()).object().value("clicks").toArray();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_DOUBLE_EQ(saved[0].toObject().value("x").toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(saved[0].toObject().value("tMs").toDouble(), 1000.0);
}

TEST_F(ScreenRecordingSessionTest, TheTakeIsWrittenToAPrivateFolderOfTheUser)
{
    start();
    const QString folder = recorder.startedSettings.outputFolder;
    EXPECT_TRUE(folder.startsWith(AppPaths::cacheRoot()));
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                                  QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther),
              QFileDevice::Permissions());
}

struct SalvageCase {
    const char* name;
    qint64 bytes;
    bool opens;
    bool keptAsDraft;
};

class ScreenRecordingSalvageTest : public ScreenRecordingSessionTest,
                                   public ::testing::WithParamInterface<SalvageCase> {};

TEST_P(ScreenRecordingSalvageTest, AFailedStopKeepsAPartialFileByItsSizeAndNeverDeletesIt)
{
    const SalvageCase c = GetParam();
    recorder.fileBytes = c.bytes;
    probe.opensEverySizedFile = c.opens;
    recorder.stopError = std::make_exception_ptr(Error("The stream was already stopped by the system."));
    start();
    pass(2s);
    clicks.click(QPoint(0, 0));
    stop();
    const QString ended = QStringLiteral("Screen capture ended before Stop finished.");
    if (c.keptAsDraft) {
        EXPECT_EQ(session->phase(), ScreenRecordingPhase::trimming());
        ASSERT_EQ(session->drafts().size(), 1);
        ASSERT_TRUE(session->captureWarning().has_value());
        EXPECT_TRUE(session->captureWarning()->startsWith(ended));
        EXPECT_EQ(session->lastClickEvents().size(), 1);
    } else {
        EXPECT_EQ(session->phase().kind(), Case::failed);
        EXPECT_TRUE(session->phase().message().startsWith(ended));
        EXPECT_EQ(session->captureWarning(), std::nullopt);
        EXPECT_TRUE(session->drafts().isEmpty());
        EXPECT_TRUE(QFileInfo::exists(*recorder.file));
        EXPECT_GE(focusRequests, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(SizeRule, ScreenRecordingSalvageTest,
                         ::testing::Values(SalvageCase{"above", 50001, true, true},
                                           SalvageCase{"atLimit", 50000, true, false},
                                           SalvageCase{"doesNotOpen", 500000, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenRecordingSessionTest, ClicksWhilePausedAreDroppedAndLaterClicksLeaveThePauseOut)
{
    recorder.displays = {{4, QRect(1000, 200, 1000, 500), QStringLiteral("Right of another")}};
    test::runTask(session->preparePermissions());
    start();
    pass(2s);
    clicks.click(QPoint(1250, 200));  // top edge
    session->pauseRecording();
    pass(5s);
    clicks.click(QPoint(1500, 450));  // paused: not on the video
    session->resumeRecording();
    pass(1s);
    clicks.click(QPoint(500, 950));  // left of and below the display: nearest edges
    stop();
    const QList<ScreenRecordingClickEvent> events = session->lastClickEvents();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0], (ScreenRecordingClickEvent{2000.0, 0.25, 0.0}));
    EXPECT_EQ(events[1], (ScreenRecordingClickEvent{3000.0, 0.0, 1.0}));
}

struct StopMessageCase {
    std::exception_ptr error;
    QString expected;
};

TEST(ScreenRecordingStopMessageTest, OnlyAForeignAlreadyStoppedErrorBecomesTheFixedSentence)
{
    const QString fixed = QStringLiteral(
        "Screen capture ended before Stop finished. If audio was still writing it may be incomplete \u2014 try "
        "recording again, and keep this window open until the trim editor appears.");
    const QList<StopMessageCase> cases{
        {std::make_exception_ptr(Error("Stream ALREADY Stopped")), fixed},
        {std::make_exception_ptr(ScreenCaptureRecorderError(ScreenCaptureRecorderError::Kind::notReady)),
         QStringLiteral("Nothing to stop \u2014 the recorder is not running.")},
        {std::make_exception_ptr(ScreenCaptureRecorderError(ScreenCaptureRecorderError::Kind::writerFailed,
                                                            "Writer already stopped")),
         QStringLiteral("Writer already stopped")},
        {std::make_exception_ptr(Error("Disk full")), QStringLiteral("Disk full")},
    };
    for (const StopMessageCase& c : cases)
        EXPECT_EQ(ScreenRecordingSession::stopErrorMessage(c.error), c.expected);
}

TEST(ScreenRecordingPhaseTest, PhasesAreEqualOnlyWithTheSameCaseAndEqualPayloads)
{
    using P = ScreenRecordingPhase;
    const QUrl url("https://example.com/v/1");
    EXPECT_EQ(P::uploading(0.5), P::uploading(0.5));
    EXPECT_NE(P::uploading(0.5), P::uploading(0.6));
    EXPECT_NE(P::uploading(std::nan("")), P::uploading(std::nan("")));
    EXPECT_EQ(P::uploading(0.0), P::uploading(-0.0));
    EXPECT_NE(P::done(url, "a"), P::done(url, "b"));
    EXPECT_EQ(P::done(url, "a"), P::done(url, "a"));
    EXPECT_NE(P::failed("x"), P::permissionRequired("x"));
    EXPECT_EQ(P::recording(), P::recording());
    EXPECT_NE(P::recording(), P::paused());
    EXPECT_TRUE(P::trimming().isBusy());
    EXPECT_FALSE(P::failed("x").isBusy());
}

TEST(ScreenCaptureOutputSizeTest, SizesFollowTheLongEdgeTheMinimumsAndEvenNumbers)
{
    struct Case {
        int width, height, longEdge;
        QSize expected;
    };
    const Case cases[] = {
        {1920, 1080, 2560, QSize(1920, 1080)}, {1920, 1080, 1920, QSize(1920, 1080)},
        {3024, 1964, 2560, QSize(2560, 1662)}, {3024, 1964, 1280, QSize(1280, 830)},
        {1024, 768, 1920, QSize(1280, 768)},   {0, 0, 2560, QSize(1280, 720)},
        {1281, 721, 1920, QSize(1280, 720)}, {4000, 200, 1000, QSize(1000, 360)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenCaptureRecorder::outputSize(c.width, c.height, c.longEdge), c.expected)
            << c.width << "x" << c.height << " @" << c.longEdge;
}

}  // namespace
}  // namespace vesk

namespace vesk {
namespace {

class ScreenRecordingSavedTakeTest : public ScreenRecordingSessionTest {
protected:
    // Records a take with one click at the centre of the display and returns its file in the drafts folder.
    QString recordTakeWithAClick()
    {
        start();
        pass(1s);
        clicks.click(QPoint(960, 540));
        stop();
        EXPECT_EQ(session->phase(), ScreenRecordingPhase::trimming());
        return session->recordedFileURL().value_or(QString());
    }

    ScreenRecordingDraft saveOtherTake(const QString& title, double duration, std::optional<QString> workspace = std::nullopt)
    {
        const QString source = home.path() + "/other.mp4";
        QFile file(source);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("other take");
        file.close();
        return ScreenRecordingDraft::importTake(source, title, duration, "words", workspace);
    }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
};

TEST_F(ScreenRecordingSavedTakeTest, ClicksComeFromTheTakesFileElseOnlyFromTheCaptureThatMadeIt)
{
    const QString take = recordTakeWithAClick();
    const QList<ScreenRecordingClickEvent> captured{{1000.0, 0.5, 0.5}};
    const QString clickFile = QFileInfo(take).dir().filePath(QFileInfo(take).completeBaseName() + ".clicks.json");
    struct Case {
        const char* name;
        std::optional<QByteArray> file;  // none: no click file
        QList<ScreenRecordingClickEvent> expected;
    };
    const Case cases[] = {
        {"the file as written at stop", std::nullopt, captured},
        {"an empty list in the file wins over the capture", R"({"clicks":[]})", {}},
        {"an element without y is left out", R"({"clicks":[{"tMs":120,"x":0.5},{"tMs":300,"x":0.25,"y":0.75,"button":1}]})",
         {{300.0, 0.25, 0.75}}},
        {"a number as text is left out", R"({"clicks":[{"tMs":"120","x":0.5,"y":0.5}]})", {}},
        {"no click file: the capture's clicks", QByteArray(), captured},
        {"not JSON: the capture's clicks", "{clicks:", captured},
        {"clicks not a list: the capture's clicks", R"({"clicks":{"tMs":1}})", captured},
        {"a list of numbers: the capture's clicks", R"({"clicks":[1,2]})", captured},
    };
    for (const Case& c : cases) {
        if (c.file && c.file->isEmpty())
            QFile::remove(clickFile);
        else if (c.file)
            writeFile(clickFile, *c.file);
        EXPECT_EQ(session->readClickEvents(take), c.expected) << c.name;
    }

    // Another saved take without a click file never borrows this capture's clicks.
    const ScreenRecordingDraft other = saveOtherTake("Other", 4.0);
    session->openDraft(other);
    EXPECT_EQ(session->readClickEvents(*session->recordedFileURL()), QList<ScreenRecordingClickEvent>());
}

TEST_F(ScreenRecordingSavedTakeTest, OpeningASavedTakeFillsTheEditorFromIt)
{
    recordTakeWithAClick();
    session->setSelectedWorkspaceID(QStringLiteral("ws-current"));
    const ScreenRecordingDraft zero = saveOtherTake("Zero", 0.0);
    session->openDraft(zero);
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::trimming());
    EXPECT_EQ(session->activeDraftID(), std::optional<QString>(zero.id));
    EXPECT_EQ(session->title(), "Zero");
    EXPECT_EQ(session->transcriptText(), "words");
    EXPECT_EQ(session->duration(), 0.1);
    EXPECT_EQ(session->trimStart(), 0.0);
    EXPECT_EQ(session->trimEnd(), 0.1);
    EXPECT_EQ(session->selectedWorkspaceID(), std::optional<QString>("ws-current")) << "a take without a workspace keeps the choice";
    EXPECT_EQ(session->recordedMicAudioURL(), std::nullopt);

    const ScreenRecordingDraft withWorkspace = saveOtherTake("With", 3.0, QStringLiteral("ws-take"));
    const QString file = *ScreenRecordingDraft::filePath(withWorkspace.fileName);
    const QString mic = QFileInfo(file).dir().filePath(QFileInfo(file).completeBaseName() + ".mic.m4a");
    writeFile(mic, "mic");
    session->openDraft(withWorkspace);
    EXPECT_EQ(session->selectedWorkspaceID(), std::optional<QString>("ws-take"));
    EXPECT_EQ(session->recordedMicAudioURL(), std::optional<QString>(mic));
    EXPECT_EQ(session->recordedSystemAudioURL(), std::nullopt);
    QFile::remove(mic);
    session->openDraft(withWorkspace);
    EXPECT_EQ(session->recordedMicAudioURL(), std::nullopt) << "a deleted microphone file is not announced";

    // A name from the index that leaves the folder is no take, even when a file lies there.
    ScreenRecordingDraft escaping = withWorkspace;
    escaping.id = "ESCAPING";
    escaping.fileName = "../escape.mp4";
    const QString outside = QDir(ScreenRecordingDraft::supportFolderURL()).filePath("../escape.mp4");
    writeFile(outside, "not a take of ours");
    session->openDraft(escaping);
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::failed("That recording file is missing."));
    EXPECT_TRUE(QFileInfo::exists(outside));

    QFile::remove(file);
    session->openDraft(withWorkspace);
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::failed("That recording file is missing."));
    EXPECT_FALSE(std::any_of(session->drafts().begin(), session->drafts().end(),
                             [&](const ScreenRecordingDraft& d) { return d.id == withWorkspace.id; }));
}

TEST_F(ScreenRecordingSavedTakeTest, DeletingResettingAndDiscardingKeepWhatTheyShould)
{
    const QString recorded = recordTakeWithAClick();
    const QString recordedID = *session->activeDraftID();
    const ScreenRecordingDraft other = saveOtherTake("Other", 4.0);

    session->deleteDraft(other);
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::trimming()) << "another take's deletion leaves the editor";
    EXPECT_EQ(session->recordedFileURL(), std::optional<QString>(recorded));
    EXPECT_FALSE(QFileInfo::exists(*ScreenRecordingDraft::filePath(other.fileName)));

    session->setTitle("Edited title");
    test::runTask(session->reset());
    EXPECT_EQ(session->recordedFileURL(), std::nullopt);
    ASSERT_EQ(session->drafts().size(), 1);
    EXPECT_EQ(session->drafts().first().title, "Edited title") << "reset from the editor saves the take first";
    EXPECT_TRUE(QFileInfo::exists(recorded));

    session->openDraft(session->drafts().first());
    const QString clickFile = QFileInfo(recorded).dir().filePath(QFileInfo(recorded).completeBaseName() + ".clicks.json");
    session->discardTake();
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::idle());
    EXPECT_EQ(session->activeDraftID(), std::nullopt);
    EXPECT_EQ(session->elapsedSeconds(), 0);
    EXPECT_TRUE(session->drafts().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(recorded));
    EXPECT_TRUE(QFileInfo::exists(clickFile)) << "side files outlive the take";

    const ScreenRecordingDraft open = saveOtherTake("Open", 2.0);
    session->openDraft(open);
    session->deleteDraft(open);
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::idle());
    EXPECT_EQ(session->recordedFileURL(), std::nullopt);
    EXPECT_NE(recordedID, open.id);
}

}  // namespace
}  // namespace vesk
