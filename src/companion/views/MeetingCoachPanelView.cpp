#include "companion/views/MeetingCoachPanelView.h"

#include "companion/views/TalkSplitBar.h"
#include "core/LinuxWording.h"
#include "widgets/BusySpinner.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

const QColor secondaryColor(128, 128, 128);
const QColor tertiaryColor(170, 170, 170);
const QColor criticalColor(255, 149, 0);
constexpr double titleLetterSpacing = 0.6;
constexpr double headingLetterSpacing = 0.4;
constexpr int headerSidePadding = 12;
constexpr int headerVerticalPadding = 10;
constexpr int headerSpacing = 8;
constexpr int contentPadding = 12;
constexpr int blockSpacing = 14;
constexpr int progressTopSpace = 8;
constexpr int rowSpacing = 6;
constexpr int stepRowPadding = 2;
constexpr int tipPadding = 8;
constexpr int tipRadius = 8;
constexpr int tipFillAlpha = 31;  // 12 % of 255
constexpr int spinnerSize = 14;
const QString criticalPriority = QStringLiteral("critical");
const QString quickReviewOpening = QStringLiteral("Quick local review \u2014 ");

// Why a chosen model's review gave way to the rule-based one, as the end of the source line.
QString modelNotUsedText(MeetingCoachRecap::ModelNotUsed why)
{
    using ModelNotUsed = MeetingCoachRecap::ModelNotUsed;
    switch (why) {
    case ModelNotUsed::unreachable:
        return QStringLiteral("no model server answers at the chosen address");
    case ModelNotUsed::addressRefused:
        return QStringLiteral("the model server's address is refused: only one on this computer is used");
    case ModelNotUsed::modelNotListed:
        return QStringLiteral("the model server does not list the chosen model");
    case ModelNotUsed::notAModelServer:
        return QStringLiteral("what answers at the chosen address is not a model server");
    case ModelNotUsed::redirected:
        return QStringLiteral("the model server answered with a redirect");
    case ModelNotUsed::timedOut:
        return QStringLiteral("the model server did not answer in time");
    case ModelNotUsed::connectionClosed:
        // The network layer cannot tell these apart: both end in a connection closed without an HTTP answer.
        return QStringLiteral("the model server closed the connection before it answered, or what answers at the "
                              "chosen address is not a model server");
    case ModelNotUsed::answerCut:
        return QStringLiteral("the model server's answer broke off before its end");
    case ModelNotUsed::fellSilent:
        return QStringLiteral("the model server fell silent in the middle of its answer");
    case ModelNotUsed::tooLarge:
        return QStringLiteral("the model server's answer was too large");
    case ModelNotUsed::wantsKey:
        return QStringLiteral("the model server wants an API key");
    case ModelNotUsed::serverError:
        return QStringLiteral("the model server answered with an error");
    case ModelNotUsed::notAReview:
        return QStringLiteral("the model's answer was not a review");
    case ModelNotUsed::reachedBound:
        return QStringLiteral("the model's answer reached its length bound");
    case ModelNotUsed::refusedByCheck:
        return QStringLiteral("the model's review did not pass the coach's check");
    case ModelNotUsed::nothingToRead:
        return QStringLiteral("the transcript left the model nothing to read");
    case ModelNotUsed::none:
        break;
    }
    return {};
}

// Point sizes of the caption styles, relative to the application font.
QFont captionFont(int smaller, bool bold = false)
{
    QFont font = QApplication::font();
    font.setPointSizeF(std::max(6.0, font.pointSizeF() - smaller));
    font.setBold(bold);
    return font;
}
QFont caption(bool bold = false)
{
    return captionFont(2, bold);
}
QFont caption2(bool bold = false)
{
    return captionFont(3, bold);
}
QFont callout()
{
    return captionFont(1);
}

QString colorStyle(const QColor& color)
{
    return QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb));
}

