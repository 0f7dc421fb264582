// Return and Escape in the meeting pane on a real desktop: a meeting recorded from the private sound server, shown
// in its own window and in the main window's Meeting section, runs in a child process on an X server under
// openbox; this program clicks and types into it with xdotool, as a user does, and reads back what the meeting
// did: its status, its speaker names, its title and date, and whether its audio files grew.
#include "ChildCommands.h"
#include "ChildRole.h"
#include "EventLoop.h"
#include "FakeMeetingWindowServices.h"
#include "FakeSpeakerModels.h"
#include "KeysDesktopTest.h"
#include "LinuxBackends.h"
#include "LiveMeetingRig.h"
#include "PulseAudioEnvironment.h"
#include "QtPrinters.h"
#include "app/mainwindow/MainWindowNavigation.h"
#include "app/mainwindow/MainWindowServices.h"
#include "app/mainwindow/MainWindowView.h"
#include "meeting/account/TaskDraft.h"
#include "meeting/transcript/TranscriptPersistence.h"
#include "meeting/session/TranscriptionSession.h"
#include "meetingwindow/MeetingDetailsBlock.h"
#include "meetingwindow/MeetingTranscriptPane.h"
#include "meetingwindow/TranscriptBubbleDelegate.h"
#include "meetingwindow/TranscriptListModel.h"
#include "meetingwindow/TranscriptListView.h"
#include "meetingwindow/TranscriptWindowPages.h"
#include "meetingwindow/TranscriptWindowView.h"
#include "speech/SpeechEngines.h"
#include "speech/models/ModelPaths.h"
#include "speech/speakers/SpeakerDiarizationService.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QWindow>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

[[maybe_unused]] test::PulseAudioEnvironment* const pulseAudio = test::PulseAudioEnvironment::install();

const QString meetingRole = QStringLiteral("meeting-pane-keys");
// Where the child shows the meeting: "window" (its own window) or "main" (the main window's Meeting section).
constexpr auto placeVariable = "VESK_TEST_MEETING_PLACE";
const QString initialTitle = QStringLiteral("Weekly sync");
const QString initialDate = QStringLiteral("2026-12-16");
const QString workspaceID = QStringLiteral("w1");
constexpr auto startBound = test::keysStartBound;
constexpr auto changeBound = test::keysChangeBound;

QString statusWord(const SessionStatus& status)
{
    switch (status.kind()) {
    case SessionStatus::Kind::idle:
        return QStringLiteral("idle");
    case SessionStatus::Kind::loadingModel:
        return QStringLiteral("loadingModel");
    case SessionStatus::Kind::recording:
        return QStringLiteral("recording");
    case SessionStatus::Kind::processing:
        return QStringLiteral("processing");
    case SessionStatus::Kind::paused:
        return QStringLiteral("paused");
    case SessionStatus::Kind::error:
        return QStringLiteral("error");
    }
    return {};
}

// The bytes of the meeting's audio files (the microphone's and the system audio's) together.
qint64 audioBytes()
{
    const std::optional<QString> folder = TranscriptPersistence::recordingsDirectory();
    if (!folder)
        return -1;
    qint64 total = 0;
    for (const QFileInfo& file : QDir(*folder).entryInfoList({QStringLiteral("*.pcm")}, QDir::Files))
        total += file.size();
    return total;
}

// The main window's Meeting section as the application fills it: the meeting view in its embedded form.
class MeetingSection final : public MainWindowPanes {
public:
    MeetingSection(TranscriptionSession& session, MeetingWindowServices& services)
        : m_session(session), m_services(services)
    {
    }
    QWidget* meeting() override { return new TranscriptWindowView(m_session, m_services, true); }

private:
    TranscriptionSession& m_session;
    MeetingWindowServices& m_services;
};

// Tall enough that the transcript shows its three lines under the meeting's details.
constexpr QSize transcriptWindowSize(560, 720);

TranscriptSegment segment(const QString& label, const QString& text, int seconds, std::optional<qint64> them)
{
    TranscriptSegment made;
    made.speakerLabel = label;
    made.text = text;
    made.date = QDateTime::currentDateTimeUtc().addSecs(seconds - 600);
    made.themSpeakerIndex = them;
    return made;
}

