#pragma once

#include "meeting/base/SessionStates.h"
#include "service/VeskAccountRecords.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace vesk {

class SessionAccount;

// The workspaces and clients the user picks from, for the meeting and for the create-task form, and the form's
// fields with their load rules: each list loads from the service, and an answer for a workspace the user has left
// since (or superseded by a later load) fills nothing. Owned by the session; it reads the account's sign-in.
class TaskDraft : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<VeskWorkspace> workspaces READ workspaces NOTIFY workspacesChanged)
    Q_PROPERTY(SessionLoadState workspacesLoadState READ workspacesLoadState NOTIFY workspacesLoadStateChanged)
    Q_PROPERTY(QList<VeskClientOption> clients READ clients NOTIFY clientsChanged)
    Q_PROPERTY(SessionLoadState clientsLoadState READ clientsLoadState NOTIFY clientsLoadStateChanged)
    Q_PROPERTY(QString selectedWorkspacePickerID READ selectedWorkspacePickerID
                   WRITE setSelectedWorkspacePickerID NOTIFY selectedWorkspacePickerIDChanged)
    Q_PROPERTY(QString selectedClientPickerID READ selectedClientPickerID
                   WRITE setSelectedClientPickerID NOTIFY selectedClientPickerIDChanged)
    Q_PROPERTY(bool showCreateTaskSheet READ showCreateTaskSheet
                   WRITE setShowCreateTaskSheet NOTIFY showCreateTaskSheetChanged)
    Q_PROPERTY(QString taskTitleDraft READ taskTitleDraft WRITE setTaskTitleDraft NOTIFY taskTitleDraftChanged)
    Q_PROPERTY(QString taskWorkspacePickerID READ taskWorkspacePickerID
                   WRITE setTaskWorkspacePickerID NOTIFY taskWorkspacePickerIDChanged)
    Q_PROPERTY(QString taskClientPickerID READ taskClientPickerID
                   WRITE setTaskClientPickerID NOTIFY taskClientPickerIDChanged)
    Q_PROPERTY(QList<VeskClientOption> taskClients READ taskClients NOTIFY taskClientsChanged)
    Q_PROPERTY(SessionLoadState taskClientsLoadState READ taskClientsLoadState NOTIFY taskClientsLoadStateChanged)
    Q_PROPERTY(bool taskHasDueDate READ taskHasDueDate WRITE setTaskHasDueDate NOTIFY taskHasDueDateChanged)
    Q_PROPERTY(QDateTime taskDueDateDraft READ taskDueDateDraft
                   WRITE setTaskDueDateDraft NOTIFY taskDueDateDraftChanged)
    Q_PROPERTY(QString taskPriorityDraft READ taskPriorityDraft
                   WRITE setTaskPriorityDraft NOTIFY taskPriorityDraftChanged)
    Q_PROPERTY(QString taskNotesDraft READ taskNotesDraft WRITE setTaskNotesDraft NOTIFY taskNotesDraftChanged)
    Q_PROPERTY(SessionLoadState taskCreateState READ taskCreateState NOTIFY taskCreateStateChanged)
    Q_PROPERTY(std::optional<QString> lastCreatedTaskDetailPath READ lastCreatedTaskDetailPath
                   NOTIFY lastCreatedTaskDetailPathChanged)
    Q_PROPERTY(std::optional<SessionStatusMessage> taskCreateMessage READ taskCreateMessage
                   NOTIFY taskCreateMessageChanged)

