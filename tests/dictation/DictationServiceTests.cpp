#include "DictationStage.h"
#include "DictationTestSupport.h"
#include "QtPrinters.h"
#include "EventLoop.h"
#include "FakeAudioSystem.h"
#include "FakeClock.h"
#include "ScriptedRecognizer.h"
#include "TestHome.h"
#include "audio/AudioCaptureService.h"
#include "config/AppSettings.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "dictation/DictationLimits.h"
#include "dictation/DictationMessages.h"
#include "speech/SpeechEngines.h"
#include "speech/models/ModelPaths.h"

#include <QDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono_literals;
using test::ScriptedAnswer;
namespace Messages = DictationMessages;

namespace {

constexpr qsizetype bufferBytes = 3200;  // 0.1 s
// Speech long enough that the pause after it is cut: the stretch before it spares the release a window.
constexpr qsizetype longSpeechBuffers = 170;

class DictationServiceTest : public ::testing::Test, protected test::DictationStage {
protected:
    void SetUp() override
    {
        SpeechEngines::install({factory, nullptr, [] { return std::optional<qint64>(); }});
        test::installDictationVariant();
        rig = std::make_unique<test::DictationRig>(microphone);
    }
    void TearDown() override
    {
        rig.reset();
        audio.releaseHeld();
        // Sleepers left behind resume and end before the clock goes.
        clock.advance(std::chrono::hours(2));
        test::settle();
        SpeechEngines::install({});
    }

    DictationService& service() { return rig->service; }
    test::FakeDictationPanels& panels() { return rig->panels; }

    void loadModel() { test::runTask(SpeechEngines::ensureDictationModelLoaded()); }
    void advance(std::chrono::milliseconds by)
    {
        clock.advance(by);
        test::settle();
    }
    // Moves the clock in small steps, letting every resumed task run before the next step.
    void advanceInSteps(std::chrono::milliseconds total, std::chrono::milliseconds step = 500ms)
    {
        for (std::chrono::milliseconds done{0}; done < total; done += step)
            advance(std::min(step, total - done));
    }
    // Moves the clock in steps until the service is idle (at most `limit`); returns the time it took.
    std::chrono::milliseconds advanceUntilIdle(std::chrono::milliseconds limit = 120s)
    {
        std::chrono::milliseconds done{0};
        while (service().isBusy() && done < limit) {
            advance(250ms);
            done += 250ms;
        }
        return done;
    }
    void startListening()
    {
        const QString listening = QStringLiteral("indicator:listening");
        const qsizetype before = panels().events.count(listening);
        service().toggleDictation();
        ASSERT_TRUE(test::waitUntil([&] { return panels().events.count(listening) > before; }))
            << panels().events.join(QLatin1Char('|')).toStdString();
    }
    // Hands the take to the microphone buffer by buffer and waits until each one has been measured.
    void speak(const QByteArray& take)
    {
        for (qsizetype at = 0; at < take.size(); at += bufferBytes) {
            const int before = panels().levels;
            ASSERT_TRUE(audio.deliver(take.mid(at, bufferBytes))) << "the microphone is not recording";
            ASSERT_TRUE(test::waitUntil([&] { return panels().levels > before; }));
        }
    }
    // Stops listening and lets the run collect the take.
    void stopAndCollect()
    {
        service().toggleDictation();
        ASSERT_FALSE(service().isListening());
        ASSERT_TRUE(service().isTranscribing());
        advance(DictationLimits::microphoneStopPause);
    }
    // The same while the model still loads: the microphone stops on threads of its own while the clock is the
    // test's, so the clock may move on only once the run has the take and waits for the load, or the stop's own
    // limit could pass on the fake clock before the real stop has finished.
    void stopAndCollectDuringLoad()
    {
        const QString loading = QStringLiteral("indicator:loadingModel");
        const qsizetype before = panels().events.count(loading);
        ASSERT_NO_FATAL_FAILURE(stopAndCollect());
        // The capture answers this on the queue that runs its stop, so the answer comes after the stop's own.
        EXPECT_FALSE(test::runTask(microphone.isRunning()));
        ASSERT_TRUE(test::waitUntil([&] { return panels().events.count(loading) > before; }))
            << "the run never collected the take";
    }
    bool waitUntilIdle()
    {
        return test::waitUntil([&] { return !service().isBusy(); });
    }
    void dictate(const QByteArray& take)
    {
        ASSERT_NO_FATAL_FAILURE(startListening());
        ASSERT_NO_FATAL_FAILURE(speak(take));
        ASSERT_NO_FATAL_FAILURE(stopAndCollect());
    }