QLabel* textLabel(const QString& text, const QFont& font, std::optional<QColor> color = std::nullopt,
                  bool selectable = false)
{
    auto* label = new QLabel(text);
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    if (color)
        label->setStyleSheet(colorStyle(*color));
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel* sectionHeading(const QString& title)
{
    QFont font = caption2(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, headingLetterSpacing);
    QLabel* heading = textLabel(title.toUpper(), font, secondaryColor);
    heading->setObjectName(QStringLiteral("coachHeading"));
    return heading;
}

QToolButton* headerButton(const QString& text, const QString& objectName)
{
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setText(text);
    button->setAutoRaise(true);
    button->setFont(caption());
    return button;
}

// A column of a section: its heading, then its rows.
QVBoxLayout* addSection(QVBoxLayout* content, const QString& title, int spacing = rowSpacing)
{
    auto* section = new QVBoxLayout;
    section->setSpacing(spacing);
    section->addWidget(sectionHeading(title));
    content->addLayout(section);
    return section;
}

}  // namespace

MeetingCoachPanelView::MeetingCoachPanelView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("meetingCoachPanel"));
    setMinimumWidth(minimumPanelWidth);
    setMaximumWidth(maximumPanelWidth);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(headerSidePadding, headerVerticalPadding, headerSidePadding, headerVerticalPadding);
    header->setSpacing(headerSpacing);
    QFont titleFont = caption(true);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, titleLetterSpacing);
    QLabel* title = textLabel(QStringLiteral("COACH"), titleFont);
    title->setObjectName(QStringLiteral("coachTitle"));
    header->addWidget(title);
    header->addStretch(1);
    m_copy = headerButton(QStringLiteral("Copy"), QStringLiteral("coachCopy"));
    m_copy->setIcon(QIcon::fromTheme(QStringLiteral("edit-copy")));
    m_copy->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(m_copy, &QToolButton::clicked, this, &MeetingCoachPanelView::copyReview);
    header->addWidget(m_copy);
    m_refresh = headerButton(QStringLiteral("Refresh"), QStringLiteral("coachRefresh"));
    connect(m_refresh, &QToolButton::clicked, this, &MeetingCoachPanelView::refreshRequested);
    header->addWidget(m_refresh);
    column->addLayout(header);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget;
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(contentPadding, contentPadding, contentPadding, contentPadding);
    contentColumn->setSpacing(blockSpacing);

    m_progressRow = new QWidget;
    m_progressRow->setObjectName(QStringLiteral("coachProgress"));
    auto* progress = new QHBoxLayout(m_progressRow);
    progress->setContentsMargins(0, progressTopSpace, 0, 0);
    m_spinner = new BusySpinner;
    m_spinner->setObjectName(QStringLiteral("coachSpinner"));
    m_spinner->setColor(secondaryColor);
    m_spinner->setFixedSize(spinnerSize, spinnerSize);
    progress->addWidget(m_spinner, 0, Qt::AlignTop);
    auto* progressLines = new QVBoxLayout;
    progressLines->setContentsMargins(0, 0, 0, 0);
    progressLines->addWidget(textLabel(QStringLiteral("Writing meeting review\u2026"), caption(), secondaryColor));
    m_modelWaitLabel = textLabel(QString(), caption(), secondaryColor);
    m_modelWaitLabel->setObjectName(QStringLiteral("coachModelWait"));
    progressLines->addWidget(m_modelWaitLabel);
    progress->addLayout(progressLines, 1);
    contentColumn->addWidget(m_progressRow);

    m_reviewSlot = new QVBoxLayout;
    m_reviewSlot->setContentsMargins(0, 0, 0, 0);
    contentColumn->addLayout(m_reviewSlot);

    m_noReviewReasonLabel = textLabel(QString(), caption(), secondaryColor);
    m_noReviewReasonLabel->setObjectName(QStringLiteral("coachNoReviewReason"));
    contentColumn->addWidget(m_noReviewReasonLabel);
    m_hint = textLabel(LinuxWording::apply(QString::fromUtf8(runningHint)), caption(), secondaryColor);
    m_hint->setObjectName(QStringLiteral("coachHint"));
    contentColumn->addWidget(m_hint);
    contentColumn->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    refreshStates();
}

