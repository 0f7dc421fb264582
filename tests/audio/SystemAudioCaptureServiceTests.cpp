#include "CaptureRecorder.h"
#include "EventLoop.h"
#include "FakeAudioSystem.h"
#include "LogCapture.h"
#include "QtPrinters.h"

#include "audio/SystemAudioCaptureError.h"
#include "audio/SystemAudioCaptureService.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace vesk {
namespace {

using test::CaptureRecorder;
using test::FakeAudioSystem;
using test::runTask;
using test::waitUntil;
using Kind = SystemAudioCaptureError::Kind;

const char* const category = "SystemAudioDiagnostics";

class SystemAudioCaptureServiceTest : public ::testing::Test {
protected:
    void wire()
    {
        service.setOnPCMChunk(recorder.chunkCallback());
        service.setOnAudioLevel(recorder.levelCallback());
    }
    std::optional<SystemAudioCaptureError> startError()
    {
        try {
            runTask(service.start());
        } catch (const SystemAudioCaptureError& error) {
            return error;
        }
        return std::nullopt;
    }

    test::LogCapture log{category};
    FakeAudioSystem system;
    CaptureRecorder recorder;
    QStringList notes;
    SystemAudioCaptureService service{system, [this](const QString& note) { notes.append(note); }};
};

TEST_F(SystemAudioCaptureServiceTest, WithoutPermissionNothingIsMadeAndStopDoesNothing)
{
    system.permitted = false;
    const auto error = startError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::screenCapturePermissionRequired);
    EXPECT_EQ(error->description(),
              QStringLiteral("Allow \u201cVesk Assistant\u201d under your desktop's sound settings (recording from the "
                             "monitor of the output device), then quit and reopen the app."));
    EXPECT_FALSE(error->status());
    EXPECT_EQ(system.outputStreamsCreated(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("Screen & System Audio Recording not granted \u2014 skipping system audio tap"),
                             QtCriticalMsg));
    runTask(service.stop());
    EXPECT_EQ(system.stopCount(), 0);
}

TEST_F(SystemAudioCaptureServiceTest, StartFailuresCarryTheirSentenceAndStatus)
{
    const struct {
        const char* what;
        std::function<void(FakeAudioSystem&)> script;
        Kind kind;
        QString description;
    } cases[] = {
        {"no default output", [](FakeAudioSystem& s) { s.defaultOutput = {0, std::nullopt}; },
         Kind::defaultOutputUnavailable, QStringLiteral("Could not read the default output device (status 0).")},
        {"server refused", [](FakeAudioSystem& s) { s.defaultOutput = {6, std::nullopt}; }, Kind::defaultOutputUnavailable,
         QStringLiteral("Could not read the default output device (status 6).")},
        {"no uid", [](FakeAudioSystem& s) { s.outputUID = {5, std::nullopt}; }, Kind::deviceUIDUnavailable,
         QStringLiteral("Could not read the output device UID (status 5).")},
        {"no tap", [](FakeAudioSystem& s) { s.outputStreamStatus = 0x216f626a; }, Kind::tapCreationFailed,
         QStringLiteral("Could not create the system-audio tap (status 560947818).")},
        {"no tap format", [](FakeAudioSystem& s) { s.outputFormat.value->sampleRate = 0.0; }, Kind::tapFormatUnavailable,
         QStringLiteral("Could not read the system-audio tap format.")},
        {"start refused", [](FakeAudioSystem& s) { s.setStartError(-50); }, Kind::deviceStartFailed,
         QStringLiteral("Could not start the system-audio device (status -50).")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeAudioSystem scripted;
        c.script(scripted);
        SystemAudioCaptureService capture(scripted, [](const QString&) {});
        std::optional<SystemAudioCaptureError> error;
        try {
            runTask(capture.start());
        } catch (const SystemAudioCaptureError& e) {
            error = e;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), c.kind);
        EXPECT_EQ(error->description(), c.description);
        // Whatever the failed start made is released by the next stop.
        runTask(capture.stop());
        EXPECT_EQ(scripted.activeTaps(), 0);
    }
}

