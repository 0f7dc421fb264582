// The whole feature on a real desktop: an X server with a window manager and the accessibility bus, a private
// PulseAudio daemon whose microphone hears spoken sentences, the real hotkey monitor, delivery and panels put
// together by the assembly, and a window of text fields of our own that the text must reach. Only the
// recogniser is scripted.
#include "AccessibleDesktopSession.h"
#include "DictationFakes.h"
#include "DictationTestSupport.h"
#include "EventLoop.h"
#include "LineProtocolProcess.h"
#include "TestFieldsWindow.h"
#include "PulseAudioEnvironment.h"
#include "QtPrinters.h"
#include "ScriptedRecognizer.h"
#include "TestHome.h"
#include "config/AppSettings.h"
#include "dictation/assembly/DictationAssembly.h"
#include "dictation/desktop/DictationTypingNudgeController.h"
#include "widgets/FloatingPanel.h"
#include "platform/AccessibilityService.h"
#include "platform/AccessibleElement.h"
#include "platform/AudioSystem.h"
#include "platform/DesktopWindows.h"
#include "platform/GlobalKeyMonitor.h"
#include "platform/KeyboardPreferences.h"
#include "platform/SoundPlayer.h"
#include "platform/SystemWakeMonitor.h"
#include "service/VeskRecorderAPI.h"
#include "speech/SpeechEngines.h"
#include "LinuxBackends.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;
using namespace std::chrono_literals;

namespace {

[[maybe_unused]] const auto* const desktopSession = AccessibleDesktopSession::install();

[[maybe_unused]] const auto* const pulseAudio = PulseAudioEnvironment::install();

constexpr int rightAltKeycode = 108;

class HotkeyToField : public TestFieldsSuite {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PulseAudioEnvironment::require());
        server = PulseAudioEnvironment::server();
        ASSERT_TRUE(fields->request("clear", "cleared")) << fields->error().toStdString();
        SpeechEngines::install({recognizers, nullptr, [] { return std::optional<qint64>(); }});
        installDictationVariant();
        runTask(SpeechEngines::ensureDictationModelLoaded());
        assembly = std::make_unique<DictationAssembly>(
            api, DictationAssembly::Platform{test::linuxAccessibility(), test::linuxWindows(),
                                             test::linuxKeys(), test::linuxWakeMonitor(),
                                             test::linuxSounds(), test::linuxKeyboard(), test::linuxAudio(),
                                             DictationTypingNudgeController::shared()});
        assembly->service().attachMeetingSession(session);
        ASSERT_TRUE(waitUntil([&] { return assembly->service().accessibilityGranted(); }, 15s))
            << "the accessibility bus was not found usable";
        ASSERT_TRUE(assembly->hotkeyMonitor().isActive())
            << assembly->hotkeyMonitor().unavailableReason().toStdString();
    }
    void TearDown() override
    {
        assembly.reset();
        settle();
        SpeechEngines::install({});
    }

    static QString focusedElementText(std::optional<QString> (AccessibleElement::*property)())
    {
        return TestFieldsWindow::focusedElementText(fields->processId(), property);
    }
    static QString focusedFieldName() { return focusedElementText(&AccessibleElement::title); }
    static QString fieldValue(const QString& field)
    {
        const auto answer = fields->request("values", "values");
        return answer ? QJsonDocument::fromJson(*answer).object().value(field).toString() : QString();
    }

    void pressHotkey()
    {
        const QString code = QString::number(rightAltKeycode);
        AccessibleDesktopSession::instance()->xserver().run(
            QStringLiteral("xdotool"), {QStringLiteral("keydown"), code, QStringLiteral("keyup"), code});
    }
    bool indicatorShows(std::optional<ListeningIndicatorMode> mode)
    {
        DictationListeningIndicatorController& indicator = assembly->indicator();
        return indicator.currentMode() == mode && indicator.panel() && indicator.panel()->isVisible() == bool(mode);
    }

    PulseAudioServer* server = nullptr;
    TestHome home;
    std::shared_ptr<ScriptedRecognizerFactory> recognizers = std::make_shared<ScriptedRecognizerFactory>();
    std::shared_ptr<FakeMeetingSession> session = std::make_shared<FakeMeetingSession>();
    QNetworkAccessManager network;
    VeskRecorderAPI api{&network, []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                        [] { return QString(); }};
    std::unique_ptr<DictationAssembly> assembly;
};

