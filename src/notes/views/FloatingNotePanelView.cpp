#include "notes/views/FloatingNotePanelView.h"

#include "notes/NoteCaptureSession.h"
#include "notes/NoteMeetingSession.h"
#include "notes/views/NotePanelTexts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>

namespace vesk {

namespace {

// Workspace kinds whose notes can be filed under a client; compared exactly.
constexpr std::array<const char*, 3> kindsWithClients{"work", "property", "business"};
constexpr int dotSize = 7;
constexpr int editorMinimumHeight = 140;
constexpr int editorMaximumHeight = 180;
constexpr int closeButtonSize = 24;
constexpr int cornerRadius = 12;

QString text(const char* source)
{
    return QString::fromUtf8(source);
}

QLabel* caption(const QString& content, const QString& style, QWidget* parent)
{
    auto* label = new QLabel(content, parent);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    return label;
}

// Dimmed as the rest of the program dims secondary text; the frame colour ("mid") it once took left a message such
// as the one under an offline save barely readable.
QLabel* secondaryCaption(const QString& content, QWidget* parent)
{
    QLabel* label = caption(content, QStringLiteral("font-size: 11px;"), parent);
    QPalette dimmed = label->palette();
    dimmed.setColor(QPalette::WindowText, dimmed.color(QPalette::PlaceholderText));
    label->setPalette(dimmed);
    return label;
}

const QString errorCaption = QStringLiteral("color: #d70015; font-size: 11px;");

QProgressBar* spinner(QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(16, 8);
    return bar;
}

bool showsClients(const std::optional<VeskWorkspace>& workspace)
{
    if (!workspace)
        return true;
    return std::any_of(kindsWithClients.begin(), kindsWithClients.end(),
                       [&workspace](const char* kind) { return workspace->space_type == QLatin1String(kind); });
}

}  // namespace

FloatingNotePanelView::FloatingNotePanelView(NoteCaptureSession& note, NoteMeetingSession& meeting, QWidget* parent)
    : QWidget(parent), m_note(note), m_meeting(meeting)
{
    setFixedWidth(panelWidth);
    setAttribute(Qt::WA_TranslucentBackground);
    buildLayout();

    connect(&m_note, &NoteCaptureSession::contentChanged, this, [this] {
        refreshEditor();
        refreshButtons();
    });
    for (auto signal : {&NoteCaptureSession::isDictatingChanged, &NoteCaptureSession::isLoadingModelChanged,
                        &NoteCaptureSession::isTranscribingChunkChanged, &NoteCaptureSession::isReceivingAudioChanged,
                        &NoteCaptureSession::isSavingChanged, &NoteCaptureSession::isMicStalledChanged}) {
        connect(&m_note, signal, this, [this] {
            refreshStatus();
            refreshButtons();
        });
    }
    connect(&m_note, &NoteCaptureSession::saveErrorChanged, this, &FloatingNotePanelView::refreshMessages);
    connect(&m_note, &NoteCaptureSession::restoredDraftMessageChanged, this, &FloatingNotePanelView::refreshMessages);
    connect(&m_note, &NoteCaptureSession::isWaitingToSendChanged, this, &FloatingNotePanelView::refreshMessages);
    connect(&m_note, &NoteCaptureSession::selectedClientPickerIDChanged, this, &FloatingNotePanelView::refreshClients);
    connect(&m_meeting, &NoteMeetingSession::clientsLoadStateChanged, this, &FloatingNotePanelView::refreshClients);
    connect(&m_meeting, &NoteMeetingSession::selectedWorkspaceChanged, this, &FloatingNotePanelView::refreshClients);
    connect(&m_meeting, &NoteMeetingSession::clientsChanged, this, [this] {
        refreshClients();
        if (m_clientArea->currentWidget() == m_chooser)
            m_note.validateClientSelection();
    });

    refreshEditor();
    refreshStatus();
    refreshButtons();
    refreshClients();
    refreshMessages();
}

void FloatingNotePanelView::buildLayout()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);

    // Header: the title over the status line, and the close button.
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* titleColumn = new QVBoxLayout;
    titleColumn->setSpacing(2);
    auto* title = new QLabel(text(NotePanelTexts::title), this);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    titleColumn->addWidget(title);
    auto* status = new QHBoxLayout;
    status->setSpacing(6);
    m_statusDot = new QLabel(this);
    m_statusDot->setObjectName(QStringLiteral("statusDot"));
    m_statusDot->setFixedSize(dotSize, dotSize);
    m_statusSpinner = spinner(this);
    m_statusText = secondaryCaption(QString(), this);
    m_statusText->setWordWrap(false);
    status->addWidget(m_statusDot);
    status->addWidget(m_statusSpinner);
    status->addWidget(m_statusText);
    status->addStretch();
    titleColumn->addLayout(status);
    header->addLayout(titleColumn);
    header->addStretch();
    m_close = new QToolButton(this);
    m_close->setText(QStringLiteral("\u00d7"));
    m_close->setToolTip(text(NotePanelTexts::closeHelp));
    m_close->setAccessibleName(text(NotePanelTexts::closeHelp));
    m_close->setAutoRaise(true);
    // At least a square of 24; wider where the style's padding needs it for the ×.
    m_close->setMinimumSize(closeButtonSize, closeButtonSize);
    m_close->setFocusPolicy(Qt::NoFocus);
    connect(m_close, &QToolButton::clicked, this, &FloatingNotePanelView::requestDiscard);
    header->addWidget(m_close, 0, Qt::AlignTop);
    column->addLayout(header);

    // The text, with its placeholder laid over it; clicks pass through the placeholder to the editor.
    auto* editorBlock = new QVBoxLayout;
    editorBlock->setSpacing(6);
    editorBlock->addWidget(secondaryCaption(text(NotePanelTexts::notesCaption), this));
    m_editor = new QPlainTextEdit(this);
    m_editor->setMinimumHeight(editorMinimumHeight);
    m_editor->setMaximumHeight(editorMaximumHeight);
    m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid palette(mid); border-radius: 8px; padding: 8px; }"));
    m_editor->installEventFilter(this);
    m_placeholder = new QLabel(text(NotePanelTexts::placeholder), m_editor);
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_placeholder->setStyleSheet(QStringLiteral("color: palette(mid);"));
    m_placeholder->setWordWrap(true);
    m_placeholder->setGeometry(12, 16, panelWidth - 2 * 14 - 24, 40);
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        const QString typed = m_editor->toPlainText();
        if (typed != m_note.content())
            m_note.setContent(typed);
    });
    editorBlock->addWidget(m_editor);
    column->addLayout(editorBlock);

    auto* dictationRow = new QHBoxLayout;
    m_dictation = new QPushButton(this);
    connect(m_dictation, &QPushButton::clicked, this, &FloatingNotePanelView::toggleDictation);
    dictationRow->addWidget(m_dictation);
    dictationRow->addStretch();
    column->addLayout(dictationRow);

    // The client area: the general-note text, the loading row, the failure, or the chooser.
    auto* clientBlock = new QVBoxLayout;
    clientBlock->setSpacing(4);
    clientBlock->addWidget(secondaryCaption(text(NotePanelTexts::clientCaption), this));
    m_clientArea = new QStackedWidget(this);
    m_generalNote = secondaryCaption(text(NotePanelTexts::generalNoteOnly), m_clientArea);
    m_clientsLoading = new QWidget(m_clientArea);
    auto* loadingRow = new QHBoxLayout(m_clientsLoading);
    loadingRow->setContentsMargins(0, 0, 0, 0);
    loadingRow->setSpacing(8);
    loadingRow->addWidget(spinner(m_clientsLoading));
    loadingRow->addWidget(secondaryCaption(text(NotePanelTexts::loadingClients), m_clientsLoading));
    loadingRow->addStretch();
    m_clientsFailed = caption(QString(), errorCaption, m_clientArea);
    m_chooser = new QComboBox(m_clientArea);
    m_chooser->setAccessibleName(text(NotePanelTexts::clientCaption));
    connect(m_chooser, &QComboBox::activated, this, [this](int index) {
        m_note.setSelectedClientPickerID(m_chooser->itemData(index).toString());
    });
    for (QWidget* page : {static_cast<QWidget*>(m_generalNote), m_clientsLoading, static_cast<QWidget*>(m_clientsFailed),
                          static_cast<QWidget*>(m_chooser)})
        m_clientArea->addWidget(page);
    clientBlock->addWidget(m_clientArea);
    column->addLayout(clientBlock);

    m_error = caption(QString(), errorCaption, this);
    m_notice = secondaryCaption(QString(), this);
    m_waiting = secondaryCaption(text(NotePanelTexts::waitingToSend), this);
    m_waiting->setObjectName(QStringLiteral("waitingToSend"));
    column->addWidget(m_error);
    column->addWidget(m_waiting);
    column->addWidget(m_notice);

    auto* buttons = new QHBoxLayout;
    m_discard = new QPushButton(text(NotePanelTexts::discard), this);
    m_save = new QPushButton(this);
    connect(m_discard, &QPushButton::clicked, this, &FloatingNotePanelView::requestDiscard);
    connect(m_save, &QPushButton::clicked, this, &FloatingNotePanelView::requestSave);
    buttons->addWidget(m_discard);
    buttons->addStretch();
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    column->addStretch();
}

