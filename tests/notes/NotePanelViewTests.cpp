// The note panel offscreen: its texts and states over a real note session, its keys, and the window's placement,
// reuse and close.
#include "Artefacts.h"
#include "NoteSessionFixture.h"
#include "WidgetFit.h"

#include "notes/NoteDraftStore.h"
#include "notes/PendingNotesStore.h"
#include "notes/views/FloatingNotePanelController.h"
#include "notes/views/FloatingNotePanelView.h"
#include "notes/views/NotePanelTexts.h"
#include "QuietDesktopWindows.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>

using namespace vesk;
using namespace std::chrono_literals;
using test::ScriptedAnswer;

namespace {

class NotePanelViewTest : public test::NoteSessionTest {
protected:
    void SetUp() override
    {
        NoteSessionTest::SetUp();
        controller = std::make_unique<FloatingNotePanelController>(*session, meeting, desktop);
        session->setPanel(*controller);
    }
    void TearDown() override
    {
        controller.reset();
        NoteSessionTest::TearDown();
    }

    FloatingNotePanelView* view() const { return controller->view(); }
    QPushButton* button(const QString& text) const
    {
        for (QPushButton* found : view()->findChildren<QPushButton*>()) {
            if (found->text() == text)
                return found;
        }
        return nullptr;
    }
    QStringList visibleLabels() const
    {
        QStringList texts;
        for (QLabel* label : view()->findChildren<QLabel*>()) {
            if (label->isVisibleTo(view()) && !label->text().isEmpty())
                texts.append(label->text());
        }
        return texts;
    }
    QString dotColour() const
    {
        const auto* dot = view()->findChild<QLabel*>(QStringLiteral("statusDot"));
        return dot ? dot->property("dotColour").toString() : QStringLiteral("no status dot");
    }
    QWidget* clientArea() const { return view()->findChild<QStackedWidget*>()->currentWidget(); }

    test::QuietDesktopWindows desktop;
    std::unique_ptr<FloatingNotePanelController> controller;
};

TEST_F(NotePanelViewTest, SaveNeedsVisibleTextAndThePlaceholderGoesWithIt)
{
    session->present();
    ASSERT_NE(view(), nullptr);
    const QString placeholder = QStringLiteral("Type here, or speak \u2014 text appears when you stop recording.");
    EXPECT_TRUE(visibleLabels().contains(placeholder));
    EXPECT_TRUE(visibleLabels().contains(QStringLiteral("New Note")));
    ASSERT_NE(button(QStringLiteral("Save")), nullptr);
    session->setContent(QStringLiteral(" \n  "));
    EXPECT_FALSE(button(QStringLiteral("Save"))->isEnabled());
    EXPECT_TRUE(visibleLabels().contains(placeholder));
    QTest::keyClicks(view()->editor(), QStringLiteral("x"));
    EXPECT_EQ(session->content(), QStringLiteral(" \n  x"));
    EXPECT_TRUE(button(QStringLiteral("Save"))->isEnabled());
    EXPECT_FALSE(visibleLabels().contains(placeholder));
    EXPECT_TRUE(button(QStringLiteral("Discard"))->isEnabled());
}

TEST_F(NotePanelViewTest, TheHeaderFollowsTheTakeAndTheButtonsItsStages)
{
    installSpeech();
    session->present();
    ASSERT_TRUE(test::waitUntil([&] { return session->isDictating() && !session->isLoadingModel(); }));
    QPushButton* toggle = button(QStringLiteral("Stop recording"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isEnabled());
    advance(2000ms);
    advance(2000ms);
    EXPECT_TRUE(test::waitUntil([&] { return visibleLabels().contains(QStringLiteral("Mic stalled")); }));
    EXPECT_EQ(dotColour(), QStringLiteral("orange"));
    speak(3200);
    // The buffer and its level hop from the capture thread one after the other: the text may change first.
    EXPECT_TRUE(test::waitUntil([&] { return dotColour() == QStringLiteral("red"); }));
    EXPECT_TRUE(visibleLabels().contains(QStringLiteral("Recording")));

    script->standing = ScriptedAnswer::text(QStringLiteral("call the bank"), 3000ms);
    speak(16000);
    toggle->click();
    ASSERT_TRUE(test::waitUntil([&] { return script->calls.size() == 1; }));
    EXPECT_TRUE(session->isTranscribingChunk());
    ASSERT_NE(button(QStringLiteral("Resume recording")), nullptr);
    EXPECT_FALSE(button(QStringLiteral("Resume recording"))->isEnabled()) << "disabled while the take is recognised";
    advance(3000ms);
    ASSERT_TRUE(test::waitUntil([&] { return !session->isTranscribingChunk(); }));
    EXPECT_EQ(view()->editor()->toPlainText(), QStringLiteral("Call the bank"));
    EXPECT_TRUE(button(QStringLiteral("Resume recording"))->isEnabled());

    serviceUp(300ms);
    button(QStringLiteral("Save"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return session->isSaving() && !posts().isEmpty(); }));
    ASSERT_NE(button(QStringLiteral("Saving\u2026")), nullptr);
    EXPECT_FALSE(button(QStringLiteral("Saving\u2026"))->isEnabled());
    EXPECT_FALSE(button(QStringLiteral("Resume recording"))->isEnabled());
    ASSERT_TRUE(test::waitUntil([&] { return !session->isPresented(); }));
}

// Offline, as a newcomer meets it: the panel listens, the note is typed and saved. The note waits in the offline
// queue, the panel stays on screen with Save and the whole message, and says the note waits to be sent.
TEST_F(NotePanelViewTest, SavingOfflineQueuesTheNoteAndThePanelSaysSoOnScreen)
{
    installSpeech();
    serviceDown();
    session->present();
    ASSERT_TRUE(test::waitUntil([&] { return session->isDictating() && !session->isLoadingModel(); }));
    QTest::keyClicks(view()->editor(), QStringLiteral("Buy stamps"));
    button(QStringLiteral("Save"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return !session->isSaving() && session->isWaitingToSend(); }));