public:
    using LoadState = SessionLoadState;
    using StatusMessage = SessionStatusMessage;

    // The last workspace and client chosen are read from the settings as they are, blank or not.
    explicit TaskDraft(const SessionAccount& account, QObject* parent = nullptr);

    const QList<VeskWorkspace>& workspaces() const { return m_workspaces; }
    const LoadState& workspacesLoadState() const { return m_workspacesLoadState; }
    const QList<VeskClientOption>& clients() const { return m_clients; }
    const LoadState& clientsLoadState() const { return m_clientsLoadState; }
    const QString& selectedWorkspacePickerID() const { return m_selectedWorkspacePickerID; }
    const QString& selectedClientPickerID() const { return m_selectedClientPickerID; }
    // Why the meeting's client was proposed (the calendar invitation, the title, a recent client), until the
    // meeting's workspace changes.
    const std::optional<QString>& calendarClientMatchHint() const { return m_calendarClientMatchHint; }
    bool showCreateTaskSheet() const { return m_showCreateTaskSheet; }
    const QString& taskTitleDraft() const { return m_taskTitleDraft; }
    const QString& taskWorkspacePickerID() const { return m_taskWorkspacePickerID; }
    const QString& taskClientPickerID() const { return m_taskClientPickerID; }
    const QList<VeskClientOption>& taskClients() const { return m_taskClients; }
    const LoadState& taskClientsLoadState() const { return m_taskClientsLoadState; }
    bool taskHasDueDate() const { return m_taskHasDueDate; }
    const QDateTime& taskDueDateDraft() const { return m_taskDueDateDraft; }
    const QString& taskPriorityDraft() const { return m_taskPriorityDraft; }
    const QString& taskNotesDraft() const { return m_taskNotesDraft; }
    const LoadState& taskCreateState() const { return m_taskCreateState; }
    const std::optional<QString>& lastCreatedTaskDetailPath() const { return m_lastCreatedTaskDetailPath; }
    const std::optional<StatusMessage>& taskCreateMessage() const { return m_taskCreateMessage; }

    // The create-task sheet: every window opens and closes it here.
    void openCreateTaskSheet() { setShowCreateTaskSheet(true); }
    void closeCreateTaskSheet() { setShowCreateTaskSheet(false); }
    // The opening of the sheet on screen now, a new number each time it opens (0 while it is closed). Counted before
    // the change is announced, so that whatever shows a card in answer to it finds the new opening.
    quint64 taskFormOpening() const { return m_taskFormOpening; }

    // The pickers' and the form's fields, as the user sets them.
    void setSelectedWorkspacePickerID(const QString& value);
    void setSelectedClientPickerID(const QString& value);
    void setCalendarClientMatchHint(const std::optional<QString>& value);
    void setShowCreateTaskSheet(bool value);
    void setTaskTitleDraft(const QString& value);
    void setTaskWorkspacePickerID(const QString& value);
    void setTaskClientPickerID(const QString& value);
    void setTaskHasDueDate(bool value);
    void setTaskDueDateDraft(const QDateTime& value);
    void setTaskPriorityDraft(const QString& value);
    void setTaskNotesDraft(const QString& value);
    // Loaded state, for the loads below and for tests.
    void setWorkspaces(const QList<VeskWorkspace>& value);
    void setWorkspacesLoadState(const LoadState& value);
    void setClients(const QList<VeskClientOption>& value);
    void setClientsLoadState(const LoadState& value);
    void setTaskClients(const QList<VeskClientOption>& value);
    void setTaskClientsLoadState(const LoadState& value);
    void setTaskCreateState(const LoadState& value);
    void setLastCreatedTaskDetailPath(const std::optional<QString>& value);
    void setTaskCreateMessage(const std::optional<StatusMessage>& value);

    // ---- The meeting's filing ----
    // A new meeting is filed where the user filed the last one: the last workspace and client chosen (the workspace
    // stays as it is when none was stored).
    void showLastChosenFiling();
    // A saved meeting, opened or restored, shows where it was filed, or nothing: neither the meeting shown before
    // nor a suggestion chooses for it.
    void showSavedFiling(const std::optional<QString>& workspaceID, const std::optional<QString>& clientID);
    // Whether the pickers show a saved meeting's own filing, which no client suggestion changes.
    bool showsSavedFiling() const { return m_showsSavedFiling; }

    // ---- Workspaces ----
    // Loads the list once; `reloadWorkspaces` asks for it again.
    QCoro::Task<> loadWorkspaces();
    QCoro::Task<> reloadWorkspaces();
    std::optional<VeskWorkspace> workspaceForPickerID(const QString& pickerID) const;
    std::optional<VeskWorkspace> selectedWorkspace() const;
    std::optional<VeskWorkspace> taskWorkspace() const;
    // Workspaces of the kinds "work", "property" and "business" have clients.
    static bool workspaceTakesClients(const VeskWorkspace& workspace);
    static std::optional<QString> trimmedPickerID(const QString& pickerID);

    // ---- Clients ----
    // Loads the clients of `workspace` into the meeting's list or the form's; `meetingClientsLoaded` follows a
    // load of the meeting's list.
    QCoro::Task<> loadClients(std::optional<VeskWorkspace> workspace, bool forTaskForm);
    // The meeting's list for the selected workspace, loaded again.
    QCoro::Task<> reloadMeetingClients();
    // The meeting's workspace changed: its client choice is cleared and the list loads for the new one.
    QCoro::Task<> changeMeetingWorkspace(QString noClientPickerID);
    // The form's workspace changed: its client choice is cleared and the list loads for the new one.
    QCoro::Task<> changeTaskWorkspace();
    // The form's list for its workspace, loaded again.
    QCoro::Task<> reloadTaskClients();

    // ---- The create-task form ----
    QCoro::Task<> prepareTaskForm();
    bool canCreateTask() const;
    void applyDefaultTaskClient();
    // Sends the form's task; true when the service created it. Sends nothing while a send of this opening is under
    // way. What comes of it (its sending state, its line and link, its error) reaches the form only while the
    // opening it was sent from is still the one on screen: a form opened since starts empty and stays so.
    QCoro::Task<bool> createTask();

