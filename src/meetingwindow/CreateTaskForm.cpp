#include "meetingwindow/CreateTaskForm.h"

#include "meeting/TranscriptionSession.h"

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
    connect(&m_draft, &TaskDraft::showCreateTaskSheetChanged, this, &CreateTaskForm::onShownChanged);
    connect(&m_draft, &TaskDraft::taskWorkspacePickerIDChanged, this, &CreateTaskForm::onWorkspaceChanged);
    onShownChanged();
}

void CreateTaskForm::onShownChanged()
{
    m_opening = m_draft.showCreateTaskSheet() ? ++m_openings : 0;
}

void CreateTaskForm::cardAppeared()
{
    if (m_opening == 0 || m_preparedOpening == m_opening)
        return;
    m_preparedOpening = m_opening;
    m_draft.prepareTaskForm();
}

void CreateTaskForm::onWorkspaceChanged()
{
    if (m_opening == 0)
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
    // Outlives the card: closing it does not stop the request, whose outcome still reaches the draft.
    [](QPointer<TaskDraft> draft, QPointer<CreateTaskForm> form, quint64 opening) -> QCoro::Task<> {
        QCoro::Task<bool> request = draft->createTask();
        const bool created = co_await request;
        if (created && draft && form && form->m_opening == opening)
            draft->closeCreateTaskSheet();
    }(&m_draft, this, m_opening);
}

}  // namespace vesk
