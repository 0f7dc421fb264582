#include "Artefacts.h"
#include "EventLoop.h"
#include "TestHome.h"
#include "WidgetFit.h"
#include "companion/MeetingPrepStore.h"
#include "companion/views/MeetingPrepEditorView.h"
#include "companion/views/MeetingPrepLiveStrip.h"

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

const QDateTime now = QDateTime::currentDateTimeUtc();

MeetingPrep sheet(const QString& id = QStringLiteral("2026-03-05T10:00:00Z|Weekly sync"),
                  MeetingPrepTemplateID templateID = MeetingPrepTemplateID::blank)
{
    MeetingPrep prep = MeetingPrep::create(id, QStringLiteral("Weekly sync"), QStringLiteral("2026-03-05T10:00:00Z"),
                                           templateID, now);
    prep.meetingURL = QStringLiteral("https://meet.example.org/abc");
    return prep;
}

MeetingPrepLine line(const QString& text, bool done = false)
{
    MeetingPrepLine l = MeetingPrepLine::create(text);
    l.isDone = done;
    return l;
}

QStringList visibleLabels(const QWidget& root)
{
    QStringList texts;
    for (QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisibleTo(&root))
            texts << label->text();
    return texts;
}

QPushButton* buttonNamed(const QWidget& root, const QString& text)
{
    for (QPushButton* b : root.findChildren<QPushButton*>())
        if (b->text() == text || b->text().endsWith(QLatin1Char(' ') + text))
            return b;
    return nullptr;
}

// The editor over a sheet, with every value it announces kept in order.
class MeetingPrepEditorTest : public ::testing::Test {
protected:
    MeetingPrepEditorView& open(const MeetingPrep& prep, bool canDelete = true)
    {
        editor = std::make_unique<MeetingPrepEditorView>(prep, canDelete, QStringLiteral("Join meeting"));
        QObject::connect(editor.get(), &MeetingPrepEditorView::prepChanged,
                         [this](const MeetingPrep& value) { saves.append(value); });
        return *editor;
    }
    QMessageBox* dialog() const { return editor->replaceTemplateDialog(); }
    void chooseInDialog(const QString& text)
    {
        ASSERT_TRUE(dialog());
        for (QAbstractButton* b : dialog()->buttons())
            if (b->text() == text) {
                b->click();
                test::settle();
                return;
            }
        FAIL() << "no button " << text.toStdString();
    }

    test::TestHome home;
    std::unique_ptr<MeetingPrepEditorView> editor;
    QList<MeetingPrep> saves;
};

}  // namespace

TEST_F(MeetingPrepEditorTest, ShowsTheSheetWithItsTextsAndNothingIsSavedOnOpening)
{
    MeetingPrepEditorView& e = open(sheet(), false);
    const QStringList labels = visibleLabels(e);
    for (const char* text : {"Meeting prep", "Weekly sync", "Template", "Desired outcomes",
                             "What must be true when you leave the call?", "Agenda",
                             "Light structure to keep the call on track.", "Must-ask questions",
                             "Star questions you don\u2019t want to forget.", "Notes", "Links to open",
                             "One URL per line \u2014 proposal, Figma, Notion, deck\u2026", "No prep",
                             "Start empty and write your own"})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(text))) << text;
    EXPECT_TRUE(e.findChild<QLabel*>("prepJoinLink")->text().contains("Join meeting"));
    EXPECT_TRUE(e.findChild<QLabel*>("prepStartText"));
    EXPECT_FALSE(e.deleteButton()->isVisibleTo(&e));
    EXPECT_TRUE(e.doneButton()->isDefault());
    EXPECT_EQ(e.templateChooser()->currentText(), "Blank");
    EXPECT_TRUE(saves.isEmpty());

    MeetingPrep bare = sheet();
    bare.meetingStart.reset();
    bare.meetingURL = QStringLiteral("   ");
    MeetingPrepEditorView& plain = open(bare);
    EXPECT_FALSE(plain.findChild<QLabel*>("prepStartText"));
    EXPECT_FALSE(plain.findChild<QLabel*>("prepJoinLink"));
    EXPECT_TRUE(plain.deleteButton()->isVisibleTo(&plain));
    QSignalSpy closing(&plain, &MeetingPrepEditorView::closeRequested);
    QSignalSpy deleting(&plain, &MeetingPrepEditorView::deleteRequested);
    plain.backButton()->click();
    plain.doneButton()->click();
    plain.deleteButton()->click();
    EXPECT_EQ(closing.count(), 2);
    EXPECT_EQ(deleting.count(), 1);
}

