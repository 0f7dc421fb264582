#include "meetingwindow/MeetingTranscriptPane.h"

#include "companion/views/MeetingCoachPanelView.h"
#include "companion/views/MeetingPrepLiveStrip.h"
#include "config/AppSettings.h"
#include "meeting/transcript/Transcript.h"
#include "meeting/session/TranscriptionSession.h"
#include "meetingwindow/LayoutTools.h"
#include "meetingwindow/MeetingDetailsBlock.h"
#include "meetingwindow/MeetingPaneKeys.h"
#include "meetingwindow/MeetingPaneRules.h"
#include "meetingwindow/SpeakerNamingControls.h"
#include "meetingwindow/SpeakerStyle.h"
#include "meetingwindow/SyncBar.h"
#include "meetingwindow/TranscriptListModel.h"
#include "meetingwindow/TranscriptListView.h"
#include "meetingwindow/TranscriptWindowView.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <limits>
#include <numeric>

namespace vesk {

namespace {
// A meeting whose audio awaits its language keeps it past leaving (its line names until when); any other's goes when
// the meeting is left.
const QString retryKeptText = QStringLiteral("Saved audio is still on disk. Live captions looked incomplete \u2014 "
                                             "you can re-transcribe the recording.");
const QString retryText = QStringLiteral("Saved audio is still on disk until you leave this meeting. Live captions "
                                         "looked incomplete \u2014 you can re-transcribe the recording.");
constexpr int copyButtonInset = 10;
}  // namespace

MeetingTranscriptPane::MeetingTranscriptPane(TranscriptWindowView& view, QWidget* parent)
    : QWidget(parent), m_view(view)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The banners stand in a strip of their own, which scrolls only when the window cannot give them and the
    // transcript room enough.
    m_bannerStrip = new QScrollArea;
    m_bannerStrip->setObjectName(QStringLiteral("bannerStrip"));
    m_bannerStrip->setFrameShape(QFrame::NoFrame);
    m_bannerStrip->setWidgetResizable(true);
    m_bannerStrip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* bannerColumn = new QWidget;
    m_banners = new QVBoxLayout(bannerColumn);
    m_banners->setContentsMargins(0, 0, 0, 0);
    m_banners->setSpacing(0);
    m_bannerStrip->setWidget(bannerColumn);
    m_bannerStrip->hide();
    // Banners just added are shown on a later turn of the event loop; the strip is measured once they are.
    bannerColumn->installEventFilter(this);
    layout->addWidget(m_bannerStrip);
    m_details = new MeetingDetailsBlock(view);
    layout->addWidget(m_details);
    m_prepStripRow = new QWidget;
    auto* stripRow = new QVBoxLayout(m_prepStripRow);
    stripRow->setContentsMargins(12, 8, 12, 0);
    m_prepStrip = new MeetingPrepLiveStrip;
    stripRow->addWidget(m_prepStrip);
    layout->addWidget(m_prepStripRow);
    m_prepStripRow->hide();
    connect(m_prepStrip, &MeetingPrepLiveStrip::prepEdited, &m_view, &TranscriptWindowView::stripPrepChanged);
    connect(m_prepStrip, &MeetingPrepLiveStrip::openFullRequested, this,
            [this] { m_view.openStripPrep(m_prepStrip->prep()); });
    connect(&view.session().meetingPrep(), &SessionMeetingPrep::activeMeetingPrepChanged, this,
            &MeetingTranscriptPane::refreshPrepStrip);
    connect(&view, &TranscriptWindowView::prepEdited, this, &MeetingTranscriptPane::refreshPrepStrip);
    m_retryBanner = buildRetryBanner();
    layout->addWidget(m_retryBanner);
    layout->addWidget(buildTranscriptArea(), 1);
    // A click on the pane's background takes the focus out of a text field, to the transcript.
    setFocusPolicy(Qt::ClickFocus);
    setFocusProxy(m_list);
    // The strip's share follows the list's: rows that come or go beside it (details, sync status) change the room.
    m_list->installEventFilter(this);

