#include "meetingwindow/MeetingSessionHeader.h"

#include "audio/views/AudioLevelIndicator.h"
#include "meeting/session/TranscriptionSession.h"
#include "meetingwindow/LayoutTools.h"
#include "meetingwindow/MeetingPaneRules.h"
#include "meetingwindow/SpeakerStyle.h"
#include "meetingwindow/TranscriptWindowView.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace vesk {

namespace {
constexpr int processingTextLines = 2;
}  // namespace

const QString MeetingSessionHeader::workingText = QStringLiteral("Working\u2026");

MeetingSessionHeader::MeetingSessionHeader(TranscriptWindowView& view, QWidget* parent)
    : QWidget(parent), m_view(view)
{
    setObjectName(QStringLiteral("sessionHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    TranscriptionSession& session = view.session();

    m_stop = new QPushButton(QStringLiteral("Stop"));
    m_stop->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(m_stop, &QPushButton::clicked, &session, &TranscriptionSession::stopMeeting);

    m_processing = new QWidget;
    auto* processing = new QHBoxLayout(m_processing);
    processing->setContentsMargins(0, 0, 0, 0);
    processing->setSpacing(6);
    processing->addWidget(smallSpinner());
    m_processingText = captionLabel(QString(), SpeakerStyle::secondaryColor());
    m_processingText->setObjectName(QStringLiteral("processingText"));
    m_processingText->setMaximumHeight(m_processingText->fontMetrics().lineSpacing() * processingTextLines);
    processing->addWidget(m_processingText);
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    connect(m_cancel, &QPushButton::clicked, &view, &TranscriptWindowView::discardCurrentMeeting);
    processing->addWidget(m_cancel);

    QPointer<TranscriptionSession> target(&session);
    m_resume = new QPushButton(QStringLiteral("Resume"));
    m_resume->setShortcut(QKeySequence(Qt::Key_Return));
    connect(m_resume, &QPushButton::clicked, &session, [target] {
        if (target)
            target->resumeMeeting();
    });
    m_end = new QPushButton(QStringLiteral("End Meeting"));
    connect(m_end, &QPushButton::clicked, &session, [target] {
        if (target)
            target->finishMeeting();
    });

    m_title = captionLabel(QString(), SpeakerStyle::secondaryColor());
    m_title->setObjectName(QStringLiteral("meetingTitle"));
    m_title->setWordWrap(false);
    m_mic = new AudioLevelIndicator(QStringLiteral("Mic"), 0, true);
    m_system = new AudioLevelIndicator(QStringLiteral("System"), 0, false);
    m_elapsed = captionLabel(QString(), SpeakerStyle::secondaryColor());
    m_elapsed->setObjectName(QStringLiteral("elapsedTime"));
    m_elapsed->setWordWrap(false);
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSizeF(m_elapsed->font().pointSizeF());
    m_elapsed->setFont(digits);
    auto* recent = new QPushButton(QStringLiteral("Recent meetings"));
    recent->setFlat(true);
    connect(recent, &QPushButton::clicked, &view, [&view] { view.setBrowseHistoryList(true); });

    for (QWidget* item : std::initializer_list<QWidget*>{m_stop, m_processing, m_resume, m_end, m_title})
        row->addWidget(item);
    row->addStretch(1);
    for (QWidget* item : std::initializer_list<QWidget*>{m_mic, m_system, m_elapsed, recent})
        row->addWidget(item);

    using S = TranscriptionSession;
    for (auto signal : {&LiveCapture::micAudioLevelChanged, &LiveCapture::systemAudioLevelChanged,
                        &LiveCapture::systemAudioActiveChanged})
        connect(&session.liveCapture(), signal, this, &MeetingSessionHeader::refreshLevels);
    connect(&session, &S::statusChanged, this, &MeetingSessionHeader::refresh);
    connect(&session.finisher(), &MeetingFinisher::isRecoveringArchivedTranscriptChanged, this,
            &MeetingSessionHeader::refresh);
    for (auto signal : {&MeetingRun::processingStatusMessageChanged, &MeetingRun::titleChanged})
        connect(&session.run(), signal, this, &MeetingSessionHeader::refresh);
    m_elapsedTimer.setInterval(elapsedRefreshMilliseconds);
    connect(&m_elapsedTimer, &QTimer::timeout, this,
            [this] { m_elapsed->setText(m_view.session().elapsedTimeText()); });
    refresh();
}

bool MeetingSessionHeader::event(QEvent* event)
{
    // A page rebuild takes the header out of its page and deletes it later; until then the window it reads from
    // may go, so an orphaned header stops reading the session.
    if (event->type() == QEvent::ParentChange && !parentWidget()) {
        m_elapsedTimer.stop();
        TranscriptionSession& session = m_view.session();
        for (const QObject* source : std::initializer_list<const QObject*>{&session, &session.run(),
                                                                          &session.liveCapture(), &session.finisher()})
            disconnect(source, nullptr, this, nullptr);
    }
    return QWidget::event(event);
}

void MeetingSessionHeader::refreshLevels()
{
    TranscriptionSession& session = m_view.session();
    m_mic->setLevel(session.liveCapture().micAudioLevel());
    m_system->setLevel(session.liveCapture().systemAudioLevel());
    m_system->setEnabled(session.liveCapture().systemAudioActive());
}

void MeetingSessionHeader::refresh()
{
    TranscriptionSession& session = m_view.session();
    using Controls = MeetingPaneRules::Controls;
    const bool showsControls = MeetingPaneRules::showsSessionControls(session.status());
    const Controls controls =
        showsControls ? MeetingPaneRules::sessionControls(session.status(), session.finisher().isRecoveringArchivedTranscript())
                      : Controls::none;
    m_stop->setVisible(controls == Controls::stop);
    m_processing->setVisible(controls == Controls::processing);
    m_resume->setVisible(controls == Controls::resumeOrEnd);
    m_end->setVisible(controls == Controls::resumeOrEnd);
    m_processingText->setText(session.run().processingStatusMessage().value_or(workingText));
    m_title->setText(session.run().title());
    m_title->setVisible(!session.run().title().isEmpty());
    const bool recording = session.isRecording();
    m_mic->setVisible(recording);
    m_system->setVisible(recording);
    refreshLevels();
    m_elapsed->setVisible(showsControls);
    m_elapsed->setText(session.elapsedTimeText());
    if (showsControls && !m_elapsedTimer.isActive())
        m_elapsedTimer.start();
    else if (!showsControls)
        m_elapsedTimer.stop();
}

}  // namespace vesk
