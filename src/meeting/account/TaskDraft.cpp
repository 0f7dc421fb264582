#include "meeting/account/TaskDraft.h"

#include "config/AppSettings.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "meeting/base/PublishedValue.h"
#include "meeting/account/SessionAccount.h"
#include "meeting/account/UpcomingMeetings.h"
#include "service/VeskRecorderAPI.h"

#include <QPointer>
#include <QSet>
#include <algorithm>

namespace vesk {

namespace {

const QString noTokenMessage = QStringLiteral("Vesk API token not set.");
const QString defaultPriority = QStringLiteral("medium");

bool listHasClient(const QList<VeskClientOption>& clients, const QString& id)
{
    return std::any_of(clients.cbegin(), clients.cend(), [&](const VeskClientOption& c) { return c.id == id; });
}

}  // namespace

TaskDraft::TaskDraft(const SessionAccount& account, QObject* parent)
    : QObject(parent),
      m_account(account),
      m_taskDueDateDraft(QDateTime::currentDateTimeUtc()),
      m_taskPriorityDraft(defaultPriority)
{
    showLastChosenFiling();
}

// ---- Published state ----

void TaskDraft::setWorkspaces(const QList<VeskWorkspace>& value)
{
    assignPublished(*this, m_workspaces, value, &TaskDraft::workspacesChanged);
}

void TaskDraft::setWorkspacesLoadState(const LoadState& value)
{
    assignPublished(*this, m_workspacesLoadState, value, &TaskDraft::workspacesLoadStateChanged);
}

void TaskDraft::setClients(const QList<VeskClientOption>& value)
{
    assignPublished(*this, m_clients, value, &TaskDraft::clientsChanged);
}

void TaskDraft::setClientsLoadState(const LoadState& value)
{
    assignPublished(*this, m_clientsLoadState, value, &TaskDraft::clientsLoadStateChanged);
}

void TaskDraft::setSelectedWorkspacePickerID(const QString& value)
{
    assignPublished(*this, m_selectedWorkspacePickerID, value, &TaskDraft::selectedWorkspacePickerIDChanged);
}

void TaskDraft::setSelectedClientPickerID(const QString& value)
{
    assignPublished(*this, m_selectedClientPickerID, value, &TaskDraft::selectedClientPickerIDChanged);
}

void TaskDraft::setCalendarClientMatchHint(const std::optional<QString>& value)
{
    assignPublished(*this, m_calendarClientMatchHint, value, &TaskDraft::calendarClientMatchHintChanged);
}

void TaskDraft::showLastChosenFiling()
{
    m_showsSavedFiling = false;
    // The stored choices are used as they are, blank or not.
    if (const auto workspace = SettingsStore::stringValue(SettingsKeys::lastWorkspaceID))
        setSelectedWorkspacePickerID(*workspace);
    setSelectedClientPickerID(SettingsStore::stringValue(SettingsKeys::lastClientID).value_or(QString()));
}

void TaskDraft::showSavedFiling(const std::optional<QString>& workspaceID, const std::optional<QString>& clientID)
{
    m_showsSavedFiling = true;
    setSelectedWorkspacePickerID(workspaceID.value_or(QString()));
    setSelectedClientPickerID(clientID.value_or(QString()));
    // It told why a client was proposed for the meeting shown before.
    setCalendarClientMatchHint(std::nullopt);
}

void TaskDraft::setShowCreateTaskSheet(bool value)
{
    if (value != m_showCreateTaskSheet)
        m_taskFormOpening = value ? ++m_taskFormOpenings : 0;
    assignPublished(*this, m_showCreateTaskSheet, value, &TaskDraft::showCreateTaskSheetChanged);
}

void TaskDraft::setTaskTitleDraft(const QString& value)
{
    assignPublished(*this, m_taskTitleDraft, value, &TaskDraft::taskTitleDraftChanged);
}

void TaskDraft::setTaskWorkspacePickerID(const QString& value)
{
    assignPublished(*this, m_taskWorkspacePickerID, value, &TaskDraft::taskWorkspacePickerIDChanged);
}

void TaskDraft::setTaskClientPickerID(const QString& value)
{
    assignPublished(*this, m_taskClientPickerID, value, &TaskDraft::taskClientPickerIDChanged);
}

void TaskDraft::setTaskClients(const QList<VeskClientOption>& value)
{
    assignPublished(*this, m_taskClients, value, &TaskDraft::taskClientsChanged);
}

void TaskDraft::setTaskClientsLoadState(const LoadState& value)
{
    assignPublished(*this, m_taskClientsLoadState, value, &TaskDraft::taskClientsLoadStateChanged);
}

void TaskDraft::setTaskHasDueDate(bool value)
{
    assignPublished(*this, m_taskHasDueDate, value, &TaskDraft::taskHasDueDateChanged);
}

void TaskDraft::setTaskDueDateDraft(const QDateTime& value)
{
    assignPublished(*this, m_taskDueDateDraft, value, &TaskDraft::taskDueDateDraftChanged);
}

void TaskDraft::setTaskPriorityDraft(const QString& value)
{
    assignPublished(*this, m_taskPriorityDraft, value, &TaskDraft::taskPriorityDraftChanged);
}

void TaskDraft::setTaskNotesDraft(const QString& value)
{
    assignPublished(*this, m_taskNotesDraft, value, &TaskDraft::taskNotesDraftChanged);
}

void TaskDraft::setTaskCreateState(const LoadState& value)
{
    assignPublished(*this, m_taskCreateState, value, &TaskDraft::taskCreateStateChanged);
}

void TaskDraft::setLastCreatedTaskDetailPath(const std::optional<QString>& value)
{
    assignPublished(*this, m_lastCreatedTaskDetailPath, value, &TaskDraft::lastCreatedTaskDetailPathChanged);
}

void TaskDraft::setTaskCreateMessage(const std::optional<StatusMessage>& value)
{
    assignPublished(*this, m_taskCreateMessage, value, &TaskDraft::taskCreateMessageChanged);
}

// ---- Workspaces ----

bool TaskDraft::workspaceTakesClients(const VeskWorkspace& workspace)
{
    static const QSet<QString> kinds{QStringLiteral("work"), QStringLiteral("property"), QStringLiteral("business")};
    return kinds.contains(workspace.space_type);
}

std::optional<VeskWorkspace> TaskDraft::workspaceForPickerID(const QString& pickerID) const
{
    const auto it = std::find_if(m_workspaces.cbegin(), m_workspaces.cend(),
                                 [&](const VeskWorkspace& workspace) { return workspace.id == pickerID; });
    return it == m_workspaces.cend() ? std::nullopt : std::optional(*it);
}

std::optional<VeskWorkspace> TaskDraft::selectedWorkspace() const
{
    return workspaceForPickerID(m_selectedWorkspacePickerID);
}

std::optional<VeskWorkspace> TaskDraft::taskWorkspace() const
{
    return workspaceForPickerID(m_taskWorkspacePickerID);
}

std::optional<QString> TaskDraft::trimmedPickerID(const QString& pickerID)
{
    const QString trimmed = pickerID.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

QCoro::Task<> TaskDraft::loadWorkspaces()
{
    const auto kind = m_workspacesLoadState.kind();
    if (kind == LoadState::Kind::loading || kind == LoadState::Kind::loaded)
        co_return;
    // Loading from before the token read on, so a second call while the keyring answers does not load twice.
    setWorkspacesLoadState(LoadState::loading());
    QPointer<TaskDraft> self(this);
    const auto credentials = co_await SessionAccount::apiCredentials();
    if (!self)
        co_return;
    if (!credentials) {
        setWorkspacesLoadState(LoadState::failed(noTokenMessage));
        co_return;
    }
    QList<VeskWorkspace> workspaces;
    try {
        workspaces = co_await VeskRecorderAPI::shared().fetchWorkspaces(credentials->baseURL, credentials->token);
    } catch (const Error& error) {
        if (self)
            self->setWorkspacesLoadState(LoadState::failed(error.description()));
        co_return;
    }
    if (!self)
        co_return;
    setWorkspaces(workspaces);
    setWorkspacesLoadState(LoadState::loaded());
    if (m_selectedWorkspacePickerID.isEmpty() && !workspaces.isEmpty())
        setSelectedWorkspacePickerID(workspaces.first().id);
}

QCoro::Task<> TaskDraft::reloadWorkspaces()
{
    setWorkspacesLoadState(LoadState::idle());
    co_await loadWorkspaces();
}

// ---- Clients ----

QCoro::Task<> TaskDraft::loadClients(std::optional<VeskWorkspace> workspace, bool forTaskForm)
{
    // Every load supersedes the one before for its list: the user may pick another workspace while a request
    // runs, and only the answer for the workspace chosen last may fill the list.
    quint64& generationField = forTaskForm ? m_taskClientsLoadGeneration : m_clientsLoadGeneration;
    const quint64 generation = ++generationField;
    const auto setState = [this, forTaskForm](const LoadState& state) {
        forTaskForm ? setTaskClientsLoadState(state) : setClientsLoadState(state);
    };

    if (!workspace || !workspaceTakesClients(*workspace)) {
        if (forTaskForm) {
            setTaskClients({});
            setTaskClientsLoadState(LoadState::loaded());
            setTaskClientPickerID(QString());
        } else {
            setClients({});
            setClientsLoadState(LoadState::loaded());
        }
        co_return;
    }
    QPointer<TaskDraft> self(this);
    // The workspace chosen for the list when the load began: an answer that arrives after the user chose another
    // one (here or through a load of the window's own) would file that workspace's clients under the new one.
    const QString chosenAtStart = forTaskForm ? m_taskWorkspacePickerID : m_selectedWorkspacePickerID;
    const auto credentials = co_await SessionAccount::apiCredentials();
    // A later load began while the token was read, or the choice moved on: the answer is not this list's any more.
    const auto superseded = [&] {
        return !self || (forTaskForm ? self->m_taskClientsLoadGeneration : self->m_clientsLoadGeneration) != generation
               || (forTaskForm ? self->m_taskWorkspacePickerID : self->m_selectedWorkspacePickerID) != chosenAtStart;
    };
    if (superseded())
        co_return;
    if (!credentials) {
        setState(LoadState::failed(noTokenMessage));
        co_return;
    }
    setState(LoadState::loading());

    QList<VeskClientOption> clients;
    std::optional<QString> failure;
    try {
        clients = co_await VeskRecorderAPI::shared().fetchClients(workspace->id, credentials->baseURL,
                                                                  credentials->token);
    } catch (const Error& error) {
        failure = error.description();
    }
    if (superseded())
        co_return;
    if (failure) {
        setState(LoadState::failed(*failure));
        co_return;
    }
    if (forTaskForm) {
        setTaskClients(clients);
        setTaskClientsLoadState(LoadState::loaded());
        if (!m_taskClientPickerID.isEmpty() && !listHasClient(clients, m_taskClientPickerID))
            setTaskClientPickerID(QString());
    } else {
        setClients(clients);
        setClientsLoadState(LoadState::loaded());
        emit meetingClientsLoaded();
    }
}

QCoro::Task<> TaskDraft::reloadMeetingClients()
{
    setClientsLoadState(LoadState::idle());
    co_await loadClients(selectedWorkspace(), false);
}

QCoro::Task<> TaskDraft::changeMeetingWorkspace(QString noClientPickerID)
{
    setSelectedClientPickerID(noClientPickerID);
    // The hint told why the client of the old workspace was proposed.
    setCalendarClientMatchHint(std::nullopt);
    co_await reloadMeetingClients();
}

QCoro::Task<> TaskDraft::changeTaskWorkspace()
{
    setTaskClientPickerID(QString());
    setTaskClientsLoadState(LoadState::idle());
    QPointer<TaskDraft> self(this);
    // Loads for an earlier workspace that answer late are dropped.
    co_await loadClients(taskWorkspace(), true);
    if (self)
        self->applyDefaultTaskClient();
}

QCoro::Task<> TaskDraft::reloadTaskClients()
{
    setTaskClientsLoadState(LoadState::idle());
    co_await loadClients(taskWorkspace(), true);
}

// ---- The create-task form ----

QCoro::Task<> TaskDraft::prepareTaskForm()
{
    setTaskTitleDraft(QString());
    setTaskClientPickerID(QString());
    setTaskClients({});
    setTaskClientsLoadState(LoadState::idle());
    setTaskHasDueDate(false);
    setTaskDueDateDraft(QDateTime::currentDateTime());
    setTaskPriorityDraft(defaultPriority);
    setTaskNotesDraft(QString());
    setTaskCreateState(LoadState::idle());
    setTaskCreateMessage(std::nullopt);
    setLastCreatedTaskDetailPath(std::nullopt);
    setTaskWorkspacePickerID(
        SettingsStore::stringValue(SettingsKeys::lastWorkspaceID).value_or(m_selectedWorkspacePickerID));

    QPointer<TaskDraft> self(this);
    co_await loadWorkspaces();
    if (!self)
        co_return;
    if (m_taskWorkspacePickerID.isEmpty())
        setTaskWorkspacePickerID(m_selectedWorkspacePickerID);
    if (m_taskWorkspacePickerID.isEmpty() && !m_workspaces.isEmpty())
        setTaskWorkspacePickerID(m_workspaces.first().id);
    co_await loadClients(taskWorkspace(), true);
    if (self)
        self->applyDefaultTaskClient();
}

void TaskDraft::applyDefaultTaskClient()
{
    if (!m_taskClientPickerID.isEmpty())
        return;
    const auto lastClient = SettingsStore::stringValue(SettingsKeys::lastClientID);
    if (lastClient && listHasClient(m_taskClients, *lastClient)) {
        setTaskClientPickerID(*lastClient);
        return;
    }
    const auto meetingClient = trimmedPickerID(m_selectedClientPickerID);
    if (m_taskWorkspacePickerID == m_selectedWorkspacePickerID && meetingClient
        && listHasClient(m_taskClients, *meetingClient))
        setTaskClientPickerID(*meetingClient);
}

bool TaskDraft::canCreateTask() const
{
    return m_account.isSignedIn() && !m_taskTitleDraft.trimmed().isEmpty() && !m_taskWorkspacePickerID.isEmpty();
}

QCoro::Task<bool> TaskDraft::createTask()
{
    if (!canCreateTask() || m_taskCreateState.kind() == LoadState::Kind::loading)
        co_return false;
    // Sending from the press on, before the token is read: a second press meanwhile sends nothing. Without a token
    // nothing was sent, so the state goes back to what it was and only the message line tells.
    const LoadState before = m_taskCreateState;
    setTaskCreateState(LoadState::loading());
    setTaskCreateMessage(std::nullopt);
    const quint64 opening = m_taskFormOpening;
    // The form as it was when it was sent: it may be closed and opened empty again while the token is read.
    VeskCreateTaskPayload payload;
    payload.title = m_taskTitleDraft;
    payload.account_id = m_taskWorkspacePickerID;
    if (m_taskHasDueDate)
        payload.due_date = UpcomingMeetings::taskDueDateString(m_taskDueDateDraft);
    payload.priority = m_taskPriorityDraft;
    payload.notes = m_taskNotesDraft;
    payload.client_id = trimmedPickerID(m_taskClientPickerID);
    QPointer<TaskDraft> self(this);
    const auto sentFromShownForm = [&] { return self && self->m_taskFormOpening == opening; };
    const auto credentials = co_await SessionAccount::apiCredentials();
    if (!credentials) {
        if (sentFromShownForm()) {
            setTaskCreateState(before);
            setTaskCreateMessage(StatusMessage{QStringLiteral("Sign in to Vesk first."), true});
        }
        co_return false;
    }
    if (!self)
        co_return false;

    VeskCreateTaskResponse answer;
    try {
        answer = co_await VeskRecorderAPI::shared().createTask(payload, credentials->baseURL, credentials->token);
    } catch (const Error& error) {
        if (sentFromShownForm()) {
            self->setTaskCreateState(LoadState::failed(error.description()));
            self->setTaskCreateMessage(StatusMessage{error.description(), true});
        }
        co_return false;
    }
    // The choices it was filed under are remembered whichever form is shown now.
    AppSettings::setLastWorkspaceID(payload.account_id);
    if (payload.client_id)
        AppSettings::recordRecentClient(payload.account_id, *payload.client_id);
    if (sentFromShownForm()) {
        setLastCreatedTaskDetailPath(answer.detail_path);
        setTaskCreateState(LoadState::loaded());
        setTaskCreateMessage(StatusMessage{QStringLiteral("Task created in Vesk."), false});
    }
    co_return true;
}

}  // namespace vesk
