#include "Artefacts.h"
#include "ScreenRecordingPageRig.h"
#include "config/AppSettings.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "screenrecording/views/ScreenRecordingSetupPreviewController.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

namespace vesk::test {
namespace {

using namespace std::chrono_literals;

// Catches the links the page hands to the desktop's browser.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    LinkCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    ~LinkCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

TEST_F(ScreenRecordingPageTest, TheSetupControlsWriteTheSessionAndTheQualityIsKept)
{
    showPage();
    QComboBox* quality = shownNamed<QComboBox>(QStringLiteral("qualityPicker"));
    ASSERT_NE(quality, nullptr);
    EXPECT_EQ(quality->count(), 3);
    EXPECT_EQ(quality->itemText(0), "720p");
    quality->setCurrentIndex(1);
    emit quality->activated(1);
    settle();
    EXPECT_EQ(session->videoQuality(), ScreenRecordingQuality::high);
    EXPECT_EQ(SettingsStore::stringValue(SettingsKeys::screenRecordingQuality), std::optional<QString>("high"))
        << "stored at once";
    EXPECT_EQ(shownNamed<QLabel>(QStringLiteral("qualityDescription"))->text(), "Sharp enough for most product demos");

    struct Switch {
        const char* text;
        std::function<bool()> read;
    };
    for (const Switch& s : {Switch{"Webcam bubble", [this] { return session->includeCamera(); }},
                            Switch{"Microphone", [this] { return session->includeMicrophone(); }},
                            Switch{"Generate transcript after recording", [this] { return session->includeTranscript(); }}}) {
        QCheckBox* box = shown<QCheckBox>(QLatin1String(s.text));
        ASSERT_NE(box, nullptr) << s.text;
        const bool before = s.read();
        EXPECT_EQ(box->isChecked(), before) << s.text;
        box->click();
        EXPECT_EQ(s.read(), !before) << s.text;
    }
    EXPECT_FALSE(shownTexts().contains(QStringLiteral("Webcam appears bottom-right in the recording, same as this preview.")))
        << "the webcam hint goes with the webcam";
    // A change made elsewhere shows on the card.
    session->setIncludeMicrophone(true);
    EXPECT_TRUE(shown<QCheckBox>(QStringLiteral("Microphone"))->isChecked());
}

// Without a camera the switch is off and cannot be turned on, and the card says why; the choice itself is kept.
TEST_F(ScreenRecordingPageTest, WithoutACameraTheWebcamSwitchIsOffAndTheCardSaysWhy)
{
    const QString why = QStringLiteral("No camera found, so the webcam bubble is off. Connect a camera to show "
                                       "yourself in the recording.");
    overlay.camera = false;
    session->refreshCameraPermission();
    showPage();
    pass(300ms);
    QCheckBox* webcam = shown<QCheckBox>(QStringLiteral("Webcam bubble"));
    ASSERT_NE(webcam, nullptr);
    EXPECT_FALSE(webcam->isChecked());
    EXPECT_FALSE(webcam->isEnabled());
    EXPECT_TRUE(shownTexts().contains(why));
    EXPECT_FALSE(shownTexts().contains(QStringLiteral("Webcam appears bottom-right in the recording, same as this preview.")));
    EXPECT_TRUE(session->includeCamera()) << "the choice is kept for a camera plugged in later";
    EXPECT_FALSE(page->setupPreview().wantsCamera());
    test::saveArtefact(*page, QStringLiteral("walk"), QStringLiteral("screen-record-no-camera"));

    overlay.camera = true;
    session->refreshCameraPermission();
    EXPECT_TRUE(webcam->isChecked());
    EXPECT_TRUE(webcam->isEnabled());
    EXPECT_FALSE(shownTexts().contains(why));
}

TEST_F(ScreenRecordingPageTest, TheLiveCardPausesResumesAndStopsTheTakeAndShowsTheWarning)
{
    showPage();
    startTake();
    pass(3s);
    EXPECT_EQ(shownNamed<QLabel>(QStringLiteral("elapsed"))->text(), "00:03");
    click(QStringLiteral("Pause"));
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::paused());
    EXPECT_EQ(recorder.pauseCount, 1);
    EXPECT_EQ(shownNamed<QLabel>(QStringLiteral("recordingState"))->text(), "Paused");
    click(QStringLiteral("Resume"));
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::recording());
    EXPECT_EQ(shownNamed<QLabel>(QStringLiteral("recordingState"))->text(), "Recording");

    recorder.health.streamInterruptedMessage = QStringLiteral("The display went away.");
    pass(1100ms);
    EXPECT_EQ(shownNamed<QLabel>(QStringLiteral("recordingNote"))->text(), "The display went away.")
        << "the warning takes the help line's place";
    pass(2s);
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::trimming()) << "an interrupted take stops itself";
    EXPECT_EQ(shownNamed<QLabel>(QStringLiteral("captureWarning"))->text(), "The display went away.");
}

