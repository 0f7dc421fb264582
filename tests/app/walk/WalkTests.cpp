// A newcomer's walk through the running program: the real executable on a desktop of laptop size with a tray
// host, a private keyring and PulseAudio, the local fake web service and tiny models, driven the way a person
// drives it (clicks on what the accessibility layer shows, keys through the X server, voices into the sound
// server). Each state it reaches leaves a picture of the whole screen in artefacts/walk.
#include "AppTestSupport.h"
#include "EventLoop.h"
#include "FakeWebService.h"
#include "LineProtocolProcess.h"
#include "PulseAudioEnvironment.h"
#include "SecretServiceKeychain.h"
#include "SecretServiceSession.h"
#include "TinyWhisperCheckpoint.h"
#include "WalkDesktop.h"
#include "WidgetFit.h"
#include "app/QuitProgressWindow.h"
#include "config/AppSettings.h"
#include "config/Keychain.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "core/LinuxWording.h"
#include "dictation/DictationMessages.h"
#include "meeting/history/MeetingHistoryEntry.h"
#include "meeting/history/MeetingHistoryStore.h"
#include "notes/NoteDraftStore.h"
#include "notes/PendingNotesStore.h"
#include "notes/views/NotePanelTexts.h"
#include "speech/models/ModelPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

// The order matters: the keyring's session bus first, the desktop's accessibility bus is put on it.
[[maybe_unused]] test::SecretServiceSession* const secretService = test::SecretServiceSession::install();
[[maybe_unused]] SecretServiceStore* const secretStore = test::useSecretServiceKeychain();
[[maybe_unused]] test::PulseAudioEnvironment* const pulseAudio = test::PulseAudioEnvironment::install();
[[maybe_unused]] test::WalkDesktop* const desktop = test::WalkDesktop::install();

const QString kToken = QStringLiteral("vesk_walk_token");
const QString kPendingState = QStringLiteral("7A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9");
// Generous: everything here runs on a shared machine, under the sanitizer several times slower.
constexpr auto kWindowBound = 90s;
constexpr auto kSpeechBound = 180s;
// How long the meeting records before Ctrl+Q: its finishing, on tiny models, then lasts a few seconds.
constexpr std::chrono::milliseconds kMeetingLength = 45s;

// What each voice says; espeak-ng speaks it into the sound server.
const QString kMeText = QStringLiteral("Good morning everyone, thanks for joining the planning call today.");
const QString kDictatedText = QStringLiteral("Please send the slides to the whole team before noon.");
const QString kThemText = QStringLiteral("Hello from the engineering team, we finished the release on Friday.");

// A meeting on the calendar that starts within the reminder's window whenever the program asks, and the words it
// is known by on the toast and the prep sheet.
const QString kSoonMeetingTitle = QStringLiteral("Quarterly planning with Ann");
constexpr auto kSoonMeetingLead = 75s;
// A meeting whose start is fixed by the first calendar request that finds it, that far ahead: the poll shows the
// toast "Meeting in 2 min", and a few seconds later, with that toast still up, the one-minute reminder replaces it.
const QString kReplacedMeetingTitle = QStringLiteral("Design review with Ben");
constexpr auto kReplacedMeetingLead = 68s;
// Far enough ahead that the poll's "Meeting in 2 min" toast has its whole time on screen before the one-minute
// reminder is due, and near enough to be within the poll's notice.
constexpr auto kRecordedMeetingLead = 85s;
// What the note panel hears.
const QString kNoteText = QStringLiteral("Remember to order new badges for the visitors.");

// What the web service answers a signed-in program, in the shapes its clients read; the screen recording's
// video host and signed storage are the same local service.
// While set, the video host holds its answers to the take's bytes: the upload is seen under way.
bool holdingUpload = false;
// While set, the calendar holds a meeting about to start.
bool meetingSoon = false;
// While set, the notes service cannot be reached: the connection closes without an answer.
bool notesUnreachable = false;
// While set, the calendar holds the meeting whose start the first request fixed.
bool meetingFixed = false;
std::optional<QDateTime> fixedMeetingStart;
std::chrono::seconds fixedMeetingLead = kReplacedMeetingLead;