TEST_F(HotkeyToField, SpokenTakeBetweenTwoPressesArrivesInTheFocusedField)
{
    recognizers->script()->standing = ScriptedAnswer::text(QStringLiteral("uh meet me at the station at noon"));
    const QString speech =
        server->writeSpeech(QStringLiteral("take.wav"), QStringLiteral("Meet me at the station at noon."));
    ASSERT_FALSE(speech.isEmpty()) << "espeak-ng failed: " << server->error().toStdString();
    ASSERT_TRUE(fields->request("focus plain", "focused")) << fields->error().toStdString();
    ASSERT_TRUE(waitUntil([] { return focusedFieldName() == QStringLiteral("plain"); }, 15s));

    pressHotkey();
    ASSERT_TRUE(waitUntil([&] { return indicatorShows(ListeningIndicatorMode::listening); }, 30s))
        << "the press did not start listening";
    EXPECT_TRUE(assembly->indicator().label()->text().contains(QStringLiteral("Right Alt")));
    const auto playing = server->startPlaying(speech, QLatin1String(PulseAudioServer::microphoneSink));
    ASSERT_TRUE(playing);
    ASSERT_TRUE(waitUntil([&] { return playing->state() == QProcess::NotRunning; }, 30s));
    EXPECT_EQ(playing->exitCode(), 0) << "paplay failed";
    waitUntil([] { return false; }, 300ms);  // a short pause after the speech, well past the debounce
    EXPECT_TRUE(assembly->service().isListening()) << "the speech or the wait stopped listening early";

    pressHotkey();
    ASSERT_TRUE(waitUntil([&] { return !assembly->service().isListening(); }, 30s))
        << "the second press did not stop listening";
    ASSERT_TRUE(waitUntil([&] { return !assembly->service().isBusy(); }, 60s));
    EXPECT_TRUE(indicatorShows(std::nullopt)) << "the pill is withdrawn once the text is delivered";

    const QString expected = QStringLiteral("meet me at the station at noon");
    EXPECT_EQ(fieldValue(QStringLiteral("plain")), expected);
    EXPECT_EQ(focusedElementText(&AccessibleElement::value), expected);
    EXPECT_FALSE(assembly->resultPanel().isShown()) << assembly->resultPanel().displayedText().toStdString();
    ASSERT_EQ(recognizers->script()->calls.size(), 1);
    EXPECT_GT(recognizers->script()->calls.first().sampleCount, 16000) << "the recogniser got at least a second";
    ASSERT_EQ(assembly->history().entries().size(), 1);
    EXPECT_EQ(assembly->history().entries().first().delivery, DictationEntry::Delivery::pasted);
}

TEST_F(HotkeyToField, PanelsNameTheConfiguredHotkey)
{
    assembly->service().setHotkey(DictationHotkey::capsLock);
    EXPECT_EQ(assembly->hotkeyDisplayName(), QStringLiteral("Caps Lock"));
    assembly->indicator().show(ListeningIndicatorMode::listening);
    EXPECT_TRUE(assembly->indicator().label()->text().contains(QStringLiteral("Caps Lock")))
        << assembly->indicator().label()->text().toStdString();
    assembly->service().setHotkey(DictationHotkey::rightOption);
    EXPECT_TRUE(assembly->indicator().label()->text().contains(QStringLiteral("Right Alt")))
        << "a pill that is listening follows the change at once";
    assembly->indicator().hide();
}

}  // namespace