// The sheet in the meeting window at its default size (520×420): each text has the room it needs.
TEST_F(MeetingPrepEditorTest, TheSheetFitsTheMeetingWindow)
{
    MeetingPrepEditorView& e = open(sheet());
    e.resize(520, 420);
    e.show();
    test::settle();
    const QStringList faults = test::widgetsThatDoNotFit(e);
    EXPECT_TRUE(faults.isEmpty()) << test::fitReport(faults).toStdString();
    // The dimmed texts (the meeting's start, the hints under the headings) are still read at a glance.
    QLabel* start = e.findChild<QLabel*>("prepStartText");
    ASSERT_NE(start, nullptr);
    EXPECT_GE(test::inkContrast(*start, e.palette().color(QPalette::Window)), 3.0) << "the start is too faint to read";
    // The readiness badge reads against its own translucent fill, taken from the sheet as drawn (the fill blended
    // with the window under it) in the badge's padding above its text.
    QLabel* badge = e.findChild<QLabel*>("prepReadinessBadge");
    ASSERT_NE(badge, nullptr);
    ASSERT_EQ(badge->text(), "No prep");
    const QImage drawnBadge = e.grab(QRect(badge->mapTo(&e, QPoint(0, 0)), badge->size())).toImage();
    const QColor badgeGround = drawnBadge.pixelColor(drawnBadge.width() / 2, 1);
    EXPECT_GE(test::inkContrast(drawnBadge, badgeGround), 3.0) << "the badge is too faint to read";
    test::saveArtefact(e, QStringLiteral("walk"), QStringLiteral("prep-sheet"));
}

// An empty sheet takes a template at once, with one save; a sheet with content asks, and each of the dialog's
// three buttons does its own thing.
TEST_F(MeetingPrepEditorTest, TemplateChangesAndTheReplaceDialog)
{
    MeetingPrepEditorView& e = open(sheet());
    e.chooseTemplate(MeetingPrepTemplateID::blank);
    EXPECT_TRUE(saves.isEmpty());
    EXPECT_FALSE(dialog());

    e.templateChooser()->setCurrentIndex(0);  // discovery
    ASSERT_EQ(saves.size(), 1);
    EXPECT_FALSE(dialog());
    EXPECT_EQ(e.prep().templateID, MeetingPrepTemplateID::discovery);
    EXPECT_EQ(e.prep().questions.size(), 5);
    EXPECT_EQ(e.readinessBadge()->text(), "Prep ready");

    // Cancel: the chooser goes back and nothing changes.
    e.chooseTemplate(MeetingPrepTemplateID::kickoff);
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->text(), QString::fromUtf8("Replace prep with \u201cProject kickoff\u201d?"));
    chooseInDialog("Cancel");
    EXPECT_EQ(saves.size(), 1);
    EXPECT_EQ(e.selectedTemplate(), MeetingPrepTemplateID::discovery);
    EXPECT_EQ(e.templateChooser()->currentIndex(), 0);

    // Keep my notes: only the template changes.
    const MeetingPrep before = e.prep();
    e.chooseTemplate(MeetingPrepTemplateID::clientCheckIn);
    chooseInDialog(QString::fromUtf8("Keep my notes \u2014 only set template"));
    ASSERT_EQ(saves.size(), 2);
    MeetingPrep expected = before;
    expected.templateID = MeetingPrepTemplateID::clientCheckIn;
    EXPECT_EQ(e.prep(), expected);

    // Replace content: fresh lines, notes and links kept, the links editor shows the links again.
    e.setNotes("keep me");
    e.setLinksDraft(" https://a.example.org \n\n");
    e.chooseTemplate(MeetingPrepTemplateID::kickoff);
    chooseInDialog("Replace content");
    EXPECT_EQ(e.prep().templateID, MeetingPrepTemplateID::kickoff);
    EXPECT_EQ(e.prep().agenda.size(), 6);
    EXPECT_NE(e.prep().outcomes.first().id, before.outcomes.first().id);
    EXPECT_EQ(e.prep().notes, "keep me");
    EXPECT_EQ(e.prep().links, QStringList{"https://a.example.org"});
    EXPECT_EQ(e.linksDraft(), "https://a.example.org");
    EXPECT_EQ(e.findChild<QPlainTextEdit*>("prepLinks")->toPlainText(), "https://a.example.org");

    // Closing the dialog without a button is a cancel.
    e.chooseTemplate(MeetingPrepTemplateID::blank);
    ASSERT_TRUE(dialog());
    const qsizetype savesBefore = saves.size();
    dialog()->reject();
    test::settle();
    EXPECT_EQ(saves.size(), savesBefore);
    EXPECT_EQ(e.selectedTemplate(), MeetingPrepTemplateID::kickoff);
}

