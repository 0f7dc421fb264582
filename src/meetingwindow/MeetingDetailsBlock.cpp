#include "meetingwindow/MeetingDetailsBlock.h"

#include "config/AppSettings.h"
#include "meeting/session/TranscriptionSession.h"
#include "meetingwindow/LayoutTools.h"
#include "meetingwindow/SpeakerStyle.h"
#include "meetingwindow/TranscriptWindowView.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

constexpr int failureLines = 2;
const QString workspaceMenuName = QStringLiteral("workspaceMenu");
const QString clientMenuName = QStringLiteral("clientMenu");

QVBoxLayout* fieldColumn(QWidget* owner, const QString& label)
{
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(captionLabel(label, SpeakerStyle::secondaryColor()));
    return column;
}

// The rows a column shows below its label while a list loads or has failed; false when the list is usable.
bool addLoadStateRows(QVBoxLayout* column, const SessionLoadState& state, std::function<void()> retry)
{
    if (state.kind() == SessionLoadState::Kind::loading) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(smallSpinner());
        row->addWidget(captionLabel(QStringLiteral("Loading\u2026"), SpeakerStyle::secondaryColor()));
        row->addStretch(1);
        column->addLayout(row);
        return true;
    }
    if (state.kind() == SessionLoadState::Kind::failed) {
        QLabel* message = captionLabel(state.message(), PaneColors::red);
        message->setObjectName(QStringLiteral("loadFailure"));
        message->setMaximumHeight(message->fontMetrics().lineSpacing() * failureLines);
        column->addWidget(message);
        auto* button = new QPushButton(QStringLiteral("Retry"));
        QObject::connect(button, &QPushButton::clicked, button, std::move(retry));
        column->addWidget(button, 0, Qt::AlignLeft);
        return true;
    }
    return false;
}

}  // namespace

MeetingDetailsBlock::MeetingDetailsBlock(TranscriptWindowView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    setObjectName(QStringLiteral("meetingDetails"));
    TranscriptionSession& session = view.session();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* block = new QVBoxLayout;
    block->setContentsMargins(12, 8, 12, 8);
    block->setSpacing(10);
    outer->addLayout(block);
    outer->addWidget(horizontalDivider());

    auto* titleColumn = new QVBoxLayout;
    titleColumn->setSpacing(4);
    titleColumn->addWidget(captionLabel(QStringLiteral("Title"), SpeakerStyle::secondaryColor()));
    m_title = new QLineEdit;
    m_title->setObjectName(QStringLiteral("titleField"));
    m_title->setPlaceholderText(QStringLiteral("Meeting title"));
    connect(m_title, &QLineEdit::textEdited, &session.run(), &MeetingRun::setTitle);
    titleColumn->addWidget(m_title);
    block->addLayout(titleColumn);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->setAlignment(Qt::AlignTop);
    auto* workspaceHolder = new QWidget;
    m_workspaceColumn = fieldColumn(workspaceHolder, QStringLiteral("Workspace"));
    row->addWidget(workspaceHolder, 1, Qt::AlignTop);
    m_clientColumnHolder = new QWidget;
    m_clientColumn = fieldColumn(m_clientColumnHolder, QStringLiteral("Client"));
    row->addWidget(m_clientColumnHolder, 1, Qt::AlignTop);
    auto* dateHolder = new QWidget;
    dateHolder->setFixedWidth(dateColumnWidth);
    QVBoxLayout* dateColumn = fieldColumn(dateHolder, QStringLiteral("Meeting date"));
    m_date = new QLineEdit;
    m_date->setObjectName(QStringLiteral("dateField"));
    m_date->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
    connect(m_date, &QLineEdit::textEdited, &session.run(), &MeetingRun::setMeetingDate);
    dateColumn->addWidget(m_date);
    row->addWidget(dateHolder, 0, Qt::AlignTop);
    block->addLayout(row);

    m_hint = captionLabel(QString(), SpeakerStyle::secondaryColor());
    m_hint->setObjectName(QStringLiteral("clientHint"));
    block->addWidget(m_hint);

    connect(&session.run(), &MeetingRun::titleChanged, this, &MeetingDetailsBlock::syncFields);
    connect(&session.run(), &MeetingRun::meetingDateChanged, this, &MeetingDetailsBlock::syncFields);
    TaskDraft& draft = session.taskDraft();
    using D = TaskDraft;
    for (auto signal : {&D::workspacesChanged, &D::workspacesLoadStateChanged, &D::selectedWorkspacePickerIDChanged})
        connect(&draft, signal, this, &MeetingDetailsBlock::rebuildWorkspaceColumn);
    // A choice is remembered first, while the menu that showed it is still there.
    connect(&draft, &D::selectedClientPickerIDChanged, this, &MeetingDetailsBlock::rememberRecentClient);
    for (auto signal : {&D::workspacesChanged, &D::selectedWorkspacePickerIDChanged, &D::clientsChanged,
                        &D::clientsLoadStateChanged, &D::selectedClientPickerIDChanged})
        connect(&draft, signal, this, &MeetingDetailsBlock::rebuildClientColumn);
    connect(&draft, &D::calendarClientMatchHintChanged, this, &MeetingDetailsBlock::syncHint);
    syncFields();
    syncHint();
    rebuildWorkspaceColumn();
    rebuildClientColumn();
}