    m_usage = captionLabel(QString(), PaneColors::orange);
    m_usage->setObjectName(QStringLiteral("usageWarning"));
    m_usage->setContentsMargins(12, 8, 12, 0);
    layout->addWidget(m_usage);

    m_syncStatusRow = new QWidget;
    auto* statusRow = new QHBoxLayout(m_syncStatusRow);
    statusRow->setContentsMargins(12, 8, 12, 0);
    m_syncStatus = captionLabel(QString());
    m_syncStatus->setObjectName(QStringLiteral("syncStatus"));
    statusRow->addWidget(m_syncStatus);
    m_openRecord = new QPushButton(QStringLiteral("Open in Vesk"));
    m_openRecord->setObjectName(QStringLiteral("openInVesk"));
    m_openRecord->setFlat(true);
    m_openRecord->setFont(m_syncStatus->font());
    m_openRecord->setCursor(Qt::PointingHandCursor);
    connect(m_openRecord, &QPushButton::clicked, this, [this] {
        if (const std::optional<QUrl> url = m_view.services().syncedRecordURL(AppSettings::apiBaseURL()))
            QDesktopServices::openUrl(*url);
    });
    statusRow->addWidget(m_openRecord);
    statusRow->addStretch(1);
    layout->addWidget(m_syncStatusRow);

    m_syncBar = new SyncBar(view);
    layout->addWidget(m_syncBar);

    TranscriptionSession& session = view.session();
    using S = TranscriptionSession;
    connect(&session.transcript(), &Transcript::segmentsChanged, this, &MeetingTranscriptPane::refreshTranscript);
    // A pass beginning or ending turns the text for disk over as a whole, which the transcript's revisions count from
    // the first row: the list takes that revision in that turn, comparing its rows once, rather than at the next line.
    connect(&session.transcript(), &Transcript::standingTextChanged, this, &MeetingTranscriptPane::refreshTranscript);
    connect(&session.run(), &MeetingRun::interimTextChanged, this, &MeetingTranscriptPane::refreshTranscript);
    // The retry banner says how long the audio stays, which follows whether it awaits the meeting's language, and
    // gives way to the language line while that sends the user to a download.
    connect(&session.run(), &MeetingRun::languageNoticeChanged, this, &MeetingTranscriptPane::refreshTranscript);
    connect(&session.namingEdit(), &SpeakerNamingEdit::editingThemSpeakerIndexChanged, this,
            &MeetingTranscriptPane::refreshTranscript);
    for (auto signal : {&S::syncStateChanged, &S::hasSyncedThisTranscriptChanged, &S::statusChanged,
                        &S::viewingHistoryMeetingIDChanged})
        connect(&session, signal, this, &MeetingTranscriptPane::refreshSync);
    for (auto signal : {&SessionAccount::usageSummaryChanged, &SessionAccount::isSignedInChanged})
        connect(&session.account(), signal, this, &MeetingTranscriptPane::refreshSync);
    for (auto signal : {&Transcript::segmentsChanged, &Transcript::standingTextChanged})
        connect(&session.transcript(), signal, this, &MeetingTranscriptPane::refreshSync);
    for (auto signal : {&TaskDraft::selectedWorkspacePickerIDChanged, &TaskDraft::selectedClientPickerIDChanged,
                        &TaskDraft::workspacesChanged})
        connect(&session.taskDraft(), signal, this, &MeetingTranscriptPane::refreshSync);
    for (auto signal : {&S::statusChanged, &S::viewingHistoryMeetingIDChanged})
        connect(&session, signal, this, &MeetingTranscriptPane::refreshCoach);
    for (auto signal : {&MeetingCoachReview::meetingCoachRecapChanged,
                        &MeetingCoachReview::isGeneratingMeetingCoachRecapChanged,
                        &MeetingCoachReview::noReviewReasonChanged, &MeetingCoachReview::modelWaitChanged})
        connect(&session.coachReview(), signal, this, &MeetingTranscriptPane::refreshCoach);
    connect(&session.transcript(), &Transcript::segmentsChanged, this, &MeetingTranscriptPane::refreshCoach);
    refresh();
}