// The calendar's answer with one meeting, in progress or ahead, half an hour long.
QByteArray calendarWithMeeting(const QString& title, const QDateTime& start)
{
    QJsonObject event{{"title", title},
                      {"start", start.toString(Qt::ISODate)},
                      {"end", start.addSecs(1800).toString(Qt::ISODate)},
                      {"attendees", QJsonArray{}}};
    QJsonObject body{{"connected", true}, {"user_email", "newcomer@example.com"}, {"next_event", event},
                     {"upcoming_events", QJsonArray{event}}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

void answerAsTheService(test::FakeWebService& service)
{
    using test::ScriptedResponse;
    const QByteArray base = service.baseUrl().toString().toUtf8();
    service.respond("POST", "/api/recorder/connect/exchange",
                    ScriptedResponse::json(200, QByteArray(R"({"token":")") + kToken.toUtf8() + "\"}"));
    service.respond("GET", "/api/recorder/usage",
                    ScriptedResponse::json(200, R"({"tier":"pro","period":"2026-12","duration_seconds":600,
                        "limits":{"max_duration_seconds_per_month":360000},"remaining":{"duration_seconds":359400}})"));
    service.respond("GET", "/api/recorder/calendar-event", ScriptedResponse::json(200, R"({"user_email":"newcomer@example.com"})"));
    service.respond("GET", "/api/recorder/workspaces",
                    ScriptedResponse::json(200, R"([{"id":"ws-1","slug":"w","name":"Work","space_type":"work"},
                        {"id":"ws-9","slug":"h","name":"Home","space_type":"personal"}])"));
    service.respond("GET", "/api/recorder/clients", ScriptedResponse::json(200, R"([{"id":"c1","name":"Ann","email":null}])"));
    service.respond("GET", "/api/recorder/today",
                    ScriptedResponse::json(200, R"({"date":"2026-12-14","planner_day_path":"/p","tasks_path":"/t",
                        "tasks_due_today":[],"overdue_tasks":[],"all_open_tasks":[]})"));
    service.respond("GET", "/api/recorder/notes", ScriptedResponse::json(200, R"({"items":[]})"));
    service.respond("POST", "/api/recorder/sync",
                    ScriptedResponse::json(200, R"({"id":"s1","account_id":"ws-1","created_at":"2026-12-14T09:00:00Z"})"));
    service.respond("POST", "/api/recorder/dictation",
                    ScriptedResponse::json(200, R"({"id":"d1","created_at":"2026-12-14T09:00:01Z"})"));
    service.respond("POST", "/api/recorder/activity", ScriptedResponse::json(200, R"({})"));
    service.respond("GET", "/api/recorder/videos/access",
                    ScriptedResponse::json(200, R"({"account_id":"ws-1","video_count":1,"can_create":true})"));
    service.respond("POST", "/api/recorder/videos/create-upload",
                    ScriptedResponse::json(200, R"({"video_id":"vid-1","bunny_video_id":"bunny-1","signature":"sig",
                        "expiry":1830297600,"tus_endpoint":")" + base + R"(/tus","library_id":"lib-7"})"));
    ScriptedResponse created;
    created.status = 201;
    created.headers = {{"Location", "/tus/bunny-1"}, {"Tus-Resumable", "1.0.0"}};
    service.respond("POST", "/tus", created);
    service.respond("POST", "/api/recorder/videos/vid-1/master",
                    ScriptedResponse::json(200, R"({"path":"m/vid-1","signedUrl":")" + base + R"(/store/video?sig=a",
                        "micSignedUrl":")" + base + R"(/store/mic?sig=b","systemSignedUrl":")" + base +
                                                    R"(/store/system?sig=c"})"));
    service.respond("POST", "/api/recorder/videos/vid-1/complete",
                    ScriptedResponse::json(200, R"({"video_id":"vid-1","status":"ready","public_share_enabled":true,
                        "watch_url":"https://watch.example/v/vid-1","embed_ready":true})"));
    service.setHandler([](const test::RecordedRequest& request) -> std::optional<ScriptedResponse> {
        if (notesUnreachable && request.path == QStringLiteral("/api/recorder/notes")) {
            ScriptedResponse dropped;
            dropped.closeWithoutAnswer = true;
            return dropped;
        }
        if (meetingSoon && request.path == QStringLiteral("/api/recorder/calendar-event")) {
            const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(kSoonMeetingLead.count());
            return ScriptedResponse::json(200, calendarWithMeeting(kSoonMeetingTitle, start));
        }
        if (meetingFixed && request.path == QStringLiteral("/api/recorder/calendar-event")) {
            if (!fixedMeetingStart)
                fixedMeetingStart = QDateTime::currentDateTimeUtc().addSecs(fixedMeetingLead.count());
            return ScriptedResponse::json(200, calendarWithMeeting(kReplacedMeetingTitle, *fixedMeetingStart));
        }
        if (request.method == "PATCH") {
            ScriptedResponse accepted;
            accepted.status = 204;
            const qint64 end = request.header("upload-offset").toLongLong() + request.body.size();
            accepted.headers = {{"Upload-Offset", QByteArray::number(end)}, {"Tus-Resumable", "1.0.0"}};
            accepted.held = holdingUpload;
            return accepted;
        }
        if (request.method == "PUT")
            return ScriptedResponse{};
        return std::nullopt;
    });
}

// The program, started as scripts/run starts it, on the walk's desktop.
class RunningApplication {
public:
    // `keepLog`: the program's log (its standard error) is kept for the test to read instead of passed through.
    bool start(const QStringList& arguments = {}, bool keepLog = false)
    {
        m_process.setProcessEnvironment(test::WalkDesktop::instance()->environment());
        m_process.setProcessChannelMode(keepLog ? QProcess::ForwardedOutputChannel : QProcess::ForwardedChannels);
        m_process.start(test::applicationBinary(), arguments);
        return m_process.waitForStarted(30000);
    }
    ~RunningApplication()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    qint64 pid() const { return m_process.processId(); }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
};

class Walk : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        service = new test::FakeWebService;
        serviceStarted = service->start();
        answerAsTheService(*service);
    }
    static void TearDownTestSuite()
    {
        delete service;
        service = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(secretService && secretService->isRunning()) << "no Secret Service for the walk";
        ASSERT_TRUE(test::PulseAudioEnvironment::require());
        ASSERT_TRUE(serviceStarted) << "the fake web service could not listen";
        walk = test::WalkDesktop::instance();
        ASSERT_TRUE(walk);
        // Each walk meets a fresh desktop, whatever an earlier walk switched on.
        ASSERT_TRUE(walk->setAccessibilityEnabled(false)) << "the desktop's accessibility could not be switched off";
        installModels();
    }

    // Tiny checkpoints where a download puts the two speech models, written once for the program.
    static void installModels()
    {
        static bool installed = false;
        if (installed)
            return;
        static QTemporaryDir scratch;
        const test::TinyWhisperCheckpoint checkpoint;
        for (const char* variant : {ModelPaths::dictationVariant, ModelPaths::meetingVariant})
            checkpoint.writeVariant(scratch.filePath(QLatin1String(variant)), ModelPaths::speechRepositoryFolder(),
                                    QLatin1String(variant));
        installed = true;
    }

    // Starts the program and waits for its main window.
    void launch(RunningApplication& app)
    {
        ASSERT_TRUE(app.start()) << "the program did not start: " << app.process().errorString().toStdString();
        const QByteArray windows = walk->xserver().searchWindows({"--onlyvisible", "--name", "^Vesk Assistant$"},
                                                                 int(std::chrono::milliseconds(kWindowBound).count()));
        ASSERT_FALSE(windows.isEmpty()) << "no main window";
    }

    // The browser's callback reaches the program as a second launch, which hands it over; the program exchanges
    // the code with the service and keeps the token in the keyring.
    void signIn()
    {
        AppSettings::setApiBaseURL(service->baseUrl().toString());
        SettingsStore::setValue(SettingsKeys::connectPendingState, kPendingState);
        QProcess callback;
        callback.setProcessEnvironment(walk->environment());
        callback.start(test::applicationBinary(), {"veskassistant://connect?code=walk-c0de&state=" + kPendingState});
        ASSERT_TRUE(callback.waitForFinished(60000));
        ASSERT_EQ(callback.exitCode(), 0);
        ASSERT_TRUE(test::waitUntil([] {
            return test::runTask(Keychain::readString(Keychain::apiTokenService, Keychain::apiTokenAccount)) == kToken;
        }, kWindowBound)) << "the token never reached the keyring";
    }

    // Starts the program, signed in and with its models linked: done by the walk's first test, and done here when a
    // later test runs alone.
    void launchSignedInAndSetUp(RunningApplication& app)
    {
        launch(app);
        if (HasFatalFailure())
            return;
        if (test::runTask(Keychain::readString(Keychain::apiTokenService, Keychain::apiTokenAccount)) != kToken)
            signIn();
        if (HasFatalFailure())
            return;
        linkModels(app, 5s);
    }

    // Answers the model set-up when it shows within `bound`: what is missing is fetched (the models on disk are
    // kept), and the set-up lets go.
    void linkModels(RunningApplication& app, std::chrono::milliseconds bound)
    {
        const auto useInstalled = test::named(QStringLiteral("push button"), QStringLiteral("Download missing models"));
        const auto button = walk->awaitElement(app.pid(), useInstalled, bound);
        if (!button)
            return;
        walk->click(button->rect.center());
        ASSERT_TRUE(test::waitUntil([&] { return !walk->awaitElement(app.pid(), useInstalled, 1s); }, kWindowBound))
            << "the set-up stayed open once the models were ready";
    }

    // Presses Tab until the focused element is `wanted` ("role \"name\""); false when a round of a dozen never
    // reached it.
    bool tabTo(const QString& wanted)
    {
        for (int press = 0; press < 12; ++press) {
            walk->key(QStringLiteral("Tab"));
            if (test::waitUntil([&] { return walk->focused() == wanted; }, 2s))
                return true;
        }
        return false;
    }

    // Scrolls the main window's page with the wheel until the element lies inside the window, as a person reaching
    // for a button below the fold does; then clicks it.
    void scrollToAndClick(qint64 pid, const QString& role, const QString& name)
    {
        const std::optional<test::SeenElement> target = scrollTo(pid, role, name);
        ASSERT_TRUE(target) << "cannot reach " << name.toStdString();
        walk->click(target->rect.center());
    }

    // The place of the tallest vertical scroll bar showing inside `window`: the page's own.
    std::optional<QRect> tallestScrollBar(qint64 pid, const QRect& window)
    {
        std::optional<QRect> tallest;
        for (const test::SeenElement& e : walk->elements(pid)) {
            if (e.role == QStringLiteral("scroll bar") && e.rect.height() > e.rect.width() && window.contains(e.rect) &&
                (!tallest || e.rect.height() > tallest->height()))
                tallest = e.rect;
        }
        return tallest;
    }

    // Scrolls with the wheel until the element lies inside the main window; fails the test when it never does.
    std::optional<test::SeenElement> scrollTo(qint64 pid, const QString& role, const QString& name)
    {
        const auto window = walk->awaitElement(pid, test::named(QStringLiteral("filler"), QStringLiteral("Vesk Assistant")), kWindowBound);
        EXPECT_TRUE(window) << "no main window on the accessibility layer";
        if (!window)
            return std::nullopt;
        std::optional<test::SeenElement> target;
        for (int turn = 0; turn < 40; ++turn) {
            target = walk->awaitElement(pid, test::named(role, name), kWindowBound);
            EXPECT_TRUE(target) << "no " << role.toStdString() << " \"" << name.toStdString() << "\"";
            if (!target)
                return std::nullopt;
            if (window->rect.contains(target->rect))
                return target;
            // The wheel is turned over the page's scroll bar: over the page it would change whatever choice box
            // came under the pointer.
            const QPoint wheelAt = tallestScrollBar(pid, window->rect).value_or(window->rect).center();
            walk->xserver().run(QStringLiteral("xdotool"),
                                {"mousemove", QString::number(wheelAt.x()), QString::number(wheelAt.y()), "click", "--repeat", "10", "5"});
        }
        ADD_FAILURE() << name.toStdString() << " stays outside the window however far the page is scrolled";
        return std::nullopt;
    }

    // Clicks the showing element that matches; fails the test when none shows within the bound.
    test::SeenElement clickOn(qint64 pid, const QString& role, const QString& name)
    {
        const auto element = walk->awaitElement(pid, test::named(role, name), kWindowBound);
        EXPECT_TRUE(element) << "no " << role.toStdString() << " \"" << name.toStdString()
                             << "\" on screen; the program shows: " << walk->describe(pid).toStdString();
        if (!element)
            return {};
        walk->click(element->rect.center());
        return *element;
    }

    static inline test::FakeWebService* service = nullptr;
    static inline bool serviceStarted = false;
    test::WalkDesktop* walk = nullptr;
};

