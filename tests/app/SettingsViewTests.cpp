#include "Artefacts.h"
#include "DictationStage.h"
#include "DictationTestSupport.h"
#include "FakeLocalModelServer.h"
#include "FakeWebService.h"
#include "MainWindowFixture.h"
#include "SecretServiceSession.h"
#include "WidgetFit.h"
#include "app/settings/SettingsSaveRow.h"
#include "app/settings/SettingsView.h"
#include "app/mainwindow/SignInAddressRow.h"
#include "app/mainwindow/SignInWaitingRow.h"
#include "app/settings/TranscriptionLanguageSettingsSection.h"
#include "app/settings/UsageSettingsSection.h"
#include "companion/LocalModelServer.h"
#include "companion/MeetingCoachModelSettings.h"
#include "config/AppSettings.h"
#include "config/Keychain.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "meeting/account/SessionAccount.h"
#include "dictation/DictationLimits.h"
#include "dictation/DictationMessages.h"
#include "dictation/desktop/DictationHotkeyKeys.h"
#include "speech/SpeechEngines.h"
#include "service/VeskRecorderEndpoints.h"
#include "TranscriptionSessionTestAccess.h"
#include "LinuxBackends.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QWheelEvent>
#include <QTcpServer>
#include <QPushButton>
#include <QTest>
#include <chrono>

namespace vesk::test {

namespace {

using namespace std::chrono_literals;

VeskUsageSummary usageOf(qint64 used, qint64 cap, qint64 left)
{
    VeskUsageSummary usage;
    usage.duration_seconds = used;
    usage.limits.max_duration_seconds_per_month = cap;
    usage.remaining.duration_seconds = left;
    return usage;
}

const QString kWaylandSentence = QStringLiteral("The dictation hotkey needs an X11 session.");

// The settings form over a real session (signed out, the fake web service as its address) and a dictation
// service on fake desktop parts; the warm-ups and the desktop's answers are recorded.
class SettingsViewTest : public ::testing::Test, protected DictationStage {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(web.start()) << "the fake web service could not listen on 127.0.0.1";
        AppSettings::setApiBaseURL(web.baseUrl().toString());
        runTask(Keychain::remove(Keychain::apiTokenService, Keychain::apiTokenAccount));
        // The process's reachability outlives each test: every test starts with the service reached.
        VeskRecorderAPI::shared().reachability()->recordAnswer();
        session = std::make_unique<TranscriptionSession>(nullptr, nullptr,
                                                         test::linuxAudio(), test::linuxSleepInhibitor());
        runTask(session->account().refreshSignInState());
        rig = std::make_unique<DictationRig>(microphone);
        rig->attach();
    }
    void TearDown() override
    {
        view.reset();
        rig.reset();
        session.reset();
        // Sleepers left behind resume and end before the clock goes.
        clock.advance(std::chrono::hours(2));
        settle();
        SpeechEngines::install({});
    }

    SettingsServices services()
    {
        SettingsServices given;
        given.session = session.get();
        given.dictation = &rig->service;
        given.hotkeyUnavailableReason = [this] { return hotkeyReason; };
        given.switchOnAccessibility = [this]() -> QCoro::Task<bool> {
            ++accessibilitySwitches;
            rig->desktop.accessibilityAllowed = true;
            co_return true;
        };
        given.startLaunchWarmUp = [this] { calls.append(QStringLiteral("warmUp")); };
        given.preloadSpeakerModel = [this] { calls.append(QStringLiteral("preload")); };
        return given;
    }
    SettingsView& open(SettingsServices given)
    {
        view = std::make_unique<SettingsView>(given, true);
        view->resize(700, 1200);
        view->show();
        settle();
        return *view;
    }
    SettingsView& open() { return open(services()); }
    // The address field, Save and its refusal, on a form opened over a session signed in with `token` from the
    // real keyring.
    struct AddressForm {
        QLineEdit* field = nullptr;
        QPushButton* save = nullptr;
        QLabel* refusal = nullptr;
    };
    AddressForm openSignedIn(const QString& token)
    {
        runTask(Keychain::save(Keychain::apiTokenService, Keychain::apiTokenAccount, token));
        runTask(session->account().refreshSignInState());
        EXPECT_TRUE(session->account().isSignedIn()) << "the keyring's token did not sign the session in";
        open();
        QWidget* row = view->section(QStringLiteral("save"));
        return {in<QLineEdit>("Advanced", "apiBaseURL"), row->findChild<QPushButton*>(QStringLiteral("save")),
                row->findChild<QLabel*>(QStringLiteral("addressRefusal"))};
    }
    // The child of the named section that is shown in it now; null when none is. The sections keep their rows
    // and show or hide them as the state changes, so a row that is not shown counts as absent.
    template <typename T = QWidget>
    T* in(const char* section, const char* name)
    {
        settle();
        QWidget* root = view->section(QString::fromLatin1(section));
        if (!root)
            return nullptr;
        for (T* child : root->findChildren<T*>(QString::fromLatin1(name)))
            if (child->isVisibleTo(root))
                return child;
        return nullptr;
    }
    // Puts the focus on `widget` in the shown, active form.
    void focus(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        QApplication::setActiveWindow(view.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        widget->setFocus();
        ASSERT_TRUE(widget->hasFocus());
    }
    QStringList textsOf(const char* section)
    {
        settle();
        return labelTexts(view->section(QString::fromLatin1(section)));
    }
    std::optional<QVariant> stored(const char* key) const
    {
        const QVariant value = SettingsStore::value(key);
        return value.isValid() ? std::optional(value) : std::nullopt;
    }
    QList<RecordedRequest> requestsFor(const char* path) const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest& request : web.requests())
            if (request.path == QLatin1String(path))
                found.append(request);
        return found;
    }

    FakeWebService web;
    UrlRecorder browser;
    std::unique_ptr<TranscriptionSession> session;
    std::unique_ptr<DictationRig> rig;
    std::unique_ptr<SettingsView> view;
    QString hotkeyReason;
    int accessibilitySwitches = 0;
    QStringList calls;
};

