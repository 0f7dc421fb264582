#include "meetingwindow/MeetingTranscriptPane.h"

#include "meeting/TranscriptionSession.h"
#include "meetingwindow/SpeakerStyle.h"
#include "meetingwindow/StatusBanners.h"
#include "meetingwindow/TappableTranscriptText.h"
#include "meetingwindow/LayoutTools.h"
#include "meetingwindow/TranscriptWindowView.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <functional>

namespace vesk {

namespace {

constexpr qint64 firstNamedSpeaker = 1;
constexpr qint64 lastNamedSpeaker = 8999;
const QString customNameTitle = QStringLiteral("Custom name");
const QString middleDot = QStringLiteral(" \u00b7 ");

// A bubble that reports a plain click (a word's context menu stays with the text inside).
class ClickableFrame : public QFrame {
public:
    explicit ClickableFrame(std::function<void()> onClick, QWidget* parent = nullptr)
        : QFrame(parent), m_onClick(std::move(onClick))
    {
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && m_onClick)
            m_onClick();
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onClick;
};

QString tinted(const QColor& color, double opacity)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(opacity);
}

QLabel* caption(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    return label;
}

QString contactLabel(const SpeakerContactOption& option)
{
    if (option.detail && !option.detail->isEmpty())
        return option.name + middleDot + *option.detail;
    return option.name;
}

}  // namespace

MeetingTranscriptPane::MeetingTranscriptPane(TranscriptWindowView& view, QWidget* parent)
    : QWidget(parent), m_view(view)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_banners = new QVBoxLayout;
    m_banners->setSpacing(0);
    m_bubbles = new QVBoxLayout;
    m_bubbles->setContentsMargins(12, 8, 12, 8);
    m_bubbles->setSpacing(8);
    layout->addLayout(m_banners);
    layout->addLayout(m_bubbles);
    layout->addStretch(1);
    TranscriptionSession& session = m_view.session();
    connect(&session, &TranscriptionSession::editingThemSpeakerNameChanged, this,
            &MeetingTranscriptPane::syncNameFields);
}

void MeetingTranscriptPane::rebuild()
{
    clearLayout(m_banners);
    clearLayout(m_bubbles);
    addBanners();
    addBubbles();
}

void MeetingTranscriptPane::rebuildBanners()
{
    clearLayout(m_banners);
    addBanners();
}

void MeetingTranscriptPane::addBanners()
{
    TranscriptionSession& session = m_view.session();
    StatusBannerInput input;
    input.isProcessing = session.status().kind() == SessionStatus::Kind::processing;
    input.isRecoveringArchivedTranscript = session.isRecoveringArchivedTranscript();
    input.isRecording = session.isRecording();
    input.processingStatusMessage = session.processingStatusMessage();
    input.systemAudioNotice = session.systemAudioNotice();
    input.transcriptionBacklogSeconds = session.transcriptionBacklogSeconds();
    for (const StatusBanner& banner : StatusBanners::banners(input)) {
        auto* frame = new QFrame;
        frame->setObjectName(QStringLiteral("statusBanner"));
        auto* row = new QHBoxLayout(frame);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(8);
        row->setAlignment(Qt::AlignTop);
        QColor tint = QColor(Qt::blue);
        switch (banner.kind) {
        case StatusBanner::Kind::processing: {
            auto* progress = new QProgressBar;
            progress->setRange(0, 0);
            progress->setMaximumWidth(40);
            row->addWidget(progress);
            break;
        }
        case StatusBanner::Kind::info:
            tint = SpeakerStyle::secondaryColor();
            row->addWidget(new QLabel(QStringLiteral("\u24d8")));
            break;
        case StatusBanner::Kind::systemAudio:
        case StatusBanner::Kind::backlog:
            tint = QColor(255, 149, 0);
            row->addWidget(new QLabel(banner.kind == StatusBanner::Kind::systemAudio ? QStringLiteral("\u26a0")
                                                                                    : QStringLiteral("\u21bb")));
            break;
        }
        QLabel* text = caption(banner.text);
        text->setObjectName(QStringLiteral("bannerText"));
        row->addWidget(text, 1);
        row->addSpacing(8);
        if (banner.kind == StatusBanner::Kind::processing) {
            auto* cancel = new QPushButton(QStringLiteral("Cancel"));
            connect(cancel, &QPushButton::clicked, &m_view, &TranscriptWindowView::discardCurrentMeeting);
            row->addWidget(cancel);
        } else if (banner.kind != StatusBanner::Kind::backlog) {
            auto* close = new QToolButton;
            close->setText(QStringLiteral("\u2715"));
            close->setAutoRaise(true);
            close->setAccessibleName(QStringLiteral("Close"));
            const bool info = banner.kind == StatusBanner::Kind::info;
            connect(close, &QToolButton::clicked, &session, [&session, info] {
                if (info)
                    session.setProcessingStatusMessage(std::nullopt);
                else
                    session.setSystemAudioNotice(std::nullopt);
            });
            row->addWidget(close);
        }
        frame->setStyleSheet(QStringLiteral("QFrame#statusBanner { background: %1; }").arg(tinted(tint, 0.12)));
        m_banners->addWidget(frame);
    }
}

