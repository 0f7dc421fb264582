#include "screenrecording/views/ScreenRecordingLiveCard.h"

#include "widgets/PaneStyle.h"
#include "screenrecording/ScreenRecordingSession.h"
#include "screenrecording/views/ScreenRecordingPageRules.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

using PaneStyle::Text;

const QString kHelp = QStringLiteral("Use the floating timer bubble on the recorded display to pause or stop. When you "
                                     "stop, this page opens the trim editor automatically.");
constexpr auto kDot = "\u25CF";

}  // namespace

ScreenRecordingLiveCard::ScreenRecordingLiveCard(ScreenRecordingSession& session, QWidget* parent)
    : QWidget(parent), m_session(session)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* status = new QHBoxLayout();
    m_dot = PaneStyle::label(QString::fromUtf8(kDot), Text::caption, Tint::red, this);
    m_dot->setObjectName(QStringLiteral("recordingDot"));
    m_state = PaneStyle::label(QString(), Text::headline, Tint::primary, this);
    m_state->setObjectName(QStringLiteral("recordingState"));
    QFont clock = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    clock.setPointSizeF(PaneStyle::font(Text::title2).pointSizeF());
    m_elapsed = new QLabel(this);
    m_elapsed->setObjectName(QStringLiteral("elapsed"));
    m_elapsed->setFont(clock);
    status->addWidget(m_dot);
    status->addWidget(m_state);
    status->addStretch(1);
    status->addWidget(m_elapsed);
    layout->addLayout(status);
    m_note = PaneStyle::label(QString(), Text::caption, Tint::secondary, this);
    m_note->setObjectName(QStringLiteral("recordingNote"));
    m_note->setWordWrap(true);
    layout->addWidget(m_note);

    auto* buttons = new QHBoxLayout();
    m_pauseResume = new QPushButton(this);
    auto* stop = new QPushButton(QStringLiteral("Stop"), this);
    PaneStyle::setTint(stop, Tint::red);
    buttons->addWidget(m_pauseResume);
    buttons->addWidget(stop);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(m_pauseResume, &QPushButton::clicked, this, [this] {
        if (m_session.phase() == ScreenRecordingPhase::paused())
            m_session.resumeRecording();
        else
            m_session.pauseRecording();
    });
    connect(stop, &QPushButton::clicked, &m_session, [session = &m_session] { session->stopRecording(); });
    for (auto signal : {&ScreenRecordingSession::phaseChanged, &ScreenRecordingSession::elapsedSecondsChanged,
                        &ScreenRecordingSession::captureWarningChanged})
        connect(&m_session, signal, this, &ScreenRecordingLiveCard::refresh);
    refresh();
}

void ScreenRecordingLiveCard::refresh()
{
    const bool paused = m_session.phase() == ScreenRecordingPhase::paused();
    PaneStyle::setTint(m_dot, paused ? Tint::orange : Tint::red);
    m_state->setText(paused ? QStringLiteral("Paused") : QStringLiteral("Recording"));
    m_elapsed->setText(ScreenRecordingPageRules::elapsedText(m_session.elapsedSeconds()));
    const std::optional<QString>& warning = m_session.captureWarning();
    m_note->setText(warning.value_or(kHelp));
    PaneStyle::setTint(m_note, warning ? Tint::orange : Tint::secondary);
    m_pauseResume->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
}

}  // namespace vesk
