#pragma once

#include "companion/MeetingPrep.h"

#include <QFrame>

class QCheckBox;
class QPushButton;
class QVBoxLayout;

namespace vesk {

// The meeting's preparation sheet kept in view during the call: its outcomes to tick off and up to four questions
// still to ask, with "Edit" for the full editor. It edits only the value its host hands it: a tick is announced
// at once through `prepEdited`, which the host stores.
class MeetingPrepLiveStrip : public QFrame {
    Q_OBJECT
public:
    static constexpr qsizetype shownQuestions = 4;

    explicit MeetingPrepLiveStrip(QWidget* parent = nullptr);

    // Shows a sheet; the rows are rebuilt only when the value differs from the one shown.
    void setPrep(const MeetingPrep& prep);
    const MeetingPrep& prep() const { return m_prep; }
    QPushButton* editButton() const { return m_edit; }
    // The outcome rows, in order, and the open questions as shown.
    QList<QCheckBox*> outcomeBoxes() const;
    QStringList questionTexts() const;

signals:
    void prepEdited(const MeetingPrep& prep);
    void openFullRequested();

private:
    void rebuild();
    void setOutcomeDone(const QString& lineID, bool done);

    MeetingPrep m_prep;
    bool m_shown = false;
    QPushButton* m_edit = nullptr;
    QVBoxLayout* m_rows = nullptr;
};

}  // namespace vesk