QWidget* MeetingTranscriptPane::buildRetryBanner()
{
    QHBoxLayout* row = nullptr;
    QFrame* frame = bannerFrame(PaneColors::blue, &row);
    frame->setObjectName(QStringLiteral("retryBanner"));
    QLabel* symbol = captionLabel(QStringLiteral("\u223f"), PaneColors::blue);
    row->addWidget(symbol, 0, Qt::AlignTop);
    m_retryText = captionLabel(retryText);
    row->addWidget(m_retryText, 1);
    row->addSpacing(8);
    auto* retry = new QPushButton(QStringLiteral("Retry transcription"));
    retry->setDefault(true);
    connect(retry, &QPushButton::clicked, &m_view, &TranscriptWindowView::retryTranscription);
    row->addWidget(retry, 0, Qt::AlignTop);
    return frame;
}

QWidget* MeetingTranscriptPane::buildTranscriptArea()
{
    auto* area = new QWidget;
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    m_list = new TranscriptListView;
    TranscriptionSession& session = m_view.session();
    m_list->setNamingControls([&session](int) { return new SpeakerNamingControls(session); });
    connect(m_list, &TranscriptListView::segmentTapped, this, &MeetingTranscriptPane::onSegmentTapped);
    connect(m_list, &TranscriptListView::backgroundTapped, this, &MeetingTranscriptPane::onBackgroundTapped);
    connect(m_list, &TranscriptListView::wordFixRequested, &m_view, &TranscriptWindowView::requestWordFix);
    grid->addWidget(m_list, 0, 0);

    m_copy = new QToolButton;
    m_copy->setObjectName(QStringLiteral("copyTranscript"));
    m_copy->setText(QStringLiteral("Copy"));
    m_copy->setIcon(QIcon::fromTheme(QStringLiteral("edit-copy")));
    m_copy->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_copy->setToolTip(QStringLiteral("Copy transcript"));
    m_copy->setAutoRaise(true);
    connect(m_copy, &QToolButton::clicked, &m_view, &TranscriptWindowView::copyTranscript);
    auto* corner = new QWidget;
    auto* cornerLayout = new QHBoxLayout(corner);
    // Clear of the list's scroll bar.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    cornerLayout->setContentsMargins(copyButtonInset, copyButtonInset, copyButtonInset + scrollBar, copyButtonInset);
    cornerLayout->addWidget(m_copy);
    grid->addWidget(corner, 0, 0, Qt::AlignTop | Qt::AlignRight);
    // The bubbles start under the button's strip: the first one's speaker label sits at the right edge too, and
    // the button would be drawn over it.
    m_list->setTopStrip(corner->sizeHint().height());

    auto* transcriptAndCoach = new QWidget;
    auto* row = new QHBoxLayout(transcriptAndCoach);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(area, 1);
    row->addWidget(buildCoachPanel());
    return transcriptAndCoach;
}

QWidget* MeetingTranscriptPane::buildCoachPanel()
{
    m_coachBeside = new QWidget;
    auto* row = new QHBoxLayout(m_coachBeside);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    row->addWidget(divider);
    m_coach = new MeetingCoachPanelView;
    // The review task outlives a click: its outcome reaches the panel through the review's published state.
    connect(m_coach, &MeetingCoachPanelView::refreshRequested, this,
            [this] { m_view.session().coachReview().generateMeetingCoachRecap(true); });
    row->addWidget(m_coach);
    return m_coachBeside;
}

bool MeetingTranscriptPane::showsPrepStrip() const
{
    return !m_prepStripRow->isHidden();
}

void MeetingTranscriptPane::refreshPrepStrip()
{
    // Running and finished meetings only; a saved meeting opened from the history has no sheet of its own.
    const std::optional<MeetingPrep> prep =
        m_view.session().viewingHistoryMeetingID() ? std::nullopt : m_view.stripPrep();
    if (prep)
        m_prepStrip->setPrep(*prep);
    m_prepStripRow->setVisible(prep.has_value());
}

void MeetingTranscriptPane::settleFocus()
{
    const QWidget* focus = window()->focusWidget();
    if (!focus || (m_view.isAncestorOf(focus) && MeetingPaneKeys::takesText(focus)))
        m_list->setFocus(Qt::OtherFocusReason);
}

