#include "screenrecording/views/ScreenRecordingTrimEditor.h"

#include "widgets/PaneStyle.h"
#include "screenrecording/ScreenRecordingSession.h"
#include "widgets/PagePicker.h"
#include "screenrecording/views/ScreenRecordingTrimPlayer.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace vesk {

namespace {

using PaneStyle::Text;
namespace Rules = ScreenRecordingPageRules;

constexpr int kPlayerHeight = 260;
constexpr int kTranscriptHeight = 120;
constexpr double kSliderStepsPerSecond = 1000.0;
// A box standing where the player would be, without a take to play.
constexpr auto kFilmSymbol = "\U0001F39E\uFE0E";

int sliderPosition(double seconds)
{
    return int(std::lround(seconds * kSliderStepsPerSecond));
}

double sliderSeconds(int position)
{
    return position / kSliderStepsPerSecond;
}

QLabel* caption(const QString& text, Tint tint, QWidget* parent)
{
    QLabel* label = PaneStyle::label(text, Text::caption, tint, parent);
    label->setWordWrap(true);
    return label;
}

QWidget* placeholder(QWidget* parent)
{
    QFrame* box = PaneStyle::card(parent, PaneStyle::colour(Tint::secondary, parent->palette()), 0.08, 10, 16);
    box->setFixedHeight(kPlayerHeight);
    auto* layout = static_cast<QVBoxLayout*>(box->layout());
    layout->addStretch(1);
    QLabel* symbol = PaneStyle::label(QString::fromUtf8(kFilmSymbol), Text::largeTitle, Tint::secondary, box);
    symbol->setAlignment(Qt::AlignCenter);
    layout->addWidget(symbol);
    QLabel* text = PaneStyle::label(QStringLiteral("No recording loaded"), Text::caption, Tint::secondary, box);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    layout->addStretch(1);
    return box;
}

// A row with a monospaced "%.1fs" text before its slider.
QWidget* sliderRow(QLabel*& text, QSlider*& slider, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    text = new QLabel(row);
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSizeF(PaneStyle::font(Text::caption).pointSizeF());
    text->setFont(digits);
    text->setMinimumWidth(text->fontMetrics().horizontalAdvance(QStringLiteral("0000.0s")));
    slider = new QSlider(Qt::Horizontal, row);
    line->addWidget(text);
    line->addWidget(slider, 1);
    return row;
}

}  // namespace

ScreenRecordingTrimEditor::ScreenRecordingTrimEditor(ScreenRecordingSession& session, QWidget* parent)
    : QWidget(parent), m_session(session)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_player = new ScreenRecordingTrimPlayer(this);
    m_player->setFixedHeight(kPlayerHeight);
    layout->addWidget(m_player);
    m_placeholder = placeholder(this);
    layout->addWidget(m_placeholder);
    m_warning = caption(QString(), Tint::orange, this);
    m_warning->setObjectName(QStringLiteral("captureWarning"));
    layout->addWidget(m_warning);

    auto* titleRow = new QHBoxLayout();
    auto* titleLabel = new QLabel(QStringLiteral("Title"), this);
    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("title"));
    titleLabel->setBuddy(m_title);
    titleRow->addWidget(titleLabel);
    titleRow->addWidget(m_title, 1);
    layout->addLayout(titleRow);

    m_workspaceRow = new QWidget(this);
    auto* workspaceLine = new QHBoxLayout(m_workspaceRow);
    workspaceLine->setContentsMargins(0, 0, 0, 0);
    auto* workspaceLabel = new QLabel(QStringLiteral("Workspace"), m_workspaceRow);
    m_workspace = new PagePicker(m_workspaceRow);
    workspaceLabel->setBuddy(m_workspace);
    workspaceLine->addWidget(workspaceLabel);
    workspaceLine->addWidget(m_workspace, 1);
    layout->addWidget(m_workspaceRow);

    m_transcriptBox = new QWidget(this);
    auto* transcriptLayout = new QVBoxLayout(m_transcriptBox);
    transcriptLayout->setContentsMargins(0, 0, 0, 0);
    auto* transcriptHeader = new QHBoxLayout();
    transcriptHeader->addWidget(caption(QStringLiteral("Transcript"), Tint::secondary, m_transcriptBox));
    transcriptHeader->addStretch(1);
    m_copy = new QPushButton(QStringLiteral("Copy"), m_transcriptBox);
    transcriptHeader->addWidget(m_copy);
    transcriptLayout->addLayout(transcriptHeader);
    m_transcript = new QPlainTextEdit(m_transcriptBox);
    m_transcript->setObjectName(QStringLiteral("transcript"));
    m_transcript->setFont(PaneStyle::font(Text::callout));
    m_transcript->setFixedHeight(kTranscriptHeight);
    transcriptLayout->addWidget(m_transcript);
    layout->addWidget(m_transcriptBox);

    layout->addWidget(caption(QStringLiteral("Trim"), Tint::secondary, this));
    layout->addWidget(sliderRow(m_startText, m_start, this));
    layout->addWidget(sliderRow(m_endText, m_end, this));
    m_startText->setObjectName(QStringLiteral("trimStartText"));
    m_endText->setObjectName(QStringLiteral("trimEndText"));
    m_start->setObjectName(QStringLiteral("trimStart"));
    m_end->setObjectName(QStringLiteral("trimEnd"));

    m_failure = caption(QString(), Tint::red, this);
    m_failure->setObjectName(QStringLiteral("failure"));
    m_failure->hide();
    layout->addWidget(m_failure);

    auto* buttons = new QHBoxLayout();
    auto* back = new QPushButton(QStringLiteral("Back to list"), this);
    auto* discard = new QPushButton(QStringLiteral("Discard"), this);
    auto* upload = new QPushButton(QStringLiteral("Upload to Vesk"), this);
    upload->setDefault(true);
    buttons->addWidget(back);
    buttons->addWidget(discard);
    buttons->addStretch(1);
    buttons->addWidget(upload);
    layout->addLayout(buttons);
    layout->addWidget(caption(QStringLiteral("After the upload, open the video in the Vesk web app under \u201CEdit "
                                             "recording\u201D for cuts, click ripples, zooms and transcript edits."),
                              Tint::secondary, this));

    connect(m_title, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_session.setTitle(text);
        m_session.persistActiveDraft();
    });
    connect(m_workspace, &QComboBox::activated, this, [this](int index) {
        m_session.setSelectedWorkspaceID(m_workspace->itemData(index).toString());
        m_session.persistActiveDraft();
    });
    connect(m_transcript, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_transcript->toPlainText();
        if (text == m_session.transcriptText())
            return;
        m_session.setTranscriptText(text);
        m_session.persistActiveDraft();
    });
    connect(m_copy, &QPushButton::clicked, this, [this] {
        QClipboard* clipboard = QApplication::clipboard();
        clipboard->clear();
        clipboard->setText(m_session.transcriptText());
    });
    connect(m_start, &QSlider::valueChanged, this, [this](int position) {
        m_session.setTrimRange(Rules::clampedTrimStart(sliderSeconds(position), m_session.trimEnd()), m_session.trimEnd());
    });
    connect(m_end, &QSlider::valueChanged, this, [this](int position) {
        m_session.setTrimRange(m_session.trimStart(),
                               Rules::clampedTrimEnd(sliderSeconds(position), m_session.trimStart(), m_values.length));
    });
    connect(back, &QPushButton::clicked, &m_session, [session = &m_session] {
        session->persistActiveDraft();
        session->reset();
    });
    connect(discard, &QPushButton::clicked, &m_session, &ScreenRecordingSession::discardTake);
    connect(upload, &QPushButton::clicked, &m_session, [session = &m_session] { session->upload(); });
    connect(&m_session, &ScreenRecordingSession::takeChanged, this, &ScreenRecordingTrimEditor::refreshTake);
    connect(&m_session, &ScreenRecordingSession::optionsChanged, this, &ScreenRecordingTrimEditor::refreshOptions);
    connect(&m_session, &ScreenRecordingSession::captureWarningChanged, this, &ScreenRecordingTrimEditor::refreshWarning);
    refreshTake();
    refreshOptions();
    refreshWarning();
}

