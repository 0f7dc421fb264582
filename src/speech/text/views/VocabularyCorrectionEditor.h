#pragma once

#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;

namespace vesk {

// The sheet that adds or edits one vocabulary correction: what the recogniser wrote (comma-separated) and what it
// should be. "Save" hands both texts over exactly as typed; normalising them is the caller's task.
class VocabularyCorrectionEditor : public QDialog {
    Q_OBJECT
public:
    using SaveAction = std::function<void(const QString& heard, const QString& correct)>;
    using DeleteAction = std::function<void()>;

    // Without a delete action the editor shows no "Delete" button.
    VocabularyCorrectionEditor(const QString& initialHeard, const QString& initialCorrect, SaveAction onSave,
                               DeleteAction onDelete, QWidget* parent = nullptr);

    // Saving needs at least one variant and a correct form that is not blank.
    static bool canSave(const QString& heardText, const QString& correctText);

    QString heardText() const;
    QString correctText() const;
    QLineEdit* heardField() const { return m_heard; }
    QLineEdit* correctField() const { return m_correct; }
    QPushButton* saveButton() const { return m_save; }

private:
    void updateSaveButton();

    SaveAction m_onSave;
    DeleteAction m_onDelete;
    QLineEdit* m_heard = nullptr;
    QLineEdit* m_correct = nullptr;
    QPushButton* m_save = nullptr;
};

}  // namespace vesk