void FloatingNotePanelView::refreshStatus()
{
    const bool dictating = m_note.isDictating();
    const bool loading = !dictating && m_note.isLoadingModel();
    m_statusDot->setVisible(dictating);
    m_statusSpinner->setVisible(loading);
    m_statusText->setVisible(dictating || loading);
    if (dictating) {
        const QString colour = m_note.isReceivingAudio() ? QStringLiteral("red") : QStringLiteral("orange");
        m_statusDot->setProperty("dotColour", colour);
        m_statusDot->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;").arg(colour).arg(dotSize / 2));
        if (m_note.isTranscribingChunk())
            m_statusText->setText(text(NotePanelTexts::transcribing));
        else if (m_note.isMicStalled())
            m_statusText->setText(text(NotePanelTexts::micStalled));
        else
            m_statusText->setText(text(NotePanelTexts::recording));
    } else if (loading) {
        m_statusText->setText(text(NotePanelTexts::loadingModel));
    } else {
        m_statusText->clear();
    }
}

void FloatingNotePanelView::refreshEditor()
{
    if (m_editor->toPlainText() != m_note.content()) {
        // Text that arrives from the session (a take, a restored draft) keeps the cursor at its end.
        QSignalBlocker quiet(m_editor);
        m_editor->setPlainText(m_note.content());
        m_editor->moveCursor(QTextCursor::End);
    }
    m_placeholder->setVisible(m_note.content().trimmed().isEmpty());
}

