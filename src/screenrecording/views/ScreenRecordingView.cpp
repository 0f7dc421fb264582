#include "screenrecording/views/ScreenRecordingView.h"

#include "widgets/PaneStyle.h"
#include "core/AppNotificationCenter.h"
#include "screenrecording/ScreenRecordingSession.h"
#include "screenrecording/views/ScreenRecordingDraftList.h"
#include "screenrecording/views/ScreenRecordingLiveCard.h"
#include "screenrecording/views/ScreenRecordingPageRules.h"
#include "screenrecording/views/ScreenRecordingSetupCard.h"
#include "screenrecording/views/ScreenRecordingSetupPreviewController.h"
#include "screenrecording/views/ScreenRecordingStatusCards.h"
#include "screenrecording/views/ScreenRecordingTrimEditor.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace vesk {

namespace {

using Case = ScreenRecordingPhase::Case;
using PaneStyle::Text;
namespace Rules = ScreenRecordingPageRules;

constexpr int kReadableWidth = 760;
constexpr int kNarrowestColumn = 520;
constexpr int kInset = 24;
constexpr int kSpacing = 12;
constexpr double kLiveCardOpacity = 0.08;
constexpr int kLiveCardRadius = 12;
constexpr int kLiveCardPadding = 16;

// The phases in which the setup preview has nothing to show.
bool stopsPreview(Case kind)
{
    switch (kind) {
    case Case::uploading:
    case Case::done:
    case Case::recording:
    case Case::paused:
    case Case::transcribing:
    case Case::trimming:
        return true;
    case Case::idle:
    case Case::preparing:
    case Case::permissionRequired:
    case Case::failed:
        return false;
    }
    return false;
}

QVBoxLayout* stacked(QWidget* card)
{
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);
    return layout;
}

}  // namespace

ScreenRecordingView::ScreenRecordingView(ScreenRecordingSession& session, QWidget* parent)
    : QWidget(parent), m_session(session), m_sessionAlive(&session), m_clock(Clock::shared())
{
    m_preview = new ScreenRecordingSetupPreviewController(session.recorder(), m_clock, this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    // The column keeps the readable width at the leading edge; it sits in the layout without an alignment, so that
    // its wrapped texts get the height they need at the width it is given.
    auto* row = new QHBoxLayout();
    auto* column = new QWidget(content);
    column->setMaximumWidth(kReadableWidth);
    column->setMinimumWidth(kNarrowestColumn);
    row->addWidget(column, 1);
    row->addStretch(0);
    contentLayout->addLayout(row);
    contentLayout->addStretch(1);
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(kInset, kInset, kInset, kInset);
    m_column->setSpacing(kSpacing);
    scroll->setWidget(content);

    QLabel* title = PaneStyle::label(QStringLiteral("Screen recording"), Text::title2, Tint::primary, content);
    title->setFont(PaneStyle::font(Text::title2, QFont::Bold));
    m_column->addWidget(title);
    QLabel* intro = PaneStyle::label(QStringLiteral("Record your screen with webcam and mic. Stop opens a quick trim, "
                                                    "then upload keeps an editable master in Vesk for cuts, zooms, "
                                                    "and transcript edits."),
                                     Text::caption, Tint::secondary, content);
    intro->setWordWrap(true);
    m_column->addWidget(intro);

    connect(&m_session, &ScreenRecordingSession::phaseChanged, this, [this] {
        showPhase();
        followPreviewKey();
    });
    connect(&m_session, &ScreenRecordingSession::optionsChanged, this, &ScreenRecordingView::followPreviewKey);
    connect(&AppNotificationCenter::shared(), &AppNotificationCenter::veskApplicationDidBecomeActive, this, [this] {
        if (m_shown)
            m_session.refreshCameraPermission();
    });
    showPhase();
}

ScreenRecordingView::~ScreenRecordingView()
{
    // Gone without being hidden first (its window was deleted while showing it): the open take is still saved.
    // The preview goes with the page.
    if (m_previewRun)
        m_previewRun->cancel();
    if (m_shown && m_sessionAlive && m_session.phase() == ScreenRecordingPhase::trimming())
        m_session.persistActiveDraft();
}

void ScreenRecordingView::showPhase()
{
    const ScreenRecordingPhase& phase = m_session.phase();
    if (m_cardPhase && m_cardPhase->kind() == phase.kind()) {
        // Progress moves the bar; a new sentence or link needs a new card.
        if (phase.kind() == Case::uploading)
            ScreenRecordingStatusCards::setUploadFraction(m_card, phase.fraction());
        if (phase.kind() == Case::uploading || *m_cardPhase == phase)
            return;
    }
    const bool kindChanged = !m_cardPhase || m_cardPhase->kind() != phase.kind();
    m_cardPhase = phase;
    // The old card may hold the button whose click changed the phase: it goes once that click has returned.
    if (m_card) {
        m_card->hide();
        m_card->deleteLater();
    }
    m_card = makeCard(phase);
    m_column->addWidget(m_card);
    // Shown now rather than on the layout's next turn, so that the phase's card is there as soon as it changes.
    m_card->show();
    if (kindChanged && stopsPreview(phase.kind()))
        stopPreview();
}

QWidget* ScreenRecordingView::makeCard(const ScreenRecordingPhase& phase)
{
    QWidget* parent = m_column->parentWidget();
    auto* card = new QWidget(parent);
    QVBoxLayout* layout = stacked(card);
    if (Rules::editsTake(phase, m_session.recordedFileURL().has_value())) {
        auto* editor = new ScreenRecordingTrimEditor(m_session, card);
        // A refused or failed upload is said beside the button that started it, and the take stays open.
        if (phase.kind() == Case::failed)
            editor->showFailure(phase.message());
        layout->addWidget(editor);
        return card;
    }
    switch (phase.kind()) {
    case Case::idle:
    case Case::failed: {
        auto* setup = new ScreenRecordingSetupCard(m_session, *m_preview, card);
        connect(setup, &ScreenRecordingSetupCard::startRequested, this, &ScreenRecordingView::startRecording);
        layout->addWidget(setup);
        layout->addWidget(new ScreenRecordingDraftList(m_session, card));
        if (phase.kind() == Case::failed) {
            QLabel* message = PaneStyle::label(phase.message(), Text::caption, Tint::red, card);
            message->setObjectName(QStringLiteral("failure"));
            message->setWordWrap(true);
            layout->addWidget(message);
        }
        break;
    }
    case Case::preparing:
        layout->addWidget(ScreenRecordingStatusCards::waiting(QStringLiteral("Preparing\u2026"), card));
        break;
    case Case::permissionRequired:
        // The desktop cannot record (a Wayland session): the takes saved before can still be edited and sent.
        layout->addWidget(ScreenRecordingStatusCards::permissionRequest(phase.message(), card));
        layout->addWidget(new ScreenRecordingDraftList(m_session, card));
        break;
    case Case::recording:
    case Case::paused: {
        QFrame* frame = PaneStyle::card(card, PaneStyle::colour(Tint::secondary, palette()), kLiveCardOpacity,
                                        kLiveCardRadius, kLiveCardPadding);
        frame->layout()->addWidget(new ScreenRecordingLiveCard(m_session, frame));
        layout->addWidget(frame);
        break;
    }
    case Case::transcribing:
        layout->addWidget(ScreenRecordingStatusCards::waiting(QStringLiteral("Transcribing audio\u2026"), card));
        break;
    case Case::trimming:
        break;
    case Case::uploading:
        return ScreenRecordingStatusCards::uploadProgress(phase.fraction(), parent);
    case Case::done:
        layout->addWidget(ScreenRecordingStatusCards::uploadResult(m_session, phase.watchURL(), card));
        break;
    }
    return card;
}

void ScreenRecordingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window coming back from being minimised is not the page coming into view.
    if (event->spontaneous() || m_shown)
        return;
    m_shown = true;
    m_session.preparePermissions();
    restartPreview();
}