TEST_F(SettingsViewTest, SectionsComeInTheirOrderAndUsageOnlyWithASummary)
{
    SettingsServices given = services();
    given.activitySettings = [] { return new QLabel(QStringLiteral("Activity tracking")); };
    open(given);
    EXPECT_EQ(view->sectionOrder(),
              (QStringList{"Account", "Calendar", "Transcription language", "Dictation", "activity", "vocabulary",
                           "Meeting coach", "General", "Advanced", "Usage this month", "save", "About this build"}));
    EXPECT_TRUE(view->section(QStringLiteral("Usage this month"))->isHidden());
    EXPECT_NE(in("Transcription language", "modelSetup"), nullptr);

    session->account().setUsageSummary(usageOf(600, 1200, 600));
    settle();
    EXPECT_FALSE(view->section(QStringLiteral("Usage this month"))->isHidden());
}

// The wheel turned over a picker the user has not focused is left to the settings page, which scrolls on (the
// picker neither takes the turn nor changes its choice); once the picker has the focus, the wheel is the picker's.
TEST_F(SettingsViewTest, TheWheelOverAnUnfocusedPickerIsLeftToThePage)
{
    open();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // One notch down over the picker's middle; true when the picker took the turn.
    const auto turn = [](QComboBox* picker) {
        const QPointF at = QPointF(picker->rect().center());
        QWheelEvent wheel(at, picker->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(picker, &wheel);
        return wheel.isAccepted();
    };
    int pickers = 0;
    for (const char* name : {"dictationHotkey", "speechLanguage", "englishSpelling", "coachModel"}) {
        SCOPED_TRACE(name);
        QComboBox* picker = nullptr;
        for (QComboBox* each : view->findChildren<QComboBox*>(QString::fromLatin1(name)))
            picker = each->isVisibleTo(view.get()) ? each : picker;
        if (!picker || picker->count() < 2)
            continue;
        ++pickers;
        view->setFocus();
        picker->setCurrentIndex(0);
        EXPECT_FALSE(turn(picker)) << "the picker kept a turn of the wheel it was only passed over by";
        EXPECT_EQ(picker->currentIndex(), 0) << "the wheel chose in a picker it only passed over";
        EXPECT_NE(picker->focusPolicy() & Qt::WheelFocus, Qt::WheelFocus) << "the wheel would give it the focus";
        picker->setFocus();
        ASSERT_TRUE(picker->hasFocus());
        EXPECT_TRUE(turn(picker));
        EXPECT_EQ(picker->currentIndex(), 1) << "a focused picker did not take the wheel";
    }
    EXPECT_GE(pickers, 3);
}

TEST_F(SettingsViewTest, OpeningWritesNoneOfTheFormsKeys)
{
    open();
    for (const char* key : {SettingsKeys::transcriptionSpeechLanguage, SettingsKeys::englishSpellingPreference,
                            SettingsKeys::speakerLabelsEnabled, SettingsKeys::dictationHotkey,
                            SettingsKeys::dictationPasteDirectly, SettingsKeys::dictationSaveHistoryToVesk,
                            SettingsKeys::dictationCleanUpSpeech, SettingsKeys::meetingRemindersEnabled})
        EXPECT_FALSE(stored(key).has_value()) << key;
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(SettingsViewTest, EachLanguageIsStoredByItsCodeAndSpellingShowsOnlyForAutoAndEnglish)
{
    open();
    auto* language = in<QComboBox>("Transcription language", "speechLanguage");
    auto* spelling = in<QComboBox>("Transcription language", "englishSpelling");
    ASSERT_TRUE(language && spelling);
    const std::pair<const char*, const char*> languages[] = {
        {"Detect automatically", "auto"}, {"English", "en"}, {"French", "fr"},   {"German", "de"},
        {"Spanish", "es"},                {"Italian", "it"}, {"Portuguese", "pt"}, {"Dutch", "nl"},
        {"Polish", "pl"},                 {"Japanese", "ja"}, {"Chinese", "zh"},
    };
    ASSERT_EQ(language->count(), 11);
    // English is the default; start elsewhere so that choosing it is a change.
    language->setCurrentIndex(2);
    for (int i = 0; i < language->count(); ++i) {
        const auto& [name, code] = languages[i];
        language->setCurrentIndex(i);
        EXPECT_EQ(language->itemText(i), QString::fromUtf8(name));
        EXPECT_EQ(stored(SettingsKeys::transcriptionSpeechLanguage)->toString(), QString::fromLatin1(code)) << name;
        EXPECT_EQ(AppSettings::transcriptionSpeechLanguage().rawValue(), QString::fromLatin1(code));
        EXPECT_EQ(spelling->isVisibleTo(view.get()), i <= 1) << name;
    }

    language->setCurrentIndex(1);
    EXPECT_EQ(spelling->currentText(), QStringLiteral("British (colour, organise)"));
    spelling->setCurrentIndex(0);
    EXPECT_EQ(stored(SettingsKeys::englishSpellingPreference)->toString(), QStringLiteral("american"));
    EXPECT_EQ(AppSettings::englishSpellingPreference(), EnglishSpellingPreference::american);
    language->setCurrentIndex(2);
    language->setCurrentIndex(0);
    EXPECT_TRUE(spelling->isVisibleTo(view.get()));
    EXPECT_EQ(spelling->currentText(), QStringLiteral("American (color, organize)"));
    spelling->setCurrentIndex(1);
    EXPECT_EQ(stored(SettingsKeys::englishSpellingPreference)->toString(), QStringLiteral("british"));
}

TEST_F(SettingsViewTest, SpeakerLabelsWriteTheirKeyAndOnlyTurningThemOnStartsTheWarmUps)
{
    open();
    auto* labels = in<QCheckBox>("Transcription language", "speakerLabels");
    ASSERT_TRUE(labels && labels->isChecked());
    labels->click();
    EXPECT_EQ(stored(SettingsKeys::speakerLabelsEnabled), QVariant(false));
    EXPECT_FALSE(AppSettings::speakerLabelsEnabled());
    EXPECT_TRUE(calls.isEmpty());
    labels->click();
    EXPECT_EQ(stored(SettingsKeys::speakerLabelsEnabled), QVariant(true));
    EXPECT_EQ(calls, (QStringList{"warmUp", "preload"}));
}

TEST_F(SettingsViewTest, TheDictationSwitchesSetTheServiceAndWriteTheirKeys)
{
    open();
    struct Case {
        const char* name;
        const char* key;
        bool (*read)();
        std::function<bool()> service;
    };
    const Case cases[] = {
        {"pasteDirectly", SettingsKeys::dictationPasteDirectly, &AppSettings::dictationPasteDirectly,
         [this] { return rig->service.pasteDirectlyEnabled(); }},
        {"saveHistory", SettingsKeys::dictationSaveHistoryToVesk, &AppSettings::dictationSaveHistoryToVesk,
         [this] { return rig->service.saveHistoryToVeskEnabled(); }},
        {"cleanUpSpeech", SettingsKeys::dictationCleanUpSpeech, &AppSettings::dictationCleanUpSpeech,
         [this] { return rig->service.cleanUpSpeechEnabled(); }},
    };
    for (const Case& c : cases) {
        auto* box = in<QCheckBox>("Dictation", c.name);
        ASSERT_NE(box, nullptr) << c.name;
        EXPECT_TRUE(box->isChecked());
        box->click();
        EXPECT_EQ(stored(c.key), QVariant(false)) << c.name;
        EXPECT_FALSE(c.read());
        EXPECT_FALSE(c.service());
        EXPECT_FALSE(in<QCheckBox>("Dictation", c.name)->isChecked());
    }
    EXPECT_EQ(in<QLabel>("Dictation", "pasteHelp")->text(),
              QStringLiteral("Always show the result panel; click Copy when you want the text on the clipboard "
                             "(won\u2019t touch the clipboard until then)."));
    EXPECT_EQ(in<QLabel>("Dictation", "cleanUpHelp")->text(),
              QStringLiteral("Transcription is delivered exactly as Whisper heard it."));
    in<QCheckBox>("Dictation", "pasteDirectly")->click();
    EXPECT_TRUE(in<QLabel>("Dictation", "pasteHelp")->text().startsWith(QStringLiteral("Inserts at the cursor")));
    EXPECT_TRUE(in<QLabel>("Dictation", "pasteHelp")->text().contains(QStringLiteral("Ctrl+V")));
}

TEST_F(SettingsViewTest, TheHotkeyPickerGoesThroughTheServiceAndExplainsWhatThisDesktopCannotHear)
{
    open();
    auto* hotkey = in<QComboBox>("Dictation", "dictationHotkey");
    ASSERT_NE(hotkey, nullptr);
    ASSERT_EQ(hotkey->count(), 4);
    EXPECT_EQ(hotkey->currentIndex(), 0);
    // The Input Monitoring row is shown for every hotkey here, with no fn-only note.
    EXPECT_NE(in("Dictation", "inputMonitoringGranted"), nullptr);
    EXPECT_EQ(in("Dictation", "hotkeyUnavailable"), nullptr);

    hotkey->setCurrentIndex(1);
    EXPECT_EQ(rig->service.dictationHotkey(), DictationHotkey::fn);
    EXPECT_EQ(stored(SettingsKeys::dictationHotkey)->toString(), QStringLiteral("fn"));
    EXPECT_EQ(rig->hotkey.starts.last(), DictationHotkey::fn);
    ASSERT_NE(in<QLabel>("Dictation", "hotkeyUnavailable"), nullptr);
    EXPECT_EQ(in<QLabel>("Dictation", "hotkeyUnavailable")->text(),
              DictationHotkeyKeys::unavailableReason(DictationHotkey::fn));

    hotkeyReason = kWaylandSentence;
    rig->desktop.inputMonitoringAllowed = false;
    in<QComboBox>("Dictation", "dictationHotkey")->setCurrentIndex(3);
    settle();
    EXPECT_EQ(AppSettings::dictationHotkey(), DictationHotkey::capsLock);
    EXPECT_NE(in("Dictation", "inputMonitoringMissing"), nullptr);
    EXPECT_EQ(in<QLabel>("Dictation", "hotkeyUnavailable")->text(), kWaylandSentence);
}

// The five-minute hint shows once a dictation was stopped by the limit, and goes when the next one starts.
TEST_F(SettingsViewTest, TheFiveMinuteHintFollowsTheDictationService)
{
    SpeechEngines::install({scripted, nullptr, [] { return std::optional<qint64>(); }});
    installDictationVariant();
    runTask(SpeechEngines::ensureDictationModelLoaded());
    script->standing = ScriptedAnswer::text(QStringLiteral("Long one."));
    open();
    EXPECT_EQ(in("Dictation", "maxDurationHint"), nullptr);

    rig->service.toggleDictation();
    // Listening has begun (and its limit runs) once the indicator shows it.
    ASSERT_TRUE(waitUntil([this] { return rig->panels.events.contains(QStringLiteral("indicator:listening")); }));
    ASSERT_TRUE(audio.deliver(loudPcm(3200)));
    clock.advance(DictationLimits::maxListening);
    settle();
    ASSERT_TRUE(waitUntil([this] { return rig->service.maxDurationHint().has_value(); }));
    ASSERT_NE(in<QLabel>("Dictation", "maxDurationHint"), nullptr);
    EXPECT_EQ(in<QLabel>("Dictation", "maxDurationHint")->text(), DictationMessages::maxDurationHint);

    clock.advance(DictationLimits::microphoneStopPause);
    ASSERT_TRUE(waitUntil([this] { return !rig->service.isBusy(); }));
    rig->service.toggleDictation();
    ASSERT_TRUE(waitUntil([this] { return rig->service.isListening(); }));
    EXPECT_EQ(in("Dictation", "maxDurationHint"), nullptr);
    rig->service.toggleDictation();
    clock.advance(DictationLimits::microphoneStopPause);
    ASSERT_TRUE(waitUntil([this] { return !rig->service.isBusy(); }));
}

TEST_F(SettingsViewTest, MissingAccessibilityOffersToSwitchItOnAndTheRowFollowsTheNextCheck)
{
    rig->desktop.accessibilityAllowed = false;
    runTask(rig->service.refreshPermissions());
    open();
    auto* missing = in<QPushButton>("Dictation", "accessibilityMissing");
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->text().contains(QStringLiteral("Accessibility: Not granted")));
    missing->click();
    EXPECT_TRUE(waitUntil([this] { return rig->service.accessibilityGranted(); }));
    EXPECT_EQ(accessibilitySwitches, 1);
    EXPECT_NE(in("Dictation", "accessibilityGranted"), nullptr);
    EXPECT_EQ(in("Dictation", "accessibilityMissing"), nullptr);
}

TEST_F(SettingsViewTest, AccountRowsFollowTheSignInAndSignOutClearsTheAccount)
{
    open();
    EXPECT_TRUE(textsOf("Account").contains(QStringLiteral("Sign in with your Vesk account. No API key to copy.")));
    in<QPushButton>("Account", "signIn")->click();
    // The browser has the page: the section waits for it, with the page's address and a way out.
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_TRUE(textsOf("Account").contains(QStringLiteral("Waiting for the browser\u2026")));
    auto* waiting = in<SignInWaitingRow>("Account", "signInWaiting");
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(QUrl(waiting->addressRow()->field()->text()), browser.opened.first());
    saveArtefact(*view, QStringLiteral("walk"), QStringLiteral("settings-sign-in-waiting"));
    waiting->cancelButton()->click();
    settle();
    EXPECT_EQ(session->account().connectState(), SessionLoadState::idle());
    EXPECT_TRUE(textsOf("Account").contains(QStringLiteral("Sign in with your Vesk account. No API key to copy.")));
    in<QPushButton>("Account", "signIn")->click();
    session->account().setConnectState(SessionLoadState::failed(QStringLiteral("The sign-in expired.")));
    EXPECT_TRUE(textsOf("Account").contains(QStringLiteral("The sign-in expired.")));

    runTask(Keychain::save(Keychain::apiTokenService, Keychain::apiTokenAccount, QStringLiteral("settings-token")));
    runTask(session->account().refreshSignInState());
    session->account().setUsageSummary(VeskUsageSummary{});
    ASSERT_NE(in<QLabel>("Account", "connectedLabel"), nullptr);
    EXPECT_EQ(in<QLabel>("Account", "connectedLabel")->text(), QStringLiteral("Connected to Vesk"));
    EXPECT_FALSE(view->section(QStringLiteral("Usage this month"))->isHidden());
    in<QPushButton>("Account", "signOut")->click();
    ASSERT_TRUE(waitUntil([this] { return !session->account().isSignedIn(); }));
    settle();
    EXPECT_FALSE(runTask(Keychain::readString(Keychain::apiTokenService, Keychain::apiTokenAccount)).has_value());
    EXPECT_TRUE(view->section(QStringLiteral("Usage this month"))->isHidden());
    EXPECT_NE(in("Account", "signIn"), nullptr);
}

// Signed in while every request fails: the Account section does not call that connected, and says so again once
// any request is answered.
TEST_F(SettingsViewTest, TheAccountSaysSoWhileTheServiceCannotBeReached)
{
    runTask(Keychain::save(Keychain::apiTokenService, Keychain::apiTokenAccount, QStringLiteral("settings-token")));
    runTask(session->account().refreshSignInState());
    ASSERT_TRUE(session->account().isSignedIn());
    const QString refusing = refusingBaseUrl();
    ASSERT_FALSE(refusing.isEmpty()) << "no loopback port could be taken";
    AppSettings::setApiBaseURL(refusing);
    open();
    runTask(session->account().refreshUsage());
    ASSERT_TRUE(session->account().serviceUnreachable());
    auto* line = in<QLabel>("Account", "connectedLabel");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("Signed in \u2014 Vesk can't be reached."));
    EXPECT_FALSE(textsOf("Account").contains(QStringLiteral("Connected to Vesk")));
    EXPECT_NE(in<QPushButton>("Account", "signOut"), nullptr);
    const QStringList faults = widgetsThatDoNotFit(*view->section(QStringLiteral("Account")));
    EXPECT_TRUE(faults.isEmpty()) << fitReport(faults).toStdString();
    saveArtefact(*view, QStringLiteral("walk"), QStringLiteral("settings-account-service-unreachable"));

    AppSettings::setApiBaseURL(web.baseUrl().toString());
    web.respond("GET", VeskRecorderEndpoints::calendarEvent, ScriptedResponse::json(200, R"({"connected":false})"));
    // The form's own requests on appearing may still be failing against the old address: asked until an answer
    // comes last.
    ASSERT_TRUE(waitUntil([&] {
        runTask(session->calendar().fetchCalendar());
        settle();
        return !session->account().serviceUnreachable();
    }));
    ASSERT_NE(in<QLabel>("Account", "connectedLabel"), nullptr);
    EXPECT_EQ(in<QLabel>("Account", "connectedLabel")->text(), QStringLiteral("Connected to Vesk"));
}