TEST_F(MeetingPrepEditorTest, LinesAreAddedEditedAndRemovedByTheirRows)
{
    MeetingPrep prep = sheet();
    prep.outcomes = {line("First"), line("Second"), line("Third")};
    MeetingPrepEditorView& e = open(prep);

    buttonNamed(e, "Add outcome")->click();
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(e.prep().outcomes.size(), 4);
    EXPECT_EQ(e.prep().outcomes.last().text, "");
    EXPECT_EQ(e.readinessBadge()->text(), "In progress");

    // Remove the second row; the others keep their ids and order, and editing the row now second reaches "Third".
    test::settle();
    QList<QToolButton*> removes = e.findChildren<QToolButton*>("prepLineRemove");
    ASSERT_EQ(removes.size(), 4);
    removes[1]->click();
    test::settle();
    EXPECT_EQ(e.prep().outcomes.size(), 3);
    EXPECT_EQ(e.prep().outcomes[0], prep.outcomes[0]);
    EXPECT_EQ(e.prep().outcomes[1], prep.outcomes[2]);
    QList<QPlainTextEdit*> fields = e.findChildren<QPlainTextEdit*>("prepLineField");
    ASSERT_EQ(fields.size(), 3);
    fields[1]->setPlainText("Third, edited");
    EXPECT_EQ(e.prep().outcomes[1].text, "Third, edited");
    EXPECT_EQ(e.prep().outcomes[1].id, prep.outcomes[2].id);

    // Questions have a tick box; ticking saves and does not lower the readiness.
    buttonNamed(e, "Add question")->click();
    test::settle();
    QCheckBox* done = e.findChild<QCheckBox*>("prepLineDone");
    ASSERT_TRUE(done);
    EXPECT_EQ(done->toolTip(), "Asked / covered");
    e.setLineText(&MeetingPrep::questions, e.prep().questions.first().id, "Budget?");
    const QString before = e.readinessBadge()->text();
    done->click();
    EXPECT_TRUE(e.prep().questions.first().isDone);
    EXPECT_EQ(e.readinessBadge()->text(), before);
}

// "+ Add outcome" pressed from the keyboard hands the keyboard to the new row: what the user types next lands in
// it, Space there is a space, and no second empty row is added behind the user's back.
TEST_F(MeetingPrepEditorTest, AnAddedLineTakesTheFocusSoTypingGoesIntoIt)
{
    MeetingPrep prep = sheet();
    prep.outcomes = {line("First")};
    MeetingPrepEditorView& e = open(prep);
    e.resize(520, 700);
    e.show();
    QApplication::setActiveWindow(&e);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&e));
    QPushButton* add = buttonNamed(e, "Add outcome");
    ASSERT_NE(add, nullptr);
    add->setFocus();
    QTest::keyClick(add, Qt::Key_Space);
    test::settle();
    ASSERT_EQ(e.prep().outcomes.size(), 2);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->objectName(), "prepLineField") << "the focus stayed on " << focused->metaObject()->className();
    QTest::keyClicks(focused, "Decide on budget");
    test::settle();
    EXPECT_EQ(e.prep().outcomes.size(), 2) << "typing added rows";
    EXPECT_EQ(e.prep().outcomes.last().text, "Decide on budget");
    EXPECT_EQ(e.prep().outcomes.first().text, "First");
    test::saveArtefact(e, QStringLiteral("walk"), QStringLiteral("prep-sheet-added-outcome"));
}

TEST_F(MeetingPrepEditorTest, LinksAreParsedFromTheDraftAndShownAsChips)
{
    MeetingPrepEditorView& e = open(sheet());
    e.setLinksDraft("a\n\n  b  \n");
    EXPECT_EQ(e.prep().links, (QStringList{"a", "b"}));
    ASSERT_EQ(saves.size(), 1);
    e.setLinksDraft("a\n\n  b  \n\n");
    EXPECT_EQ(saves.size(), 1);  // the same links: nothing saved
    EXPECT_EQ(e.linksDraft(), "a\n\n  b  \n\n");
    EXPECT_EQ(MeetingPrepEditorView::parseLinks(QString::fromUtf8("x\u2028y\rz\u0085w")), (QStringList{"x", "y", "z", "w"}));

    e.setLinksDraft("https://one.example.org/p\nnot a url\nhttps://two.example.org\nhttps://three.example.org\n"
                    "relative\nhttps://five.example.org\nhttps://six.example.org");
    EXPECT_EQ(e.linkChipTitles(), (QStringList{"one.example.org", "two.example.org", "three.example.org", "Open"}));
}