// The child: a meeting recorded from the sound server, stopped (paused) with a transcript of two remote speakers
// and the user, shown where VESK_TEST_MEETING_PLACE says. Answers "ready <window id>", then for "state" the
// meeting's state as JSON, for "where <target>" the screen point of a target ("title", "date", "bubble <row>",
// "transcript": the list under its rows), and "pause"/"record" stop and resume the meeting directly.
int runMeeting()
{
    const bool inMainWindow = qEnvironmentVariable(placeVariable) == QLatin1String("main");
    test::SignedInDesktopChild signedIn;
    if (!signedIn.start(QStringLiteral("vesk-keys-token")))
        return 1;
    for (const char* variant : {ModelPaths::dictationVariant, ModelPaths::meetingVariant}) {
        const QString folder = ModelPaths::defaultSpeechModelFolder(QString::fromLatin1(variant));
        for (const QString& component : ModelPaths::speechModelComponents())
            QDir().mkpath(folder + QLatin1Char('/') + component + QStringLiteral(".mlmodelc"));
    }
    auto clips = std::make_shared<test::ClipLibrary>();
    auto recognizers = std::make_shared<test::ClipRecognizerFactory>(clips);
    auto speakers = std::make_shared<test::FakeSpeakerModels>();
    speakers->installed = true;
    SpeechEngines::install({recognizers, speakers, {}});
    SpeakerDiarizationService diarization(test::diarizationEnvironment(
        std::make_shared<test::OneSpeakerDiarizerFactory>(), signedIn.home.path() + QStringLiteral("/OnDeviceModels")));
    auto session = std::make_unique<TranscriptionSession>(recognizers, speakers, test::linuxAudio(),
                                                          test::linuxSleepInhibitor());
    session->wire({.diarization = &diarization});
    const auto statusIs = [&](SessionStatus::Kind kind) { return session->status().kind() == kind; };

    test::runTask(session->startMeeting());
    if (!test::waitUntil([&] { return statusIs(SessionStatus::Kind::recording); }, startBound)) {
        test::answerLine(QStringLiteral("failed the meeting did not record: ") + session->status().label());
        return 1;
    }
    session->stopMeeting();
    if (!test::waitUntil([&] { return statusIs(SessionStatus::Kind::paused); }, startBound)) {
        test::answerLine(QStringLiteral("failed the meeting did not pause: ") + session->status().label());
        return 1;
    }
    session->run().setTitle(initialTitle);
    session->run().setMeetingDate(initialDate);
    session->transcript().setSegments({segment(QStringLiteral("Them"), QStringLiteral("Shall we start?"), 0, 1),
                                       segment(QStringLiteral("Them"), QStringLiteral("The budget is ready."), 10, 2),
                                       segment(QStringLiteral("Me"), QStringLiteral("Thanks, both."), 20, {})});
    session->themSpeakerRegistry().registerThemSpeakerIDs(session->transcript().segments());
    session->transcript().relabel(true);
    // A work workspace with two clients: the details' client picker, and the contacts the naming row offers.
    TaskDraft& draft = session->taskDraft();
    draft.setWorkspaces({{workspaceID, QStringLiteral("acme-work"), QStringLiteral("Work"), QStringLiteral("work")}});
    draft.setWorkspacesLoadState(SessionLoadState::loaded());
    draft.setSelectedWorkspacePickerID(workspaceID);
    draft.setClients({{QStringLiteral("c1"), QStringLiteral("Ann"), std::nullopt},
                      {QStringLiteral("c2"), QStringLiteral("Cy"), std::nullopt}});
    draft.setClientsLoadState(SessionLoadState::loaded());

    test::FakeMeetingWindowServices services;
    MainWindowNavigation navigation;
    MeetingSection panes(*session, services);
    std::unique_ptr<QWidget> window;
    if (inMainWindow) {
        MainWindowServices mainServices;
        mainServices.session = session.get();
        mainServices.navigation = &navigation;
        mainServices.panes = &panes;
        navigation.setPendingMainWindowSection(MainWindowSection::meeting);
        window = std::make_unique<MainWindowView>(mainServices);
    } else {
        window = std::make_unique<TranscriptWindowView>(*session, services, false);
        window->resize(transcriptWindowSize);
    }
    test::HandledKeys handled({Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape});
    qApp->installEventFilter(&handled);
    window->show();
    // The meeting view of either place; the main window makes its section's view when it is shown.
    const auto view = [&]() -> TranscriptWindowView* {
        return inMainWindow ? window->findChild<TranscriptWindowView*>() : static_cast<TranscriptWindowView*>(window.get());
    };
    if (!test::waitUntil([&] { return view() && view()->pages().meetingPane().transcriptList().isVisible(); }, startBound)) {
        test::answerLine(QStringLiteral("failed the meeting pane did not show"));
        return 1;
    }
    test::answerLine(QStringLiteral("ready %1").arg(window->winId()));

    return test::serveCommands([&](const QString& command) {
        TranscriptWindowView* shown = view();
        MeetingTranscriptPane& pane = shown->pages().meetingPane();
        TranscriptListView& list = pane.transcriptList();
        if (command == QLatin1String("state")) {
            QJsonArray labels;
            for (int row = 0; row < list.transcriptModel().segments().size(); ++row)
                labels.append(list.transcriptModel().index(row).data(TranscriptListModel::speakerLabelRole).toString());
            const QWidget* focus = QApplication::focusWidget();
            const QJsonObject state{{"status", statusWord(session->status())},
                                    {"naming", session->namingEdit().editingThemSpeakerIndex().has_value()},
                                    {"labels", labels},
                                    {"title", pane.detailsBlock().titleField()->text()},
                                    {"date", pane.detailsBlock().dateField()->text()},
                                    {"focus", focus ? focus->objectName() + QLatin1Char(':')
                                                          + QString::fromLatin1(focus->metaObject()->className())
                                                    : QString()},
                                    {"audioBytes", audioBytes()},
                                    {"keys", handled.count()},
                                    {"popup", QApplication::activePopupWidget() != nullptr},
                                    {"client", session->taskDraft().selectedClientPickerID()}};
            test::answerLine(QStringLiteral("state ")
                             + QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact)));
        } else if (command.startsWith(QLatin1String("where "))) {
            const QStringList words = command.split(QLatin1Char(' '));
            std::optional<QPoint> point;
            if (words[1] == QLatin1String("title"))
                point = pane.detailsBlock().titleField()->mapToGlobal(pane.detailsBlock().titleField()->rect().center());
            else if (words[1] == QLatin1String("date"))
                point = pane.detailsBlock().dateField()->mapToGlobal(pane.detailsBlock().dateField()->rect().center());
            else if (words[1] == QLatin1String("contactMenu") || words[1] == QLatin1String("clientMenu")) {
                // The naming row comes with the click on a bubble just sent: once it is on screen.
                const QWidget* menu = nullptr;
                test::waitUntil([&] {
                    menu = shown->findChild<QComboBox*>(words[1]);
                    return menu && menu->isVisible();
                }, changeBound);
                if (menu && menu->isVisible())
                    point = menu->mapToGlobal(menu->rect().center());
            } else if (words[1] == QLatin1String("item") && words.size() == 3) {
                // An item of the open list, once it is on screen.
                QComboBox* menu = nullptr;
                test::waitUntil([&] {
                    const QWidget* popup = QApplication::activePopupWidget();
                    menu = popup ? qobject_cast<QComboBox*>(popup->parentWidget()) : nullptr;
                    return menu && popup->windowHandle() && popup->windowHandle()->isExposed();
                }, changeBound);
                const int row = menu ? menu->findText(words[2]) : -1;
                if (row >= 0) {
                    QAbstractItemView* items = menu->view();
                    const QRect rect = items->visualRect(menu->model()->index(row, 0));
                    point = items->viewport()->mapToGlobal(rect.center());
                }
            } else if (words[1] == QLatin1String("transcript"))
                point = list.viewport()->mapToGlobal(QPoint(list.viewport()->width() / 2, list.viewport()->height() - 8));
            else if (words[1] == QLatin1String("bubble") && words.size() == 3) {
                list.doItemsLayout();
                const QModelIndex index = list.transcriptModel().index(words[2].toInt());
                list.scrollTo(index);
                const QRectF bubble = list.bubbleDelegate().geometry(QRectF(list.visualRect(index)), index).bubble;
                point = list.viewport()->mapToGlobal(bubble.center().toPoint());
            }
            test::answerLine(point ? QStringLiteral("where %1 %2").arg(point->x()).arg(point->y())
                                   : QStringLiteral("where none"));
        } else if (command == QLatin1String("pause")) {
            session->stopMeeting();
            test::answerLine(QStringLiteral("done"));
        } else if (command == QLatin1String("record")) {
            session->resumeMeeting();
            test::answerLine(QStringLiteral("done"));
        }
    });
}