// Until the calendar has said whether it is connected, the Calendar section neither calls it not connected nor
// offers to connect it: nothing while no request has ended, the calendar's error (the sentence the tray shows)
// while its answer is one, and that the service can't be reached while it can't. The first answer that says
// whether the calendar is connected shows what it said.
TEST_F(SettingsViewTest, TheCalendarRowsWaitForTheCalendarsFirstAnswer)
{
    runTask(Keychain::save(Keychain::apiTokenService, Keychain::apiTokenAccount, QStringLiteral("settings-token")));
    runTask(session->account().refreshSignInState());
    ASSERT_TRUE(session->account().isSignedIn());
    // The form asks the calendar as it appears: its answer waits until the rows under way have been looked at.
    ScriptedResponse failing = ScriptedResponse::json(500, R"({"error":"Calendar down"})");
    failing.held = true;
    web.respondOnce("GET", VeskRecorderEndpoints::calendarEvent, failing);
    open();
    ASSERT_TRUE(waitUntil([this] {
        for (const RecordedRequest& request : web.requests())
            if (request.path == QLatin1String(VeskRecorderEndpoints::calendarEvent))
                return true;
        return false;
    })) << "the form did not ask the calendar as it appeared";
    EXPECT_EQ(in("Calendar", "connectCalendar"), nullptr) << "offered to connect a calendar nothing has answered for";
    EXPECT_EQ(in("Calendar", "calendarConnected"), nullptr);
    EXPECT_EQ(in("Calendar", "calendarNotKnownYet"), nullptr);

    const QString calendarError = QStringLiteral("Vesk error (500): Calendar down");
    web.releaseHeld();
    ASSERT_TRUE(waitUntil([this, &calendarError] { return session->calendar().calendarSyncError() == calendarError; }))
        << "the calendar's error never came";
    settle();
    EXPECT_EQ(in("Calendar", "connectCalendar"), nullptr) << "offered to connect a calendar nothing has answered for";
    auto* failed = in<QLabel>("Calendar", "calendarNotKnownYet");
    ASSERT_NE(failed, nullptr) << "the tray shows the calendar's error, the Calendar section nothing";
    EXPECT_EQ(failed->text(), calendarError);

    const QString refusing = refusingBaseUrl();
    ASSERT_FALSE(refusing.isEmpty()) << "no loopback port could be taken";
    AppSettings::setApiBaseURL(refusing);
    runTask(session->calendar().fetchCalendar());
    settle();
    ASSERT_TRUE(session->account().serviceUnreachable());
    EXPECT_EQ(in("Calendar", "connectCalendar"), nullptr) << "offered to connect a calendar nothing has answered for";
    auto* line = in<QLabel>("Calendar", "calendarNotKnownYet");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("Vesk can't be reached."));

    AppSettings::setApiBaseURL(web.baseUrl().toString());
    web.respond("GET", VeskRecorderEndpoints::calendarEvent, ScriptedResponse::json(200, R"({"connected":false})"));
    runTask(session->calendar().fetchCalendar());
    settle();
    EXPECT_NE(in("Calendar", "connectCalendar"), nullptr);
    EXPECT_EQ(in("Calendar", "calendarNotKnownYet"), nullptr);
}