    const QList<Note> queued = PendingNotesStore::load();
    ASSERT_EQ(queued.size(), 1) << "the note is not in the offline queue";
    EXPECT_EQ(queued.first().content, QStringLiteral("Buy stamps"));
    EXPECT_EQ(session->pendingNotesCount(), 1);
    EXPECT_TRUE(session->isPresented());
    EXPECT_TRUE(visibleLabels().contains(
        QStringLiteral("Saved on this computer \u2014 it will be sent to Vesk when it can be reached.")));

    NotePanelWindow* window = controller->window();
    test::settle();
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(free.contains(window->frameGeometry())) << "the panel reaches off the screen";
    const QStringList faults = test::widgetsThatDoNotFit(*window);
    EXPECT_TRUE(faults.isEmpty()) << test::fitReport(faults).toStdString();
    QPushButton* save = button(QStringLiteral("Save"));
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(window->rect().contains(QRect(save->mapTo(window, QPoint(0, 0)), save->size())));
    // The message is read, not guessed at: its ink stands out from the panel at least 3:1.
    QLabel* message = nullptr;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->isVisible() && label->text() == QString::fromUtf8(NotePanelTexts::waitingToSend))
            message = label;
    }
    ASSERT_NE(message, nullptr);
    EXPECT_GE(test::inkContrast(*message, window->palette().color(QPalette::Window)), 3.0)
        << "the message is too faint to read";
    test::saveArtefact(*window, QStringLiteral("walk"), QStringLiteral("note-panel-after-offline-save"));
}

