#include "speech/text/views/VocabularySettingsSection.h"

#include "config/AppSettings.h"
#include "speech/text/VocabularyCorrector.h"
#include "speech/text/views/VocabularyCorrectionEditor.h"
#include "speech/text/views/VocabularyReapplier.h"
#include "speech/text/views/ViewStyle.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vesk {

namespace {

constexpr int kRowLineSpacing = 2;
const QString kVariantSeparator = QStringLiteral(", ");

// The variants as a row shows them: lines break only between two variants, never inside one, since a misheard
// phrase cut over two lines reads as two separate variants.
QString variantsLine(const QStringList& variants)
{
    QStringList kept;
    kept.reserve(variants.size());
    for (const QString& variant : variants)
        kept.append(QString(variant).replace(QLatin1Char(' '), QChar::Nbsp));
    return kept.join(kVariantSeparator);
}

// The pencil at the end of each row: the desktop theme's edit icon where there is one.
QLabel* pencil(QWidget* parent)
{
    auto* label = new QLabel(parent);
    const QIcon icon = QIcon::fromTheme(QStringLiteral("document-edit"));
    const int size = QFontMetrics(ViewStyle::font(ViewStyle::TextSize::caption)).height();
    if (!icon.isNull())
        label->setPixmap(icon.pixmap(size, size));
    else
        label->setText(QStringLiteral("\u270E"));
    label->setFont(ViewStyle::font(ViewStyle::TextSize::caption));
    ViewStyle::makeSecondary(label);
    return label;
}

}  // namespace

VocabularySettingsSection::VocabularySettingsSection(VocabularyReapplier* session, QWidget* parent)
    : QWidget(parent), m_session(session)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ViewStyle::label(tr("Vocabulary"), ViewStyle::TextSize::headline, false, this));

    m_emptyText = ViewStyle::label(
        tr("No corrections yet. Add one below, or right-click a misheard word in a transcript."),
        ViewStyle::TextSize::caption, true, this);
    layout->addWidget(m_emptyText);

    m_rows = new QVBoxLayout;
    m_rows->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_rows);

    auto* add = new QPushButton(tr("Add correction\u2026"), this);
    add->setObjectName(QStringLiteral("addCorrectionButton"));
    connect(add, &QPushButton::clicked, this, &VocabularySettingsSection::openNewCorrection);
    layout->addWidget(add, 0, Qt::AlignLeft);

    layout->addWidget(ViewStyle::label(
        tr("Fixes words or phrases Whisper consistently mishears \u2014 e.g. company or product names. Applies "
           "immediately to the current transcript and automatically to future ones."),
        ViewStyle::TextSize::caption, false, this));
    layout->addStretch(1);
    rebuildRows();
}

void VocabularySettingsSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Read once the section is on screen, from the event loop, so that showing it never waits on the store.
    QTimer::singleShot(0, this, &VocabularySettingsSection::reload);
}

void VocabularySettingsSection::reload()
{
    AppSettings::seedVocabularyCorrectionsIfNeeded();
    AppSettings::migrateVocabularyCorrectionsBoostV2();
    m_corrections = AppSettings::vocabularyCorrections();
    rebuildRows();
}

void VocabularySettingsSection::saveEdit(const VocabularyCorrection& correction, const QString& heard,
                                         const QString& correct)
{
    // The correct form goes in exactly as typed; only the variants are split and trimmed.
    AppSettings::updateVocabularyCorrection(correction.id, VocabularyCorrector::parseVariants(heard), correct);
    reload();
    if (m_session)
        m_session->reapplyVocabularyCorrections();
}

void VocabularySettingsSection::addCorrection(const QString& heard, const QString& correct)
{
    const VocabularyCorrection added = VocabularyCorrection::create(VocabularyCorrector::parseVariants(heard), correct);
    AppSettings::seedVocabularyCorrectionsIfNeeded();
    AppSettings::migrateVocabularyCorrectionsBoostV2();
    QList<VocabularyCorrection> stored = AppSettings::vocabularyCorrections();
    stored.append(added);
    AppSettings::saveVocabularyCorrections(stored);
    reload();
    if (m_session)
        m_session->reapplyVocabularyCorrections();
}