// Plays what espeak-ng says of `text` into a sink of the sound server, in the background.
std::unique_ptr<QProcess> speakInto(const QString& name, const QString& text, const char* sink)
{
    test::PulseAudioServer* pulse = test::PulseAudioEnvironment::server();
    const QString file = pulse->writeSpeech(name, text);
    if (file.isEmpty())
        return nullptr;
    return pulse->startPlaying(file, QLatin1String(sink));
}

// How many pixels of `area` in the picture at `path` stand out from the tray panel's colour by a third of the grey
// scale or more: the tray icon, when it can be seen.
int standingOutOfThePanel(const QString& path, const QRect& area)
{
    const QImage picture = QImage(path).copy(area);
    const int panel = qGray(test::WalkDesktop::panelColour().rgb());
    int count = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            count += std::abs(qGray(picture.pixel(x, y)) - panel) >= 85 ? 1 : 0;
    }
    return count;
}

}  // namespace

TEST_F(Walk, LiveMeetingWithBothVoicesThenQuitWhileRecording)
{
    RunningApplication app;
    ASSERT_TRUE(app.start({}, true)) << "the program did not start: " << app.process().errorString().toStdString();
    ASSERT_FALSE(walk->xserver().searchWindows({"--onlyvisible", "--name", "^Vesk Assistant$"},
                                               int(std::chrono::milliseconds(kWindowBound).count())).isEmpty())
        << "no main window";
    if (HasFatalFailure())
        return;
    signIn();
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(walk->awaitElement(app.pid(), test::named(QStringLiteral("label"), QStringLiteral("Connected to Vesk")), kWindowBound))
        << "the window does not say it is signed in; it shows: " << walk->describe(app.pid()).toStdString();
    walk->picture(QStringLiteral("app-signed-in"));

    // The tray panel is dark and no settings portal says so: the icon shows on it all the same.
    ASSERT_TRUE(test::waitUntil([&] { return !walk->trayIcon().isEmpty(); }, kWindowBound)) << "no tray icon";
    const QString tray = walk->picture(QStringLiteral("app-tray-on-dark-panel"));
    EXPECT_GE(standingOutOfThePanel(tray, walk->trayIcon()), 60) << "the tray icon does not show on the dark panel";

    clickOn(app.pid(), QStringLiteral("push button"), QStringLiteral("Start Meeting"));
    if (HasFailure())
        return;
    // A newcomer's first start: the models lie where a download puts them but are not linked yet.
    walk->picture(QStringLiteral("app-model-setup"));
    linkModels(app, kWindowBound);
    if (HasFatalFailure())
        return;
    clickOn(app.pid(), QStringLiteral("push button"), QStringLiteral("Start Meeting"));
    if (HasFailure())
        return;
    ASSERT_TRUE(walk->awaitElement(app.pid(), test::named(QStringLiteral("push button"), QStringLiteral("Stop")), kWindowBound))
        << "the meeting did not start; the program shows: " << walk->describe(app.pid()).toStdString();

    QElapsedTimer recording;
    recording.start();
    // Both sides talk: the local voice into what the microphone hears, the remote one into what the computer plays.
    auto me = speakInto(QStringLiteral("me"), kMeText, test::PulseAudioServer::microphoneSink);
    auto them = speakInto(QStringLiteral("them"), kThemText, test::PulseAudioServer::speakersSink);
    ASSERT_TRUE(me && them) << "espeak-ng or paplay failed: " << test::PulseAudioEnvironment::server()->error().toStdString();
    const auto spokenBy = [](const QString& speaker) {
        return [speaker](const test::SeenElement& e) {
            return e.role == QStringLiteral("list item") && e.name.startsWith(speaker + QStringLiteral(": ")) &&
                   e.name.size() > speaker.size() + 2;
        };
    };
    EXPECT_TRUE(walk->awaitElement(app.pid(), spokenBy(QStringLiteral("Me")), kSpeechBound))
        << "no text of the microphone's voice; the program shows: " << walk->describe(app.pid()).toStdString();
    EXPECT_TRUE(walk->awaitElement(app.pid(), spokenBy(QStringLiteral("Them")), kSpeechBound))
        << "no text of the computer's voice; the program shows: " << walk->describe(app.pid()).toStdString();
    test::waitUntil([&] { return me->state() == QProcess::NotRunning && them->state() == QProcess::NotRunning; }, kSpeechBound);
    walk->picture(QStringLiteral("app-meeting-both-voices"));

    // The tray's popover while recording, with its "…" menu open.
    ASSERT_FALSE(walk->trayIcon().isEmpty()) << "the tray host shows no icon: "
                                 << walk->xserver().run(QStringLiteral("xwininfo"), {"-root", "-tree"}).toStdString();
    // Qt leaves a popup's widgets out of the application's tree: the popover is walked with the keyboard, as
    // a person without a pointer would. A click while the host still places the icon opens nothing; it is
    // given again.
    const QString moreButton = QStringLiteral("push button \"\u2026\"");
    bool reached = false;
    for (int attempt = 0; attempt < 3 && !reached; ++attempt) {
        walk->click(walk->trayIcon().center());
        reached = tabTo(moreButton);
    }
    ASSERT_TRUE(reached) << "the popover's \"\u2026\" button never took the focus; last focused: "
                         << walk->focused().toStdString();
    walk->key(QStringLiteral("space"));
    walk->key(QStringLiteral("Down"));
    ASSERT_TRUE(test::waitUntil([&] { return walk->focused().startsWith(QStringLiteral("menu item")); }, kWindowBound))
        << "the \"\u2026\" menu did not open; last focused: " << walk->focused().toStdString();
    walk->picture(QStringLiteral("app-popover-more-menu-while-recording"));
    walk->key(QStringLiteral("Escape"));
    walk->key(QStringLiteral("Escape"));

    // Ctrl+Q in the main window while recording: the meeting is finished and saved before the program ends. A
    // meeting of some length, so that its finishing lasts long enough to be seen.
    test::waitUntil([&] { return recording.elapsed() > kMeetingLength.count(); }, kMeetingLength);
    const QByteArray mainWindow =
        walk->xserver().searchWindows({"--onlyvisible", "--name", "^Vesk Assistant$"}).split('\n').value(0);
    walk->xserver().run(QStringLiteral("xdotool"), {"windowactivate", "--sync", QString::fromLatin1(mainWindow)});
    walk->key(QStringLiteral("ctrl+q"));
    // Finishing a short meeting on tiny models takes about a second: the window is watched through the X
    // server, which answers at once, and pictured by the grabber that waits on the display the moment it shows
    // (a second window of the program's title).
    const auto windowsTitled = [&] {
        return walk->xserver().run(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Vesk Assistant$"})
            .trimmed().split('\n').size();
    };
    bool pictured = false;
    test::waitUntil([&] {
        if (app.process().state() == QProcess::NotRunning)
            return true;
        if (!pictured && windowsTitled() >= 2) {
            walk->picture(QStringLiteral("app-quit-while-recording"));
            pictured = true;
        }
        return false;
    }, kSpeechBound);
    EXPECT_TRUE(pictured) << "no quit progress window was seen";
    ASSERT_EQ(app.process().state(), QProcess::NotRunning) << "the program did not end after Ctrl+Q";
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 0);
    const QByteArray log = app.process().readAllStandardError();
    std::cerr << log.constData();

    QList<MeetingHistoryEntry> saved = MeetingHistoryStore::loadAll();
    if (log.contains("quitting anyway") && saved.isEmpty()) {
        // On a loaded machine the finishing may outlast the quit's wait: the program then leaves the meeting's live
        // text in its checkpoint, and the next start lists it in the history.
        RunningApplication next;
        launch(next);
        if (HasFatalFailure())
            return;
        test::waitUntil([&] { return !MeetingHistoryStore::loadAll().isEmpty(); }, kWindowBound);
        saved = MeetingHistoryStore::loadAll();
        next.process().terminate();
        EXPECT_TRUE(next.process().waitForFinished(60000)) << "the restarted program did not end on SIGTERM";
    }
    ASSERT_EQ(saved.size(), 1) << "the meeting recorded when Ctrl+Q came was not saved";
    QSet<QString> speakers;
    for (const PersistedTranscriptSegment& segment : MeetingHistoryStore::readSegments(saved.first().id)) {
        if (!segment.text.trimmed().isEmpty())
            speakers.insert(segment.speakerLabel);
    }
    EXPECT_TRUE(speakers.contains(QStringLiteral("Me")) && speakers.contains(QStringLiteral("Them")))
        << "speakers saved: " << QStringList(speakers.values()).join(", ").toStdString();
}