void MeetingTranscriptPane::refresh()
{
    rebuildBanners();
    refreshPrepStrip();
    refreshTranscript();
    refreshSync();
    refreshCoach();
}

void MeetingTranscriptPane::refreshCoach()
{
    TranscriptionSession& session = m_view.session();
    const MeetingCoachReview& review = session.coachReview();
    const bool hasSegments = !session.transcript().segments().isEmpty();
    m_coach->setRecap(review.meetingCoachRecap());
    m_coach->setGenerating(review.isGeneratingMeetingCoachRecap());
    m_coach->setModelWait(review.modelWait());
    m_coach->setNoReviewReason(review.noReviewReason().value_or(QString()));
    m_coach->setHasTranscript(hasSegments);
    // Finishing counts as ended: End Meeting has been pressed.
    m_coach->setMeetingRunning(session.hasActiveMeeting() && session.status().kind() != SessionStatus::Kind::processing);
    m_coachBeside->setVisible(MeetingPaneRules::showsCoachPanel(
        session.status(), hasSegments, session.viewingHistoryMeetingID().has_value(),
        review.meetingCoachRecap().has_value(), review.isGeneratingMeetingCoachRecap()));
}

void MeetingTranscriptPane::refreshTranscript()
{
    TranscriptionSession& session = m_view.session();
    const Transcript& transcript = session.transcript();
    // A saved meeting that comes on screen is opened in the list, which shows its end before it has laid it all out.
    const std::optional<QString>& shown = session.viewingHistoryMeetingID();
    if (shown && shown != m_listedMeeting) {
        if (m_list->openTranscript(transcript.segments(), session.run().interimText()))
            m_listedMeeting = shown;
    } else {
        const qsizetype unchanged = m_listedRevision ? transcript.rowsUnchangedSince(*m_listedRevision) : 0;
        m_list->setTranscript(transcript.segments(), session.run().interimText(), unchanged);
    }
    m_listedRevision = transcript.revision();
    if (!shown)
        m_listedMeeting.reset();
    m_list->setNaming(session.namingEdit().editingThemSpeakerIndex(), session.themSpeakerRegistry().hasMultipleSpeakers());
    m_details->setVisible(MeetingPaneRules::showsDetailsBlock(session.status(), session.finisher().isRecoveringArchivedTranscript(),
                                                              !session.transcript().segments().isEmpty(),
                                                              session.viewingHistoryMeetingID().has_value()));
    m_retryText->setText(session.run().audioAwaitsLanguage() ? retryKeptText : retryText);
    // While the language line sends the user to the meeting model's download, a Retry would run the small model
    // again: the line's one instruction stands alone.
    m_retryBanner->setVisible(m_view.services().hasSavedAudio() && !session.finisher().isRecoveringArchivedTranscript()
                              && !session.run().languageLine().sendsToModelDownload());
}

void MeetingTranscriptPane::refreshSync()
{
    TranscriptionSession& session = m_view.session();
    const std::optional<QString> usage = MeetingPaneRules::usageWarningText(session.account().usageSummary());
    m_usage->setText(usage.value_or(QString()));
    m_usage->setVisible(usage.has_value());

    const MeetingPaneRules::SyncStatusInfo info = MeetingPaneRules::syncStatusInfo(session.syncState());
    m_syncStatusRow->setVisible(info.text.has_value());
    m_syncStatus->setText(info.text.value_or(QString()));
    const QColor color = info.isError ? PaneColors::red : info.isSuccess ? PaneColors::green : SpeakerStyle::secondaryColor();
    m_syncStatus->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(color)));
    m_openRecord->setVisible(info.text && m_view.services().syncedRecordURL(AppSettings::apiBaseURL()).has_value());
    // Follows the text for disk, as the bar's copy does: the standing text while a pass rebuilds the list.
    m_copy->setEnabled(!session.transcript().textForDisk().isEmpty());
    m_syncBar->refresh();
}