void VocabularySettingsSection::deleteCorrection(const VocabularyCorrection& correction)
{
    // Text already corrected in the shown transcript stays as it is.
    AppSettings::removeVocabularyCorrection(correction.id);
    reload();
}

void VocabularySettingsSection::openEditor(const VocabularyCorrection& correction)
{
    m_editingCorrection = correction;
    showEditor(new VocabularyCorrectionEditor(
        correction.variants.join(kVariantSeparator), correction.correct,
        [this, correction](const QString& heard, const QString& correct) { saveEdit(correction, heard, correct); },
        [this, correction] { deleteCorrection(correction); }, this));
}

void VocabularySettingsSection::openNewCorrection()
{
    m_isAddingCorrection = true;
    showEditor(new VocabularyCorrectionEditor(
        QString(), QString(), [this](const QString& heard, const QString& correct) { addCorrection(heard, correct); },
        nullptr, this));
}

void VocabularySettingsSection::showEditor(VocabularyCorrectionEditor* editor)
{
    if (m_editor)
        m_editor->reject();
    m_editor = editor;
    editor->setAttribute(Qt::WA_DeleteOnClose);
    connect(editor, &QDialog::finished, this, [this, editor] {
        if (m_editor != editor)
            return;
        m_editingCorrection.reset();
        m_isAddingCorrection = false;
    });
    editor->open();
}

void VocabularySettingsSection::rebuildRows()
{
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_emptyText->setVisible(m_corrections.isEmpty());
    for (const VocabularyCorrection& correction : std::as_const(m_corrections))
        m_rows->addWidget(makeRow(correction));
}

QWidget* VocabularySettingsSection::makeRow(const VocabularyCorrection& correction)
{
    // The whole row is one flat button that opens the editor; its labels let the clicks through.
    auto* row = new QPushButton(this);
    row->setObjectName(QStringLiteral("correctionRow"));
    row->setFlat(true);
    row->setProperty("correctionId", correction.id.toString(QUuid::WithoutBraces));
    auto* line = new QHBoxLayout(row);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(kRowLineSpacing);
    QLabel* variants = ViewStyle::label(variantsLine(correction.variants), ViewStyle::TextSize::callout, true, row);
    QFont struck = variants->font();
    struck.setStrikeOut(true);
    variants->setFont(struck);
    variants->setObjectName(QStringLiteral("variantsText"));
    QLabel* correct = ViewStyle::label(correction.correct, ViewStyle::TextSize::callout, false, row);
    correct->setFont(ViewStyle::font(ViewStyle::TextSize::callout, QFont::Medium));
    correct->setObjectName(QStringLiteral("correctText"));
    for (QLabel* label : {variants, correct}) {
        label->setTextFormat(Qt::PlainText);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
    }
    line->addLayout(texts);
    line->addStretch(1);
    QLabel* edit = pencil(row);
    edit->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(edit, 0, Qt::AlignVCenter);
    row->setMinimumHeight(line->sizeHint().height());

    connect(row, &QPushButton::clicked, this, [this, correction] { openEditor(correction); });
    row->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(row, &QWidget::customContextMenuRequested, this, [this, row, correction](const QPoint& at) {
        auto* menu = new QMenu(row);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction* remove = menu->addAction(tr("Delete"));
        remove->setObjectName(QStringLiteral("deleteCorrectionAction"));
        // The row is rebuilt by the deletion, so the work runs after the menu has closed.
        connect(remove, &QAction::triggered, this,
                [this, correction] { QTimer::singleShot(0, this, [this, correction] { deleteCorrection(correction); }); });
        menu->popup(row->mapToGlobal(at));
    });
    return row;
}

}  // namespace vesk
