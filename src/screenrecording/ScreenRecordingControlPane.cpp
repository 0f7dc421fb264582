#include "screenrecording/ScreenRecordingControlPane.h"

#include "screenrecording/ScreenRecordingSession.h"

#include <QHBoxLayout>
#include <QLabel>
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
    case Case::done:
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
    layout->addWidget(m_status);
    layout->addWidget(m_warning);
    layout->addLayout(buttons);
    layout->addStretch();

    connect(m_start, &QPushButton::clicked, this, [this] {
        if (m_session.phase().kind() == ScreenRecordingPhase::Case::trimming)
            m_session.reset();
        else
            m_session.startRecording();
    });
    connect(m_pause, &QPushButton::clicked, &m_session, &ScreenRecordingSession::togglePause);
    connect(m_stop, &QPushButton::clicked, this, [this] { m_session.stopRecording(); });
    for (auto signal : {&ScreenRecordingSession::phaseChanged, &ScreenRecordingSession::elapsedSecondsChanged,
                        &ScreenRecordingSession::captureWarningChanged, &ScreenRecordingSession::draftsChanged})
        connect(&m_session, signal, this, &ScreenRecordingControlPane::refresh);
    refresh();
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
}

}  // namespace vesk