bool MeetingTranscriptPane::canName(int segmentIndex) const
{
    TranscriptionSession& session = m_view.session();
    const TranscriptSegment& segment = session.segments().at(segmentIndex);
    return session.themSpeakerRegistry().hasMultipleSpeakers() && segment.themSpeakerIndex
           && *segment.themSpeakerIndex >= firstNamedSpeaker && *segment.themSpeakerIndex <= lastNamedSpeaker
           && segment.speakerLabel != ThemSpeakerRegistry::meLabel;
}

void MeetingTranscriptPane::addBubbles()
{
    TranscriptionSession& session = m_view.session();
    const std::optional<qint64> editing = session.editingThemSpeakerIndex();
    for (int i = 0; i < session.segments().size(); ++i) {
        const bool naming = editing && canName(i) && session.segments()[i].themSpeakerIndex == editing;
        m_bubbles->addWidget(naming ? namingRow(i) : bubble(i, false));
    }
}

QWidget* MeetingTranscriptPane::bubble(int segmentIndex, bool insideNamingRow)
{
    TranscriptionSession& session = m_view.session();
    const TranscriptSegment segment = session.segments().at(segmentIndex);
    const QColor color = SpeakerStyle::speakerColor(segment.speakerLabel);
    QPointer<MeetingTranscriptPane> self(this);
    // A tap on a normal bubble names its speaker; a tap elsewhere, the naming row's own bubble included, commits
    // a running rename.
    auto onClick = [self, segmentIndex, insideNamingRow] {
        if (!self)
            return;
        TranscriptionSession& s = self->m_view.session();
        if (!insideNamingRow && self->canName(segmentIndex)) {
            s.beginEditingSpeaker(*s.segments().at(segmentIndex).themSpeakerIndex);
        } else if (s.editingThemSpeakerIndex()) {
            s.commitSpeakerRename();
        }
    };
    auto* frame = new ClickableFrame(onClick);
    frame->setObjectName(QStringLiteral("speakerBubble"));
    frame->setProperty("speakerLabel", segment.speakerLabel);
    frame->setStyleSheet(
        QStringLiteral("QFrame#speakerBubble { background: %1; border-radius: 12px; }").arg(tinted(color, 0.16)));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(10, 6, 10, 6);
    column->setSpacing(2);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    QLabel* name = caption(segment.speakerLabel);
    name->setObjectName(QStringLiteral("bubbleSpeaker"));
    name->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(color.name()));
    header->addWidget(name);
    if (segment.date.isValid())
        header->addWidget(caption(SpeakerStyle::headerTime(segment.date)));
    header->addStretch(1);
    column->addLayout(header);
    QPointer<TranscriptWindowView> view(&m_view);
    column->addWidget(new TappableTranscriptText(segment.text, font(), palette().color(QPalette::WindowText),
                                                 [view](const QString& word) {
                                                     if (view)
                                                         view->requestWordFix(word);
                                                 }));
    // The bubble keeps to its speaker's side.
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    const bool leading = SpeakerStyle::speakerAlignment(segment.speakerLabel) == SpeakerStyle::Side::leading;
    if (!leading)
        row->addStretch(1);
    row->addWidget(frame, 3);
    if (leading)
        row->addStretch(1);
    holder->setProperty("bubbleSide", leading ? QStringLiteral("leading") : QStringLiteral("trailing"));
    return holder;
}

QWidget* MeetingTranscriptPane::namingRow(int segmentIndex)
{
    TranscriptionSession& session = m_view.session();
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("namingRow"));
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    const QList<SpeakerContactOption> options = session.speakerContactOptions();
    if (!options.isEmpty()) {
        auto* menuRow = new QHBoxLayout;
        menuRow->addWidget(caption(QStringLiteral("Assign contact")));
        auto* menu = new QComboBox;
        menu->setObjectName(QStringLiteral("contactMenu"));
        menu->addItem(customNameTitle, QString());
        for (const SpeakerContactOption& option : options)
            menu->addItem(contactLabel(option), option.id);
        menu->setCurrentIndex(std::max(0, menu->findData(session.editingSpeakerContactChoice())));
        connect(menu, &QComboBox::activated, &session, [&session, menu](int index) {
            const QString choice = menu->itemData(index).toString();
            session.setEditingSpeakerContactChoice(choice);
            if (!choice.isEmpty())
                session.applySpeakerContactChoice(choice);
        });
        menuRow->addWidget(menu, 1);
        column->addLayout(menuRow);
    }

    auto* field = new QLineEdit(session.editingThemSpeakerName());
    field->setObjectName(QStringLiteral("speakerNameField"));
    field->setPlaceholderText(QStringLiteral("Speaker name"));
    connect(field, &QLineEdit::textEdited, &session, &TranscriptionSession::setEditingThemSpeakerName);
    connect(field, &QLineEdit::returnPressed, &session, &TranscriptionSession::commitSpeakerRename);
    column->addWidget(field);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* done = new QPushButton(QStringLiteral("Done"));
    done->setDefault(true);
    connect(done, &QPushButton::clicked, &session, &TranscriptionSession::commitSpeakerRename);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setFlat(true);
    connect(cancel, &QPushButton::clicked, &session, &TranscriptionSession::cancelSpeakerEdit);
    buttons->addWidget(done);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addWidget(bubble(segmentIndex, true));
    return row;
}

void MeetingTranscriptPane::syncNameFields()
{
    const QString name = m_view.session().editingThemSpeakerName();
    for (QLineEdit* field : findChildren<QLineEdit*>(QStringLiteral("speakerNameField"))) {
        if (field->text() != name)
            field->setText(name);
    }
}

}  // namespace vesk