    std::shared_ptr<test::SlowRecognizerFactory> factory = std::make_shared<test::SlowRecognizerFactory>(scripted);
    std::unique_ptr<test::DictationRig> rig;
};

}  // namespace

TEST_F(DictationServiceTest, PressesAreRefusedForTheFirstReasonThatApplies)
{
    struct Case {
        const char* name;
        bool attached;
        bool installed;
        bool recording;
        bool processing;
        bool noteDictating;
        QString message;
    };
    const Case cases[] = {
        {"not attached", false, false, true, true, true, Messages::notReady},
        {"model missing", true, false, true, true, true, Messages::downloadModel},
        {"meeting recording", true, true, true, true, true, Messages::meetingRecording},
        {"meeting processing", true, true, false, true, true, Messages::meetingProcessing},
        {"note dictation", true, true, false, false, true, Messages::noteDictating},
    };
    const QString modelFolder = ModelPaths::defaultSpeechModelFolder(QLatin1String(ModelPaths::dictationVariant));
    for (const Case& c : cases) {
        rig = std::make_unique<test::DictationRig>(microphone);
        if (c.attached)
            rig->attach();
        if (c.installed)
            test::installDictationVariant();
        else
            QDir(modelFolder).removeRecursively();
        rig->session->recording = c.recording;
        rig->session->processing = c.processing;
        rig->session->noteDictating = c.noteDictating;

        service().toggleDictation();
        test::settle();
        EXPECT_EQ(panels().events, QStringList{QStringLiteral("warning:") + c.message}) << c.name;
        EXPECT_FALSE(service().isBusy()) << c.name;
        EXPECT_EQ(rig->session->modelSetupRequests, c.attached && !c.installed ? 1 : 0) << c.name;
    }
    EXPECT_EQ(audio.startCount(), 0) << "no refused press touches the microphone";

    rig->session->noteDictating = false;
    rig->session->processing = false;
    rig->session->recording = false;
    service().toggleDictation();
    EXPECT_TRUE(service().isListening()) << "an idle, paused or failed meeting lets dictation start";
}

TEST_F(DictationServiceTest, RefusedMicrophoneIsReportedByTheStartAndResets)
{
    loadModel();
    rig->attach();
    rig->microphoneAllowed = false;
    service().toggleDictation();
    test::settle();
    EXPECT_EQ(panels().events, (QStringList{QStringLiteral("indicator:preparingMic"),
                                            QStringLiteral("warning:") + Messages::microphoneRequired,
                                            QStringLiteral("hide")}));
    EXPECT_FALSE(service().isBusy());
    EXPECT_EQ(audio.startCount(), 0);
}