ScreenRecordingTrimEditor::~ScreenRecordingTrimEditor()
{
    m_player->teardown();
}

void ScreenRecordingTrimEditor::showFailure(const QString& message)
{
    m_failure->setText(message);
    m_failure->setVisible(!message.isEmpty());
}

void ScreenRecordingTrimEditor::refreshTake()
{
    const std::optional<QString>& file = m_session.recordedFileURL();
    if (file)
        m_player->update(*file, m_session.trimStart(), m_session.trimEnd());
    else
        m_player->teardown();
    m_player->setVisible(file.has_value());
    m_placeholder->setVisible(!file);

    // Only a change from elsewhere is written into the fields, so typing keeps its cursor and selection.
    if (m_title->text() != m_session.title())
        m_title->setText(m_session.title());
    if (m_transcript->toPlainText() != m_session.transcriptText()) {
        const QSignalBlocker blocker(m_transcript);
        m_transcript->setPlainText(m_session.transcriptText());
    }
    m_copy->setVisible(!m_session.transcriptText().isEmpty());
    refreshOptions();

    m_values = Rules::trimValues(m_session.duration(), m_session.trimStart(), m_session.trimEnd());
    m_startText->setText(Rules::trimPositionText(m_session.trimStart()));
    m_endText->setText(Rules::trimPositionText(m_session.trimEnd()));
    const QSignalBlocker startBlocker(m_start);
    const QSignalBlocker endBlocker(m_end);
    m_start->setRange(0, sliderPosition(std::max(m_values.end - Rules::shortestTrim, Rules::shortestTrim)));
    m_start->setValue(sliderPosition(m_values.start));
    m_end->setRange(sliderPosition(std::min(m_values.start + Rules::shortestTrim, m_values.length)),
                    sliderPosition(m_values.length));
    m_end->setValue(sliderPosition(m_values.end));
}

void ScreenRecordingTrimEditor::refreshOptions()
{
    const QList<VeskWorkspace>& workspaces = m_session.workspaces();
    {
        const QSignalBlocker blocker(m_workspace);
        m_workspace->clear();
        for (const VeskWorkspace& workspace : workspaces)
            m_workspace->addItem(workspace.name, workspace.id);
        m_workspace->setCurrentIndex(m_workspace->findData(m_session.selectedWorkspaceID().value_or(QString())));
    }
    m_workspaceRow->setVisible(!workspaces.isEmpty());
    m_transcriptBox->setVisible(m_session.includeTranscript() || !m_session.transcriptText().isEmpty());
}

void ScreenRecordingTrimEditor::refreshWarning()
{
    const std::optional<QString>& warning = m_session.captureWarning();
    m_warning->setText(warning.value_or(QString()));
    m_warning->setVisible(warning.has_value());
}

}  // namespace vesk