[[maybe_unused]] const bool meetingRegistered = test::registerChildRole(meetingRole, runMeeting);

struct MeetingState {
    QString status;
    bool naming = false;
    QStringList labels;
    QString title;
    QString date;
    QString focus;
    qint64 audioBytes = -1;
    int keys = 0;
    bool popup = false;
    QString client;
};

// One user's step: a click on a target of the pane, keys pressed, or text typed.
struct Step {
    enum class Kind { click, key, type, popupOpen, press, release } kind;
    QString argument;
};
Step click(const QString& target) { return {Step::Kind::click, target}; }
Step key(const QString& name) { return {Step::Kind::key, name}; }
Step type(const QString& text) { return {Step::Kind::type, text}; }
// Waits until the list the click before opened is on screen: keys sent before go to the closed menu.
Step popupOpen() { return {Step::Kind::popupOpen, QString()}; }
// The mouse's button pressed on a target, and released on one: a drag from the one to the other.
Step press(const QString& target) { return {Step::Kind::press, target}; }
Step release(const QString& target) { return {Step::Kind::release, target}; }

MeetingState meetingState(const QJsonObject& object)
{
    MeetingState read;
    read.status = object[QStringLiteral("status")].toString();
    read.naming = object[QStringLiteral("naming")].toBool();
    for (const QJsonValue& label : object[QStringLiteral("labels")].toArray())
        read.labels.append(label.toString());
    read.title = object[QStringLiteral("title")].toString();
    read.date = object[QStringLiteral("date")].toString();
    read.focus = object[QStringLiteral("focus")].toString();
    read.audioBytes = object[QStringLiteral("audioBytes")].toInteger(-1);
    read.keys = object[QStringLiteral("keys")].toInt();
    read.popup = object[QStringLiteral("popup")].toBool();
    read.client = object[QStringLiteral("client")].toString();
    return read;
}

