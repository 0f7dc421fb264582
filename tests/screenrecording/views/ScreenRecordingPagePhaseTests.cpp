#include "Artefacts.h"
#include "ScreenRecordingPageRig.h"
#include "WidgetFit.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QPlainTextEdit>
#include <functional>
#include <string_view>

namespace vesk::test {
namespace {

using namespace std::chrono_literals;

const QString kIntro = QStringLiteral("Record your screen with webcam and mic. Stop opens a quick trim, then upload keeps "
                                      "an editable master in Vesk for cuts, zooms, and transcript edits.");
const QString kSetupHelp = QStringLiteral("Preview matches what will be recorded. A red outline marks the display during "
                                          "capture (not saved in the video). Use the floating timer to pause or stop.");
const QString kWebcamHint = QStringLiteral("Webcam appears bottom-right in the recording, same as this preview.");
const QString kLiveHelp = QStringLiteral("Use the floating timer bubble on the recorded display to pause or stop. When "
                                         "you stop, this page opens the trim editor automatically.");
const QString kWayland = QStringLiteral("Screen recording needs an X11 session: this is a Wayland session, where a "
                                        "program cannot record the screen this way yet.");
const QString kWaylandHelp = QStringLiteral("To record the screen, log in to an X11 session (screen recording needs one), "
                                            "then come back to this page. Saved recordings can still be edited and "
                                            "uploaded here.");
const QString kStartFailure = QStringLiteral("The capture could not start.");
const QStringList kSetupTexts{QStringLiteral("Preview"), kWebcamHint, QStringLiteral("Display"), QStringLiteral("Quality"),
                              QStringLiteral("Best UI text clarity"), QStringLiteral("Webcam bubble"),
                              QStringLiteral("Microphone"), QStringLiteral("Generate transcript after recording"),
                              kSetupHelp, QStringLiteral("Start recording")};
const QStringList kSavedTakeTexts{QStringLiteral("Recent recordings"), QStringLiteral("Demo take"), QStringLiteral("Edit"),
                                  QStringLiteral("Delete")};

// The page in one phase: how the session gets there, what the page then shows and what it must not show.
struct PhaseCase {
    const char* name;
    std::function<void(ScreenRecordingPageTest&)> drive;
    QStringList shown;
    QStringList absent;
};

// Runs `drive` and keeps what the page showed while the session was in `phase`, which it leaves at once.
QStringList shownDuring(ScreenRecordingPageTest& t, const ScreenRecordingPhase& phase, const std::function<void()>& drive)
{
    QStringList seen;
    const QMetaObject::Connection watch =
        QObject::connect(t.session.get(), &ScreenRecordingSession::phaseChanged, t.page.get(), [&] {
            if (t.session->phase() == phase)
                seen = t.shownTexts();
        });
    drive();
    QObject::disconnect(watch);
    return seen;
}

const QList<PhaseCase> kPhaseCases{
    {"idle", [](ScreenRecordingPageTest&) {}, kSetupTexts + kSavedTakeTexts,
     {QStringLiteral("No display available"), QStringLiteral("Preparing\u2026"), QStringLiteral("Pause"),
      QStringLiteral("Open System Settings"), QStringLiteral("Open Camera settings")}},
    {"failed",
     [](ScreenRecordingPageTest& t) {
         t.recorder.startError = std::make_exception_ptr(Error(kStartFailure));
         t.click(QStringLiteral("Start recording"));
         t.pass(1s);
     },
     kSetupTexts + kSavedTakeTexts + QStringList{kStartFailure},
     {QStringLiteral("Recording"), QStringLiteral("Preparing\u2026")}},
    {"permissionRequired",
     [](ScreenRecordingPageTest& t) {
         t.recorder.unavailable = kWayland;
         t.showAgain();
     },
     QStringList{kWayland, kWaylandHelp} + kSavedTakeTexts,
     kSetupTexts + QStringList{QStringLiteral("Open System Settings"), QStringLiteral("No display available")}},
    {"recording", [](ScreenRecordingPageTest& t) { t.startTake(); },
     {QStringLiteral("Recording"), QStringLiteral("00:00"), kLiveHelp, QStringLiteral("Pause"), QStringLiteral("Stop")},
     kSetupTexts + kSavedTakeTexts + QStringList{QStringLiteral("Paused"), QStringLiteral("Resume")}},
    {"paused",
     [](ScreenRecordingPageTest& t) {
         t.startTake();
         t.pass(2s);
         t.click(QStringLiteral("Pause"));
     },
     {QStringLiteral("Paused"), QStringLiteral("00:02"), kLiveHelp, QStringLiteral("Resume"), QStringLiteral("Stop")},
     kSetupTexts + QStringList{QStringLiteral("Recording"), QStringLiteral("Pause")}},
    {"trimming",
     [](ScreenRecordingPageTest& t) {
         t.startTake();
         t.stopTake();
     },
     {QStringLiteral("Title"), QStringLiteral("Trim"), QStringLiteral("0.0s"), QStringLiteral("Back to list"),
      QStringLiteral("Discard"), QStringLiteral("Upload to Vesk")},
     kSetupTexts + QStringList{QStringLiteral("Transcript"), QStringLiteral("Workspace"), QStringLiteral("Copy"),
                               QStringLiteral("No recording loaded")}},
    {"uploading",
     [](ScreenRecordingPageTest& t) {
         t.signIn();
         ScriptedResponse stalled;
         stalled.stall = true;
         t.web.respond("GET", "/api/recorder/videos/access", stalled);
         t.session->openDraft(t.session->drafts().first());
         ASSERT_TRUE(waitUntil([&] { return t.session->selectedWorkspaceID().has_value(); }));
         t.click(QStringLiteral("Upload to Vesk"));
         ASSERT_TRUE(waitUntil([&] { return !t.web.requests().isEmpty() && t.web.requests().last().path.endsWith("access"); }));
     },
     {QStringLiteral("Uploading to Vesk\u2026"), QStringLiteral("0%")},
     kSetupTexts + QStringList{QStringLiteral("Upload to Vesk"), QStringLiteral("Uploaded")}},
    // An upload that cannot reach the service leaves the take open in its editor and says why beside its buttons.
    {"uploadFailed",
     [](ScreenRecordingPageTest& t) {
         t.signIn();
         t.unreachableBase = test::refusingBaseUrl();
         ASSERT_FALSE(t.unreachableBase->isEmpty()) << "no loopback port could be taken";
         t.session->openDraft(t.session->drafts().first());
         t.click(QStringLiteral("Upload to Vesk"));
         ASSERT_TRUE(waitUntil([&] { return t.session->phase().kind() == ScreenRecordingPhase::Case::failed; }));
         settle();
     },
     {QStringLiteral("Vesk can't be reached."), QStringLiteral("Title"), QStringLiteral("Back to list"),
      QStringLiteral("Discard"), QStringLiteral("Upload to Vesk")},
     kSetupTexts + QStringList{QStringLiteral("Choose a workspace."), QStringLiteral("Uploading to Vesk\u2026")}},
    {"done",
     [](ScreenRecordingPageTest& t) {
         t.signIn();
         t.session->openDraft(t.session->drafts().first());
         ASSERT_TRUE(waitUntil([&] { return t.session->selectedWorkspaceID().has_value(); }));
         t.click(QStringLiteral("Upload to Vesk"));
         ASSERT_TRUE(waitUntil([&] { return t.session->phase().kind() == ScreenRecordingPhase::Case::done; }));
         settle();
     },
     {QStringLiteral("Uploaded"), ScreenRecordingPageTest::watchURL, QStringLiteral("Copy link"), QStringLiteral("Open"),
      QStringLiteral("Record another")},
     kSetupTexts + QStringList{QStringLiteral("Uploading to Vesk\u2026"), QStringLiteral("Upload to Vesk")}},
};

class ScreenRecordingPagePhaseTest : public ScreenRecordingPageTest, public ::testing::WithParamInterface<PhaseCase> {};

TEST_P(ScreenRecordingPagePhaseTest, EachPhaseShowsItsCardWithItsTexts)
{
    const PhaseCase& phase = GetParam();
    saveTake(QStringLiteral("Demo take"), 42.0);
    showPage();
    pass(200ms);
    phase.drive(*this);
    settle();
    const QStringList texts = shownTexts();
    for (const QString& text : QStringList{QStringLiteral("Screen recording"), kIntro} + phase.shown)
        EXPECT_TRUE(texts.contains(text)) << phase.name << ": missing \"" << text.toStdString() << "\" in "
                                          << texts.join(" | ").toStdString();
    for (const QString& text : phase.absent)
        EXPECT_FALSE(texts.contains(text)) << phase.name << ": shows \"" << text.toStdString() << "\"";

    // At the window's default size too, each text has the room it needs and nothing lies outside what holds it.
    const QSize tall = page->size();
    page->resize(defaultWindowPageSize);
    settle();
    const QStringList faults = widgetsThatDoNotFit(*page);
    EXPECT_TRUE(faults.isEmpty()) << phase.name << ": " << fitReport(faults).toStdString();
    if (phase.name == std::string_view("trimming"))
        saveArtefact(*page, QStringLiteral("walk"), QStringLiteral("screen-recording-trim-editor"));
    if (phase.name == std::string_view("uploadFailed")) {
        // The reason sits right above the button that was pressed, inside the page's view.
        const auto* reason = shownNamed<QLabel>(QStringLiteral("failure"));
        const auto* upload = shown<QPushButton>(QStringLiteral("Upload to Vesk"));
        ASSERT_TRUE(reason && upload);
        const int gap = upload->mapTo(page.get(), QPoint()).y() - reason->mapTo(page.get(), QPoint()).y();
        EXPECT_GT(gap, 0) << "the reason is below the button";
        // Nothing but spacing between them: the reason's own height and the button's at most.
        EXPECT_LE(gap, reason->height() + upload->height()) << "the reason is far from the button";
        saveArtefact(*page, QStringLiteral("walk"), QStringLiteral("screen-recording-upload-unreachable"));
    }
    page->resize(tall);
    settle();

    // A picture of the phase for people reviewing the page.
    const QString folder = qEnvironmentVariable("VESK_BINARY_DIR", QCoreApplication::applicationDirPath())
                           + QStringLiteral("/artefacts/screenrecordingpage");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QImage picture = page->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    ASSERT_TRUE(picture.save(folder + QLatin1Char('/') + QLatin1String(phase.name) + QStringLiteral(".png")));
    const QImage small = picture.scaled(64, 64);
    bool varied = false;
    for (int y = 0; y < small.height() && !varied; ++y)
        for (int x = 0; x < small.width() && !varied; ++x)
            varied = small.pixel(x, y) != small.pixel(0, 0);
    EXPECT_TRUE(varied) << "the picture of " << phase.name << " is one flat colour";
}

INSTANTIATE_TEST_SUITE_P(Phases, ScreenRecordingPagePhaseTest, ::testing::ValuesIn(kPhaseCases),
                         [](const ::testing::TestParamInfo<PhaseCase>& info) { return std::string(info.param.name); });

// The two passing phases are seen only while the session goes through them.
TEST_F(ScreenRecordingPageTest, PreparingAndTranscribingShowASpinnerWithTheirText)
{
    saveTake(QStringLiteral("Demo take"), 42.0);
    showPage();
    pass(200ms);
    const QStringList preparing =
        shownDuring(*this, ScreenRecordingPhase::preparing(), [this] { showAgain(); });
    EXPECT_TRUE(preparing.contains(QStringLiteral("Preparing\u2026"))) << preparing.join(" | ").toStdString();
    EXPECT_FALSE(preparing.contains(QStringLiteral("Start recording")));
    EXPECT_FALSE(preparing.contains(QStringLiteral("Recent recordings")));

    session->setIncludeTranscript(true);
    startTake();
    const QStringList transcribing =
        shownDuring(*this, ScreenRecordingPhase::transcribing(), [this] { stopTake(); });
    EXPECT_TRUE(transcribing.contains(QStringLiteral("Transcribing audio\u2026"))) << transcribing.join(" | ").toStdString();
    EXPECT_FALSE(transcribing.contains(QStringLiteral("Stop")));
    ASSERT_EQ(session->phase(), ScreenRecordingPhase::transcribing());
    transcriber.release(QStringLiteral("Hello from the take."));
    settle();
    ASSERT_EQ(session->phase(), ScreenRecordingPhase::trimming());
    const QStringList editor = shownTexts();
    EXPECT_TRUE(editor.contains(QStringLiteral("Transcript")));
    EXPECT_TRUE(editor.contains(QStringLiteral("Copy")));
    EXPECT_EQ(shownNamed<QPlainTextEdit>(QStringLiteral("transcript"))->toPlainText(), "Hello from the take.");
}

}  // namespace
}  // namespace vesk::test
