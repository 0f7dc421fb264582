#include "meetingwindow/CreateTaskForm.h"

#include "meeting/session/TranscriptionSession.h"

namespace vesk {

namespace {
const QString formName = QStringLiteral("createTaskForm");
}  // namespace

CreateTaskForm& CreateTaskForm::of(TranscriptionSession& session)
{
    if (auto* form = session.findChild<CreateTaskForm*>(formName, Qt::FindDirectChildrenOnly))
        return *form;
    return *new CreateTaskForm(session);
}

CreateTaskForm::CreateTaskForm(TranscriptionSession& session) : QObject(&session), m_draft(session.taskDraft())
{
    setObjectName(formName);
    connect(&m_draft, &TaskDraft::taskWorkspacePickerIDChanged, this, &CreateTaskForm::onWorkspaceChanged);
}

void CreateTaskForm::cardAppeared()
{
    // The draft's number, not one counted here: this form is made with the first card, and the cards of an opening
    // are made and shown in answer to the same change it would hear only after them.
    const quint64 opening = m_draft.taskFormOpening();
    if (opening == 0 || m_preparedOpening == opening)
        return;
    m_preparedOpening = opening;
    m_draft.prepareTaskForm();
}

void CreateTaskForm::onWorkspaceChanged()
{
    if (!m_draft.showCreateTaskSheet())
        return;
    // Loads for an earlier workspace that answer late are dropped by the draft.
    m_draft.changeTaskWorkspace();
}

void CreateTaskForm::retryClients()
{
    m_draft.reloadTaskClients();
}

void CreateTaskForm::create()
{
    // Outlives the card: closing it does not stop the request. Its outcome reaches the draft only while the opening it
    // was sent from is on screen (the draft sees to that), and so does the close that follows a success.
    [](QPointer<TaskDraft> draft, quint64 opening) -> QCoro::Task<> {
        QCoro::Task<bool> request = draft->createTask();
        const bool created = co_await request;
        if (created && draft && draft->taskFormOpening() == opening)
            draft->closeCreateTaskSheet();
    }(&m_draft, m_draft.taskFormOpening());
}

}  // namespace vesk
