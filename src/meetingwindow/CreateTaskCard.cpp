#include "meetingwindow/CreateTaskCard.h"

#include "config/AppSettings.h"
#include "meeting/history/MeetingHistoryRecorder.h"
#include "meeting/session/TranscriptionSession.h"
#include "meetingwindow/CreateTaskForm.h"
#include "meetingwindow/LayoutTools.h"
#include "meetingwindow/SpeakerStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

constexpr int minimumNotesLines = 2;
constexpr int maximumNotesLines = 4;
const QString taskWorkspaceMenuName = QStringLiteral("taskWorkspaceMenu");
const QString taskClientMenuName = QStringLiteral("taskClientMenu");
const QString groupTextName = QStringLiteral("groupText");

QVBoxLayout* group(QVBoxLayout* card, const QString& caption)
{
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    if (!caption.isEmpty())
        column->addWidget(captionLabel(caption, SpeakerStyle::secondaryColor()));
    card->addLayout(column);
    return column;
}

// A group whose body a load keeps changing (a spinner, a line, a menu): the body keeps at least `height`, a menu's,
// whatever it shows meanwhile, so that the card, and the sheet or popover sized to it when it opens, stands the
// same however far its loads have come. A card opened before its clients arrive was otherwise placed a line
// shorter, and grew under the pointer once they came.
QVBoxLayout* loadedGroup(QVBoxLayout* card, const QString& caption, int height)
{
    QVBoxLayout* column = group(card, caption);
    auto* body = new QWidget;
    body->setMinimumHeight(height);
    auto* content = new QVBoxLayout(body);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(column->spacing());
    column->addWidget(body);
    return content;
}

QLabel* groupText(const QString& text, const QColor& color)
{
    QLabel* label = captionLabel(text, color);
    label->setObjectName(groupTextName);
    return label;
}

// The web address of a created task: a plain path below the configured service address, or none.
std::optional<QUrl> taskURL(const std::optional<QString>& detailPath)
{
    if (!detailPath)
        return std::nullopt;
    return MeetingHistoryRecorder::recordURL(*detailPath, AppSettings::apiBaseURL());
}

}  // namespace

const QList<QPair<QString, QString>> CreateTaskCard::priorities{{QStringLiteral("low"), QStringLiteral("Low")},
                                                                {QStringLiteral("medium"), QStringLiteral("Medium")},
                                                                {QStringLiteral("high"), QStringLiteral("High")},
                                                                {QStringLiteral("urgent"), QStringLiteral("Urgent")}};
const QString CreateTaskCard::noneClientTag;

QWidget* makeCreateTaskCard(TranscriptionSession& session, QWidget* parent)
{
    return new CreateTaskCard(session, parent);
}