TEST_F(SystemAudioCaptureServiceTest, StartLogsDevicesAndStatusesLikeTheDiagnosticsExpect)
{
    system.outputStreamStatus = 1;
    ASSERT_TRUE(startError());
    system.outputStreamStatus = 5;
    ASSERT_TRUE(startError());
    const QStringList texts = log.texts();
    for (const QString& expected :
         {QStringLiteral("=== System audio session starting ==="), QStringLiteral("HAL output-capable devices (2 total):"),
          QStringLiteral("  id=7 name=Speakers uid=speakers"), QStringLiteral("  id=9 name=<unknown> uid=<no-uid>"),
          QStringLiteral("Default output device: id=7 name=Speakers uid=speakers"),
          QStringLiteral("CreateOutputCaptureStream: pa_error=1 PA_ERR_ACCESS (Access denied)"),
          QStringLiteral("CreateOutputCaptureStream: pa_error=5 PA_ERR_NOENTITY (No such entity)")})
        EXPECT_TRUE(texts.contains(expected)) << expected.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("CreateOutputCaptureStream: pa_error=5 PA_ERR_NOENTITY (No such entity)"),
                             QtCriticalMsg));
}

TEST_F(SystemAudioCaptureServiceTest, DeliversChunksAndASourceLevelPerCallbackOnTheIoQueue)
{
    wire();
    runTask(service.start());
    EXPECT_TRUE(log.texts().contains(QStringLiteral("=== System audio session started; awaiting IOProc callbacks ===")));
    for (const char* call : {"CreateOutputCaptureStream", "StartOutputCaptureStream"})
        EXPECT_TRUE(log.contains(QStringLiteral("%1: pa_error=0 PA_OK (OK)").arg(QLatin1String(call)), QtInfoMsg)) << call;
    QByteArray loud(4096, '\0');
    qToLittleEndian<qint16>(-16384, loud.data() + 10);
    ASSERT_TRUE(system.deliver(loud, true));
    ASSERT_TRUE(system.deliver(QByteArray(4096, '\0'), true));
    ASSERT_TRUE(system.deliver(QByteArray(1000, '\0'), true));
    ASSERT_TRUE(waitUntil([&] { return recorder.levelCount() == 3; }));
    EXPECT_EQ(recorder.levels(), (QList<float>{0.5f, 0.0f, 0.0f}));
    ASSERT_TRUE(waitUntil([&] { return recorder.chunkCount() == 2; }));
    EXPECT_EQ(recorder.joined(), loud + QByteArray(4096, '\0'));
    for (const QString& thread : recorder.threads())
        EXPECT_EQ(thread, QStringLiteral("zz.vesk.VeskAssistant.systemaudio"));

    // Stop drops the 1,000 pending bytes and the level callback, but leaves the owner's chunk callback alone.
    runTask(service.stop());
    EXPECT_FALSE(service.hasAudioLevelCallback());
    EXPECT_EQ(system.activeTaps(), 0);
    runTask(service.start());
    ASSERT_TRUE(system.deliver(QByteArray(2400, '\1'), true));
    ASSERT_TRUE(system.deliver(QByteArray(800, '\2'), true));
    ASSERT_TRUE(waitUntil([&] { return recorder.chunkCount() == 3; }));
    EXPECT_EQ(recorder.chunks().last(), QByteArray(2400, '\1') + QByteArray(800, '\2'))
        << "the old remainder did not survive the stop";
    EXPECT_EQ(recorder.levelCount(), 3);
}

TEST_F(SystemAudioCaptureServiceTest, BuffersOfAnotherLayoutAreDropped)
{
    wire();
    runTask(service.start());
    AudioStreamFormat stereo = FakeAudioSystem::pcm16k();
    stereo.channels = 2;
    ASSERT_TRUE(system.deliver(QByteArray(8000, '\5'), true, stereo));
    ASSERT_TRUE(system.deliver(QByteArray(3200, '\6'), true));
    ASSERT_TRUE(waitUntil([&] { return recorder.chunkCount() == 1; }));
    EXPECT_EQ(recorder.chunks().first(), QByteArray(3200, '\6'));
    EXPECT_EQ(recorder.levelCount(), 1);
}

}  // namespace
}  // namespace vesk