TEST_F(DictationServiceTest, WholeTakeIsCleanedCorrectedAndTypedWhereItStarted)
{
    AppSettings::saveVocabularyCorrections(
        {VocabularyCorrection::create({QStringLiteral("cooper netties")}, QStringLiteral("Kubernetes"))});
    script->answers = {ScriptedAnswer::text(QStringLiteral("  um we deploy cooper netties today  "))};
    loadModel();
    rig->attach();
    EXPECT_EQ(rig->hotkey.delegate, &service());

    rig->desktop.frontPID = 100;
    const QByteArray take = test::loudPcm(40 * bufferBytes);
    ASSERT_NO_FATAL_FAILURE(startListening());
    EXPECT_TRUE(service().isListening());
    EXPECT_FALSE(service().isLoadingModel());
    ASSERT_NO_FATAL_FAILURE(speak(take));
    rig->desktop.frontPID = 200;
    ASSERT_NO_FATAL_FAILURE(stopAndCollect());
    ASSERT_TRUE(waitUntilIdle());

    ASSERT_EQ(script->calls.size(), 1);
    EXPECT_EQ(script->calls.first().sampleCount, take.size() / 2 + SpeechEngines::trailingSilenceSamples)
        << "the engine got the whole take";
    ASSERT_EQ(rig->desktop.deliveries.size(), 1);
    const auto& delivery = rig->desktop.deliveries.first();
    EXPECT_EQ(delivery.text, QStringLiteral("we deploy Kubernetes today"));
    ASSERT_TRUE(delivery.context.has_value());
    EXPECT_EQ(delivery.context->startPID, 100);
    EXPECT_EQ(delivery.context->stopPID, 200);
    EXPECT_EQ(delivery.target, rig->desktop.focusedTarget);
    EXPECT_EQ(rig->desktop.pidHints, (QList<std::optional<qint64>>{100}));
    EXPECT_FALSE(delivery.cancellation.isCancelled());
    EXPECT_EQ(rig->historyTexts(), QStringList{QStringLiteral("pasted:we deploy Kubernetes today")});
    EXPECT_TRUE(panels().warnings().isEmpty());
    EXPECT_TRUE(panels().transcripts().isEmpty());
    EXPECT_EQ(panels().events.mid(0, 3), (QStringList{QStringLiteral("indicator:preparingMic"),
                                                      QStringLiteral("indicator:listening"),
                                                      QStringLiteral("indicator:transcribing")}));
    EXPECT_EQ(panels().events.last(), QStringLiteral("hide"));
    EXPECT_EQ(rig->desktop.startCues, 1);
    EXPECT_EQ(rig->desktop.stopCues, 1);
    EXPECT_EQ(rig->nudge.suppressions, 1);
}

TEST_F(DictationServiceTest, ControlCharactersOfTheRecogniserNeverReachTheFieldTheServiceOrTheHistory)
{
    // What the recogniser's byte tokens decode to: NUL, BEL, ESC, DEL and others.
    const struct {
        const char* name;
        QString recognised;
        bool cleanUp;
        QString delivered;
    } cases[] = {
        {"inside words", QStringLiteral("ship\u0007 the bu") + QChar(0) + QStringLiteral("ild\u001b today"), true,
         QStringLiteral("Ship the build today")},
        {"at the edges", QStringLiteral("\u0001 Ship the build today \u007f"), true, QStringLiteral("Ship the build today")},
        {"without the clean-up", QStringLiteral("Ship the\u0008 build today\u0000"), false,
         QStringLiteral("Ship the build today")},
    };
    loadModel();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script->answers = {ScriptedAnswer::text(c.recognised)};
        rig = std::make_unique<test::DictationRig>(microphone);
        rig->attach();
        SettingsStore::setValue(SettingsKeys::dictationCleanUpSpeech, c.cleanUp);
        ASSERT_NO_FATAL_FAILURE(dictate(test::loudPcm(10 * bufferBytes)));
        ASSERT_TRUE(waitUntilIdle());
        ASSERT_EQ(rig->desktop.deliveries.size(), 1);
        EXPECT_EQ(rig->desktop.deliveries.first().text, c.delivered);
        EXPECT_EQ(rig->historyTexts(), QStringList{QStringLiteral("pasted:") + c.delivered});
    }
    // Nothing but controls is nothing made out.
    script->answers = {ScriptedAnswer::text(QString(3, QChar(0)) + QStringLiteral("\u0007"))};
    rig = std::make_unique<test::DictationRig>(microphone);
    rig->attach();
    ASSERT_NO_FATAL_FAILURE(dictate(test::loudPcm(10 * bufferBytes)));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_TRUE(rig->desktop.deliveries.isEmpty());
    EXPECT_EQ(panels().warnings(), QStringList{Messages::couldNotMakeOut});
}