QSize MeetingCoachPanelView::sizeHint() const
{
    return {idealPanelWidth, QWidget::sizeHint().height()};
}

QString MeetingCoachPanelView::sourceText(MeetingCoachRecap::Source source)
{
    switch (source) {
    case MeetingCoachRecap::Source::localModel:
        return LinuxWording::apply(QStringLiteral("Coached on-device with Apple Intelligence"));
    case MeetingCoachRecap::Source::heuristic:
        break;
    }
    return LinuxWording::apply(quickReviewOpening + QStringLiteral("enable Apple Intelligence for richer coaching"));
}

QString MeetingCoachPanelView::sourceText(const MeetingCoachRecap& recap)
{
    if (recap.source == MeetingCoachRecap::Source::heuristic
        && recap.modelNotUsed != MeetingCoachRecap::ModelNotUsed::none)
        return quickReviewOpening + modelNotUsedText(recap.modelNotUsed);
    return sourceText(recap.source);
}

void MeetingCoachPanelView::setRecap(const std::optional<MeetingCoachRecap>& recap)
{
    if (recap == m_recap)
        return;
    m_recap = recap;
    rebuildReview();
    refreshStates();
}

QString MeetingCoachPanelView::modelWaitText(std::chrono::seconds longestWait)
{
    const auto minutes = std::chrono::ceil<std::chrono::minutes>(longestWait).count();
    return QStringLiteral("The model on this computer is writing it; this can take up to %1 %2.")
        .arg(minutes)
        .arg(minutes == 1 ? QStringLiteral("minute") : QStringLiteral("minutes"));
}

void MeetingCoachPanelView::setGenerating(bool generating)
{
    m_generating = generating;
    refreshStates();
}

void MeetingCoachPanelView::setModelWait(std::optional<std::chrono::seconds> longestWait)
{
    m_modelWait = longestWait;
    refreshStates();
}

void MeetingCoachPanelView::setHasTranscript(bool hasTranscript)
{
    m_hasTranscript = hasTranscript;
    refreshStates();
}

void MeetingCoachPanelView::setNoReviewReason(const QString& reason)
{
    m_noReviewReason = reason;
    refreshStates();
}

void MeetingCoachPanelView::setMeetingRunning(bool running)
{
    m_meetingRunning = running;
    refreshStates();
}

void MeetingCoachPanelView::refreshStates()
{
    m_hint->setText(LinuxWording::apply(QString::fromUtf8(m_meetingRunning ? runningHint : endedHint)));
    m_progressRow->setVisible(m_generating);
    // Started once, not on every change while it runs: starting again would put its next frame off each time.
    if (m_generating && !m_spinner->isAnimating())
        m_spinner->start();
    else if (!m_generating)
        m_spinner->stop();
    m_modelWaitLabel->setText(m_modelWait ? modelWaitText(*m_modelWait) : QString());
    m_modelWaitLabel->setVisible(m_modelWait.has_value());
    m_noReviewReasonLabel->setText(m_noReviewReason);
    m_noReviewReasonLabel->setVisible(!m_recap && !m_generating && !m_noReviewReason.isEmpty());
    m_hint->setVisible(!m_recap && !m_generating);
    m_copy->setEnabled(m_recap.has_value());
    m_refresh->setEnabled(m_hasTranscript && !m_generating);
}

void MeetingCoachPanelView::copyReview() const
{
    if (m_recap)
        QApplication::clipboard()->setText(m_recap->plainText());
}