void MeetingTranscriptPane::rebuildBanners()
{
    TranscriptionSession& session = m_view.session();
    StatusBannerInput input;
    input.isProcessing = session.status().kind() == SessionStatus::Kind::processing;
    input.isRecoveringArchivedTranscript = session.finisher().isRecoveringArchivedTranscript();
    input.isRecording = session.isRecording();
    input.processingStatusMessage = session.run().processingStatusMessage();
    input.systemAudioNotice = session.run().systemAudioNotice();
    input.transcriptionBacklogSeconds = session.liveCapture().transcriptionBacklogSeconds();
    // The finisher tells when a meeting's history copy falls behind or catches up: no list is read here.
    const std::optional<QString> shownMeeting =
        session.run().id() ? session.run().id() : session.viewingHistoryMeetingID();
    input.historyCopyBehind = shownMeeting && session.finisher().historyCopyBehind(*shownMeeting);
    input.changeUnsaved = session.run().hasUnsavedChange();
    input.languageNotice = session.run().languageNotice();
    input.controlsOfferCancel = m_view.contentMode() == MeetingContentMode::meeting
                                && MeetingPaneRules::showsSessionControls(session.status())
                                && MeetingPaneRules::sessionControls(session.status(), input.isRecoveringArchivedTranscript)
                                       == MeetingPaneRules::Controls::processing;
    const QList<StatusBanner> banners = StatusBanners::banners(input);
    if (m_shownBanners == banners)
        return;
    m_shownBanners = banners;
    clearLayout(m_banners);
    addBanners(banners);
    QMetaObject::invokeMethod(this, &MeetingTranscriptPane::fitBannerStrip, Qt::QueuedConnection);
}