TEST_F(DictationServiceTest, ResultGoesToThePanelWhenItCannotBeTyped)
{
    const struct {
        const char* name;
        bool paste;
        bool accessibility;
        bool deliverySucceeds;
        QStringList panel;
        int deliveries;
        QString history;
    } cases[] = {
        {"pasting off", false, true, true, {"transcript:Ship the build today"}, 0, "panel:Ship the build today"},
        // One card with the text, the reason and the offer: nothing shown before it and replaced at once.
        {"no accessibility", true, false, true, {"accessibilityOff:Ship the build today"}, 0, "panel:Ship the build today"},
        {"delivery failed", true, true, false, {"transcript:Ship the build today"}, 1, "panel:Ship the build today"},
        {"typed", true, true, true, {}, 1, "pasted:Ship the build today"},
    };
    script->standing = ScriptedAnswer::text(QStringLiteral("ship the build today"));
    loadModel();
    for (const auto& c : cases) {
        rig = std::make_unique<test::DictationRig>(microphone);
        rig->attach();
        service().setPasteDirectlyEnabled(c.paste);
        rig->desktop.accessibilityAllowed = c.accessibility;
        rig->desktop.deliverySucceeds = c.deliverySucceeds;
        ASSERT_NO_FATAL_FAILURE(dictate(test::loudPcm(10 * bufferBytes)));
        ASSERT_TRUE(waitUntilIdle()) << c.name;
        QStringList results;
        for (const QString& e : panels().events) {
            if (e.startsWith(QLatin1String("warning:")) || e.startsWith(QLatin1String("transcript:")) ||
                e.startsWith(QLatin1String("accessibilityOff:")))
                results.append(e);
        }
        EXPECT_EQ(results, c.panel) << c.name;
        EXPECT_EQ(rig->desktop.deliveries.size(), c.deliveries) << c.name;
        EXPECT_EQ(rig->historyTexts(), QStringList{c.history}) << c.name;
    }
}

TEST_F(DictationServiceTest, DeliveryThatLosesItsRaceNeverWritesLater)
{
    script->standing = ScriptedAnswer::text(QStringLiteral("Late words"));
    loadModel();
    rig->attach();
    rig->desktop.deliveryDelay = 10s;
    ASSERT_NO_FATAL_FAILURE(dictate(test::loudPcm(10 * bufferBytes)));
    ASSERT_TRUE(test::waitUntil([&] { return rig->desktop.deliveries.size() == 1; }));
    advance(DictationLimits::delivery - 1ms);
    EXPECT_TRUE(panels().transcripts().isEmpty());
    advance(1ms);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(panels().transcripts(), QStringList{QStringLiteral("Late words")});
    EXPECT_EQ(rig->historyTexts(), QStringList{QStringLiteral("panel:Late words")});
    EXPECT_TRUE(rig->desktop.deliveries.first().cancellation.isCancelled());
    advance(10s);
    EXPECT_TRUE(rig->desktop.written.isEmpty()) << "the delivery that lost its race wrote nothing afterwards";
}

TEST_F(DictationServiceTest, TakesBelowAQuarterSecondNeverReachTheEngine)
{
    script->standing = ScriptedAnswer::text(QStringLiteral("Just enough."));
    loadModel();
    const struct {
        qsizetype bytes;
        int engineCalls;
        QStringList warnings;
    } cases[] = {
        {7998, 0, {Messages::noSpeech}},
        {8000, 1, {}},
    };
    for (const auto& c : cases) {
        script->calls.clear();
        rig = std::make_unique<test::DictationRig>(microphone);
        rig->attach();
        ASSERT_NO_FATAL_FAILURE(dictate(test::loudPcm(c.bytes)));
        ASSERT_TRUE(waitUntilIdle());
        EXPECT_EQ(script->calls.size(), c.engineCalls) << c.bytes;
        EXPECT_EQ(panels().warnings(), c.warnings) << c.bytes;
    }
}

TEST_F(DictationServiceTest, MicrophoneThatDoesNotStopIsReported)
{
    loadModel();
    rig->attach();
    ASSERT_NO_FATAL_FAILURE(startListening());
    audio.holdStops(true);
    ASSERT_NO_FATAL_FAILURE(stopAndCollect());
    ASSERT_TRUE(test::waitUntil([&] { return audio.isHoldingStop(); }));
    advance(AudioCaptureService::stopTimeout);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(panels().warnings(), QStringList{Messages::microphoneDidNotStop});
    EXPECT_TRUE(script->calls.isEmpty());
}

