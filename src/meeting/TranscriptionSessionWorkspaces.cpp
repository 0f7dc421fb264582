#include "meeting/TranscriptionSession.h"

#include "config/AppSettings.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "service/VeskRecorderAPI.h"

#include <QPointer>
#include <QSet>
#include <algorithm>

namespace vesk {

namespace {

const QString noTokenMessage = QStringLiteral("Vesk API token not set.");

bool listHasClient(const QList<VeskClientOption>& clients, const QString& id)
{
    return std::any_of(clients.cbegin(), clients.cend(), [&](const VeskClientOption& c) { return c.id == id; });
}

}  // namespace

bool TranscriptionSession::workspaceTakesClients(const VeskWorkspace& workspace)
{
    static const QSet<QString> kinds{QStringLiteral("work"), QStringLiteral("property"), QStringLiteral("business")};
    return kinds.contains(workspace.space_type);
}

QCoro::Task<> TranscriptionSession::loadWorkspaces()
{
    const auto kind = m_workspacesLoadState.kind();
    if (kind == LoadState::Kind::loading || kind == LoadState::Kind::loaded)
        co_return;
    // Loading from before the token read on, so a second call while the keyring answers does not load twice.
    setWorkspacesLoadState(LoadState::loading());
    QPointer<TranscriptionSession> self(this);
    VeskRecorderAPI& api = VeskRecorderAPI::shared();
    const auto credentials = co_await api.apiCredentials();
    if (!self)
        co_return;
    if (!credentials) {
        setWorkspacesLoadState(LoadState::failed(noTokenMessage));
        co_return;
    }
    QList<VeskWorkspace> workspaces;
    try {
        workspaces = co_await api.fetchWorkspaces(credentials->baseURL, credentials->token);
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

std::optional<VeskWorkspace> TranscriptionSession::taskWorkspace() const
{
    return workspaceForPickerID(m_taskWorkspacePickerID);
}

QCoro::Task<> TranscriptionSession::prepareTaskForm()
{
    setTaskTitleDraft(QString());
    setTaskClientPickerID(QString());
    setTaskClients({});
    setTaskClientsLoadState(LoadState::idle());
    setTaskHasDueDate(false);
    setTaskDueDateDraft(QDateTime::currentDateTime());
    setTaskPriorityDraft(QStringLiteral("medium"));
    setTaskNotesDraft(QString());
    setTaskCreateState(LoadState::idle());
    setTaskCreateMessage(std::nullopt);
    setLastCreatedTaskDetailPath(std::nullopt);
    setTaskWorkspacePickerID(
        SettingsStore::stringValue(SettingsKeys::lastWorkspaceID).value_or(m_selectedWorkspacePickerID));

    QPointer<TranscriptionSession> self(this);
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

void TranscriptionSession::applyDefaultTaskClient()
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

bool TranscriptionSession::canCreateTask() const
{
    return m_isSignedIn && !m_taskTitleDraft.trimmed().isEmpty() && !m_taskWorkspacePickerID.isEmpty();
}

QCoro::Task<bool> TranscriptionSession::createTask()
{
    if (!canCreateTask())
        co_return false;
    QPointer<TranscriptionSession> self(this);
    VeskRecorderAPI& api = VeskRecorderAPI::shared();
    const auto credentials = co_await api.apiCredentials();
    if (!self)
        co_return false;
    if (!credentials) {
        setTaskCreateMessage(StatusMessage{QStringLiteral("Sign in to Vesk first."), true});
        co_return false;
    }
    setTaskCreateState(LoadState::loading());
    setTaskCreateMessage(std::nullopt);

    VeskCreateTaskPayload payload;
    payload.title = m_taskTitleDraft;
    payload.account_id = m_taskWorkspacePickerID;
    if (m_taskHasDueDate)
        payload.due_date = UpcomingMeetings::taskDueDateString(m_taskDueDateDraft);
    payload.priority = m_taskPriorityDraft;
    payload.notes = m_taskNotesDraft;
    payload.client_id = trimmedPickerID(m_taskClientPickerID);

    VeskCreateTaskResponse answer;
    try {
        answer = co_await api.createTask(payload, credentials->baseURL, credentials->token);
    } catch (const Error& error) {
        if (self) {
            self->setTaskCreateState(LoadState::failed(error.description()));
            self->setTaskCreateMessage(StatusMessage{error.description(), true});
        }
        co_return false;
    }
    if (!self)
        co_return false;
    AppSettings::setLastWorkspaceID(payload.account_id);
    if (payload.client_id)
        AppSettings::recordRecentClient(payload.account_id, *payload.client_id);
    setLastCreatedTaskDetailPath(answer.detail_path);
    setTaskCreateState(LoadState::loaded());
    setTaskCreateMessage(StatusMessage{QStringLiteral("Task created in Vesk."), false});
    co_return true;
}

QCoro::Task<> TranscriptionSession::loadClients(std::optional<VeskWorkspace> workspace, bool forTaskForm)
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
    QPointer<TranscriptionSession> self(this);
    VeskRecorderAPI& api = VeskRecorderAPI::shared();
    // The workspace chosen for the list when the load began: an answer that arrives after the user chose another
    // one (here or through a load of the window's own) would file that workspace's clients under the new one.
    const QString chosenAtStart = forTaskForm ? m_taskWorkspacePickerID : m_selectedWorkspacePickerID;
    const auto credentials = co_await api.apiCredentials();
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
        clients = co_await api.fetchClients(workspace->id, credentials->baseURL, credentials->token);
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
        suggestClientFromCalendar();
    }
}

}  // namespace vesk