bool MeetingTranscriptPane::eventFilter(QObject* watched, QEvent* event)
{
    const bool columnChanged = watched == m_bannerStrip->widget() && event->type() == QEvent::LayoutRequest;
    const bool listResized = watched == m_list && event->type() == QEvent::Resize && m_shownBanners
                             && !m_shownBanners->isEmpty();
    if (columnChanged || listResized)
        QMetaObject::invokeMethod(this, &MeetingTranscriptPane::fitBannerStrip, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void MeetingTranscriptPane::fitBannerStrip()
{
    // The list's height is the one the layout gave it beside the strip as it was, shown or hidden.
    const int stripInLayout = m_bannerStrip->isHidden() ? 0 : m_bannerStrip->height();
    const bool any = m_shownBanners && !m_shownBanners->isEmpty();
    m_bannerStrip->setVisible(any);
    if (!any)
        return;
    QWidget* column = m_bannerStrip->widget();
    const QList<QFrame*> frames = column->findChildren<QFrame*>(QStringLiteral("statusBanner"), Qt::FindDirectChildrenOnly);
    const auto heightsAt = [&frames](int width) {
        QList<int> heights;
        for (const QFrame* frame : frames) {
            const int atWidth = width > 0 ? frame->heightForWidth(width) : -1;
            heights.append(atWidth > 0 ? atWidth : frame->sizeHint().height());
        }
        return heights;
    };
    const auto sum = [](const QList<int>& heights) { return std::accumulate(heights.begin(), heights.end(), 0); };
    // The strip takes from the transcript whatever it needs above the transcript's least height; before the list
    // has a height, the banners are shown whole and the list's first resize fits them again.
    const int room = m_list->height() > 0 ? stripInLayout + m_list->height() - minimumTranscriptHeight
                                          : std::numeric_limits<int>::max();

    const int fullWidth = m_bannerStrip->width() > 0 ? m_bannerStrip->width() : column->width();
    QList<int> heights = heightsAt(fullWidth);
    int shown = MeetingPaneRules::bannerStripHeight(heights, room);
    const bool scrolls = shown < sum(heights);
    if (scrolls) {
        // The rest scroll: the scroll bar takes its width from the banners, which may then wrap onto more lines.
        heights = heightsAt(fullWidth - m_bannerStrip->verticalScrollBar()->sizeHint().width());
        shown = MeetingPaneRules::bannerStripHeight(heights, room);
    }
    // The scroll bar is there exactly when the banners were measured beside it: left to itself, one shown while the
    // banners were being laid out keeps them narrower, and taller than the strip made for them.
    m_bannerStrip->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // The column is never squeezed into the strip (which would cut the banners' last lines): it scrolls instead.
    column->setMinimumHeight(sum(heights));
    m_bannerStrip->setFixedHeight(shown);
}

void MeetingTranscriptPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Wrapped banner text needs another height at another width.
    if (m_shownBanners && !m_shownBanners->isEmpty())
        fitBannerStrip();
}

void MeetingTranscriptPane::addBanners(const QList<StatusBanner>& banners)
{
    TranscriptionSession& session = m_view.session();
    for (const StatusBanner& banner : banners) {
        QColor tint = PaneColors::blue;
        QWidget* symbol = nullptr;
        switch (banner.kind) {
        case StatusBanner::Kind::processing:
            symbol = smallSpinner();
            break;
        case StatusBanner::Kind::info:
            tint = SpeakerStyle::secondaryColor();
            // U+2139: the circled "i" has no glyph in the shipped DejaVu fonts and would show as a box.
            symbol = new QLabel(QStringLiteral("\u2139"));
            break;
        case StatusBanner::Kind::systemAudio:
        case StatusBanner::Kind::historyBehind:
        case StatusBanner::Kind::language:
        case StatusBanner::Kind::backlog:
            tint = PaneColors::orange;
            symbol = new QLabel(banner.kind == StatusBanner::Kind::backlog ? QStringLiteral("\u21bb")
                                                                         : QStringLiteral("\u26a0"));
            break;
        }
        QHBoxLayout* row = nullptr;
        QFrame* frame = bannerFrame(tint, &row);
        row->addWidget(symbol, 0, Qt::AlignTop);
        QLabel* text = captionLabel(banner.text);
        text->setObjectName(QStringLiteral("bannerText"));
        row->addWidget(text, 1);
        row->addSpacing(8);
        if (banner.kind == StatusBanner::Kind::processing && banner.offersCancel) {
            auto* cancel = new QPushButton(QStringLiteral("Cancel"));
            connect(cancel, &QPushButton::clicked, &m_view, &TranscriptWindowView::discardCurrentMeeting);
            row->addWidget(cancel, 0, Qt::AlignTop);
        } else if (banner.kind == StatusBanner::Kind::info || banner.kind == StatusBanner::Kind::systemAudio) {
            auto* close = new QToolButton;
            close->setText(QStringLiteral("\u2715"));
            close->setAutoRaise(true);
            close->setAccessibleName(QStringLiteral("Close"));
            const bool info = banner.kind == StatusBanner::Kind::info;
            connect(close, &QToolButton::clicked, &session, [&session, info] {
                if (info)
                    session.run().dismissProcessingStatusMessage();
                else
                    session.run().dismissSystemAudioNotice();
            });
            row->addWidget(close, 0, Qt::AlignTop);
        }
        m_banners->addWidget(frame);
    }
}

void MeetingTranscriptPane::onSegmentTapped(int segmentIndex)
{
    TranscriptionSession& session = m_view.session();
    if (segmentIndex < 0 || segmentIndex >= session.transcript().segments().size())
        return;
    const TranscriptSegment& segment = session.transcript().segments()[segmentIndex];
    // A tap on a naming row's own bubble counts as a tap elsewhere: it commits the rename.
    if (!m_list->transcriptModel().isNamingRow(segmentIndex)
        && SpeakerStyle::canNameSpeaker(segment, session.themSpeakerRegistry().hasMultipleSpeakers())) {
        session.beginEditingSpeaker(*segment.themSpeakerIndex);
        if (auto* controls = qobject_cast<SpeakerNamingControls*>(m_list->namingControls(segmentIndex)))
            controls->beginTyping();
        return;
    }
    onBackgroundTapped();
}

void MeetingTranscriptPane::onBackgroundTapped()
{
    TranscriptionSession& session = m_view.session();
    if (session.namingEdit().editingThemSpeakerIndex())
        session.commitSpeakerRename();
}

}  // namespace vesk
