#include "EventLoop.h"
#include "TestHome.h"
#include "TextTestSupport.h"
#include "config/AppSettings.h"
#include "speech/text/views/VocabularyCorrectionEditor.h"
#include "speech/text/views/VocabularyReapplier.h"
#include "speech/text/views/VocabularySettingsSection.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>
#include <gtest/gtest.h>

using namespace vesk;
using namespace Qt::StringLiterals;

namespace {

// Records each re-application together with the list stored at that moment.
class RecordingReapplier : public VocabularyReapplier {
public:
    void reapplyVocabularyCorrections() override { storedAtCall.append(AppSettings::vocabularyCorrections()); }
    QList<QList<VocabularyCorrection>> storedAtCall;
};

class VocabularySettingsView : public ::testing::Test {
protected:
    // A store whose seeding and one-time addition have run, holding `corrections`.
    void store(const QList<VocabularyCorrection>& corrections)
    {
        AppSettings::seedVocabularyCorrectionsIfNeeded();
        AppSettings::migrateVocabularyCorrectionsBoostV2();
        AppSettings::saveVocabularyCorrections(corrections);
    }

    void showSection()
    {
        section.show();
        test::settle();
    }

    static void settleAndDelete()
    {
        test::settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QList<QPushButton*> rows() const
    {
        return section.findChildren<QPushButton*>(u"correctionRow"_s);
    }

    static QPushButton* buttonNamed(QWidget* parent, const QString& text)
    {
        for (QPushButton* button : parent->findChildren<QPushButton*>()) {
            if (button->text() == text && button->isVisibleTo(parent))
                return button;
        }
        return nullptr;
    }

    static QStringList labelTexts(QWidget* parent)
    {
        QStringList texts;
        for (QLabel* label : parent->findChildren<QLabel*>()) {
            if (label->isVisibleTo(parent) && !label->text().isEmpty())
                texts.append(label->text());
        }
        return texts;
    }

    test::TestHome home;
    RecordingReapplier session;
    VocabularySettingsSection section{&session};
    const VocabularyCorrection ab = VocabularyCorrection::create({u"a"_s, u"b"_s}, u"AB"_s);
    const VocabularyCorrection nyc = VocabularyCorrection::create({u"new york city"_s}, u"NYC"_s);
    const VocabularyCorrection vesk = VocabularyCorrection::create({u"vesque"_s}, u"Vesk"_s);
};

}  // namespace

TEST_F(VocabularySettingsView, EmptyListShowsTheEmptyTextAndTheAddButton)
{
    store({});
    showSection();
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(labelTexts(&section),
              QStringList({u"Vocabulary"_s,
                           u"No corrections yet. Add one below, or right-click a misheard word in a transcript."_s,
                           u"Fixes words or phrases Whisper consistently mishears \u2014 e.g. company or product "
                           "names. Applies immediately to the current transcript and automatically to future ones."_s}));
    ASSERT_NE(buttonNamed(&section, u"Add correction\u2026"_s), nullptr);
}

TEST_F(VocabularySettingsView, FirstShowSeedsTheListAndShowsOneRowPerCorrection)
{
    showSection();
    // A new installation: both built-in sets, 4 + 9 entries, in list order.
    const QList<VocabularyCorrection> stored = AppSettings::vocabularyCorrections();
    ASSERT_EQ(stored.size(), 13);
    EXPECT_EQ(section.corrections(), stored);
    ASSERT_EQ(rows().size(), 13);
    const QPushButton* first = rows().front();
    // Shown joined by ", ", with the spaces inside a variant kept from breaking.
    EXPECT_EQ(first->findChild<QLabel*>(u"variantsText"_s)->text().replace(QChar::Nbsp, u' '),
              stored.front().variants.join(u", "_s));
    EXPECT_TRUE(first->findChild<QLabel*>(u"variantsText"_s)->font().strikeOut());
    EXPECT_EQ(first->findChild<QLabel*>(u"correctText"_s)->text(), stored.front().correct);
    EXPECT_FALSE(labelTexts(&section).join(u'\n').contains(u"No corrections yet."_s));
}

TEST_F(VocabularySettingsView, RowsAreTallEnoughForTheirWrappedVariantsAtANarrowWidth)
{
    const VocabularyCorrection many = VocabularyCorrection::create(
        {u"kubernetes"_s, u"coober netties"_s, u"cube or nettys"_s, u"cuban eighties"_s, u"kuber neighties"_s,
         u"q burnett ease"_s, u"cooper nettles"_s},
        u"Kubernetes"_s);
    store({many, nyc});
    // The settings window's narrowest content; the row of many variants wraps over several lines.
    section.resize(360, 600);
    showSection();
    ASSERT_EQ(rows().size(), 2);
    for (QPushButton* row : rows()) {
        for (QLabel* label : row->findChildren<QLabel*>()) {
            if (label->text().isEmpty())
                continue;
            SCOPED_TRACE(label->text().toStdString());
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "lines cut off";
            EXPECT_TRUE(row->rect().contains(label->geometry())) << "text outside its row";
        }
    }
    QLabel* variants = rows().front()->findChild<QLabel*>(u"variantsText"_s);
    EXPECT_GT(variants->height(), 2 * variants->fontMetrics().lineSpacing()) << "the variants wrap";
    // Each line ends at the end of a variant: no misheard phrase is cut over two lines.
    QTextLayout layout(variants->text(), variants->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(variants->width());
        lines.append(variants->text().mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    ASSERT_GE(lines.size(), 2);
    QStringList shown;
    for (const QString& line : lines) {
        for (const QString& variant : line.split(u","_s, Qt::SkipEmptyParts))
            shown.append(variant.trimmed().replace(QChar::Nbsp, u' '));
    }
    EXPECT_EQ(shown, many.variants);
}

TEST_F(VocabularySettingsView, AddingAppendsTheParsedCorrectionAndCorrectsTheTranscript)
{
    store({ab});
    showSection();
    QTest::mouseClick(buttonNamed(&section, u"Add correction\u2026"_s), Qt::LeftButton);
    VocabularyCorrectionEditor* editor = section.editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(section.isAddingCorrection());
    EXPECT_EQ(buttonNamed(editor, u"Delete"_s), nullptr);
    EXPECT_EQ(editor->heardText(), u""_s);
    EXPECT_EQ(editor->heardField()->placeholderText(), u"e.g. Vesque, vess kay"_s);
    EXPECT_EQ(editor->correctField()->placeholderText(), u"e.g. Vesk"_s);
    EXPECT_EQ(labelTexts(editor), QStringList({u"Fix a misheard phrase"_s, u"What it wrote"_s,
                                              u"Comma-separated if Whisper mishears it more than one way."_s,
                                              u"What it should be"_s}));

    QTest::keyClicks(editor->heardField(), u" Vesque , vess kay "_s);
    QTest::keyClicks(editor->correctField(), u"Vesk"_s);
    QTest::keyClick(editor->correctField(), Qt::Key_Return);
    settleAndDelete();

    const QList<VocabularyCorrection> stored = AppSettings::vocabularyCorrections();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0], ab);
    EXPECT_EQ(stored[1].variants, QStringList({u"Vesque"_s, u"vess kay"_s}));
    EXPECT_EQ(stored[1].correct, u"Vesk"_s);
    EXPECT_FALSE(stored[1].id.isNull());
    // Re-applied once, after the list was stored, and the section shows the new list.
    ASSERT_EQ(session.storedAtCall.size(), 1);
    EXPECT_EQ(session.storedAtCall.front(), stored);
    EXPECT_EQ(section.corrections(), stored);
    EXPECT_EQ(rows().size(), 2);
    EXPECT_EQ(section.editor(), nullptr);
    EXPECT_FALSE(section.isAddingCorrection());
}

TEST_F(VocabularySettingsView, SaveNeedsAVariantAndACorrectForm)
{
    struct Row {
        QString heard;
        QString correct;
        bool enabled;
    };
    const std::vector<Row> rows{
        {u""_s, u"Vesk"_s, false},     {u" , ,  "_s, u"Vesk"_s, false}, {u"vesque"_s, u"   "_s, false},
        {u"vesque"_s, u""_s, false},   {u"vesque"_s, u"Vesk"_s, true},  {u", vesque ,"_s, u" Vesk "_s, true},
    };
    for (const Row& row : rows) {
        int saves = 0;
        VocabularyCorrectionEditor editor(row.heard, row.correct, [&](const QString&, const QString&) { ++saves; },
                                          nullptr);
        editor.show();
        EXPECT_EQ(editor.saveButton()->isEnabled(), row.enabled) << row.heard.toStdString();
        EXPECT_EQ(VocabularyCorrectionEditor::canSave(row.heard, row.correct), row.enabled);
        QTest::keyClick(editor.correctField(), Qt::Key_Return);
        EXPECT_EQ(saves, row.enabled ? 1 : 0) << row.heard.toStdString();
    }
}

TEST_F(VocabularySettingsView, EditingOpensWithTheJoinedVariantsAndKeepsIdAndPosition)
{
    store({ab, nyc});
    showSection();
    QTest::mouseClick(rows().front(), Qt::LeftButton);
    VocabularyCorrectionEditor* editor = section.editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(section.editingCorrection(), ab);
    EXPECT_EQ(editor->heardText(), u"a, b"_s);
    EXPECT_EQ(editor->correctText(), u"AB"_s);
    ASSERT_NE(buttonNamed(editor, u"Delete"_s), nullptr);

    // Unchanged: the same variants are stored again.
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    settleAndDelete();
    EXPECT_EQ(AppSettings::vocabularyCorrections(), QList<VocabularyCorrection>({ab, nyc}));
    EXPECT_EQ(session.storedAtCall.size(), 1);
    EXPECT_FALSE(section.editingCorrection());

    // Changed: the variants are parsed, the correct form goes in exactly as typed.
    QTest::mouseClick(rows().back(), Qt::LeftButton);
    editor = section.editor();
    ASSERT_NE(editor, nullptr);
    editor->heardField()->setText(u"new york city, NY city ,"_s);
    editor->correctField()->setText(u" New York "_s);
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    settleAndDelete();
    const QList<VocabularyCorrection> stored = AppSettings::vocabularyCorrections();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[1].id, nyc.id);
    EXPECT_EQ(stored[1].variants, QStringList({u"new york city"_s, u"NY city"_s}));
    EXPECT_EQ(stored[1].correct, u" New York "_s);
    EXPECT_EQ(session.storedAtCall.size(), 2);
    EXPECT_EQ(rows().back()->findChild<QLabel*>(u"correctText"_s)->text(), u" New York "_s);
}