TEST_F(SettingsViewTest, TheCalendarButtonOpensThePlannerOfTheStoredAddress)
{
    session->calendar().setCalendarConnected(false);
    open();
    in<QPushButton>("Calendar", "connectCalendar")->click();
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(web.baseUrl().toString() + QStringLiteral("/app/planner"))});
    session->calendar().setCalendarConnected(true);
    EXPECT_NE(in("Calendar", "calendarConnected"), nullptr);
    EXPECT_EQ(in("Calendar", "connectCalendar"), nullptr);
}

TEST_F(SettingsViewTest, TheMeetingCoachPlaceSaysWhatIsTrueOfTheModelServer)
{
    FakeLocalModelServer models;
    ASSERT_TRUE(models.start()) << "the fake local model server could not listen";
    models.setModels({QStringLiteral("llama3.2:latest"), QStringLiteral("qwen2.5:7b")});
    quint16 silentPort = 0;
    {
        QTcpServer probe;  // bound, then released: nothing listens there afterwards
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        silentPort = probe.serverPort();
    }
    open();
    auto* address = in<QLineEdit>("Meeting coach", "coachServerAddress");
    auto* model = in<QComboBox>("Meeting coach", "coachModel");
    auto* status = in<QLabel>("Meeting coach", "coachModelStatus");
    ASSERT_TRUE(address && model && status);
    EXPECT_EQ(address->placeholderText(), QStringLiteral("http://127.0.0.1:11434"));
    EXPECT_TRUE(model->isEditable());

    const auto enter = [](QLineEdit* field, const QString& text) {
        field->setText(text);
        QTest::keyClick(field, Qt::Key_Return);
    };
    const auto statusBecomes = [status](const QString& sentence) {
        return waitUntil([&] { return status->text() == sentence; }, 30s);
    };
    enter(address, models.address());
    EXPECT_TRUE(statusBecomes(QStringLiteral("No model chosen: reviews are written without a language model.")))
        << status->text().toStdString();
    EXPECT_EQ(stored(SettingsKeys::meetingCoachServerAddress), QVariant(models.address()));
    ASSERT_EQ(model->count(), 2);
    EXPECT_EQ(model->itemText(0), QStringLiteral("llama3.2:latest"));

    const struct {
        QString address;
        QString model;
        QString sentence;
    } cases[] = {
        {models.address(), QStringLiteral("llama3.2"), QStringLiteral("Ready: llama3.2")},
        {models.address(), QStringLiteral("mistral"), QStringLiteral("The server has no model named mistral.")},
        {QStringLiteral("http://127.0.0.1:%1").arg(silentPort), QStringLiteral("mistral"),
         QStringLiteral("No model server answers at http://127.0.0.1:%1.").arg(silentPort)},
        {QStringLiteral("http://192.0.2.7:11434"), QStringLiteral("mistral"),
         QStringLiteral("Only a model server on this computer is used, so that transcripts stay here: 192.0.2.7 is "
                        "not this computer.")},
    };
    for (const auto& c : cases) {
        enter(address, c.address);
        enter(model->lineEdit(), c.model);
        EXPECT_TRUE(statusBecomes(c.sentence)) << status->text().toStdString();
        EXPECT_EQ(stored(SettingsKeys::meetingCoachModelName), QVariant(c.model));
        EXPECT_EQ(model->currentText(), c.model);
    }
    // An empty model name: reviews are rule-based, as before any server was set up.
    enter(address, models.address());
    enter(model->lineEdit(), QString());
    EXPECT_TRUE(statusBecomes(QStringLiteral("No model chosen: reviews are written without a language model.")));
    EXPECT_EQ(stored(SettingsKeys::meetingCoachModelName), QVariant(QString()));
}