// Saved with the service out of reach, the note waits on this computer and the panel's message says only that: no
// "Vesk can't be reached." above it (the main window says it already), nor the platform's words about the
// connection. The client row, whose clients could not be loaded for the same reason, keeps its own sentence.
TEST_F(NotePanelViewTest, SavingWithTheServiceOutOfReachSaysOnlyThatTheNoteWaits)
{
    serviceOutOfReach();
    ASSERT_FALSE(unreachableBase->isEmpty()) << "no loopback port could be taken";
    const QString unreachable = QStringLiteral("Vesk can't be reached.");
    meeting.setWorkspace(VeskWorkspace{QStringLiteral("ws"), {}, {}, QStringLiteral("work")});
    meeting.setLoadState(SessionLoadState::failed(unreachable));
    session->present();
    QTest::keyClicks(view()->editor(), QStringLiteral("Call the bank"));
    button(QStringLiteral("Save"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return !session->isSaving() && session->isWaitingToSend(); }));
    EXPECT_EQ(session->saveError(), std::nullopt);
    test::settle();
    const QStringList shown = visibleLabels();
    EXPECT_EQ(shown.count(QString::fromUtf8(NotePanelTexts::waitingToSend)), 1) << shown.join(" | ").toStdString();
    EXPECT_EQ(shown.count(unreachable), 1) << "said other than once, by the client row: " << shown.join(" | ").toStdString();
    EXPECT_EQ(qobject_cast<QLabel*>(clientArea())->text(), unreachable);
    for (const QString& text : shown)
        EXPECT_FALSE(text.contains(QStringLiteral("refused"), Qt::CaseInsensitive)) << text.toStdString();
    test::saveArtefact(*controller->window(), QStringLiteral("walk"), QStringLiteral("note-panel-service-out-of-reach"));
}

// The panel opens on a quiet room: it records and waits for a voice, it does not call the microphone stalled.
TEST_F(NotePanelViewTest, AQuietRoomIsNotAStalledMicrophone)
{
    installSpeech();
    session->present();
    ASSERT_TRUE(test::waitUntil([&] { return session->isDictating() && !session->isLoadingModel(); }));
    const QByteArray quiet(3200, '\0');
    for (int pass = 0; pass < 5; ++pass) {
        ASSERT_TRUE(audio.deliver(quiet));
        ASSERT_TRUE(test::waitUntil([&] { return session->lastBufferAt() == Clock::shared().now(); }));
        advance(1000ms);
    }
    test::settle();
    EXPECT_TRUE(visibleLabels().contains(QStringLiteral("Recording")));
    EXPECT_FALSE(visibleLabels().contains(QStringLiteral("Mic stalled")));
    test::saveArtefact(*controller->window(), QStringLiteral("walk"), QStringLiteral("note-panel-dictating"));
}

TEST_F(NotePanelViewTest, TheClientAreaFollowsTheWorkspaceKindAndTheLoad)
{
    meeting.clientList = {VeskClientOption{QStringLiteral("client-1"), QStringLiteral("Acme"), {}},
                          VeskClientOption{QStringLiteral("client-2"), QStringLiteral("Brightwell"), {}}};
    session->present();
    const QString generalOnly = QStringLiteral("General note \u2014 clients are available for work workspaces.");
    const struct {
        std::optional<QString> kind;
        bool chooser;
    } kinds[] = {{std::nullopt, true}, {QStringLiteral("work"), true}, {QStringLiteral("property"), true},
                 {QStringLiteral("business"), true}, {QStringLiteral("Work"), false}, {QStringLiteral("personal"), false}};
    for (const auto& row : kinds) {
        SCOPED_TRACE(row.kind.value_or(QStringLiteral("none")).toStdString());
        meeting.setWorkspace(row.kind ? std::optional(VeskWorkspace{QStringLiteral("ws"), {}, {}, *row.kind}) : std::nullopt);
        auto* chooser = qobject_cast<QComboBox*>(clientArea());
        EXPECT_EQ(chooser != nullptr, row.chooser);
        if (!row.chooser) {
            EXPECT_EQ(qobject_cast<QLabel*>(clientArea())->text(), generalOnly);
        }
    }
    meeting.setWorkspace(std::nullopt);
    auto* chooser = qobject_cast<QComboBox*>(clientArea());
    ASSERT_NE(chooser, nullptr);
    ASSERT_EQ(chooser->count(), 3);
    EXPECT_EQ(chooser->itemText(0), QStringLiteral("General note"));
    EXPECT_EQ(chooser->itemText(2), QStringLiteral("Brightwell"));
    chooser->activated(2);
    EXPECT_EQ(session->selectedClientPickerID(), QStringLiteral("client-2"));
    meeting.setClients({meeting.clientList.first()});
    EXPECT_EQ(session->selectedClientPickerID(), QString()) << "a client no longer listed resets the choice";

    meeting.setLoadState(SessionLoadState::loading());
    EXPECT_TRUE(visibleLabels().contains(QStringLiteral("Loading clients\u2026")));
    meeting.setLoadState(SessionLoadState::failed(QStringLiteral("Vesk API token not set.")));
    EXPECT_EQ(qobject_cast<QLabel*>(clientArea())->text(), QStringLiteral("Vesk API token not set."));
}