class MeetingPaneKeysTest : public test::KeysDesktopTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        test::KeysDesktopTest::SetUp();
        ASSERT_TRUE(test::PulseAudioEnvironment::require());
        countedKeys = {QStringLiteral("Return"), QStringLiteral("Escape")};
    }

    std::optional<MeetingState> meetingNow()
    {
        const std::optional<QJsonObject> object = state();
        return object ? std::optional<MeetingState>(meetingState(*object)) : std::nullopt;
    }
    QString statusNow()
    {
        const std::optional<MeetingState> now = meetingNow();
        return now ? now->status : QStringLiteral("<no answer>");
    }
    bool awaitStatus(const QString& status)
    {
        return test::waitUntil([&] { return statusNow() == status; }, changeBound);
    }
    void perform(const Step& step)
    {
        switch (step.kind) {
        case Step::Kind::click:
            clickAt(step.argument);
            break;
        case Step::Kind::press:
            pointerAt(step.argument, QStringLiteral("mousedown"));
            break;
        case Step::Kind::release:
            pointerAt(step.argument, QStringLiteral("mouseup"));
            break;
        case Step::Kind::key:
            pressKey(step.argument);
            break;
        case Step::Kind::type:
            typeText(step.argument);
            break;
        case Step::Kind::popupOpen:
            ASSERT_TRUE(test::waitUntil([&] {
                const std::optional<MeetingState> now = meetingNow();
                return now && now->popup;
            }, changeBound)) << "the list did not open";
            // Its place is asked once it is exposed: then it has the keyboard too.
            ASSERT_NE(child.request("where item Cy", "where").value_or(QByteArray()).trimmed(), "none");
            break;
        }
    }
    // The meeting is in `status` and stays so while the microphone hears something; its files grow exactly while it
    // records.
    void expectLeftAs(const MeetingState& handled, const QString& status)
    {
        EXPECT_EQ(handled.status, status) << "focus: " << handled.focus.toStdString();
        const qint64 before = handled.audioBytes;
        playIntoTheMicrophone();
        if (status == QLatin1String("paused")) {
            const std::optional<MeetingState> later = meetingNow();
            ASSERT_TRUE(later.has_value());
            EXPECT_EQ(later->status, status);
            EXPECT_EQ(later->audioBytes, before) << "the paused meeting's audio files grew";
        } else {
            EXPECT_TRUE(test::waitUntil([&] {
                const std::optional<MeetingState> later = meetingNow();
                return later && later->audioBytes > before;
            }, changeBound)) << "the recording meeting's audio files did not grow";
            EXPECT_EQ(statusNow(), status);
        }
    }
    // The meeting's window of this test's place, started and the active one.
    void openTheMeetingsWindow()
    {
        const std::optional<QByteArray> ready = startChild(meetingRole, placeVariable, GetParam());
        ASSERT_TRUE(ready.has_value()) << child.error().toStdString();
        const QString window = QString::fromUtf8(*ready).trimmed();
        ASSERT_TRUE(test::waitUntil([&] { return xdotool({QStringLiteral("getactivewindow")}) == window; }, 30s))
            << "the meeting's window is not the active one";
    }
    // Sound into the microphone for a while: what a recording meeting would add to its files.
    void playIntoTheMicrophone()
    {
        test::PulseAudioServer& pulse = *test::PulseAudioEnvironment::server();
        const QString tone = pulse.writeTone(QStringLiteral("heard"), 440, 1.5, 0.5);
        ASSERT_FALSE(tone.isEmpty()) << pulse.error().toStdString();
        ASSERT_TRUE(pulse.play(tone, QString::fromLatin1(test::PulseAudioServer::microphoneSink)));
    }
};