TEST_F(DictationServiceTest, RecogniserThatNeverAnswersIsCutOffByTheTimeOut)
{
    script->standing = ScriptedAnswer::text(QStringLiteral("Never."), std::chrono::hours(1));
    loadModel();
    rig->attach();
    ASSERT_NO_FATAL_FAILURE(dictate(test::loudPcm(4 * 32000)));  // 4 s: a 25-second time-out
    ASSERT_TRUE(test::waitUntil([&] { return script->calls.size() == 1; }));
    advanceInSteps(24s);
    EXPECT_TRUE(service().isTranscribing());
    EXPECT_TRUE(panels().warnings().isEmpty());

    // A press while the take is still being transcribed changes nothing.
    service().toggleDictation();
    EXPECT_EQ(panels().warnings(), QStringList{Messages::stillFinishing});
    EXPECT_TRUE(service().isTranscribing());
    EXPECT_EQ(audio.startCount(), 1);

    advanceInSteps(1s);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(panels().warnings(), (QStringList{Messages::stillFinishing, Messages::timedOut}));
    advanceInSteps(20s);
    EXPECT_EQ(panels().warnings().size(), 2) << "a run ends once";
    EXPECT_TRUE(rig->desktop.deliveries.isEmpty());
}

TEST_F(DictationServiceTest, WatchdogEndsARunThatHangsOutsideTheEngine)
{
    loadModel();
    rig->attach();
    ASSERT_NO_FATAL_FAILURE(startListening());
    ASSERT_NO_FATAL_FAILURE(speak(test::loudPcm(10 * bufferBytes)));
    rig->desktop.focusDelays = {std::chrono::hours(1)};  // the stop's focus query never answers
    service().toggleDictation();
    advanceInSteps(33s - 500ms);
    EXPECT_TRUE(service().isTranscribing());
    EXPECT_TRUE(panels().warnings().isEmpty());
    advanceInSteps(500ms);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(panels().warnings(), QStringList{Messages::timedOut});
    EXPECT_EQ(panels().events.last(), QStringLiteral("hide"));
}

TEST_F(DictationServiceTest, TakeMadeDuringAColdModelLoadIsDelivered)
{
    script->standing = ScriptedAnswer::text(QStringLiteral("Made it"));
    factory->delay = 40s;
    rig->attach();
    ASSERT_NO_FATAL_FAILURE(startListening());
    EXPECT_TRUE(service().isListening());
    EXPECT_TRUE(service().isLoadingModel()) << "listening while the model loads";
    ASSERT_NO_FATAL_FAILURE(speak(test::loudPcm(4 * 32000)));
    ASSERT_NO_FATAL_FAILURE(stopAndCollectDuringLoad());
    EXPECT_EQ(panels().events.last(), QStringLiteral("indicator:loadingModel"));
    const std::chrono::milliseconds took = advanceUntilIdle();
    EXPECT_FALSE(service().isBusy());
    EXPECT_GE(took, 39s) << "the run waited for the load";
    EXPECT_TRUE(panels().warnings().isEmpty()) << panels().warnings().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(rig->desktop.deliveries.size(), 1);
    EXPECT_EQ(rig->desktop.deliveries.first().text, QStringLiteral("Made it"));
    EXPECT_TRUE(panels().has(QStringLiteral("indicator:transcribing")));
}

TEST_F(DictationServiceTest, ModelLoadPastItsLimitEndsTheRunOnce)
{
    script->standing = ScriptedAnswer::text(QStringLiteral("Too late."));
    factory->delay = 60s;
    rig->attach();
    ASSERT_NO_FATAL_FAILURE(startListening());
    ASSERT_NO_FATAL_FAILURE(speak(test::loudPcm(4 * 32000)));
    ASSERT_NO_FATAL_FAILURE(stopAndCollectDuringLoad());
    const std::chrono::milliseconds took = advanceUntilIdle();
    EXPECT_FALSE(service().isBusy());
    EXPECT_GE(took, 44s) << "the load had its 45 seconds";
    EXPECT_EQ(panels().warnings(), QStringList{Messages::modelUnavailable});
    advanceInSteps(20s);
    EXPECT_EQ(panels().warnings(), QStringList{Messages::modelUnavailable}) << "the late load shows nothing more";
    EXPECT_TRUE(rig->desktop.deliveries.isEmpty());
    EXPECT_TRUE(script->calls.isEmpty());
}

