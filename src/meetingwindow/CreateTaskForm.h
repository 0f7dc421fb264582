#pragma once

#include <QObject>
#include <QPointer>

namespace vesk {

class TaskDraft;
class TranscriptionSession;

// What the create-task card does beyond binding its fields, kept once per session however many cards show the
// one task draft (the main window's sheet and the tray popover may both show it): it prepares the draft once per
// opening of the card (the draft numbers the openings), reloads the clients when the chosen workspace changes while
// a card is open, and closes the card after a successful Create only when the opening that sent it is still the one
// on screen.
class CreateTaskForm : public QObject {
    Q_OBJECT
public:
    // The session's form, created with the first card.
    static CreateTaskForm& of(TranscriptionSession& session);

    // A card came on screen: the draft is prepared once for this opening.
    void cardAppeared();
    // "Create": sends the draft; on success closes the card only when no other opening has begun meanwhile.
    void create();
    // "Retry" of the client list: its state to idle, then the clients of the chosen workspace again.
    void retryClients();

private:
    explicit CreateTaskForm(TranscriptionSession& session);
    void onWorkspaceChanged();

    TaskDraft& m_draft;
    quint64 m_preparedOpening = 0;
};

}  // namespace vesk