TEST_P(MeetingPaneKeysTest, ReturnAndEscapeBelongToTheFocusedFieldAndOtherwiseResumeAndStop)
{
    ASSERT_NO_FATAL_FAILURE(openTheMeetingsWindow());

    const QString paused = QStringLiteral("paused");
    const QString recording = QStringLiteral("recording");
    // In order: each case starts where the one before left the focus; the meeting is put into the case's status
    // directly when it is not there yet.
    const struct {
        const char* name;
        QString before;
        QList<Step> steps;
        QString after;
        std::optional<QStringList> labels = std::nullopt;
        std::optional<QString> title = std::nullopt;
        std::optional<QString> date = std::nullopt;
    } cases[] = {
        {"just opened, no click: Return resumes", paused, {key("Return")}, recording},
        {"Escape on the transcript stops", recording, {click("transcript"), key("Escape")}, paused},
        {"a tap on a bubble, a name typed and Return: the name is saved, the meeting stays paused", paused,
         {click("bubble 1"), type("Ana"), key("Return")}, paused,
         QStringList{"Speaker 1", "Ana", "Me"}},
        {"after the name is committed, Return resumes", paused, {key("Return")}, recording},
        {"the title typed and Return twice: still paused", paused,
         {click("title"), key("ctrl+a"), type("Budget review"), key("Return"), key("Return")}, paused, std::nullopt,
         QStringLiteral("Budget review")},
        {"the date typed and Return twice: still paused", paused,
         {click("date"), key("ctrl+a"), type("2026-12-01"), key("Return"), key("Return")}, paused, std::nullopt,
         std::nullopt, QStringLiteral("2026-12-01")},
        {"Return with the focus on the transcript resumes", paused, {click("transcript"), key("Return")}, recording},
        {"Escape in the title field while recording: still recording", recording,
         {click("title"), key("Escape")}, recording, std::nullopt, QStringLiteral("Budget review")},
        {"Escape in the name field while recording closes the naming: still recording", recording,
         {click("bubble 0"), type("Bo"), key("Escape")}, recording, QStringList{"Speaker 1", "Ana", "Me"}},
        {"after the naming closed, Escape stops", recording, {key("Escape")}, paused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (statusNow() != c.before) {
            ASSERT_TRUE(child.request(c.before == paused ? "pause" : "record", "done"));
            ASSERT_TRUE(awaitStatus(c.before)) << statusNow().toStdString();
        }
        for (const Step& step : c.steps)
            perform(step);
        const std::optional<QJsonObject> handledState = awaitKeysHandled();
        ASSERT_TRUE(handledState.has_value()) << "the keys were not handled";
        const std::optional<MeetingState> handled = meetingState(*handledState);
        EXPECT_FALSE(handled->naming) << "the naming row is still open";
        if (c.labels) {
            EXPECT_EQ(handled->labels, *c.labels);
        }
        if (c.title) {
            EXPECT_EQ(handled->title, *c.title);
        }
        if (c.date) {
            EXPECT_EQ(handled->date, *c.date);
        }
        if (c.after != c.before) {
            EXPECT_TRUE(awaitStatus(c.after)) << "now " << statusNow().toStdString();
            continue;
        }
        // The meeting was left as it was: its status holds while the microphone hears something, and its files
        // grow exactly while it records.
        expectLeftAs(*handled, c.after);
    }
    child.stop();
}

TEST_P(MeetingPaneKeysTest, AKeyInAnOpenListActsInTheListOnly)
{
    countedKeys.clear();
    ASSERT_NO_FATAL_FAILURE(openTheMeetingsWindow());

    const QString paused = QStringLiteral("paused");
    const QString recording = QStringLiteral("recording");
    // In order, each from where the one before left the pane; the meeting is put into the case's status directly.
    // The first click moves the pointer away from where an earlier test may have left it: xdotool's synchronous
    // move to the point the pointer is already at never ends.
    const struct {
        const char* name;
        QString before;
        QList<Step> steps;
        QString after;
        bool naming;
        QStringList labels;
    } cases[] = {
        {"paused, the contact menu open, Down and Return: the contact is chosen, the naming stays open, still paused",
         paused, {click("transcript"), click("bubble 0"), click("contactMenu"), popupOpen(), key("Down"), key("Return")},
         paused, true,
         {"Ann", "Speaker 2", "Me"}},
        {"a further Return commits the naming as Done: still paused", paused, {key("Return")}, paused, false,
         {"Ann", "Speaker 2", "Me"}},
        {"recording, Escape in the open client picker: the list closes, still recording", recording,
         {click("clientMenu"), popupOpen(), key("Escape")}, recording, false, {"Ann", "Speaker 2", "Me"}},
        {"recording, Escape in the open contact menu: the list closes, the naming stays open, still recording",
         recording, {click("bubble 1"), click("contactMenu"), popupOpen(), key("Escape")}, recording, true,
         {"Ann", "Speaker 2", "Me"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (statusNow() != c.before) {
            ASSERT_TRUE(child.request(c.before == paused ? "pause" : "record", "done"));
            ASSERT_TRUE(awaitStatus(c.before)) << statusNow().toStdString();
        }
        for (const Step& step : c.steps)
            perform(step);
        // A key that closes a list reaches no window of the meeting: what it did is waited for instead.
        std::optional<MeetingState> now;
        test::waitUntil([&] {
            now = meetingNow();
            return now && !now->popup && now->labels == c.labels && now->naming == c.naming;
        }, changeBound);
        ASSERT_TRUE(now.has_value());
        const MeetingState handled = *now;
        EXPECT_FALSE(handled.popup) << "the list is still open";
        EXPECT_EQ(handled.naming, c.naming);
        EXPECT_EQ(handled.labels, c.labels);
        EXPECT_EQ(handled.client, QString()) << "a client was chosen";
        expectLeftAs(handled, c.after);
    }
    child.stop();
}

// A contact picked with the mouse in the naming row's menu, as a user picks it: a click opens the list and a click
// on the contact chooses it, or the button pressed on the menu is released on the contact. Either applies the
// contact at once and leaves the naming row open and the meeting paused. The contact is clicked once the list is on
// screen, as a user sees it first: a click sent before the list shows lands on the pane beneath it and closes the
// list with nothing picked.
TEST_P(MeetingPaneKeysTest, AMousePickInTheContactMenuTakes)
{
    countedKeys.clear();
    ASSERT_NO_FATAL_FAILURE(openTheMeetingsWindow());
    const struct {
        const char* name;
        QList<Step> steps;
        QStringList labels;
    } cases[] = {
        {"a click opens the list, a click on Ann picks her",
         {click("transcript"), click("bubble 0"), click("contactMenu"), popupOpen(), click("item Ann")},
         {"Ann", "Speaker 2", "Me"}},
        {"pressed on the menu, released on Cy",
         {click("transcript"), click("bubble 1"), press("contactMenu"), popupOpen(), release("item Cy")},
         {"Ann", "Cy", "Me"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Step& step : c.steps)
            perform(step);
        std::optional<MeetingState> now;
        test::waitUntil([&] {
            now = meetingNow();
            return now && !now->popup && now->labels == c.labels;
        }, changeBound);
        ASSERT_TRUE(now.has_value());
        EXPECT_FALSE(now->popup) << "the list is still open";
        EXPECT_EQ(now->labels, c.labels) << "the pick did not take";
        EXPECT_TRUE(now->naming) << "the naming row closed";
        expectLeftAs(*now, QStringLiteral("paused"));
        // Done, as a further Return would: the next case opens another speaker's row.
        pressKey(QStringLiteral("Return"));
        ASSERT_TRUE(test::waitUntil([&] {
            now = meetingNow();
            return now && !now->naming;
        }, changeBound)) << "the naming row did not close";
    }
    child.stop();
}

INSTANTIATE_TEST_SUITE_P(Places, MeetingPaneKeysTest, ::testing::Values("window", "main"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "main" ? "MainWindowMeetingSection" : "MeetingWindow";
                         });

}  // namespace
