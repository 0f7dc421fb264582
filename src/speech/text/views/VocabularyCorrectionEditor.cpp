#include "speech/text/views/VocabularyCorrectionEditor.h"

#include "speech/text/TextUnits.h"
#include "speech/text/VocabularyCorrector.h"
#include "speech/text/views/ViewStyle.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

constexpr int kEditorWidth = 360;
constexpr int kInset = 20;
constexpr int kPartSpacing = 14;
constexpr int kLineSpacing = 4;

QVBoxLayout* fieldColumn()
{
    auto* column = new QVBoxLayout;
    column->setSpacing(kLineSpacing);
    column->setContentsMargins(0, 0, 0, 0);
    return column;
}

QLineEdit* roundedField(const QString& text, const QString& placeholder, QWidget* parent)
{
    auto* field = new QLineEdit(text, parent);
    field->setPlaceholderText(placeholder);
    field->setFrame(true);
    return field;
}

QPushButton* button(const QString& text, QWidget* parent)
{
    auto* result = new QPushButton(text, parent);
    // Only "Save" answers the Return key.
    result->setAutoDefault(false);
    return result;
}

}  // namespace

VocabularyCorrectionEditor::VocabularyCorrectionEditor(const QString& initialHeard, const QString& initialCorrect,
                                                       SaveAction onSave, DeleteAction onDelete, QWidget* parent)
    : QDialog(parent), m_onSave(std::move(onSave)), m_onDelete(std::move(onDelete))
{
    setFixedWidth(kEditorWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(kPartSpacing);
    layout->setContentsMargins(kInset, kInset, kInset, kInset);

    layout->addWidget(ViewStyle::label(tr("Fix a misheard phrase"), ViewStyle::TextSize::headline, false, this));

    QVBoxLayout* heardColumn = fieldColumn();
    heardColumn->addWidget(ViewStyle::label(tr("What it wrote"), ViewStyle::TextSize::caption, true, this));
    m_heard = roundedField(initialHeard, tr("e.g. Vesque, vess kay"), this);
    heardColumn->addWidget(m_heard);
    heardColumn->addWidget(ViewStyle::label(tr("Comma-separated if Whisper mishears it more than one way."),
                                            ViewStyle::TextSize::smallCaption, true, this));
    layout->addLayout(heardColumn);

    QVBoxLayout* correctColumn = fieldColumn();
    correctColumn->addWidget(ViewStyle::label(tr("What it should be"), ViewStyle::TextSize::caption, true, this));
    m_correct = roundedField(initialCorrect, tr("e.g. Vesk"), this);
    correctColumn->addWidget(m_correct);
    layout->addLayout(correctColumn);

    auto* buttons = new QHBoxLayout;
    if (m_onDelete) {
        QPushButton* remove = button(tr("Delete"), this);
        ViewStyle::makeDestructive(remove);
        connect(remove, &QPushButton::clicked, this, [this] {
            m_onDelete();
            reject();
        });
        buttons->addWidget(remove);
    }
    buttons->addStretch(1);
    QPushButton* cancel = button(tr("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_save = new QPushButton(tr("Save"), this);
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (!canSave(heardText(), correctText()))
            return;
        // Exactly as they stand in the fields.
        m_onSave(heardText(), correctText());
        accept();
    });
    buttons->addWidget(m_save);
    layout->addLayout(buttons);

    connect(m_heard, &QLineEdit::textChanged, this, &VocabularyCorrectionEditor::updateSaveButton);
    connect(m_correct, &QLineEdit::textChanged, this, &VocabularyCorrectionEditor::updateSaveButton);
    updateSaveButton();
}

bool VocabularyCorrectionEditor::canSave(const QString& heardText, const QString& correctText)
{
    return !VocabularyCorrector::parseVariants(heardText).isEmpty()
        && !TextUnits::trimWhitespace(correctText).isEmpty();
}

QString VocabularyCorrectionEditor::heardText() const
{
    return m_heard->text();
}

QString VocabularyCorrectionEditor::correctText() const
{
    return m_correct->text();
}

void VocabularyCorrectionEditor::updateSaveButton()
{
    m_save->setEnabled(canSave(heardText(), correctText()));
}

}  // namespace vesk