signals:
    void workspacesChanged();
    void workspacesLoadStateChanged();
    void clientsChanged();
    void clientsLoadStateChanged();
    void selectedWorkspacePickerIDChanged();
    void selectedClientPickerIDChanged();
    void calendarClientMatchHintChanged();
    void showCreateTaskSheetChanged();
    void taskTitleDraftChanged();
    void taskWorkspacePickerIDChanged();
    void taskClientPickerIDChanged();
    void taskClientsChanged();
    void taskClientsLoadStateChanged();
    void taskHasDueDateChanged();
    void taskDueDateDraftChanged();
    void taskPriorityDraftChanged();
    void taskNotesDraftChanged();
    void taskCreateStateChanged();
    void lastCreatedTaskDetailPathChanged();
    void taskCreateMessageChanged();
    // The meeting's client list was loaded: the session may suggest a client from the calendar.
    void meetingClientsLoaded();

private:
    const SessionAccount& m_account;
    QList<VeskWorkspace> m_workspaces;
    LoadState m_workspacesLoadState;
    QList<VeskClientOption> m_clients;
    LoadState m_clientsLoadState;
    QString m_selectedWorkspacePickerID;
    QString m_selectedClientPickerID;
    std::optional<QString> m_calendarClientMatchHint;
    bool m_showsSavedFiling = false;
    bool m_showCreateTaskSheet = false;
    quint64 m_taskFormOpening = 0;
    quint64 m_taskFormOpenings = 0;
    QString m_taskTitleDraft;
    QString m_taskWorkspacePickerID;
    QString m_taskClientPickerID;
    QList<VeskClientOption> m_taskClients;
    LoadState m_taskClientsLoadState;
    bool m_taskHasDueDate = false;
    QDateTime m_taskDueDateDraft;
    QString m_taskPriorityDraft;
    QString m_taskNotesDraft;
    LoadState m_taskCreateState;
    std::optional<QString> m_lastCreatedTaskDetailPath;
    std::optional<StatusMessage> m_taskCreateMessage;
    // Raised by every client load of a list, so a slower answer for an earlier workspace is dropped.
    quint64 m_clientsLoadGeneration = 0;
    quint64 m_taskClientsLoadGeneration = 0;
};

}  // namespace vesk
