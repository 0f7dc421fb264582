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

CreateTaskForm::CreateTaskForm(TranscriptionSession& session) : QObject(&session), m_session(session)
{
    setObjectName(formName);
    connect(&session, &TranscriptionSession::showCreateTaskSheetChanged, this, &CreateTaskForm::onShownChanged);
    connect(&session, &TranscriptionSession::taskWorkspacePickerIDChanged, this, &CreateTaskForm::onWorkspaceChanged);
    onShownChanged();
}

void CreateTaskForm::onShownChanged()
{
    m_opening = m_session.showCreateTaskSheet() ? ++m_openings : 0;
}

void CreateTaskForm::cardAppeared()
{
    if (m_opening == 0 || m_preparedOpening == m_opening)
        return;
    m_preparedOpening = m_opening;
    m_session.prepareTaskForm();
}

void CreateTaskForm::onWorkspaceChanged()
{
    if (m_opening == 0)
        return;
    // Loads for an earlier workspace that answer late are dropped by the session.
    m_session.changeTaskWorkspace();
}

void CreateTaskForm::retryClients()
{
    m_session.reloadTaskClients();
}

void CreateTaskForm::create()
{
    // Outlives the card: closing it does not stop the request, whose outcome still reaches the session.
    [](QPointer<TranscriptionSession> session, QPointer<CreateTaskForm> form, quint64 opening) -> QCoro::Task<> {
        QCoro::Task<bool> request = session->createTask();
        const bool created = co_await request;
        if (created && session && form && form->m_opening == opening)
            session->taskDraft().closeCreateTaskSheet();
    }(&m_session, this, m_opening);
}

}  // namespace vesk