// A review under way at the chosen server is what its status line speaks of, whatever the last one said, while the
// form stays open: its end brings its outcome, and a review given up brings back the line from before it.
TEST_F(SettingsViewTest, TheMeetingCoachStatusFollowsAReviewFromItsStartToItsEnd)
{
    FakeLocalModelServer models;
    ASSERT_TRUE(models.start()) << "the fake local model server could not listen";
    models.setModels({QStringLiteral("walk-7b")});
    MeetingCoachModelSettings::setServerAddress(models.address());
    MeetingCoachModelSettings::setModelName(QStringLiteral("walk-7b"));
    const QString ready = QStringLiteral("Ready: walk-7b");
    const QString failedBefore = ready + QStringLiteral(", but the last review failed. The model server answered with "
                                                        "status 500: llama runner process has terminated.");
    const QString writing = QStringLiteral("Ready: walk-7b; a review is being written.");
    const QString draft = QStringLiteral(R"({"summary":"Agreed to ship on Friday.","keyTakeaways":[],)"
                                         R"("nextSteps":[],"coachingTip":""})");
    enum class End { answered, failed, givenUp };
    const struct {
        const char* name;
        End end;
        QString after;
    } cases[] = {
        {"released with a review", End::answered, ready},
        {"released with a failure", End::failed,
         ready + QStringLiteral(", but the last review failed. The model server answered with status 400: the "
                                "request exceeds the available context size, try increasing it.")},
        {"given up by its caller", End::givenUp, failedBefore},
    };
    // One review asked of the server, as the coach asks it; `ended` once it has.
    const auto review = [](QString address, CancellationToken cancel, bool& ended) -> QCoro::Task<> {
        QCoro::Task<MeetingCoachLanguageModel::Response> asking = LocalModelServer::ask(
            QUrl(address), QStringLiteral("walk-7b"), QStringLiteral("Review."), QStringLiteral("Lines."), cancel);
        co_await asking;
        ended = true;
    };
    const auto listRequests = [&] {
        return std::ranges::count_if(models.requests(), [](const RecordedRequest& request) {
            return request.path == FakeLocalModelServer::modelsPath;
        });
    };
    open();
    auto* status = in<QLabel>("Meeting coach", "coachModelStatus");
    ASSERT_NE(status, nullptr);
    const auto statusBecomes = [status](const QString& sentence) {
        return waitUntil([&] { return status->text() == sentence; }, 30s);
    };
    ASSERT_TRUE(statusBecomes(ready)) << status->text().toStdString();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        models.answerChatWith(ScriptedResponse::json(500, R"({"error":"llama runner process has terminated"})"));
        bool failedEnded = false;
        QCoro::Task<> failing = review(models.address(), {}, failedEnded);
        ASSERT_TRUE(waitUntil([&] { return failedEnded; }, 30s));
        EXPECT_TRUE(statusBecomes(failedBefore)) << status->text().toStdString();

        if (c.end == End::failed)
            models.answerChatWith(ScriptedResponse::json(
                400, R"({"error":{"code":400,"message":"the request exceeds the available context size, try )"
                     R"(increasing it","type":"exceed_context_size_error"}})"));
        else
            models.answerWithContent(draft);
        models.holdAnswers();
        const qsizetype chatsBefore = models.chatRequests().size();
        const CancellationToken cancel;
        bool ended = false;
        QCoro::Task<> held = review(models.address(), cancel, ended);
        ASSERT_TRUE(waitUntil([&] { return models.chatRequests().size() > chatsBefore; }, 30s));
        EXPECT_TRUE(statusBecomes(writing)) << status->text().toStdString();
        // A check while it is written says so too, as the form does when it opens then.
        EXPECT_EQ(runTask(LocalModelServer::check(models.address(), QStringLiteral("walk-7b"))).sentence.toStdString(),
                  writing.toStdString());
        const auto listsAsked = listRequests();

        if (c.end == End::givenUp)
            cancel.cancel();
        else
            models.releaseHeld();
        ASSERT_TRUE(waitUntil([&] { return ended; }, 30s));
        EXPECT_TRUE(statusBecomes(c.after)) << status->text().toStdString();
        // The line followed the review itself: the server was not asked again.
        EXPECT_EQ(listRequests(), listsAsked);
        models.releaseHeld();
    }
}