TEST_F(DictationServiceTest, RunEndedEarlyNeverDeliversIntoANewerDictation)
{
    script->answers = {ScriptedAnswer::text(QStringLiteral("Second take"))};
    loadModel();
    rig->attach();
    // First dictation: its run hangs on the focus query until the watchdog ends it.
    ASSERT_NO_FATAL_FAILURE(startListening());
    ASSERT_NO_FATAL_FAILURE(speak(test::loudPcm(10 * bufferBytes)));
    rig->desktop.focusDelays = {60s};
    service().toggleDictation();
    advanceInSteps(33s);
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_EQ(panels().warnings(), QStringList{Messages::timedOut});

    // Second dictation, listening when the first run wakes up.
    ASSERT_NO_FATAL_FAILURE(startListening());
    ASSERT_NO_FATAL_FAILURE(speak(test::loudPcm(10 * bufferBytes)));
    advanceInSteps(30s);
    EXPECT_TRUE(service().isListening()) << "the first run left the newer take alone";
    ASSERT_NO_FATAL_FAILURE(speak(test::loudPcm(10 * bufferBytes)));
    ASSERT_NO_FATAL_FAILURE(stopAndCollect());
    ASSERT_TRUE(waitUntilIdle());

    ASSERT_EQ(script->calls.size(), 1);
    EXPECT_EQ(script->calls.first().sampleCount, 20 * bufferBytes / 2 + SpeechEngines::trailingSilenceSamples);
    ASSERT_EQ(rig->desktop.deliveries.size(), 1);
    EXPECT_EQ(rig->desktop.deliveries.first().text, QStringLiteral("Second take"));
    EXPECT_EQ(panels().warnings(), QStringList{Messages::timedOut});
}

TEST_F(DictationServiceTest, MicrophoneStartThatReturnsAfterTheStopEndsStopped)
{
    loadModel();
    rig->attach();
    audio.holdStarts(true);
    service().toggleDictation();
    ASSERT_TRUE(test::waitUntil([&] { return audio.isHoldingStart(); }));
    service().toggleDictation();
    EXPECT_TRUE(service().isTranscribing());
    advance(DictationLimits::microphoneStopPause);
    advance(AudioCaptureService::stopTimeout);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(panels().warnings(), QStringList{Messages::microphoneDidNotStop});

    audio.holdStarts(false);
    audio.releaseHeld();
    ASSERT_TRUE(test::waitUntil([&] { return audio.startCount() == 1 && audio.activeTaps() == 0; }))
        << "the late start was stopped";
    test::settle();
    EXPECT_FALSE(panels().has(QStringLiteral("indicator:listening")));
    EXPECT_EQ(rig->desktop.startCues, 0);
    EXPECT_FALSE(service().isBusy());
}

TEST_F(DictationServiceTest, ListeningStopsAfterFiveMinutesWithTheHintOnce)
{
    script->standing = ScriptedAnswer::text(QStringLiteral("Long one."));
    loadModel();
    rig->attach();
    for (int round = 0; round < 2; ++round) {
        ASSERT_NO_FATAL_FAILURE(startListening());
        EXPECT_EQ(service().maxDurationHint(), std::nullopt);
        ASSERT_NO_FATAL_FAILURE(speak(test::loudPcm(10 * bufferBytes)));
        advance(DictationLimits::maxListening - 1ms);
        EXPECT_TRUE(service().isListening());
        advance(1ms);
        EXPECT_FALSE(service().isListening()) << round;
        EXPECT_EQ(service().maxDurationHint(), round == 0 ? std::optional(Messages::maxDurationHint) : std::nullopt);
        advance(DictationLimits::microphoneStopPause);
        ASSERT_TRUE(waitUntilIdle());
    }
    EXPECT_EQ(rig->desktop.deliveries.size(), 2);
}