CreateTaskCard::CreateTaskCard(TranscriptionSession& session, QWidget* parent)
    : QFrame(parent), m_draft(session.taskDraft()), m_form(CreateTaskForm::of(session))
{
    setObjectName(QStringLiteral("createTaskCard"));
    setFixedWidth(cardWidth);
    setStyleSheet(QStringLiteral("QFrame#createTaskCard { background: palette(base); border-radius: 10px; "
                                 "border: 1px solid %1; }")
                      .arg(cssColor(palette().color(QPalette::WindowText), 0.08)));
    auto* card = new QVBoxLayout(this);
    card->setContentsMargins(12, 12, 12, 12);
    card->setSpacing(12);

    auto* header = new QHBoxLayout;
    // The headline names the window that shows this card as well.
    setWindowTitle(QStringLiteral("New task"));
    auto* headline = new QLabel(windowTitle());
    QFont headlineFont = headline->font();
    headlineFont.setWeight(QFont::DemiBold);
    headline->setFont(headlineFont);
    header->addWidget(headline);
    header->addStretch(1);
    m_close = new QToolButton;
    m_close->setObjectName(QStringLiteral("closeTaskCard"));
    m_close->setIcon(QIcon::fromTheme(QStringLiteral("window-close")));
    m_close->setText(QStringLiteral("\u2715"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setAutoRaise(true);
    connect(m_close, &QToolButton::clicked, this, &CreateTaskCard::close);
    header->addWidget(m_close);
    card->addLayout(header);

    QVBoxLayout* title = group(card, QStringLiteral("Title"));
    m_title = new QLineEdit;
    m_title->setPlaceholderText(QStringLiteral("Task title"));
    connect(m_title, &QLineEdit::textEdited, &m_draft, &TaskDraft::setTaskTitleDraft);
    title->addWidget(m_title);

    // The height the workspace and client menus take once loaded.
    const int menuHeight = QComboBox().sizeHint().height();
    m_workspaceGroup = loadedGroup(card, QStringLiteral("Workspace"), menuHeight);
    m_clientGroup = loadedGroup(card, QStringLiteral("Client"), menuHeight);

    QVBoxLayout* due = group(card, QString());
    m_hasDueDate = new QCheckBox(QStringLiteral("Due date"));
    connect(m_hasDueDate, &QCheckBox::toggled, &m_draft, &TaskDraft::setTaskHasDueDate);
    due->addWidget(m_hasDueDate);
    m_dueDate = new QDateEdit;
    m_dueDate->setAccessibleName(QStringLiteral("Due"));
    m_dueDate->setCalendarPopup(true);
    connect(m_dueDate, &QDateEdit::dateChanged, &m_draft, [this](const QDate& date) {
        QDateTime due =
            m_draft.taskDueDateDraft().isValid() ? m_draft.taskDueDateDraft() : QDateTime::currentDateTime();
        due.setDate(date);
        m_draft.setTaskDueDateDraft(due);
    });
    due->addWidget(m_dueDate);

    QVBoxLayout* priority = group(card, QStringLiteral("Priority"));
    m_priority = new QComboBox;
    m_priority->setAccessibleName(QStringLiteral("Priority"));
    for (const auto& [value, label] : priorities)
        m_priority->addItem(label, value);
    connect(m_priority, &QComboBox::activated, &m_draft,
            [this](int index) { m_draft.setTaskPriorityDraft(m_priority->itemData(index).toString()); });
    priority->addWidget(m_priority);

    QVBoxLayout* notes = group(card, QStringLiteral("Notes"));
    m_notes = new QPlainTextEdit;
    m_notes->setPlaceholderText(QStringLiteral("Optional"));
    const int line = m_notes->fontMetrics().lineSpacing();
    const int frame = 2 * (m_notes->frameWidth() + int(m_notes->document()->documentMargin()));
    m_notes->setMinimumHeight(minimumNotesLines * line + frame);
    m_notes->setMaximumHeight(maximumNotesLines * line + frame);
    connect(m_notes, &QPlainTextEdit::textChanged, &m_draft, [this] {
        if (m_draft.taskNotesDraft() != m_notes->toPlainText())
            m_draft.setTaskNotesDraft(m_notes->toPlainText());
    });
    notes->addWidget(m_notes);

    QVBoxLayout* result = group(card, QString());
    m_result = captionLabel(QString());
    m_result->setObjectName(QStringLiteral("taskResult"));
    result->addWidget(m_result);
    m_openLink = new QPushButton(QStringLiteral("Open in Vesk"));
    m_openLink->setFlat(true);
    m_openLink->setFont(m_result->font());
    connect(m_openLink, &QPushButton::clicked, this, [this] {
        if (const std::optional<QUrl> url = taskURL(m_draft.lastCreatedTaskDetailPath()))
            QDesktopServices::openUrl(*url);
    });
    result->addWidget(m_openLink, 0, Qt::AlignLeft);

    auto* buttons = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    connect(m_cancel, &QPushButton::clicked, this, &CreateTaskCard::close);
    m_create = new QPushButton;
    m_create->setObjectName(QStringLiteral("createTask"));
    m_create->setDefault(true);
    auto* createLabel = new QHBoxLayout(m_create);
    createLabel->setContentsMargins(10, 0, 10, 0);
    m_createSpinner = smallSpinner();
    m_createLabel = new QLabel(QStringLiteral("Create"));
    m_createLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_createSpinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    createLabel->addWidget(m_createSpinner, 0, Qt::AlignCenter);
    createLabel->addWidget(m_createLabel, 0, Qt::AlignCenter);
    m_create->setMinimumWidth(m_createLabel->sizeHint().width() + m_createSpinner->width());
    connect(m_create, &QPushButton::clicked, &m_form, &CreateTaskForm::create);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_create);
    card->addLayout(buttons);

    using D = TaskDraft;
    for (auto signal : {&D::taskTitleDraftChanged, &D::taskHasDueDateChanged, &D::taskDueDateDraftChanged,
                        &D::taskPriorityDraftChanged, &D::taskNotesDraftChanged})
        connect(&m_draft, signal, this, &CreateTaskCard::syncFields);
    for (auto signal : {&D::workspacesChanged, &D::workspacesLoadStateChanged, &D::taskWorkspacePickerIDChanged})
        connect(&m_draft, signal, this, &CreateTaskCard::rebuildWorkspaceGroup);
    for (auto signal : {&D::workspacesChanged, &D::taskWorkspacePickerIDChanged, &D::taskClientsChanged,
                        &D::taskClientsLoadStateChanged, &D::taskClientPickerIDChanged})
        connect(&m_draft, signal, this, &CreateTaskCard::rebuildClientGroup);
    for (auto signal : {&D::taskCreateMessageChanged, &D::lastCreatedTaskDetailPathChanged})
        connect(&m_draft, signal, this, &CreateTaskCard::syncResult);
    for (auto signal : {&D::taskTitleDraftChanged, &D::taskWorkspacePickerIDChanged, &D::taskCreateStateChanged})
        connect(&m_draft, signal, this, &CreateTaskCard::syncButtons);
    connect(&session.account(), &SessionAccount::isSignedInChanged, this, &CreateTaskCard::syncButtons);
    // Prepared before its first layout, not only once shown: the sheet and the popover size themselves to the card
    // as it is made, and one made with the last send's result line would keep that line's room, empty, at the
    // height of a taller window.
    if (m_draft.showCreateTaskSheet())
        m_form.cardAppeared();
    syncFields();
    rebuildWorkspaceGroup();
    rebuildClientGroup();
    syncResult();
    syncButtons();
}

void CreateTaskCard::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    m_form.cardAppeared();
    // Each opening is ready for a title: without this the window's first button (Cancel) would take the keys,
    // and the first Space typed would press it.
    m_title->setFocus(Qt::OtherFocusReason);
}