TEST_F(SettingsViewTest, GeneralSwitchesActThroughTheSessionAndTheirNotesFollowAtOnce)
{
    open();
    auto* reminders = in<QCheckBox>("General", "meetingReminders");
    ASSERT_TRUE(reminders && reminders->isChecked());
    // No notification server answers here: reminders are the program's own toast, shown only while it runs.
    ASSERT_NE(in<QLabel>("General", "notificationsNote"), nullptr);
    EXPECT_EQ(in<QLabel>("General", "notificationsNote")->text(),
              QStringLiteral("This desktop has no notification service, so meeting reminders show as a toast, and "
                             "only while Vesk Assistant runs."));
    reminders->click();
    EXPECT_EQ(stored(SettingsKeys::meetingRemindersEnabled), QVariant(false));
    EXPECT_FALSE(AppSettings::meetingRemindersEnabled());
    EXPECT_EQ(in("General", "notificationsNote"), nullptr);

    // Nothing registers the login item here: the switch goes back to what the desktop reports.
    in<QCheckBox>("General", "launchAtLogin")->click();
    EXPECT_FALSE(session->launchAtLogin().launchAtLoginEnabled());
    EXPECT_FALSE(in<QCheckBox>("General", "launchAtLogin")->isChecked());

    TranscriptionSessionTestAccess::setLaunchAtLoginRequiresApproval(*session, true);
    TranscriptionSessionTestAccess::setLaunchAtLoginError(*session, QStringLiteral("The autostart folder is read-only."));
    EXPECT_TRUE(textsOf("General").contains(QStringLiteral("The autostart folder is read-only.")));
    const QString approval = in<QLabel>("General", "launchApproval")->text();
    EXPECT_FALSE(approval.contains(QStringLiteral("System Settings")));
    EXPECT_TRUE(approval.startsWith(QStringLiteral("Approve Vesk Assistant in ")));
}

