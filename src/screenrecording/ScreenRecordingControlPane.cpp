#include "screenrecording/ScreenRecordingControlPane.h"

#include "screenrecording/ScreenRecordingSession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

QString statusText(const ScreenRecordingSession& session)
{
    using Case = ScreenRecordingPhase::Case;
    const ScreenRecordingPhase& phase = session.phase();
    const QString clock = QStringLiteral("%1:%2")
                              .arg(session.elapsedSeconds() / 60, 2, 10, QLatin1Char('0'))
                              .arg(session.elapsedSeconds() % 60, 2, 10, QLatin1Char('0'));
    switch (phase.kind()) {
    case Case::permissionRequired:
    case Case::failed:
        return phase.message();
    case Case::preparing:
        return QObject::tr("Checking the displays\u2026");
    case Case::recording:
        return QObject::tr("Recording %1").arg(clock);
    case Case::paused:
        return QObject::tr("Paused %1").arg(clock);
    case Case::transcribing:
        return QObject::tr("Transcribing\u2026");
    case Case::trimming:
        return QObject::tr("Saved as a draft (%n saved).", nullptr, int(session.drafts().size()));
    case Case::uploading:
        return QObject::tr("Uploading\u2026 %1%").arg(int(phase.fraction() * 100));
    case Case::done:
        return session.uploadNotice() ? QObject::tr("Uploaded. %1").arg(*session.uploadNotice()) : QObject::tr("Uploaded.");
    case Case::idle:
        break;
    }
    return QObject::tr("Ready to record (%n saved).", nullptr, int(session.drafts().size()));
}

}  // namespace

ScreenRecordingControlPane::ScreenRecordingControlPane(ScreenRecordingSession& session, QWidget* parent)
    : QWidget(parent), m_session(session)
{
    auto* layout = new QVBoxLayout(this);
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    m_warning = new QLabel(this);
    m_warning->setWordWrap(true);
    m_warning->setStyleSheet(QStringLiteral("color: #c0392b;"));
    auto* buttons = new QHBoxLayout();
    m_start = new QPushButton(tr("Start recording"), this);
    m_pause = new QPushButton(this);
    m_stop = new QPushButton(tr("Stop"), this);
    buttons->addWidget(m_start);
    buttons->addWidget(m_pause);
    buttons->addWidget(m_stop);
    buttons->addStretch();
    m_watch = new QLabel(this);
    m_watch->setTextFormat(Qt::RichText);
    m_watch->setOpenExternalLinks(true);
    m_transcript = new QCheckBox(tr("Transcript"), this);
    auto* uploading = new QHBoxLayout();
    m_workspace = new QComboBox(this);
    m_upload = new QPushButton(tr("Upload"), this);
    uploading->addWidget(m_workspace);
    uploading->addWidget(m_upload);
    uploading->addStretch();
    m_drafts = new QListWidget(this);
    auto* draftButtons = new QHBoxLayout();
    m_open = new QPushButton(tr("Open"), this);
    m_delete = new QPushButton(tr("Delete"), this);
    draftButtons->addWidget(m_open);
    draftButtons->addWidget(m_delete);
    draftButtons->addStretch();
    layout->addWidget(m_status);
    layout->addWidget(m_warning);
    layout->addWidget(m_watch);
    layout->addLayout(buttons);
    layout->addWidget(m_transcript);
    layout->addLayout(uploading);
    layout->addWidget(new QLabel(tr("Saved recordings"), this));
    layout->addWidget(m_drafts);
    layout->addLayout(draftButtons);

    connect(m_start, &QPushButton::clicked, this, [this] {
        if (m_session.phase().kind() == ScreenRecordingPhase::Case::trimming)
            m_session.reset();
        else
            m_session.startRecording();
    });
    connect(m_pause, &QPushButton::clicked, &m_session, &ScreenRecordingSession::togglePause);
    connect(m_stop, &QPushButton::clicked, this, [this] { m_session.stopRecording(); });
    connect(m_transcript, &QCheckBox::toggled, &m_session, &ScreenRecordingSession::setIncludeTranscript);
    connect(m_workspace, &QComboBox::activated, this, [this](int index) {
        m_session.setSelectedWorkspaceID(m_workspace->itemData(index).toString());
    });
    connect(m_upload, &QPushButton::clicked, this, [this] { m_session.upload(); });
    connect(m_open, &QPushButton::clicked, this, [this] {
        if (const int row = selectedDraft(); row >= 0)
            m_session.openDraft(m_session.drafts().at(row));
    });
    connect(m_delete, &QPushButton::clicked, this, [this] {
        if (const int row = selectedDraft(); row >= 0)
            m_session.deleteDraft(m_session.drafts().at(row));
    });
    connect(m_drafts, &QListWidget::currentRowChanged, this, &ScreenRecordingControlPane::refresh);
    for (auto signal : {&ScreenRecordingSession::phaseChanged, &ScreenRecordingSession::elapsedSecondsChanged,
                        &ScreenRecordingSession::captureWarningChanged, &ScreenRecordingSession::optionsChanged,
                        &ScreenRecordingSession::takeChanged})
        connect(&m_session, signal, this, &ScreenRecordingControlPane::refresh);
    connect(&m_session, &ScreenRecordingSession::optionsChanged, this, &ScreenRecordingControlPane::refreshWorkspaces);
    connect(&m_session, &ScreenRecordingSession::draftsChanged, this, &ScreenRecordingControlPane::refreshDrafts);
    refreshWorkspaces();
    refreshDrafts();
}