TEST_F(ScreenRecordingPageTest, StopOpensTheEditorAndTypingTheTitleKeepsFocusAndSavesEachKeystroke)
{
    showPage();
    startTake();
    stopTake();
    ASSERT_EQ(session->phase(), ScreenRecordingPhase::trimming());
    EXPECT_EQ(recorder.stopCount, 1);
    ASSERT_EQ(session->drafts().size(), 1);

    QLineEdit* title = shownNamed<QLineEdit>(QStringLiteral("title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), session->title());
    title->setFocus();
    title->selectAll();
    QTest::keyClicks(title, QStringLiteral("Demo"));
    settle();
    EXPECT_EQ(session->title(), "Demo");
    EXPECT_EQ(ScreenRecordingDraft::readDrafts().first().title, "Demo") << "saved with the keystrokes";
    EXPECT_EQ(shownNamed<QLineEdit>(QStringLiteral("title")), title) << "the field was not rebuilt under the typing";
    EXPECT_TRUE(title->hasFocus());
    EXPECT_EQ(title->cursorPosition(), 4);
    // The title set elsewhere reaches the field.
    session->setTitle(QStringLiteral("From elsewhere"));
    EXPECT_EQ(title->text(), "From elsewhere");
}

TEST_F(ScreenRecordingPageTest, TheTrimSlidersKeepATenthOfASecondAndTheTakeItsRange)
{
    saveTake(QStringLiteral("Sixty"), 60.0);
    showPage();
    session->openDraft(session->drafts().first());
    settle();
    QSlider* start = shownNamed<QSlider>(QStringLiteral("trimStart"));
    QSlider* end = shownNamed<QSlider>(QStringLiteral("trimEnd"));
    ASSERT_NE(start, nullptr);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(shownNamed<QLabel>(QStringLiteral("trimEndText"))->text(), "60.0s");

    end->setValue(10000);
    EXPECT_DOUBLE_EQ(session->trimEnd(), 10.0);
    start->setValue(start->maximum());
    EXPECT_NEAR(session->trimStart(), 9.9, 1e-9) << "the start stops a tenth before the end";
    EXPECT_EQ(shownNamed<QLabel>(QStringLiteral("trimStartText"))->text(), "9.9s");
    end->setValue(end->minimum());
    EXPECT_NEAR(session->trimEnd(), 10.0, 1e-9) << "the end cannot come below the start's tenth";
    start->setValue(2000);
    end->setValue(end->minimum());
    EXPECT_NEAR(session->trimEnd(), 2.1, 1e-9);
    EXPECT_EQ(shownNamed<QLabel>(QStringLiteral("trimEndText"))->text(), "2.1s");
    end->setValue(end->maximum());
    EXPECT_DOUBLE_EQ(session->trimEnd(), 60.0);
    EXPECT_EQ(ScreenRecordingDraft::readDrafts().first().duration, 60.0) << "the range is not written to the take";
}

TEST_F(ScreenRecordingPageTest, TheWorkspaceAndTranscriptAreSavedToTheTakeAndTheTranscriptCopied)
{
    signIn();
    const ScreenRecordingDraft draft = saveTake(QStringLiteral("Demo"), 12.0);
    session->setIncludeTranscript(true);
    showPage();
    session->openDraft(session->drafts().first());
    ASSERT_TRUE(waitUntil([&] { return !session->workspaces().isEmpty(); }));
    settle();
    QComboBox* workspace = nullptr;
    for (QComboBox* candidate : page->findChildren<QComboBox*>())
        if (candidate->isVisibleTo(page.get()))
            workspace = candidate;
    ASSERT_NE(workspace, nullptr);
    ASSERT_EQ(workspace->count(), 2) << "only the workspaces that hold videos";
    EXPECT_EQ(workspace->itemText(1), "Studio");
    workspace->setCurrentIndex(1);
    emit workspace->activated(1);
    EXPECT_EQ(session->selectedWorkspaceID(), std::optional<QString>("ws-2"));
    EXPECT_EQ(ScreenRecordingDraft::readDrafts().first().workspaceID, std::optional<QString>("ws-2"));

    EXPECT_FALSE(shownTexts().contains(QStringLiteral("Copy"))) << "nothing to copy yet";
    QPlainTextEdit* transcript = shownNamed<QPlainTextEdit>(QStringLiteral("transcript"));
    ASSERT_NE(transcript, nullptr);
    transcript->setFocus();
    QTest::keyClicks(transcript, QStringLiteral("Hi there"));
    settle();
    EXPECT_EQ(session->transcriptText(), "Hi there");
    EXPECT_EQ(ScreenRecordingDraft::readDrafts().first().transcriptText, "Hi there");
    EXPECT_TRUE(transcript->hasFocus());
    QApplication::clipboard()->setText(QStringLiteral("something else"));
    click(QStringLiteral("Copy"));
    EXPECT_EQ(QApplication::clipboard()->text(), "Hi there");
    EXPECT_EQ(ScreenRecordingDraft::readDrafts().first().id, draft.id);
}

TEST_F(ScreenRecordingPageTest, TheEditorsButtonsLeaveDiscardAndUpload)
{
    saveTake(QStringLiteral("Kept"), 8.0);
    showPage();
    click(QStringLiteral("Edit"));
    ASSERT_EQ(session->phase(), ScreenRecordingPhase::trimming());
    shownNamed<QLineEdit>(QStringLiteral("title"))->setText(QStringLiteral("Not typed"));
    click(QStringLiteral("Upload to Vesk"));
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::failed(QStringLiteral("Sign in to Vesk before uploading.")));
    // The take stays open in its editor, with the reason beside the button that was pressed.
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Sign in to Vesk before uploading.")))
        << "the failure is not shown in the editor";
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Upload to Vesk"))) << "the editor closed";
    EXPECT_FALSE(shownTexts().contains(QStringLiteral("Start recording")));

    session->setTitle(QStringLiteral("Renamed"));
    click(QStringLiteral("Back to list"));
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::idle());
    EXPECT_EQ(ScreenRecordingDraft::readDrafts().first().title, "Renamed");
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Renamed")));

    click(QStringLiteral("Edit"));
    click(QStringLiteral("Discard"));
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::idle());
    EXPECT_TRUE(session->drafts().isEmpty());
    EXPECT_FALSE(shownTexts().contains(QStringLiteral("Recent recordings")));
}