TEST_F(VocabularySettingsView, DeletingFromTheMenuOrTheEditorDoesNotCorrectTheTranscriptAgain)
{
    store({ab, nyc, vesk});
    showSection();
    QPushButton* first = rows().front();
    emit first->customContextMenuRequested(QPoint(4, 4));
    QMenu* menu = first->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    QAction* remove = menu->findChild<QAction*>(u"deleteCorrectionAction"_s);
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), u"Delete"_s);
    remove->trigger();
    menu->close();
    settleAndDelete();
    EXPECT_EQ(AppSettings::vocabularyCorrections(), QList<VocabularyCorrection>({nyc, vesk}));
    EXPECT_EQ(section.corrections(), QList<VocabularyCorrection>({nyc, vesk}));
    EXPECT_EQ(rows().size(), 2);

    QTest::mouseClick(rows().back(), Qt::LeftButton);
    ASSERT_NE(section.editor(), nullptr);
    QTest::mouseClick(buttonNamed(section.editor(), u"Delete"_s), Qt::LeftButton);
    settleAndDelete();
    EXPECT_EQ(AppSettings::vocabularyCorrections(), QList<VocabularyCorrection>({nyc}));
    EXPECT_EQ(rows().size(), 1);
    EXPECT_EQ(section.editor(), nullptr);
    EXPECT_TRUE(session.storedAtCall.isEmpty());

    // Once everything is gone, the list stays empty: no built-in set comes back.
    QTest::mouseClick(rows().front(), Qt::LeftButton);
    QTest::mouseClick(buttonNamed(section.editor(), u"Delete"_s), Qt::LeftButton);
    settleAndDelete();
    section.reload();
    EXPECT_TRUE(section.corrections().isEmpty());
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(VocabularySettingsView, CancelStoresNothingAndChangesElsewhereShowOnTheNextShow)
{
    store({ab});
    showSection();
    QTest::mouseClick(buttonNamed(&section, u"Add correction\u2026"_s), Qt::LeftButton);
    QTest::keyClicks(section.editor()->heardField(), u"vesque"_s);
    QTest::keyClicks(section.editor()->correctField(), u"Vesk"_s);
    QTest::mouseClick(buttonNamed(section.editor(), u"Cancel"_s), Qt::LeftButton);
    settleAndDelete();
    EXPECT_EQ(AppSettings::vocabularyCorrections(), QList<VocabularyCorrection>({ab}));
    EXPECT_TRUE(session.storedAtCall.isEmpty());
    EXPECT_FALSE(section.isAddingCorrection());

    // The section does not watch the store: a change made elsewhere appears when it comes into view again.
    AppSettings::saveVocabularyCorrections({ab, vesk});
    test::settle();
    EXPECT_EQ(rows().size(), 1);
    section.hide();
    showSection();
    EXPECT_EQ(rows().size(), 2);
}

TEST_F(VocabularySettingsView, WorksWithoutASession)
{
    store({});
    VocabularySettingsSection alone(nullptr);
    alone.show();
    test::settle();
    alone.addCorrection(u"vesque"_s, u"Vesk"_s);
    ASSERT_EQ(alone.corrections().size(), 1);
    alone.saveEdit(alone.corrections().front(), u"vesque, vesk kay"_s, u"Vesk"_s);
    EXPECT_EQ(AppSettings::vocabularyCorrections().front().variants, QStringList({u"vesque"_s, u"vesk kay"_s}));
}