// The card offers the unanswered questions of the latest earlier sheet of the same title; adding twice adds once.
TEST_F(MeetingPrepEditorTest, FromLastTimeCarriesUnansweredQuestionsOver)
{
    MeetingPrep earlier = MeetingPrep::create("2026-02-26T10:00:00Z|Weekly sync", " weekly SYNC ",
                                              "2026-02-26T10:00:00Z", MeetingPrepTemplateID::blank, now.addDays(-7));
    earlier.meetingStart = now.addDays(-7);
    earlier.questions = {line("Who owns the launch?"), line("Asked already", true), line("  ")};
    MeetingPrep current = sheet();
    MeetingPrepStore::saveAll({earlier, current});

    MeetingPrepEditorView& e = open(current);
    ASSERT_TRUE(e.lastTimeCard());
    EXPECT_TRUE(visibleLabels(e).contains(QString::fromUtf8("1 unanswered question(s) from a previous \u201c weekly SYNC \u201d.")));
    buttonNamed(e, "Add unanswered questions")->click();
    test::settle();
    buttonNamed(e, "Add unanswered questions")->click();
    test::settle();
    ASSERT_EQ(e.prep().questions.size(), 1);
    EXPECT_EQ(e.prep().questions.first().text, "Who owns the launch?");
    EXPECT_TRUE(e.lastTimeCard());

    // Nothing to offer: no card.
    earlier.questions = {line("Asked already", true)};
    MeetingPrepStore::saveAll({earlier, current});
    EXPECT_FALSE(open(current).lastTimeCard());
}

TEST(MeetingPrepLiveStripTest, ShowsOutcomesAndOpenQuestionsAndSavesATick)
{
    MeetingPrep prep = sheet();
    prep.outcomes = {line("Agree the price"), line("   "), line("Pick a date", true)};
    prep.agenda = {line("Agenda line")};
    prep.notes = "secret notes";
    prep.links = {"https://example.org"};
    prep.questions = {line("Q1"), line("Q2", true), line(" "), line("Q3"), line("Q4"), line("Q5"), line("Q6")};
    MeetingPrepLiveStrip strip;
    QList<MeetingPrep> saved;
    QObject::connect(&strip, &MeetingPrepLiveStrip::prepEdited, [&](const MeetingPrep& p) { saved.append(p); });
    strip.setPrep(prep);

    const QList<QCheckBox*> boxes = strip.outcomeBoxes();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0]->text(), "Agree the price");
    EXPECT_FALSE(boxes[0]->font().strikeOut());
    EXPECT_TRUE(boxes[1]->font().strikeOut());
    EXPECT_EQ(strip.questionTexts(), (QStringList{"\u2022 Q1", "\u2022 Q3", "\u2022 Q4", "\u2022 Q5"}));
    const QStringList labels = visibleLabels(strip);
    EXPECT_TRUE(labels.contains("Outcomes"));
    EXPECT_TRUE(labels.contains("Still to ask"));
    for (const char* hidden : {"Agenda line", "secret notes", "https://example.org"})
        EXPECT_FALSE(labels.join('\n').contains(hidden)) << hidden;

    boxes[0]->click();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(saved[0].outcomes[0].isDone);
    EXPECT_TRUE(boxes[0]->font().strikeOut());
    boxes[0]->click();
    ASSERT_EQ(saved.size(), 2);
    EXPECT_FALSE(saved[1].outcomes[0].isDone);
    EXPECT_FALSE(boxes[0]->font().strikeOut());

    QSignalSpy edit(&strip, &MeetingPrepLiveStrip::openFullRequested);
    strip.editButton()->click();
    EXPECT_EQ(edit.count(), 1);
}

// Blank outcome lines get no row; with only blank outcomes the caption stays, alone; no open question, no block.
TEST(MeetingPrepLiveStripTest, BlankLinesGetNoRows)
{
    MeetingPrep prep = sheet();
    prep.outcomes = {line("  "), line("\n")};
    prep.questions = {line("Done", true), line("   ")};
    MeetingPrepLiveStrip strip;
    strip.setPrep(prep);
    EXPECT_TRUE(strip.outcomeBoxes().isEmpty());
    EXPECT_TRUE(visibleLabels(strip).contains("Outcomes"));
    EXPECT_FALSE(visibleLabels(strip).contains("Still to ask"));

    prep.outcomes = {line("")};
    strip.setPrep(prep);
    EXPECT_FALSE(visibleLabels(strip).contains("Outcomes"));
    EXPECT_TRUE(strip.questionTexts().isEmpty());
}