void FloatingNotePanelView::refreshButtons()
{
    const bool saving = m_note.isSaving();
    const bool stopForm = m_note.isDictating() || m_note.isLoadingModel();
    m_dictation->setText(text(stopForm ? NotePanelTexts::stopRecording : NotePanelTexts::resumeRecording));
    m_dictation->setStyleSheet(stopForm ? QStringLiteral("color: #d70015;") : QString());
    m_dictation->setEnabled(stopForm ? !(saving || m_note.isLoadingModel() || m_note.isTranscribingChunk())
                                     : !(saving || m_note.isTranscribingChunk()));
    m_save->setText(text(saving ? NotePanelTexts::saving : NotePanelTexts::save));
    m_save->setEnabled(!saving && !m_note.content().trimmed().isEmpty());
}

void FloatingNotePanelView::refreshClients()
{
    if (!showsClients(m_meeting.selectedWorkspace())) {
        m_clientArea->setCurrentWidget(m_generalNote);
        return;
    }
    const SessionLoadState state = m_meeting.clientsLoadState();
    if (state.kind() == SessionLoadState::Kind::loading) {
        m_clientArea->setCurrentWidget(m_clientsLoading);
        return;
    }
    if (state.kind() == SessionLoadState::Kind::failed) {
        m_clientsFailed->setText(state.message());
        m_clientArea->setCurrentWidget(m_clientsFailed);
        return;
    }
    QSignalBlocker quiet(m_chooser);
    m_chooser->clear();
    m_chooser->addItem(text(NotePanelTexts::generalNote), QString());
    for (const VeskClientOption& client : m_meeting.clients())
        m_chooser->addItem(client.name, client.id);
    const int chosen = m_chooser->findData(m_note.selectedClientPickerID());
    m_chooser->setCurrentIndex(chosen < 0 ? 0 : chosen);
    m_clientArea->setCurrentWidget(m_chooser);
}

void FloatingNotePanelView::refreshMessages()
{
    const std::optional<QString>& error = m_note.saveError();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    const std::optional<QString>& notice = m_note.restoredDraftMessage();
    m_notice->setText(notice.value_or(QString()));
    m_notice->setVisible(notice.has_value());
    m_waiting->setVisible(m_note.isWaitingToSend());
}

// Decided when the action runs, from the state at that moment.
void FloatingNotePanelView::toggleDictation()
{
    QMetaObject::invokeMethod(
        &m_note,
        [note = &m_note] {
            if (note->isDictating())
                note->stopDictation();
            else
                note->startDictation();
        },
        Qt::QueuedConnection);
}

void FloatingNotePanelView::requestSave()
{
    if (!m_save->isEnabled())
        return;
    QMetaObject::invokeMethod(&m_note, [note = &m_note] { note->save(); }, Qt::QueuedConnection);
}

void FloatingNotePanelView::requestDiscard()
{
    QMetaObject::invokeMethod(&m_note, [note = &m_note] { note->discard(); }, Qt::QueuedConnection);
}

void FloatingNotePanelView::focusEditor()
{
    m_editor->setFocus(Qt::ActiveWindowFocusReason);
}

bool FloatingNotePanelView::handleKey(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !(event->modifiers() & Qt::ShiftModifier)) {
        requestSave();
        return true;
    }
    if (event->key() == Qt::Key_Escape) {
        requestDiscard();
        return true;
    }
    return false;
}

bool FloatingNotePanelView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor && event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

void FloatingNotePanelView::keyPressEvent(QKeyEvent* event)
{
    if (!handleKey(event))
        QWidget::keyPressEvent(event);
}

void FloatingNotePanelView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(palette().color(QPalette::Window));
    const double radius = m_roundedCorners ? cornerRadius : 0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void FloatingNotePanelView::setRoundedCorners(bool rounded)
{
    m_roundedCorners = rounded;
    update();
}

}  // namespace vesk
