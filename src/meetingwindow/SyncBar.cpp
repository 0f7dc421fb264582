#include "meetingwindow/SyncBar.h"

#include "meeting/transcript/Transcript.h"
#include "meeting/session/TranscriptionSession.h"
#include "meetingwindow/LayoutTools.h"
#include "meetingwindow/MeetingPaneRules.h"
#include "meetingwindow/TranscriptWindowView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {

namespace {
constexpr int syncLabelMargin = 10;
constexpr int syncLabelSpacing = 6;
}  // namespace

SyncBar::SyncBar(TranscriptWindowView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    setObjectName(QStringLiteral("syncBar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(horizontalDivider());
    auto* row = new QHBoxLayout;
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    column->addLayout(row);

    m_copy = new QPushButton(QStringLiteral("Copy Transcript"));
    connect(m_copy, &QPushButton::clicked, &view, &TranscriptWindowView::copyTranscript);
    m_barButton = new QPushButton;
    m_barButton->setObjectName(QStringLiteral("barButton"));
    m_barButton->hide();
    connect(m_barButton, &QPushButton::clicked, this, [this] {
        if (m_barAction)
            m_barAction();
    });
    m_syncAgain = new QPushButton(QStringLiteral("Sync again anyway"));
    connect(m_syncAgain, &QPushButton::clicked, &view, [&view] { view.syncTranscript(true); });

    // The sync button's label is a spinner and a text side by side.
    m_sync = new QPushButton;
    m_sync->setObjectName(QStringLiteral("syncButton"));
    auto* label = new QHBoxLayout(m_sync);
    label->setContentsMargins(syncLabelMargin, 0, syncLabelMargin, 0);
    label->setSpacing(syncLabelSpacing);
    m_syncSpinner = smallSpinner();
    m_syncLabel = new QLabel;
    m_syncLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_syncSpinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->addStretch(1);
    label->addWidget(m_syncSpinner);
    label->addWidget(m_syncLabel);
    label->addStretch(1);
    connect(m_sync, &QPushButton::clicked, &view, [&view] { view.syncTranscript(false); });

    row->addWidget(m_copy);
    row->addWidget(m_barButton);
    row->addStretch(1);
    m_syncReason = captionLabel(QString());
    m_syncReason->setObjectName(QStringLiteral("syncReason"));
    row->addWidget(m_syncAgain);
    row->addWidget(m_syncReason);
    row->addWidget(m_sync);
    refresh();
}

void SyncBar::setBarButton(std::function<QString()> title, std::function<void()> action)
{
    m_barTitle = std::move(title);
    m_barAction = std::move(action);
    refresh();
}

bool SyncBar::barButtonEnabled(const TranscriptionSession& session)
{
    const Transcript& transcript = session.transcript();
    const std::optional<Transcript::StandingText>& standing = transcript.standingText();
    MeetingPaneRules::BarButtonInput input;
    input.hasSegments = !transcript.segments().isEmpty();
    input.passRuns = standing.has_value();
    input.standingTextHasLines = standing && !standing->segments.isEmpty();
    input.viewingSavedMeeting = session.viewingHistoryMeetingID().has_value();
    return MeetingPaneRules::barButtonEnabled(session.status(), input);
}

QString SyncBar::syncTitle() const
{
    return m_syncLabel->text();
}

void SyncBar::refresh()
{
    TranscriptionSession& session = m_view.session();
    const bool hasSegments = !session.transcript().textForDisk().isEmpty();
    m_copy->setEnabled(hasSegments);
    m_barButton->setVisible(bool(m_barTitle));
    if (m_barTitle) {
        m_barButton->setText(m_barTitle());
        m_barButton->setEnabled(barButtonEnabled(session));
    }
    const SessionSyncState& sync = session.syncState();
    m_syncAgain->setVisible(MeetingPaneRules::showsSyncAgain(session.hasSyncedThisTranscript(), sync));
    m_syncSpinner->setVisible(sync.kind() == SessionSyncState::Kind::syncing);
    m_syncLabel->setText(MeetingPaneRules::syncButtonTitle(sync));
    const bool syncEnabled = MeetingPaneRules::syncButtonEnabled(session.canSync(), session.hasSyncedThisTranscript());
    m_sync->setEnabled(syncEnabled);
    const std::optional<VeskWorkspace> workspace = session.taskDraft().selectedWorkspace();
    MeetingPaneRules::SyncReadiness readiness;
    readiness.signedIn = session.account().isSignedIn();
    readiness.hasSegments = hasSegments;
    readiness.loadingModel = session.status().kind() == SessionStatus::Kind::loadingModel;
    readiness.hasWorkspace = workspace.has_value();
    readiness.workspaceTakesClients = workspace && TaskDraft::workspaceTakesClients(*workspace);
    readiness.hasClient = TaskDraft::trimmedPickerID(session.taskDraft().selectedClientPickerID()).has_value();
    const std::optional<QString> reason =
        MeetingPaneRules::syncUnavailableReason(syncEnabled, sync, session.hasSyncedThisTranscript(), readiness);
    m_syncReason->setText(reason.value_or(QString()));
    m_syncReason->setVisible(reason.has_value());
    const int spinner = m_syncSpinner->isVisibleTo(m_sync) ? m_syncSpinner->width() + syncLabelSpacing : 0;
    m_sync->setMinimumWidth(m_syncLabel->sizeHint().width() + spinner + 2 * syncLabelMargin + syncLabelSpacing);
}

}  // namespace vesk