// The sections follow the session and the dictation service in place: a focused control is the same widget, and
// still has the focus, after a change its section shows.
TEST_F(SettingsViewTest, AFocusedControlKeepsTheFocusThroughAChangeItsSectionShows)
{
    open();
    struct Case {
        const char* section;
        const char* control;
        std::function<void()> change;
        const char* shown;  // a row the change brings
    };
    const Case cases[] = {
        {"Account", "signIn",
         [this] { session->account().setConnectState(SessionLoadState::failed(QStringLiteral("The sign-in expired."))); },
         "signInHint"},
        {"General", "launchAtLogin",
         [this] { TranscriptionSessionTestAccess::setLaunchAtLoginError(*session, QStringLiteral("The autostart folder is read-only.")); },
         "launchError"},
        {"General", "meetingReminders", [this] { TranscriptionSessionTestAccess::setLaunchAtLoginRequiresApproval(*session, true); }, "launchApproval"},
        {"Dictation", "dictationHotkey", [this] { rig->service.setPasteDirectlyEnabled(false); }, "pasteHelp"},
        {"Dictation", "cleanUpSpeech",
         [this] {
             rig->desktop.inputMonitoringAllowed = false;
             runTask(rig->service.refreshPermissions());
         },
         "inputMonitoringMissing"},
    };
    for (const Case& c : cases) {
        QWidget* control = in(c.section, c.control);
        focus(control);
        c.change();
        settle();
        EXPECT_EQ(in(c.section, c.control), control) << c.control << ": the control was made again";
        EXPECT_TRUE(control->hasFocus()) << c.control << " lost the focus";
        EXPECT_NE(in(c.section, c.shown), nullptr) << c.shown << " is not shown after the change";
    }
    // A section whose only control goes and comes back shows the same one again.
    session->calendar().setCalendarConnected(false);
    QWidget* connectCalendar = in("Calendar", "connectCalendar");
    ASSERT_NE(connectCalendar, nullptr);
    session->calendar().setCalendarConnected(true);
    EXPECT_EQ(in("Calendar", "connectCalendar"), nullptr);
    session->calendar().setCalendarConnected(false);
    EXPECT_EQ(in("Calendar", "connectCalendar"), connectCalendar);
}