TEST_F(DictationServiceTest, FieldCapturedTooLateIsDropped)
{
    script->standing = ScriptedAnswer::text(QStringLiteral("Where to?"));
    loadModel();
    const struct {
        std::chrono::milliseconds delay;
        bool kept;
    } cases[] = {{0ms, true}, {1400ms, true}, {1600ms, false}};
    for (const auto& c : cases) {
        rig = std::make_unique<test::DictationRig>(microphone);
        rig->attach();
        rig->desktop.targetDelay = c.delay;
        ASSERT_NO_FATAL_FAILURE(startListening());
        ASSERT_NO_FATAL_FAILURE(speak(test::loudPcm(10 * bufferBytes)));
        advanceInSteps(2s, 100ms);
        ASSERT_NO_FATAL_FAILURE(stopAndCollect());
        ASSERT_TRUE(waitUntilIdle());
        ASSERT_EQ(rig->desktop.deliveries.size(), 1);
        EXPECT_EQ(rig->desktop.deliveries.first().target != nullptr, c.kept) << c.delay.count();
    }
}

TEST_F(DictationServiceTest, HotkeyIndicatorAndSettingsDriveTheService)
{
    AppSettings::setDictationHotkey(DictationHotkey::capsLock);
    rig = std::make_unique<test::DictationRig>(microphone);
    loadModel();
    rig->desktop.accessibilityAllowed = false;
    rig->attach();
    EXPECT_EQ(rig->hotkey.starts, QList<DictationHotkey>{DictationHotkey::capsLock});
    EXPECT_EQ(rig->hotkey.healthChecks, 1) << "once the permissions are known";
    EXPECT_FALSE(service().accessibilityGranted());
    EXPECT_FALSE(rig->nudge.running);

    service().setHotkey(DictationHotkey::rightCommand);
    EXPECT_EQ(AppSettings::dictationHotkey(), DictationHotkey::rightCommand);
    EXPECT_EQ(rig->hotkey.starts.last(), DictationHotkey::rightCommand);

    rig->desktop.accessibilityAllowed = true;
    rig->hotkey.delegate->hotkeyMonitorDidToggle();
    test::settle();
    EXPECT_TRUE(service().isListening()) << "a missing permission does not stop the dictation";
    EXPECT_TRUE(service().accessibilityGranted()) << "the first press asks again";
    EXPECT_TRUE(rig->nudge.running);
    ASSERT_TRUE(test::waitUntil([&] { return panels().has(QStringLiteral("indicator:listening")); }));

    ASSERT_TRUE(panels().onFinishListening);
    panels().onFinishListening();
    EXPECT_FALSE(service().isListening());
    EXPECT_TRUE(service().isTranscribing());
    panels().onFinishListening();
    EXPECT_TRUE(service().isTranscribing()) << "a click outside listening does nothing";
}

TEST_F(DictationServiceTest, LostMicrophoneEndsListeningAndKeepsTheTakeSoFar)
{
    script->standing = ScriptedAnswer::text(QStringLiteral("Cut short"));
    loadModel();
    rig->attach();
    ASSERT_NO_FATAL_FAILURE(startListening());
    ASSERT_NO_FATAL_FAILURE(speak(test::loudPcm(10 * bufferBytes)));
    audio.setStreamsRun(false);
    audio.stopStreamsFromOutside();
    std::chrono::milliseconds waited{0};
    while (service().isListening() && waited < 10s) {
        advance(AudioCaptureService::healthCheckInterval);
        test::waitUntil([&] { return !service().isListening(); }, 200ms);
        waited += AudioCaptureService::healthCheckInterval;
    }
    ASSERT_FALSE(service().isListening()) << "the lost microphone stopped the dictation";
    EXPECT_TRUE(service().isTranscribing());
    advance(DictationLimits::microphoneStopPause);
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_EQ(script->calls.size(), 1);
    EXPECT_EQ(script->calls.first().sampleCount, 10 * bufferBytes / 2 + SpeechEngines::trailingSilenceSamples);
    ASSERT_EQ(rig->desktop.deliveries.size(), 1);
    EXPECT_EQ(rig->desktop.deliveries.first().text, QStringLiteral("Cut short"));
}