TEST_F(NotePanelViewTest, TypingRemovesTheRestoredNoticeAndReturnSavesAndEscapeDiscards)
{
    NoteDraft draft;
    draft.content = QStringLiteral("Call the bank");
    draft.updatedAt = QDateTime::currentDateTimeUtc();
    NoteDraftStore::save(draft);
    session->present();
    EXPECT_TRUE(visibleLabels().contains(QStringLiteral("Restored unsaved draft.")));
    QTest::keyClicks(view()->editor(), QStringLiteral("!"));
    EXPECT_FALSE(visibleLabels().contains(QStringLiteral("Restored unsaved draft.")));

    QTest::keyClick(view()->editor(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(session->content(), QStringLiteral("Call the bank!\n")) << "Shift+Return breaks the line";
    QTest::keyClick(view()->editor(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return !session->isPresented(); }));
    EXPECT_EQ(postedContents(), QStringList{QStringLiteral("Call the bank!")});

    session->present();
    session->setContent(QStringLiteral("Scratch"));
    QTest::keyClick(view()->editor(), Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !session->isPresented(); }));
    EXPECT_EQ(posts().size(), 1);
    EXPECT_EQ(NoteDraftStore::load(), std::nullopt);
}

TEST_F(NotePanelViewTest, ThePanelOpensTopRightIsReusedAndReturnsWhereItWasLeft)
{
    session->present();
    NotePanelWindow* window = controller->window();
    ASSERT_NE(window, nullptr);
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(window->pos(), QPoint(free.right() + 1 - 360 - 24, free.top() + 80));
    // 380 high, or as high as the content needs at 360 wide where the fonts make it taller: never cut.
    EXPECT_EQ(window->width(), 360);
    EXPECT_GE(window->height(), 380);
    EXPECT_TRUE(test::widgetsThatDoNotFit(*window).isEmpty()) << test::fitReport(test::widgetsThatDoNotFit(*window)).toStdString();
    EXPECT_EQ(desktop.marked, 1);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowDoesNotAcceptFocus);

    const QPointer<FloatingNotePanelView> firstView = view();
    window->move(100, 120);
    test::runTask(session->discard());
    EXPECT_FALSE(window->isVisible());
    session->present();
    EXPECT_EQ(controller->window(), window) << "one panel for the process";
    EXPECT_TRUE(firstView.isNull()) << "a new view on every showing";
    EXPECT_NE(view(), nullptr);
    EXPECT_EQ(window->pos(), QPoint(100, 120));

    // The window manager's close runs the close sequence: the draft is kept, the panel is closed.
    session->setContent(QStringLiteral("Keep me"));
    window->close();
    ASSERT_TRUE(test::waitUntil([&] { return !session->isPresented(); }));
    ASSERT_TRUE(NoteDraftStore::load().has_value());
    EXPECT_EQ(NoteDraftStore::load()->content, QStringLiteral("Keep me"));
}

// Opened from a window in front (the main window's Notes section), the panel leaves that window in view when a
// corner of the screen allows: it does not sit over "New Note".
TEST_F(NotePanelViewTest, ThePanelOpensClearOfTheWindowItWasAskedFrom)
{
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget asking;
    asking.setGeometry(free.right() + 1 - 300, free.top() + 20, 300, 250);
    asking.show();
    QApplication::setActiveWindow(&asking);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&asking));
    session->present();
    NotePanelWindow* window = controller->window();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->frameGeometry().intersects(asking.frameGeometry()))
        << "the panel covers the window it was asked from";
    EXPECT_TRUE(free.contains(window->frameGeometry()));
}

}  // namespace