void ScreenRecordingView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous() || !m_shown)
        return;
    leave();
}

void ScreenRecordingView::leave()
{
    m_shown = false;
    if (m_previewRun)
        m_previewRun->cancel();
    m_previewRun.reset();
    if (m_sessionAlive && m_session.phase() == ScreenRecordingPhase::trimming())
        m_session.persistActiveDraft();
    stopPreview();
}

bool ScreenRecordingView::wantsCamera() const
{
    return m_session.showsWebcam();
}

QString ScreenRecordingView::currentPreviewKey() const
{
    return Rules::previewKey(Rules::isSetupState(m_session.phase(), m_session.recordedFileURL().has_value()),
                             Rules::pickedDisplayID(m_session.displays(), m_session.selectedDisplayID()), wantsCamera());
}

void ScreenRecordingView::followPreviewKey()
{
    if (m_shown && currentPreviewKey() != m_previewKey)
        restartPreview();
}

void ScreenRecordingView::restartPreview()
{
    m_previewKey = currentPreviewKey();
    if (m_previewRun)
        m_previewRun->cancel();
    m_previewRun = CancellationToken();
    previewRun(this, *m_previewRun);
}

QCoro::Task<> ScreenRecordingView::previewRun(QPointer<ScreenRecordingView> self, CancellationToken token)
{
    ScreenRecordingSession& session = self->m_session;
    const QPointer<ScreenRecordingSetupPreviewController> preview = self->m_preview;
    const std::optional<CaptureDisplay> display = Rules::chosenDisplay(session.displays(), session.selectedDisplayID());
    if (!Rules::isSetupState(session.phase(), session.recordedFileURL().has_value()) || !display) {
        auto stopping = preview->stop();
        co_await stopping;
        co_return;
    }
    const bool wantsCamera = self->wantsCamera();
    auto wait = self->m_clock.sleepFor(previewDebounce, token);
    const bool elapsed = co_await wait;
    if (!elapsed || token.isCancelled() || !self || !preview)
        co_return;
    auto activating = preview->activate(*display, wantsCamera);
    co_await activating;
}

void ScreenRecordingView::stopPreview()
{
    m_preview->stop();
}

void ScreenRecordingView::startRecording()
{
    startSequence(m_preview, &m_session, m_clock);
}

QCoro::Task<> ScreenRecordingView::startSequence(QPointer<ScreenRecordingSetupPreviewController> preview,
                                                 QPointer<ScreenRecordingSession> session, Clock& clock)
{
    // Not tied to the page: the take starts even when the page goes away meanwhile.
    if (preview) {
        auto stopping = preview->stop();
        co_await stopping;
    }
    auto wait = clock.sleepFor(pauseBeforeStart);
    co_await wait;
    if (session) {
        auto starting = session->startRecording();
        co_await starting;
    }
}

}  // namespace vesk