void CreateTaskCard::keyPressEvent(QKeyEvent* event)
{
    // The card handles Return itself: the tray popover shows it where no dialog has a default button, and the
    // sheet's dialog hands its default to whichever button it finds first. A field's open list or calendar is a
    // popup of its own and keeps Return; the keypad's Enter counts as Return.
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && returnCreatesFrom(focusWidget())) {
        if (m_create->isEnabled())
            m_create->click();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

bool CreateTaskCard::returnCreatesFrom(const QWidget* focus) const
{
    if (!focus || !isAncestorOf(focus))
        return false;
    for (const QWidget* field : {static_cast<const QWidget*>(m_title), static_cast<const QWidget*>(m_hasDueDate),
                                 static_cast<const QWidget*>(m_dueDate)}) {
        if (focus == field || field->isAncestorOf(focus))
            return true;
    }
    for (const QComboBox* menu : findChildren<QComboBox*>()) {
        if (focus == menu || menu->isAncestorOf(focus))
            return true;
    }
    return false;
}

void CreateTaskCard::close()
{
    m_draft.closeCreateTaskSheet();
}

QComboBox* CreateTaskCard::workspaceMenu() const
{
    return findChild<QComboBox*>(taskWorkspaceMenuName);
}

QComboBox* CreateTaskCard::clientMenu() const
{
    return findChild<QComboBox*>(taskClientMenuName);
}

QStringList CreateTaskCard::groupTexts() const
{
    QStringList texts;
    for (QLabel* label : findChildren<QLabel*>(groupTextName))
        texts.append(label->text());
    return texts;
}

void CreateTaskCard::syncFields()
{
    if (m_title->text() != m_draft.taskTitleDraft())
        m_title->setText(m_draft.taskTitleDraft());
    m_hasDueDate->setChecked(m_draft.taskHasDueDate());
    m_dueDate->setVisible(m_draft.taskHasDueDate());
    const QDate due = m_draft.taskDueDateDraft().date();
    if (due.isValid() && m_dueDate->date() != due)
        m_dueDate->setDate(due);
    m_priority->setCurrentIndex(m_priority->findData(m_draft.taskPriorityDraft()));
    if (m_notes->toPlainText() != m_draft.taskNotesDraft())
        m_notes->setPlainText(m_draft.taskNotesDraft());
}

void CreateTaskCard::rebuildWorkspaceGroup()
{
    clearLayout(m_workspaceGroup);
    const SessionLoadState& state = m_draft.workspacesLoadState();
    if (state.kind() == SessionLoadState::Kind::loading) {
        m_workspaceGroup->addWidget(smallSpinner());
        return;
    }
    if (state.kind() == SessionLoadState::Kind::failed) {
        m_workspaceGroup->addWidget(groupText(state.message(), PaneColors::red));
        return;
    }
    QList<MenuEntry> entries;
    for (const VeskWorkspace& workspace : m_draft.workspaces())
        entries.append({workspace.name, workspace.id});
    QPointer<TaskDraft> draft(&m_draft);
    m_workspaceGroup->addWidget(idMenu(taskWorkspaceMenuName, QStringLiteral("Workspace"), entries,
                                       m_draft.taskWorkspacePickerID(), [draft](const QString& id) {
                                           if (draft)
                                               draft->setTaskWorkspacePickerID(id);
                                       }));
}

void CreateTaskCard::rebuildClientGroup()
{
    clearLayout(m_clientGroup);
    const std::optional<VeskWorkspace> workspace = m_draft.taskWorkspace();
    if (workspace && !TaskDraft::workspaceTakesClients(*workspace)) {
        m_clientGroup->addWidget(groupText(QStringLiteral("Clients are available for work workspaces only."),
                                           SpeakerStyle::secondaryColor()));
        return;
    }
    const SessionLoadState& state = m_draft.taskClientsLoadState();
    if (state.kind() == SessionLoadState::Kind::loading) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(smallSpinner());
        row->addWidget(groupText(QStringLiteral("Loading clients\u2026"), SpeakerStyle::secondaryColor()));
        row->addStretch(1);
        m_clientGroup->addLayout(row);
        return;
    }
    if (state.kind() == SessionLoadState::Kind::failed) {
        m_clientGroup->addWidget(groupText(state.message(), PaneColors::red));
        auto* retry = new QPushButton(QStringLiteral("Retry"));
        connect(retry, &QPushButton::clicked, &m_form, &CreateTaskForm::retryClients);
        m_clientGroup->addWidget(retry, 0, Qt::AlignLeft);
        return;
    }
    if (m_draft.taskClients().isEmpty()) {
        m_clientGroup->addWidget(
            groupText(QStringLiteral("No clients in this workspace yet."), SpeakerStyle::secondaryColor()));
        return;
    }
    QList<MenuEntry> entries{{QStringLiteral("None"), noneClientTag}};
    for (const VeskClientOption& client : m_draft.taskClients())
        entries.append({client.name, client.id});
    QPointer<TaskDraft> draft(&m_draft);
    m_clientGroup->addWidget(idMenu(taskClientMenuName, QStringLiteral("Client"), entries, m_draft.taskClientPickerID(),
                                    [draft](const QString& id) {
                                        if (draft)
                                            draft->setTaskClientPickerID(id);
                                    }));
}

void CreateTaskCard::syncResult()
{
    const std::optional<SessionStatusMessage>& message = m_draft.taskCreateMessage();
    m_result->setVisible(message.has_value());
    m_result->setText(message ? message->text : QString());
    const QColor color = message && message->isError ? PaneColors::red : SpeakerStyle::secondaryColor();
    m_result->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(color)));
    m_openLink->setVisible(message.has_value() && taskURL(m_draft.lastCreatedTaskDetailPath()).has_value());
}

void CreateTaskCard::syncButtons()
{
    const bool sending = m_draft.taskCreateState().kind() == SessionLoadState::Kind::loading;
    m_createSpinner->setVisible(sending);
    m_createLabel->setVisible(!sending);
    m_create->setEnabled(m_draft.canCreateTask() && !sending);
}

}  // namespace vesk