TEST_F(SettingsViewTest, TheAddressWaitsForSaveAndAnAddressThatCannotCarryTheTokenIsRefused)
{
    open();
    const QString stored = AppSettings::apiBaseURL();
    QLineEdit* field = in<QLineEdit>("Advanced", "apiBaseURL");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), stored);
    auto* save = view->section(QStringLiteral("save"))->findChild<QPushButton*>(QStringLiteral("save"));
    auto* refusal = view->section(QStringLiteral("save"))->findChild<QLabel*>(QStringLiteral("addressRefusal"));
    ASSERT_TRUE(save && refusal);

    for (const char* typed : {"ftp://vesk.example", "http://vesk.example", "not an address"}) {
        field->clear();
        QTest::keyClicks(field, QString::fromLatin1(typed));
        EXPECT_EQ(session->account().apiBaseURLDraft(), QString::fromLatin1(typed));
        EXPECT_EQ(AppSettings::apiBaseURL(), stored);
        save->click();
        settle();
        EXPECT_FALSE(refusal->isHidden()) << typed;
        EXPECT_FALSE(refusal->text().isEmpty());
        EXPECT_EQ(AppSettings::apiBaseURL(), stored) << typed;
    }

    field->clear();
    QTest::keyClicks(field, stored + QStringLiteral("/ "));
    EXPECT_TRUE(refusal->isHidden());
    save->click();
    settle();
    EXPECT_EQ(AppSettings::apiBaseURL(), stored);
    EXPECT_EQ(field->text(), stored);

    // An empty address is the default service's.
    field->clear();
    QTest::keyClicks(field, QStringLiteral(" "));
    save->click();
    ASSERT_TRUE(waitUntil([] { return AppSettings::apiBaseURL() == AppSettings::defaultAPIBaseURL(); }));
    EXPECT_EQ(field->text(), AppSettings::defaultAPIBaseURL());
    settle();
    const auto* notice = view->section(QStringLiteral("save"))->findChild<QLabel*>(QStringLiteral("addressNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isHidden()) << "a signed-out form was told it was signed out";
    EXPECT_TRUE(in<QLabel>("Advanced", "defaultAddress")->text().endsWith(AppSettings::defaultAPIBaseURL()));
}

// Moving to another service while signed in, through the form and the real keyring: the new address is stored,
// the account signed out and its token gone from the keyring. The address may be typed, or set whole as an
// assistive technology or a desktop probe sets it through the field's accessibility interface.
TEST_F(SettingsViewTest, AnotherServicesAddressSavedWhileSignedInSignsOutAndRemovesTheToken)
{
    FakeWebService other;
    ASSERT_TRUE(other.start()) << "the second fake web service could not listen on 127.0.0.1";
    const QString otherAddress = other.baseUrl().toString();
    const struct {
        const char* name;
        std::function<void(QLineEdit&)> enter;
    } cases[] = {
        {"typed", [&](QLineEdit& field) {
             field.clear();
             QTest::keyClicks(&field, otherAddress);
         }},
        {"set through accessibility", [&](QLineEdit& field) {
             QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&field);
             ASSERT_TRUE(accessible && accessible->editableTextInterface());
             accessible->editableTextInterface()->replaceText(0, static_cast<int>(field.text().size()), otherAddress);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings::setApiBaseURL(web.baseUrl().toString());
        const auto [field, save, refusal] = openSignedIn(QStringLiteral("vesk_moving_token"));
        ASSERT_TRUE(session->account().isSignedIn() && field && save && refusal);

        c.enter(*field);
        ASSERT_EQ(field->text(), otherAddress);
        save->click();
        // Generous: the token's items are removed from the keyring one call at a time before the address is stored.
        ASSERT_TRUE(waitUntil([&] { return !session->account().isSignedIn(); }, 45s)) << "the session is still signed in";
        ASSERT_TRUE(waitUntil([&] { return AppSettings::apiBaseURL() == otherAddress; }, 45s))
            << "stored: " << AppSettings::apiBaseURL().toStdString();
        EXPECT_FALSE(runTask(Keychain::readString(Keychain::apiTokenService, Keychain::apiTokenAccount)).has_value());
        EXPECT_EQ(field->text(), otherAddress);
        EXPECT_TRUE(refusal->isHidden());
        settle();
        EXPECT_TRUE(other.requests().isEmpty()) << "nothing goes to the new service before the user signs in there";
        // The sign-out is said where the user pressed Save, not left to be found out later.
        QLabel* notice = view->section(QStringLiteral("save"))->findChild<QLabel*>(QStringLiteral("addressNotice"));
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->isVisibleTo(view.get())) << "the sign-out went unsaid";
        EXPECT_EQ(notice->text(), QString::fromUtf8(SettingsSaveRow::signedOutSentence));
        saveArtefact(*view->section(QStringLiteral("save")), QStringLiteral("walk"),
                     QStringLiteral("settings-signed-out-for-another-service"));
    }
}

// A keyring that does not answer cannot sign the account out: the move to the other service is refused with the
// keyring's reason in the form once its time-out has passed, the address and the sign-in stay, and once the
// keyring answers again the same save goes through.
TEST_F(SettingsViewTest, AnAddressChangeTheKeyringCannotCarryOutIsRefusedWithItsReason)
{
    SecretServiceSession* keyring = SecretServiceSession::instance();
    ASSERT_TRUE(keyring && keyring->isRunning()) << "no Secret Service for the test";
    FakeWebService other;
    ASSERT_TRUE(other.start()) << "the second fake web service could not listen on 127.0.0.1";
    const QString formerAddress = web.baseUrl().toString();
    const QString otherAddress = other.baseUrl().toString();
    const auto [field, save, refusal] = openSignedIn(QStringLiteral("vesk_kept_token"));
    ASSERT_TRUE(session->account().isSignedIn() && field && save && refusal);

    field->clear();
    QTest::keyClicks(field, otherAddress);
    keyring->pauseKeyring();
    save->click();
    // Generous: the keyring's own time-out is 20 s.
    const bool told = waitUntil([&] { return !refusal->isHidden(); }, 90s);
    keyring->resumeKeyring();
    ASSERT_TRUE(told) << "the form never said why; stored: " << AppSettings::apiBaseURL().toStdString()
                      << ", signed in: " << session->account().isSignedIn();
    EXPECT_TRUE(refusal->text().contains(QStringLiteral("keyring"), Qt::CaseInsensitive)) << refusal->text().toStdString();
    // The token is never paired with the new address (a removal the keyring received may still be carried out
    // once it answers again: then the next save finds nothing left to remove).
    EXPECT_EQ(AppSettings::apiBaseURL(), formerAddress);
    EXPECT_EQ(field->text(), otherAddress) << "the draft stays for the next attempt";
    EXPECT_TRUE(session->account().isSignedIn());

    save->click();
    ASSERT_TRUE(waitUntil([&] { return AppSettings::apiBaseURL() == otherAddress; }, 60s));
    EXPECT_FALSE(session->account().isSignedIn());
    EXPECT_FALSE(runTask(Keychain::readString(Keychain::apiTokenService, Keychain::apiTokenAccount)).has_value());
    EXPECT_TRUE(refusal->isHidden());
}

TEST_F(SettingsViewTest, TheUsageBarIsUsedOverCapNeverAboveFullAndEmptyWithoutACap)
{
    struct Case {
        qint64 used;
        qint64 cap;
        qint64 left;
        int bar;
        const char* text;
    };
    const Case cases[] = {
        {600, 1200, 600, 500, "10 min used \u00B7 10 min left (cap 20 min/month)"},
        {3000, 1200, -1800, 1000, "50 min used \u00B7 0 min left (cap 20 min/month)"},
        {600, 0, 0, 0, "10 min used \u00B7 0 min left (cap 0 min/month)"},
    };
    open();
    for (const Case& c : cases) {
        session->account().setUsageSummary(usageOf(c.used, c.cap, c.left));
        EXPECT_EQ(in<QLabel>("Usage this month", "usageText")->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(in<QProgressBar>("Usage this month", "usageBar")->value(), c.bar) << c.text;
    }
}

TEST_F(SettingsViewTest, AboutShowsTheVersionAndPathWithTheFooterSaidForThisDesktop)
{
    open();
    EXPECT_EQ(in<QLabel>("About this build", "versionLine")->text(), AppSettings::appVersionString());
    EXPECT_EQ(in<QLabel>("About this build", "executablePath")->text(), AppSettings::executablePath());
    const QString footer = in<QLabel>("About this build", "sectionFooter")->text();
    EXPECT_TRUE(footer.contains(QStringLiteral("Ctrl+Q")));
    EXPECT_FALSE(footer.contains(QStringLiteral("Xcode")));
    EXPECT_FALSE(footer.contains(QStringLiteral("\u2318")));
    QWidget& about = *view->section(QStringLiteral("About this build"));
    const QStringList faults = widgetsThatDoNotFit(about);
    EXPECT_TRUE(faults.isEmpty()) << fitReport(faults).toStdString();
    saveArtefact(about, QStringLiteral("walk"), QStringLiteral("about"));
}

// Each appearance refreshes the usage and the calendar (in that order) and checks the dictation permissions.
TEST_F(SettingsViewTest, EachAppearanceRefreshesUsageCalendarAndPermissionsInOrder)
{
    web.respond("GET", VeskRecorderEndpoints::usage,
                ScriptedResponse::json(200, R"({"tier":"free","period":"2026-12","duration_seconds":60,)"
                                            R"("limits":{"max_duration_seconds_per_month":600},)"
                                            R"("remaining":{"duration_seconds":540}})"));
    web.respond("GET", VeskRecorderEndpoints::calendarEvent, ScriptedResponse::json(200, R"({"connected":false})"));
    runTask(Keychain::save(Keychain::apiTokenService, Keychain::apiTokenAccount, QStringLiteral("settings-token")));
    runTask(session->account().refreshSignInState());
    const int checksBefore = rig->hotkey.healthChecks;
    open();
    ASSERT_TRUE(waitUntil([&] { return rig->hotkey.healthChecks > checksBefore; }, 30s));
    ASSERT_EQ(requestsFor(VeskRecorderEndpoints::usage).size(), 1);
    ASSERT_EQ(requestsFor(VeskRecorderEndpoints::calendarEvent).size(), 1);
    QStringList order;
    for (const RecordedRequest& request : web.requests())
        order.append(request.path);
    EXPECT_LT(order.indexOf(QLatin1String(VeskRecorderEndpoints::usage)),
              order.indexOf(QLatin1String(VeskRecorderEndpoints::calendarEvent)));
    EXPECT_FALSE(view->section(QStringLiteral("Usage this month"))->isHidden());
    // The calendar's answer, once it has arrived.
    EXPECT_TRUE(waitUntil([&] { return in("Calendar", "connectCalendar") != nullptr; }));

    view->hide();
    view->show();
    ASSERT_TRUE(waitUntil([&] { return requestsFor(VeskRecorderEndpoints::calendarEvent).size() == 2; }, 30s));
}

}  // namespace

}  // namespace vesk::test