void ScreenRecordingControlPane::refresh()
{
    using Case = ScreenRecordingPhase::Case;
    const Case kind = m_session.phase().kind();
    m_status->setText(statusText(m_session));
    m_warning->setText(m_session.captureWarning().value_or(QString()));
    m_warning->setVisible(m_session.captureWarning().has_value());
    m_start->setText(kind == Case::trimming ? tr("New recording") : tr("Start recording"));
    m_start->setEnabled(kind == Case::idle || kind == Case::failed || kind == Case::trimming);
    m_pause->setText(kind == Case::paused ? tr("Resume") : tr("Pause"));
    m_pause->setEnabled(m_session.phase().isCapturing());
    m_stop->setEnabled(m_session.phase().isCapturing());
    m_transcript->setChecked(m_session.includeTranscript());
    const bool editing = kind == Case::trimming || (kind == Case::failed && m_session.recordedFileURL());
    m_upload->setEnabled(editing);
    m_workspace->setEnabled(editing);
    const bool settled = !m_session.phase().isCapturing() && kind != Case::uploading && kind != Case::preparing;
    m_open->setEnabled(settled && selectedDraft() >= 0);
    m_delete->setEnabled(settled && selectedDraft() >= 0);
    // The address was checked to be a web address when the upload finished.
    const QString watch = m_session.phase().watchURL().toString(QUrl::FullyEncoded);
    m_watch->setText(kind == Case::done ? QStringLiteral("<a href=\"%1\">%2</a>").arg(watch.toHtmlEscaped(), tr("Open the video"))
                                        : QString());
    m_watch->setVisible(kind == Case::done);
}

void ScreenRecordingControlPane::refreshWorkspaces()
{
    m_workspace->clear();
    for (const VeskWorkspace& workspace : m_session.workspaces())
        m_workspace->addItem(workspace.name, workspace.id);
    const QString selected = m_session.selectedWorkspaceID().value_or(QString());
    if (m_workspace->findData(selected) < 0 && !selected.isEmpty())
        m_workspace->addItem(selected, selected);
    m_workspace->setCurrentIndex(m_workspace->findData(selected));
}

void ScreenRecordingControlPane::refreshDrafts()
{
    m_drafts->clear();
    for (const ScreenRecordingDraft& draft : m_session.drafts())
        m_drafts->addItem(draft.title);
    refresh();
}

int ScreenRecordingControlPane::selectedDraft() const
{
    const int row = m_drafts->currentRow();
    return row >= 0 && row < m_session.drafts().size() ? row : -1;
}

}  // namespace vesk