// What was said before a pause is recognised while the user still speaks; the release recognises only the rest,
// and the texts are joined before the clean-up.
TEST_F(DictationServiceTest, SpeechBeforeAPauseIsRecognisedWhileListening)
{
    script->answers = {ScriptedAnswer::text(QStringLiteral("um first we deploy")),
                       ScriptedAnswer::text(QStringLiteral("then we test"))};
    loadModel();
    rig->attach();
    const QByteArray before = test::loudPcm(longSpeechBuffers * bufferBytes) + QByteArray(8 * bufferBytes, '\0');
    const QByteArray after = test::loudPcm(15 * bufferBytes);
    ASSERT_NO_FATAL_FAILURE(startListening());
    ASSERT_NO_FATAL_FAILURE(speak(before));
    ASSERT_TRUE(test::waitUntil([&] { return script->calls.size() == 1; })) << "nothing was recognised while listening";
    EXPECT_TRUE(service().isListening());
    const qsizetype cut = (longSpeechBuffers + 3) * bufferBytes / 2;  // 0.3 s into the pause
    EXPECT_EQ(script->calls.first().sampleCount, cut + SpeechEngines::trailingSilenceSamples);
    ASSERT_NO_FATAL_FAILURE(speak(after));
    ASSERT_NO_FATAL_FAILURE(stopAndCollect());
    ASSERT_TRUE(waitUntilIdle());

    ASSERT_EQ(script->calls.size(), 2);
    EXPECT_EQ(script->calls.last().sampleCount,
              (before.size() + after.size()) / 2 - cut + SpeechEngines::trailingSilenceSamples)
        << "the release recognised the rest of the take and nothing twice";
    ASSERT_EQ(rig->desktop.deliveries.size(), 1);
    EXPECT_EQ(rig->desktop.deliveries.first().text, QStringLiteral("first we deploy then we test"));
    EXPECT_TRUE(panels().warnings().isEmpty());
}

// A take reset while one of its stretches is still being recognised: that stretch's text never reaches the next
// take, which is recognised on its own.
TEST_F(DictationServiceTest, AResetTakesItsBackgroundStretchAlong)
{
    script->answers = {ScriptedAnswer::text(QStringLiteral("old words"), 5s),
                       ScriptedAnswer::text(QStringLiteral("new words"))};
    loadModel();
    rig->attach();
    ASSERT_NO_FATAL_FAILURE(startListening());
    ASSERT_NO_FATAL_FAILURE(speak(test::loudPcm(longSpeechBuffers * bufferBytes) + QByteArray(8 * bufferBytes, '\0')));
    ASSERT_TRUE(test::waitUntil([&] { return script->calls.size() == 1; }));
    service().resetDictation();
    ASSERT_FALSE(service().isBusy());

    ASSERT_NO_FATAL_FAILURE(startListening());
    ASSERT_NO_FATAL_FAILURE(speak(test::loudPcm(12 * bufferBytes)));
    advance(6s);  // the old stretch ends while the new take is recorded
    ASSERT_NO_FATAL_FAILURE(speak(test::loudPcm(12 * bufferBytes)));
    ASSERT_NO_FATAL_FAILURE(stopAndCollect());
    ASSERT_TRUE(waitUntilIdle());

    ASSERT_EQ(script->calls.size(), 2);
    EXPECT_EQ(script->calls.last().sampleCount, 24 * bufferBytes / 2 + SpeechEngines::trailingSilenceSamples);
    ASSERT_EQ(rig->desktop.deliveries.size(), 1);
    EXPECT_EQ(rig->desktop.deliveries.first().text, QStringLiteral("New words"));
    EXPECT_EQ(rig->historyTexts(), QStringList{QStringLiteral("pasted:New words")});
}