void MeetingCoachPanelView::rebuildReview()
{
    delete m_review;
    m_review = nullptr;
    if (!m_recap)
        return;
    m_review = buildReview(*m_recap);
    m_reviewSlot->addWidget(m_review);
    // Shown now, not on the layout's next turn of the event loop: the review it replaces is already gone.
    m_review->show();
}

QWidget* MeetingCoachPanelView::buildReview(const MeetingCoachRecap& recap)
{
    auto* review = new QWidget;
    review->setObjectName(QStringLiteral("coachReview"));
    auto* content = new QVBoxLayout(review);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(blockSpacing);

    auto* split = new QVBoxLayout;
    split->setSpacing(rowSpacing);
    auto* shares = new QHBoxLayout;
    QLabel* you = textLabel(QStringLiteral("You %1%").arg(recap.youTalkPercent), caption2(true), TalkSplitBar::youColor);
    you->setObjectName(QStringLiteral("coachYouShare"));
    QLabel* them =
        textLabel(QStringLiteral("Them %1%").arg(recap.themTalkPercent), caption2(true), TalkSplitBar::themColor);
    them->setObjectName(QStringLiteral("coachThemShare"));
    them->setAlignment(Qt::AlignRight);
    shares->addWidget(you);
    shares->addStretch(1);
    shares->addWidget(them);
    split->addLayout(shares);
    auto* bar = new TalkSplitBar;
    bar->setYouPercent(recap.youTalkPercent);
    split->addWidget(bar);
    content->addLayout(split);

    addSection(content, QStringLiteral("Summary"))->addWidget(textLabel(recap.summary, callout(), std::nullopt, true));

    if (!recap.keyTakeaways.isEmpty()) {
        QVBoxLayout* section = addSection(content, QStringLiteral("Key takeaways"));
        for (const QString& takeaway : recap.keyTakeaways) {
            auto* row = new QHBoxLayout;
            row->addWidget(textLabel(QStringLiteral("\u2022"), callout(), secondaryColor), 0, Qt::AlignTop);
            row->addWidget(textLabel(takeaway, callout(), std::nullopt, true), 1, Qt::AlignTop);
            section->addLayout(row);
        }
    }

    if (!recap.nextSteps.isEmpty()) {
        QVBoxLayout* section = addSection(content, QStringLiteral("Suggested next steps"), 0);
        for (const MeetingCoachNextStep& step : recap.nextSteps) {
            auto* row = new QVBoxLayout;
            row->setContentsMargins(0, stepRowPadding, 0, stepRowPadding);
            row->addWidget(textLabel(step.owner + QStringLiteral(" \u2014 ") + step.task, callout(), std::nullopt, true));
            if (step.priority.toLower() == criticalPriority) {
                QLabel* badge = textLabel(criticalPriority, caption2(true), criticalColor);
                badge->setObjectName(QStringLiteral("coachCriticalBadge"));
                row->addWidget(badge);
            }
            section->addLayout(row);
        }
    }

    if (!recap.coachingTip.isEmpty()) {
        QVBoxLayout* section = addSection(content, QStringLiteral("Next meeting"));
        auto* tipFrame = new QFrame;
        tipFrame->setObjectName(QStringLiteral("coachTip"));
        QColor fill = secondaryColor;
        fill.setAlpha(tipFillAlpha);
        tipFrame->setStyleSheet(QStringLiteral("QFrame#coachTip { background: %1; border-radius: %2px; }")
                                    .arg(fill.name(QColor::HexArgb))
                                    .arg(tipRadius));
        auto* tipLayout = new QVBoxLayout(tipFrame);
        tipLayout->setContentsMargins(tipPadding, tipPadding, tipPadding, tipPadding);
        tipLayout->addWidget(textLabel(recap.coachingTip, caption(), secondaryColor));
        section->addWidget(tipFrame);
    }

    QLabel* source = textLabel(sourceText(recap), caption2(), tertiaryColor);
    source->setObjectName(QStringLiteral("coachSource"));
    content->addWidget(source);
    return review;
}

}  // namespace vesk
