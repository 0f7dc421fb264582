#pragma once

#include <QFrame>
#include <QList>
#include <QPair>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vesk {

class CreateTaskForm;
class TaskDraft;
class TranscriptionSession;

// The form that creates a task in the web service, over the session's task draft: title, workspace, optional
// client, due date, priority and notes, then "Cancel" or "Create". It keeps no state of its own: every field reads
// and writes the session's TaskDraft, and CreateTaskForm prepares, reloads and sends it. Shown while the draft's
// `showCreateTaskSheet` is true, in the main window's sheet and inside the tray popover.
class CreateTaskCard : public QFrame {
    Q_OBJECT
public:
    static constexpr int cardWidth = 280;
    // The priority values and their labels, in the menu's order.
    static const QList<QPair<QString, QString>> priorities;
    // The client choice "None".
    static const QString noneClientTag;

    explicit CreateTaskCard(TranscriptionSession& session, QWidget* parent = nullptr);

    QLineEdit* titleField() const { return m_title; }
    QCheckBox* dueDateToggle() const { return m_hasDueDate; }
    QDateEdit* dueDateField() const { return m_dueDate; }
    QComboBox* priorityMenu() const { return m_priority; }
    QPlainTextEdit* notesField() const { return m_notes; }
    QPushButton* createButton() const { return m_create; }
    QPushButton* cancelButton() const { return m_cancel; }
    QToolButton* closeButton() const { return m_close; }
    QLabel* resultLine() const { return m_result; }
    QPushButton* openLink() const { return m_openLink; }
    // The pickers while they are shown; null otherwise.
    QComboBox* workspaceMenu() const;
    QComboBox* clientMenu() const;
    // The texts the workspace and client groups show below their captions (messages and notes).
    QStringList groupTexts() const;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuildWorkspaceGroup();
    void rebuildClientGroup();
    void syncFields();
    void syncResult();
    void syncButtons();
    void close();
    // Return in this field presses "Create": every field but the notes, which take it as a new line.
    bool returnCreatesFrom(const QWidget* focus) const;

    TaskDraft& m_draft;
    CreateTaskForm& m_form;
    QToolButton* m_close = nullptr;
    QLineEdit* m_title = nullptr;
    QVBoxLayout* m_workspaceGroup = nullptr;
    QVBoxLayout* m_clientGroup = nullptr;
    QCheckBox* m_hasDueDate = nullptr;
    QDateEdit* m_dueDate = nullptr;
    QComboBox* m_priority = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    QLabel* m_result = nullptr;
    QPushButton* m_openLink = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_create = nullptr;
    QLabel* m_createLabel = nullptr;
    QWidget* m_createSpinner = nullptr;
};

// The card as the main window's sheet and the tray popover make it.
QWidget* makeCreateTaskCard(TranscriptionSession& session, QWidget* parent = nullptr);

}  // namespace vesk