TEST_F(ScreenRecordingPageTest, ASavedTakesRowOpensAndDeletesItsOwnTake)
{
    saveTake(QStringLiteral("First"), 61.5);
    saveTake(QStringLiteral("Second"), 5.0);
    showPage();
    QStringList titles;
    QStringList details;
    for (QLabel* label : page->findChildren<QLabel*>(QStringLiteral("draftTitle")))
        if (label->isVisibleTo(page.get()))
            titles.append(label->text());
    for (QLabel* label : page->findChildren<QLabel*>(QStringLiteral("draftDetail")))
        if (label->isVisibleTo(page.get()))
            details.append(label->text().section(QChar(0x00B7), 0, 0));
    EXPECT_EQ(titles, (QStringList{"Second", "First"})) << "newest first";
    EXPECT_EQ(details, (QStringList{"00:05 ", "01:01 "}));

    // "Delete" on the second row removes that take only, without asking.
    QList<QPushButton*> deletes;
    for (QPushButton* button : page->findChildren<QPushButton*>())
        if (button->text() == "Delete" && button->isVisibleTo(page.get()))
            deletes.append(button);
    ASSERT_EQ(deletes.size(), 2);
    QTest::mouseClick(deletes.last(), Qt::LeftButton);
    settle();
    ASSERT_EQ(session->drafts().size(), 1);
    EXPECT_EQ(session->drafts().first().title, "Second");
    click(QStringLiteral("Edit"));
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::trimming());
    EXPECT_EQ(shownNamed<QLineEdit>(QStringLiteral("title"))->text(), "Second");

    // A take whose file went away says so and leaves the list.
    click(QStringLiteral("Back to list"));
    QFile::remove(*ScreenRecordingDraft::filePath(session->drafts().first().fileName));
    click(QStringLiteral("Edit"));
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::failed(QStringLiteral("That recording file is missing.")));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("That recording file is missing.")));
    EXPECT_FALSE(shownTexts().contains(QStringLiteral("Recent recordings")));
}

TEST_F(ScreenRecordingPageTest, TheUploadResultCopiesOpensAndStartsAnotherTake)
{
    signIn();
    saveTake(QStringLiteral("Sent"), 9.0);
    showPage();
    click(QStringLiteral("Edit"));
    ASSERT_TRUE(waitUntil([&] { return session->selectedWorkspaceID().has_value(); }));
    click(QStringLiteral("Upload to Vesk"));
    ASSERT_TRUE(waitUntil([&] { return session->phase().kind() == ScreenRecordingPhase::Case::done; }));
    settle();
    EXPECT_EQ(shownNamed<QLabel>(QStringLiteral("watchURL"))->text(), watchURL);

    QApplication::clipboard()->setText(QStringLiteral("older"));
    click(QStringLiteral("Copy link"));
    EXPECT_EQ(QApplication::clipboard()->text(), watchURL);
    LinkCatcher links;
    click(QStringLiteral("Open"));
    EXPECT_EQ(links.opened, (QList<QUrl>{QUrl(watchURL)}));
    click(QStringLiteral("Record another"));
    settle();
    EXPECT_EQ(session->phase(), ScreenRecordingPhase::idle());
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Start recording")));
}

}  // namespace
}  // namespace vesk::test

#include "ScreenRecordingPageControlTests.moc"