TEST_F(Walk, DictationIntoAnotherApplicationThenAScreenRecordingUploaded)
{
    RunningApplication app;
    launchSignedInAndSetUp(app);
    if (HasFatalFailure())
        return;

    // Another application with a text field in front; the program's hotkey (Right Alt, by keycode: one clean press
    // and release) starts a take, the voice speaks into the microphone, the hotkey ends it.
    test::LineProtocolProcess fields;
    ASSERT_TRUE(fields.start(QStringLiteral(VESK_TEST_FIELDS_APP), walk->environment(), "ready"))
        << fields.error().toStdString();
    ASSERT_TRUE(fields.request("focus plain", "focused")) << fields.error().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return walk->focusedIn(fields.processId()) == QStringLiteral("text \"plain\""); }, kWindowBound))
        << "the other application's field did not take the focus; focused: "
        << walk->focusedIn(fields.processId()).toStdString();
    const auto pressHotkey = [&] {
        walk->xserver().run(QStringLiteral("xdotool"), {"keydown", "108", "keyup", "108"});
    };
    const auto fieldText = [&] {
        return QJsonDocument::fromJson(fields.request("values", "values").value_or("{}")).object().value("plain").toString();
    };
    const auto dictate = [&](const char* listeningPicture) {
        pressHotkey();
        test::waitUntil([] { return false; }, 2s);
        if (listeningPicture)
            walk->picture(QLatin1String(listeningPicture));
        auto voice = speakInto(QStringLiteral("dictated"), kDictatedText, test::PulseAudioServer::microphoneSink);
        ASSERT_TRUE(voice) << "espeak-ng or paplay failed";
        test::waitUntil([&] { return voice->state() == QProcess::NotRunning; }, kSpeechBound);
        pressHotkey();
    };

    // The desktop's accessibility is off, as on a fresh desktop: the text is not typed; the card shows it, says
    // why and offers to switch accessibility on.
    ASSERT_FALSE(walk->accessibilityEnabled()) << "the walk starts with the desktop's accessibility off";
    dictate("app-dictation-listening");
    if (HasFatalFailure())
        return;
    const auto offer = walk->awaitElement(
        app.pid(), test::named(QStringLiteral("push button"), QStringLiteral("Switch On Accessibility")), kSpeechBound);
    ASSERT_TRUE(offer) << "no offer to switch accessibility on; the program shows: " << walk->describe(app.pid()).toStdString();
    EXPECT_TRUE(walk->awaitElement(app.pid(), test::named(QStringLiteral("label"), DictationMessages::allowAccessibility), kWindowBound))
        << "the card does not say why the text was not typed; the program shows: " << walk->describe(app.pid()).toStdString();
    EXPECT_TRUE(fieldText().isEmpty()) << "typed although the desktop's accessibility is off";
    walk->picture(QStringLiteral("app-dictation-accessibility-off"));
    walk->click(offer->rect.center());
    EXPECT_TRUE(walk->awaitElement(app.pid(), test::named(QStringLiteral("label"), DictationMessages::accessibilitySwitchedOn), kWindowBound))
        << "the card does not say accessibility is on; the program shows: " << walk->describe(app.pid()).toStdString();
    EXPECT_TRUE(walk->accessibilityEnabled()) << "the card's button did not switch the desktop's accessibility on";
    walk->picture(QStringLiteral("app-dictation-accessibility-switched-on"));

    // As the card says, the application that was open before starts again; then dictation types into it.
    fields.stop();
    ASSERT_TRUE(fields.start(QStringLiteral(VESK_TEST_FIELDS_APP), walk->environment(), "ready")) << fields.error().toStdString();
    ASSERT_TRUE(fields.request("focus plain", "focused")) << fields.error().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return walk->focusedIn(fields.processId()) == QStringLiteral("text \"plain\""); }, kWindowBound))
        << "the restarted application's field did not take the focus";
    const auto reportedDictations = [&] {
        QStringList texts;
        for (const test::RecordedRequest& request : service->requests()) {
            if (request.path == QStringLiteral("/api/recorder/dictation"))
                texts << QJsonDocument::fromJson(request.body).object().value(QStringLiteral("text")).toString();
        }
        return texts;
    };
    const qsizetype reportedBefore = reportedDictations().size();
    dictate(nullptr);
    if (HasFatalFailure())
        return;
    QString typed;
    ASSERT_TRUE(test::waitUntil([&] {
        typed = fieldText();
        return !typed.isEmpty();
    }, kSpeechBound)) << "nothing arrived in the other application's field";
    // What arrived is what the program says it dictated (the text it sends the service); a failed attempt to
    // write through the accessibility layer before the paste may have left a piece of its own in front.
    QString dictated;
    ASSERT_TRUE(test::waitUntil([&] {
        const QStringList reported = reportedDictations();
        dictated = reported.size() > reportedBefore ? reported.constLast() : QString();
        return !dictated.isEmpty();
    }, kSpeechBound)) << "the program never reported the dictation to the service";
    ASSERT_TRUE(test::waitUntil([&] {
        typed = fieldText();
        return typed.endsWith(dictated.trimmed());
    }, kWindowBound)) << "the field holds " << typed.size() << " characters, not the " << dictated.size() << " dictated";
    walk->picture(QStringLiteral("app-dictation-result-panel"));
    fields.stop();

    // A screen recording: the section, a take through pause and resume, stop, the trim editor and the upload.
    clickOn(app.pid(), QStringLiteral("list item"), QStringLiteral("Screen record"));
    test::waitUntil([] { return false; }, 2s);
    walk->picture(QStringLiteral("app-screen-record-section"));
    scrollToAndClick(app.pid(), QStringLiteral("push button"), QStringLiteral("Start recording"));
    if (HasFatalFailure())
        return;
    const auto button = [](const char* name) { return test::named(QStringLiteral("push button"), QLatin1String(name)); };
    ASSERT_TRUE(walk->awaitElement(app.pid(), button("Pause"), kWindowBound))
        << "the take did not start; the program shows: " << walk->describe(app.pid()).toStdString();
    // Some seconds on screen, with the voice in the microphone, then a pause and more after it.
    auto narration = speakInto(QStringLiteral("narration"), kDictatedText, test::PulseAudioServer::microphoneSink);
    test::waitUntil([&] { return narration && narration->state() == QProcess::NotRunning; }, kSpeechBound);
    walk->picture(QStringLiteral("app-screen-recording"));
    clickOn(app.pid(), QStringLiteral("push button"), QStringLiteral("Pause"));
    ASSERT_TRUE(walk->awaitElement(app.pid(), button("Resume"), kWindowBound)) << "the take did not pause";
    walk->picture(QStringLiteral("app-screen-recording-paused"));
    clickOn(app.pid(), QStringLiteral("push button"), QStringLiteral("Resume"));
    ASSERT_TRUE(walk->awaitElement(app.pid(), button("Pause"), kWindowBound)) << "the take did not resume";
    test::waitUntil([] { return false; }, 3s);
    clickOn(app.pid(), QStringLiteral("push button"), QStringLiteral("Stop"));
    ASSERT_TRUE(walk->awaitElement(app.pid(), button("Upload to Vesk"), kSpeechBound))
        << "no trim editor after Stop; the program shows: " << walk->describe(app.pid()).toStdString();
    test::waitUntil([] { return false; }, 3s);
    const QString trimEditor = walk->picture(QStringLiteral("app-screen-recording-trim-editor"));
    // The player's time ("0:00") is drawn over the take: it stands out there as the page's labels do on the page.
    const auto time = walk->awaitElement(app.pid(), [](const test::SeenElement& e) {
        static const QRegularExpression playerTime(QStringLiteral("^\\d+:\\d\\d$"));
        return e.role == QStringLiteral("label") && playerTime.match(e.name).hasMatch();
    }, kWindowBound);
    EXPECT_TRUE(time) << "no player time on the trim editor; the program shows: " << walk->describe(app.pid()).toStdString();
    if (time) {
        EXPECT_GE(test::inkContrastOnItsGround(QImage(trimEditor).copy(time->rect)), test::smallTextContrast)
            << "the player's time " << time->name.toStdString() << " is too faint on the take";
    }
    holdingUpload = true;
    scrollToAndClick(app.pid(), QStringLiteral("push button"), QStringLiteral("Upload to Vesk"));
    if (HasFatalFailure())
        return;
    const bool uploading = walk->awaitElement(
        app.pid(), test::named(QStringLiteral("label"), QStringLiteral("Uploading to Vesk\u2026")), kWindowBound).has_value();
    walk->picture(QStringLiteral("app-screen-recording-uploading"));
    holdingUpload = false;
    service->releaseHeld();
    EXPECT_TRUE(uploading) << "the page did not say the upload was under way";
    const auto completed = [&] {
        for (const test::RecordedRequest& request : service->requests()) {
            if (request.path == QStringLiteral("/api/recorder/videos/vid-1/complete"))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(test::waitUntil(completed, kSpeechBound))
        << "the upload never completed; the program shows: " << walk->describe(app.pid()).toStdString();
    EXPECT_TRUE(walk->awaitElement(app.pid(), test::named(QStringLiteral("label"), QStringLiteral("Uploaded")), kWindowBound))
        << "the page does not say the take was uploaded; it shows: " << walk->describe(app.pid()).toStdString();
    walk->picture(QStringLiteral("app-screen-recording-uploaded"));
    // What reached the video host is the whole saved take, and the same file went to the signed storage.
    QByteArray sentToHost;
    QByteArray stored;
    for (const test::RecordedRequest& request : service->requests()) {
        if (request.method == "PATCH" && request.path.startsWith(QStringLiteral("/tus/")))
            sentToHost += request.body;
        if (request.method == "PUT" && request.path == QStringLiteral("/store/video"))
            stored = request.body;
    }
    EXPECT_GT(sentToHost.size(), 1000) << "the take's bytes did not reach the video host";
    EXPECT_EQ(sentToHost, stored) << "the host and the storage were sent different files";
}

TEST_F(Walk, ReminderAndPrepSheetQuickNoteOfflineActivityAndAbout)
{
    // A meeting about to start is on the calendar when the program first asks; the notes service is down.
    meetingSoon = true;
    notesUnreachable = true;
    // Activity tracking reads other applications through the accessibility layer: this newcomer has switched the
    // desktop's accessibility on (the dictation walk does it from the result card).
    ASSERT_TRUE(walk->setAccessibilityEnabled(true)) << "the desktop's accessibility could not be switched on";
    RunningApplication app;
    launchSignedInAndSetUp(app);
    if (HasFatalFailure())
        return;

    // The reminder toast names the meeting; its prep button opens the meeting's prep sheet.
    const auto namesTheMeeting = [](const test::SeenElement& e) {
        return e.role == QStringLiteral("label") && e.name.contains(kSoonMeetingTitle);
    };
    const auto toast = walk->awaitElement(app.pid(), namesTheMeeting, kWindowBound);
    ASSERT_TRUE(toast) << "no reminder names the meeting about to start; the program shows: "
                       << walk->describe(app.pid()).toStdString();
    EXPECT_TRUE(walk->awaitElement(app.pid(), [](const test::SeenElement& e) {
        return e.role == QStringLiteral("label") && e.name.startsWith(QStringLiteral("Meeting in "));
    }, kWindowBound)) << "the toast does not say when the meeting starts";
    walk->picture(QStringLiteral("app-reminder-toast"));
    meetingSoon = false;
    clickOn(app.pid(), QStringLiteral("push button"), QStringLiteral("Add Prep"));
    if (HasFailure())
        return;
    ASSERT_TRUE(walk->awaitElement(app.pid(), test::named(QStringLiteral("label"), QStringLiteral("Meeting prep")), kWindowBound))
        << "no prep sheet after the toast's prep button; the program shows: "
                      << walk->describe(app.pid()).toStdString();
    EXPECT_TRUE(walk->awaitElement(app.pid(), namesTheMeeting, kWindowBound)) << "the prep sheet does not name the meeting";
    test::waitUntil([] { return false; }, 2s);
    walk->picture(QStringLiteral("app-prep-sheet"));
    walk->key(QStringLiteral("Escape"));

    // A quick note from Home: the panel listens at once, hears the voice, and the note is saved with the service
    // out of reach.
    clickOn(app.pid(), QStringLiteral("list item"), QStringLiteral("Home"));
    clickOn(app.pid(), QStringLiteral("push button"), QString::fromLatin1(NotePanelTexts::title));
    if (HasFailure())
        return;
    ASSERT_TRUE(walk->awaitElement(app.pid(), test::named(QStringLiteral("label"), QString::fromUtf8(NotePanelTexts::recording)), kSpeechBound))
        << "the note panel does not record; the program shows: " << walk->describe(app.pid()).toStdString();
    auto voice = speakInto(QStringLiteral("note"), kNoteText, test::PulseAudioServer::microphoneSink);
    ASSERT_TRUE(voice) << "espeak-ng or paplay failed";
    test::waitUntil([&] { return voice->state() == QProcess::NotRunning; }, kSpeechBound);
    walk->picture(QStringLiteral("app-note-panel-dictating"));
    clickOn(app.pid(), QStringLiteral("push button"), QString::fromUtf8(NotePanelTexts::stopRecording));
    ASSERT_TRUE(test::waitUntil([] {
        const std::optional<NoteDraft> draft = NoteDraftStore::load();
        return draft && !draft->content.trimmed().isEmpty();
    }, kSpeechBound)) << "the note panel never wrote down what it heard";
    clickOn(app.pid(), QStringLiteral("push button"), QString::fromUtf8(NotePanelTexts::save));
    const auto waiting = walk->awaitElement(app.pid(), test::named(QStringLiteral("label"), QString::fromUtf8(NotePanelTexts::waitingToSend)), kWindowBound);
    EXPECT_TRUE(waiting) << "the panel does not say the note waits to be sent; it shows: "
                         << walk->describe(app.pid()).toStdString();
    const QList<Note> queued = PendingNotesStore::load();
    ASSERT_EQ(queued.size(), 1) << "pending-notes.json does not hold the note";
    EXPECT_FALSE(queued.first().content.trimmed().isEmpty());
    const auto save = walk->awaitElement(app.pid(), test::named(QStringLiteral("push button"), QString::fromUtf8(NotePanelTexts::save)), kWindowBound);
    ASSERT_TRUE(save) << "the panel left the screen or lost its Save after the failed save";
    const QRect screen = walk->screen();
    EXPECT_TRUE(screen.contains(save->rect) && (!waiting || screen.contains(waiting->rect)))
        << "the panel's Save or message is off the screen";
    walk->picture(QStringLiteral("app-note-panel-after-offline-save"));
    clickOn(app.pid(), QStringLiteral("list item"), QStringLiteral("Notes"));
    EXPECT_TRUE(walk->awaitElement(app.pid(), test::named(QStringLiteral("label"), QStringLiteral("1 note(s) saved locally, waiting to sync.")), kWindowBound))
        << "the Notes section does not show the note waiting; it shows: " << walk->describe(app.pid()).toStdString();
    test::waitUntil([] { return false; }, 1s);
    walk->picture(QStringLiteral("app-notes-waiting"));
    clickOn(app.pid(), QStringLiteral("push button"), QString::fromUtf8(NotePanelTexts::discard));

    // Activity tracking: the consent sheet, then a sample of another application in front.
    clickOn(app.pid(), QStringLiteral("list item"), QStringLiteral("Activity"));
    scrollToAndClick(app.pid(), QStringLiteral("push button"), QStringLiteral("Review activity tracking\u2026"));
    if (HasFatalFailure())
        return;
    const auto enable = walk->awaitElement(app.pid(), test::named(QStringLiteral("check box"), QStringLiteral("Enable activity tracking")), kWindowBound);
    ASSERT_TRUE(enable) << "no consent sheet; the program shows: " << walk->describe(app.pid()).toStdString();
    test::waitUntil([] { return false; }, 1s);
    walk->picture(QStringLiteral("app-activity-consent-sheet"));
    walk->click(enable->rect.center());
    clickOn(app.pid(), QStringLiteral("push button"), QStringLiteral("Continue"));
    test::LineProtocolProcess other;
    ASSERT_TRUE(other.start(QStringLiteral(VESK_TEST_FIELDS_APP), walk->environment(), "ready")) << other.error().toStdString();
    ASSERT_TRUE(other.request("focus plain", "focused")) << other.error().toStdString();
    const auto sampleShown = walk->awaitElement(app.pid(), [](const test::SeenElement& e) {
        return e.name == QStringLiteral("Latest sample");
    }, kSpeechBound);
    EXPECT_TRUE(sampleShown) << "the activity pane never showed a sample; it shows: " << walk->describe(app.pid()).toStdString();
    other.stop();
    const QByteArray mainWindow =
        walk->xserver().searchWindows({"--onlyvisible", "--name", "^Vesk Assistant$"}).split('\n').value(0);
    walk->xserver().run(QStringLiteral("xdotool"), {"windowactivate", "--sync", QString::fromLatin1(mainWindow)});
    test::waitUntil([] { return false; }, 1s);
    walk->picture(QStringLiteral("app-activity-pane-with-sample"));

    // Settings: this desktop has no notification server, and the reminders' row says what that means.
    clickOn(app.pid(), QStringLiteral("list item"), QStringLiteral("Settings"));
    ASSERT_FALSE(walk->notificationServerAnswers());
    const QString noService = LinuxWording::apply(
        QStringLiteral("Optional: allow notifications in System Settings for reminders when the app isn't running."));
    EXPECT_TRUE(scrollTo(app.pid(), QStringLiteral("label"), noService))
        << "the reminders' row does not say the desktop has no notification service";
    test::waitUntil([] { return false; }, 1s);
    walk->picture(QStringLiteral("app-settings-no-notification-service"));

    // About, at the foot of Settings.
    const auto about = scrollTo(app.pid(), QStringLiteral("label"), QStringLiteral("About this build"));
    if (!about)
        walk->picture(QStringLiteral("app-about-out-of-reach"));
    ASSERT_TRUE(about) << "the program shows: " << walk->describe(app.pid()).toStdString();
    EXPECT_TRUE(walk->awaitElement(app.pid(), [](const test::SeenElement& e) {
        return e.role == QStringLiteral("label") && e.name.startsWith(QStringLiteral("VeskAssistant "));
    }, kWindowBound)) << "About does not show the version";
    EXPECT_TRUE(walk->awaitElement(app.pid(), test::named(QStringLiteral("label"), QFileInfo(test::applicationBinary()).canonicalFilePath()), kWindowBound))
        << "About does not show where the program runs from; it shows: " << walk->describe(app.pid()).toStdString();
    walk->picture(QStringLiteral("app-about"));
}

// The service stops under a signed-in program: the first request that fails turns the sidebar's footer from
// "Connected to Vesk" to the program's sentence, without the platform's words about the connection.
TEST_F(Walk, TheFooterWithTheServiceStopped)
{
    // A service of this walk's own, which it stops; the shared one stays for the other walks.
    auto own = std::make_unique<test::FakeWebService>();
    ASSERT_TRUE(own->start()) << "a second fake web service could not listen";
    answerAsTheService(*own);
    const auto restore = qScopeGuard([] { AppSettings::setApiBaseURL(service->baseUrl().toString()); });
    AppSettings::setApiBaseURL(own->baseUrl().toString());
    test::runTask(Keychain::save(Keychain::apiTokenService, Keychain::apiTokenAccount, kToken));
    RunningApplication app;
    launch(app);
    if (HasFatalFailure())
        return;
    linkModels(app, 5s);
    if (HasFatalFailure())
        return;
    const auto connected = test::named(QStringLiteral("label"), QStringLiteral("Connected to Vesk"));
    ASSERT_TRUE(walk->awaitElement(app.pid(), connected, kWindowBound))
        << "the footer does not say it is connected; the program shows: " << walk->describe(app.pid()).toStdString();

    own.reset();
    // A person goes on: the Notes section asks the service for the recent notes.
    clickOn(app.pid(), QStringLiteral("list item"), QStringLiteral("Notes"));
    const QString cannotReach = QStringLiteral("Signed in \u2014 Vesk can't be reached.");
    EXPECT_TRUE(walk->awaitElement(app.pid(), test::named(QStringLiteral("label"), cannotReach), kWindowBound))
        << "the footer does not say the service cannot be reached; the program shows: "
        << walk->describe(app.pid()).toStdString();
    EXPECT_FALSE(walk->awaitElement(app.pid(), connected, 1s)) << "the footer still says it is connected";
    EXPECT_FALSE(walk->awaitElement(app.pid(), [](const test::SeenElement& e) {
        return e.name.contains(QStringLiteral("refused"), Qt::CaseInsensitive);
    }, 1s)) << "the platform's words show: " << walk->describe(app.pid()).toStdString();
    test::waitUntil([] { return false; }, 1s);
    walk->picture(QStringLiteral("app-footer-service-stopped"));
}

TEST_F(Walk, AReminderReplacedWhileShownThenHomesPrep)
{
    // A reminder replaced while it is on screen: the second toast is whole, in the top right of the screen.
    meetingFixed = true;
    fixedMeetingStart.reset();
    RunningApplication app;
    launchSignedInAndSetUp(app);
    if (HasFatalFailure())
        return;
    const auto labelled = [](const QString& start) {
        return [start](const test::SeenElement& e) {
            return e.role == QStringLiteral("label") && e.name.startsWith(start);
        };
    };
    EXPECT_TRUE(walk->awaitElement(app.pid(), labelled(QStringLiteral("Meeting in 2 min")), kWindowBound))
        << "no toast for the meeting about to start; the program shows: " << walk->describe(app.pid()).toStdString();
    const auto second = walk->awaitElement(app.pid(), labelled(QStringLiteral("Meeting in 1 min")), kWindowBound);
    ASSERT_TRUE(second) << "the one-minute reminder did not come; the program shows: "
                        << walk->describe(app.pid()).toStdString();
    // What a reader sees once the replacement's events have run.
    test::waitUntil([] { return false; }, 1s);
    const QRect screen = walk->screen();
    QStringList outside;
    int seen = 0;
    for (const test::SeenElement& e : walk->elements(app.pid())) {
        const bool ofTheToast = e.name.startsWith(QStringLiteral("Meeting in ")) || e.name.contains(kReplacedMeetingTitle)
                                || e.name == QStringLiteral("Start Recording") || e.name == QStringLiteral("Add Prep");
        if (!ofTheToast || e.rect.isEmpty())
            continue;
        ++seen;
        if (!screen.contains(e.rect))
            outside << e.role + QStringLiteral(" \"") + e.name + QStringLiteral("\"");
    }
    walk->picture(QStringLiteral("app-reminder-toast-replaced"));
    EXPECT_GE(seen, 4) << "the toast's title, body and buttons are not all shown";
    EXPECT_TRUE(outside.isEmpty()) << "off the screen: " << outside.join(QStringLiteral(", ")).toStdString();

    // Home's "Prep" on the upcoming meeting's card lands on that meeting's prep sheet.
    clickOn(app.pid(), QStringLiteral("list item"), QStringLiteral("Home"));
    clickOn(app.pid(), QStringLiteral("push button"), QStringLiteral("Prep"));
    if (HasFailure())
        return;
    EXPECT_TRUE(walk->awaitElement(app.pid(), test::named(QStringLiteral("label"), QStringLiteral("Meeting prep")), kWindowBound))
        << "Home's Prep did not open the prep sheet; the program shows: " << walk->describe(app.pid()).toStdString();
    EXPECT_TRUE(walk->awaitElement(app.pid(), [](const test::SeenElement& e) {
        return e.role == QStringLiteral("label") && e.name.contains(kReplacedMeetingTitle);
    }, kWindowBound)) << "the prep sheet does not name the meeting";
    test::waitUntil([] { return false; }, 1s);
    walk->picture(QStringLiteral("app-home-prep-sheet"));
    meetingFixed = false;
}

// Start Recording on a reminder's toast, clicked with the pointer: the meeting starts, the toast goes, and no
// reminder for that meeting follows, neither the one-minute reminder due meanwhile nor a notice at a later poll.
TEST_F(Walk, StartRecordingOnAReminderToastStartsTheMeetingAndNoReminderFollows)
{
    meetingFixed = true;
    fixedMeetingStart.reset();
    fixedMeetingLead = kRecordedMeetingLead;
    const auto restore = qScopeGuard([] {
        meetingFixed = false;
        fixedMeetingLead = kReplacedMeetingLead;
    });
    RunningApplication app;
    launchSignedInAndSetUp(app);
    if (HasFatalFailure())
        return;
    // A reminder's title, "Meeting in <n> min"; not Home's "Meeting in progress".
    const auto reminder = [](const test::SeenElement& e) {
        static const QRegularExpression title(QStringLiteral("^Meeting in \\d+ min$"));
        return e.role == QStringLiteral("label") && title.match(e.name).hasMatch();
    };
    ASSERT_TRUE(walk->awaitElement(app.pid(), test::named(QStringLiteral("label"), QStringLiteral("Meeting in 2 min")),
                                   kWindowBound))
        << "no toast for the meeting about to start; the program shows: " << walk->describe(app.pid()).toStdString();
    ASSERT_TRUE(fixedMeetingStart);
    clickOn(app.pid(), QStringLiteral("push button"), QStringLiteral("Start Recording"));
    if (HasFailure())
        return;
    // Home, where the program stays, turns to the meeting under way.
    const auto stop = test::named(QStringLiteral("push button"), QStringLiteral("Stop Meeting"));
    ASSERT_TRUE(walk->awaitElement(app.pid(), stop, kWindowBound))
        << "Start Recording on the toast did not start the meeting; the program shows: "
        << walk->describe(app.pid()).toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return !walk->awaitElement(app.pid(), reminder, 1s); }, 10s))
        << "the toast stays after its Start Recording";
    walk->picture(QStringLiteral("app-meeting-started-from-toast"));

    // Until the meeting has begun, past its one-minute reminder and a poll's notice, no reminder shows.
    const QDateTime quietUntil = fixedMeetingStart->addSecs(5);
    std::optional<test::SeenElement> followed;
    while (!followed && QDateTime::currentDateTimeUtc() < quietUntil)
        followed = walk->awaitElement(app.pid(), reminder, 2s);
    EXPECT_FALSE(followed) << "a reminder for the meeting being recorded: \"" << followed->name.toStdString() << "\"";
    if (followed)
        walk->picture(QStringLiteral("app-reminder-while-recording"));

    // The meeting is ended as a person would, so that the next walk finds no meeting left unfinished.
    clickOn(app.pid(), QStringLiteral("push button"), QStringLiteral("Stop Meeting"));
    EXPECT_TRUE(test::waitUntil([&] { return !walk->awaitElement(app.pid(), stop, 1s); }, kWindowBound))
        << "the meeting did not stop; the program shows: " << walk->describe(app.pid()).toStdString();
}