QComboBox* MeetingDetailsBlock::workspaceMenu() const
{
    return findChild<QComboBox*>(workspaceMenuName);
}

QComboBox* MeetingDetailsBlock::clientMenu() const
{
    return findChild<QComboBox*>(clientMenuName);
}

void MeetingDetailsBlock::syncFields()
{
    TranscriptionSession& session = m_view.session();
    if (m_title->text() != session.run().title())
        m_title->setText(session.run().title());
    if (m_date->text() != session.run().meetingDate())
        m_date->setText(session.run().meetingDate());
}

void MeetingDetailsBlock::syncHint()
{
    const std::optional<QString>& hint = m_view.session().taskDraft().calendarClientMatchHint();
    m_hint->setText(hint.value_or(QString()));
    m_hint->setVisible(hint.has_value());
}

void MeetingDetailsBlock::rebuildWorkspaceColumn()
{
    TaskDraft& draft = m_view.session().taskDraft();
    clearLayout(m_workspaceColumn, 1);  // the label stays
    QPointer<TranscriptWindowView> view(&m_view);
    if (addLoadStateRows(m_workspaceColumn, draft.workspacesLoadState(), [view] {
            if (view)
                view->reloadWorkspaces();
        }))
        return;
    QList<MenuEntry> entries;
    for (const VeskWorkspace& workspace : draft.workspaces())
        entries.append({workspace.name, workspace.id});
    QPointer<TaskDraft> target(&draft);
    m_workspaceColumn->addWidget(idMenu(workspaceMenuName, QStringLiteral("Workspace"), entries,
                                        draft.selectedWorkspacePickerID(), [target](const QString& id) {
                                            if (target)
                                                target->setSelectedWorkspacePickerID(id);
                                        }));
}

QList<VeskClientOption> MeetingDetailsBlock::recentClients() const
{
    TaskDraft& draft = m_view.session().taskDraft();
    QList<VeskClientOption> recent;
    for (const QString& id : AppSettings::recentClientIDs(draft.selectedWorkspacePickerID())) {
        for (const VeskClientOption& client : draft.clients()) {
            if (client.id == id) {
                recent.append(client);
                break;
            }
        }
    }
    return recent;
}

void MeetingDetailsBlock::rebuildClientColumn()
{
    TaskDraft& draft = m_view.session().taskDraft();
    clearLayout(m_clientColumn, 1);
    const std::optional<VeskWorkspace> workspace = draft.selectedWorkspace();
    m_clientColumnHolder->setVisible(workspace.has_value());
    if (!workspace)
        return;
    if (!TaskDraft::workspaceTakesClients(*workspace)) {
        QLabel* note = captionLabel(QStringLiteral("Work workspaces only"), SpeakerStyle::secondaryColor());
        note->setContentsMargins(0, 6, 0, 6);
        m_clientColumn->addWidget(note);
        return;
    }
    QPointer<TranscriptWindowView> view(&m_view);
    if (addLoadStateRows(m_clientColumn, draft.clientsLoadState(), [view] {
            if (view)
                view->reloadClients();
        }))
        return;
    if (draft.clients().isEmpty()) {
        m_clientColumn->addWidget(captionLabel(QStringLiteral("No clients yet"), SpeakerStyle::secondaryColor()));
        return;
    }
    // A recent client stands in both sections, with the same id.
    QList<MenuEntry> entries{{QStringLiteral("None"), m_view.noneClientTag()}};
    const QList<VeskClientOption> recent = recentClients();
    if (!recent.isEmpty())
        entries.append({QStringLiteral("Recent"), std::nullopt});
    for (const VeskClientOption& client : recent)
        entries.append({client.name, client.id});
    entries.append({QStringLiteral("All"), std::nullopt});
    for (const VeskClientOption& client : draft.clients())
        entries.append({client.name, client.id});
    QPointer<TaskDraft> target(&draft);
    m_clientColumn->addWidget(idMenu(clientMenuName, QStringLiteral("Client"), entries,
                                     draft.selectedClientPickerID(), [target](const QString& id) {
                                         if (target)
                                             target->setSelectedClientPickerID(id);
                                     }));
}

void MeetingDetailsBlock::rememberRecentClient()
{
    // Only while the client menu is on screen, whoever made the choice.
    if (!isVisible() || !clientMenu())
        return;
    TaskDraft& draft = m_view.session().taskDraft();
    const QString client = draft.selectedClientPickerID();
    const std::optional<VeskWorkspace> workspace = draft.selectedWorkspace();
    if (client.isEmpty() || !workspace)
        return;
    AppSettings::recordRecentClient(workspace->id, client);
}

}  // namespace vesk
