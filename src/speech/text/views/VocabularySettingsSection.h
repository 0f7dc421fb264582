#pragma once

#include "config/VocabularyCorrection.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace vesk {

class VocabularyCorrectionEditor;
class VocabularyReapplier;

// The "Vocabulary" section of the settings: the user's corrections, one row each, with an editor sheet to add,
// edit and delete them. The list is read from the settings when the section comes into view and after each of its
// own changes; after an addition or an edit the session's shown transcript is corrected again.
class VocabularySettingsSection : public QWidget {
    Q_OBJECT
public:
    // `session` may be null (no meeting session to correct); it must outlive the section otherwise.
    explicit VocabularySettingsSection(VocabularyReapplier* session, QWidget* parent = nullptr);

    void setSession(VocabularyReapplier* session) { m_session = session; }

    const QList<VocabularyCorrection>& corrections() const { return m_corrections; }
    const std::optional<VocabularyCorrection>& editingCorrection() const { return m_editingCorrection; }
    bool isAddingCorrection() const { return m_isAddingCorrection; }
    // The open editor sheet, if any.
    VocabularyCorrectionEditor* editor() const { return m_editor; }

    void reload();
    void saveEdit(const VocabularyCorrection& correction, const QString& heard, const QString& correct);
    void addCorrection(const QString& heard, const QString& correct);
    void deleteCorrection(const VocabularyCorrection& correction);

    void openEditor(const VocabularyCorrection& correction);
    void openNewCorrection();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildRows();
    QWidget* makeRow(const VocabularyCorrection& correction);
    void showEditor(VocabularyCorrectionEditor* editor);

    VocabularyReapplier* m_session = nullptr;
    QList<VocabularyCorrection> m_corrections;
    std::optional<VocabularyCorrection> m_editingCorrection;
    bool m_isAddingCorrection = false;
    QPointer<VocabularyCorrectionEditor> m_editor;
    QLabel* m_emptyText = nullptr;
    QVBoxLayout* m_rows = nullptr;
};

}  // namespace vesk
