#pragma once

#include "companion/MeetingPrep.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <optional>

class QComboBox;
class QLabel;

class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace vesk {

// The full-page editor of one preparation sheet. It edits the value its host hands it, and every change of that
// value is announced at once through `prepChanged` (the host stores it): there is no save step, "Back" and "Done"
// only ask to close. It reads the prep store for the "From last time" card only.
class MeetingPrepEditorView : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumContentWidth = 720;
    static constexpr qsizetype maximumLinkChips = 4;

    // `joinLabel` names the join link of the sheet's meeting URL; "Delete prep" shows only with `canDelete`.
    MeetingPrepEditorView(const MeetingPrep& prep, bool canDelete, const QString& joinLabel, QWidget* parent = nullptr);

    const MeetingPrep& prep() const { return m_prep; }
    MeetingPrepTemplateID selectedTemplate() const { return m_selectedTemplate; }
    const QString& linksDraft() const { return m_linksDraft; }

    // ---- Actions, as the controls perform them ----
    void chooseTemplate(MeetingPrepTemplateID id);
    void addLine(QList<MeetingPrepLine> MeetingPrep::*list);
    void removeLine(QList<MeetingPrepLine> MeetingPrep::*list, const QString& lineID);
    void setLineText(QList<MeetingPrepLine> MeetingPrep::*list, const QString& lineID, const QString& text);
    void setLineDone(QList<MeetingPrepLine> MeetingPrep::*list, const QString& lineID, bool done);
    void setNotes(const QString& notes);
    void setLinksDraft(const QString& text);
    void addUnansweredQuestions();
    // The links a draft names: split at every line break, trimmed, empty pieces dropped.
    static QStringList parseLinks(const QString& text);

    // ---- What is shown ----
    QLabel* readinessBadge() const { return m_badge; }
    QComboBox* templateChooser() const { return m_chooser; }
    QMessageBox* replaceTemplateDialog() const { return m_replaceDialog; }
    // The "From last time" card; null while it is not shown.
    QWidget* lastTimeCard() const { return m_lastTimeCard; }
    QStringList linkChipTitles() const;
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* doneButton() const { return m_done; }
    QPushButton* backButton() const { return m_back; }

signals:
    // The sheet's new value, once per change.
    void prepChanged(const MeetingPrep& prep);
    void closeRequested();
    void deleteRequested();

private:
    void setPrep(const MeetingPrep& prep);
    void askReplaceTemplate();
    void resolveReplaceTemplate(int choice);
    QWidget* buildHeader();
    QWidget* buildDetails();
    QWidget* buildTemplateBlock();
    QWidget* buildLineSection(QList<MeetingPrepLine> MeetingPrep::*list);
    QWidget* buildNotes();
    QWidget* buildLinks();
    QWidget* buildFooter();
    void rebuildRows(QList<MeetingPrepLine> MeetingPrep::*list);
    // The layout holding the rows of that list.
    QVBoxLayout*& rowsOf(QList<MeetingPrepLine> MeetingPrep::*list);
    void refreshDerived();
    void refreshLastTimeCard();
    void refreshLinkChips();

    MeetingPrep m_prep;
    MeetingPrepTemplateID m_selectedTemplate;
    QString m_linksDraft;
    const QString m_joinLabel;
    std::optional<MeetingPrep> m_previous;

    QLabel* m_badge = nullptr;
    QComboBox* m_chooser = nullptr;
    QLabel* m_templateSummary = nullptr;
    QPointer<QMessageBox> m_replaceDialog;
    QVBoxLayout* m_outcomeRows = nullptr;
    QVBoxLayout* m_agendaRows = nullptr;
    QVBoxLayout* m_questionRows = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    QPlainTextEdit* m_links = nullptr;
    QWidget* m_chips = nullptr;
    QVBoxLayout* m_cardSlot = nullptr;
    QWidget* m_lastTimeCard = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_done = nullptr;
    QPushButton* m_back = nullptr;
};

}  // namespace vesk
