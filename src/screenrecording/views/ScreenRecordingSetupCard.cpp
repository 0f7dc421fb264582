#include "screenrecording/views/ScreenRecordingSetupCard.h"

#include "widgets/PaneStyle.h"
#include "screenrecording/ScreenRecordingSession.h"
#include "widgets/PagePicker.h"
#include "screenrecording/views/ScreenRecordingPageRules.h"
#include "screenrecording/views/ScreenSetupPreviewView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vesk {

namespace {

using PaneStyle::Text;
namespace Rules = ScreenRecordingPageRules;

constexpr int kPreviewHeight = 220;
constexpr int kPreviewRadius = 10;

// The dark box the preview sits in, with "No display available" over it while there is no display to show.
QWidget* previewBox(ScreenRecordingSetupPreviewController& preview, QLabel*& noDisplay, QWidget* parent)
{
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("previewBox"));
    box->setFixedHeight(kPreviewHeight);
    box->setStyleSheet(QStringLiteral("QFrame#previewBox { background-color: rgb(12, 12, 12); border-radius: %1px;"
                                      " border: 1px solid rgba(128, 128, 128, 60); }")
                           .arg(kPreviewRadius));
    auto* stack = new QGridLayout(box);
    stack->setContentsMargins(1, 1, 1, 1);
    stack->addWidget(new ScreenSetupPreviewView(preview, box), 0, 0);
    noDisplay = PaneStyle::label(QStringLiteral("No display available"), Text::caption, Tint::secondary, box);
    noDisplay->setAlignment(Qt::AlignCenter);
    stack->addWidget(noDisplay, 0, 0, Qt::AlignCenter);
    return box;
}

// A picker with its label before it.
QWidget* pickerRow(const QString& title, QComboBox* picker, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(title, row);
    label->setBuddy(picker);
    line->addWidget(label);
    line->addWidget(picker, 1);
    return row;
}

QLabel* caption(const QString& text, QWidget* parent)
{
    QLabel* label = PaneStyle::label(text, Text::caption, Tint::secondary, parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace

ScreenRecordingSetupCard::ScreenRecordingSetupCard(ScreenRecordingSession& session,
                                                   ScreenRecordingSetupPreviewController& preview, QWidget* parent)
    : QWidget(parent), m_session(session)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* previewTitle = PaneStyle::label(QStringLiteral("Preview"), Text::caption, Tint::secondary, this);
    previewTitle->setFont(PaneStyle::font(Text::caption, QFont::DemiBold));
    layout->addWidget(previewTitle);
    layout->addWidget(previewBox(preview, m_noDisplay, this));
    m_cameraHint = PaneStyle::label(QStringLiteral("Webcam appears bottom-right in the recording, same as this preview."),
                                    Text::caption2, Tint::secondary, this);
    m_cameraHint->setWordWrap(true);
    layout->addWidget(m_cameraHint);

    m_display = new PagePicker(this);
    m_display->setObjectName(QStringLiteral("displayPicker"));
    m_displayRow = pickerRow(QStringLiteral("Display"), m_display, this);
    layout->addWidget(m_displayRow);
    m_quality = new PagePicker(this);
    m_quality->setObjectName(QStringLiteral("qualityPicker"));
    for (ScreenRecordingQuality quality : ScreenRecordingQuality::allCases())
        m_quality->addItem(Rules::qualityLabel(quality), int(quality));
    layout->addWidget(pickerRow(QStringLiteral("Quality"), m_quality, this));
    m_qualityDescription = caption(QString(), this);
    m_qualityDescription->setObjectName(QStringLiteral("qualityDescription"));
    layout->addWidget(m_qualityDescription);

    m_camera = new QCheckBox(QStringLiteral("Webcam bubble"), this);
    m_camera->setObjectName(QStringLiteral("webcam"));
    m_microphone = new QCheckBox(QStringLiteral("Microphone"), this);
    m_transcript = new QCheckBox(QStringLiteral("Generate transcript after recording"), this);
    layout->addWidget(m_camera);
    m_noCamera = PaneStyle::label(
        QStringLiteral("No camera found, so the webcam bubble is off. Connect a camera to show yourself in the "
                       "recording."),
        Text::caption, Tint::orange, this);
    m_noCamera->setObjectName(QStringLiteral("noCamera"));
    m_noCamera->setWordWrap(true);
    layout->addWidget(m_noCamera);
    layout->addWidget(m_microphone);
    layout->addWidget(m_transcript);
    layout->addWidget(caption(QStringLiteral("Preview matches what will be recorded. A red outline marks the display "
                                             "during capture (not saved in the video). Use the floating timer to "
                                             "pause or stop."),
                              this));
    auto* start = new QPushButton(QStringLiteral("Start recording"), this);
    start->setDefault(true);
    start->setFont(PaneStyle::font(Text::headline));
    start->setMinimumHeight(start->sizeHint().height() * 3 / 2);
    layout->addWidget(start, 0, Qt::AlignLeft);

    connect(m_display, &QComboBox::activated, this, [this](int index) {
        m_session.setSelectedDisplayID(m_display->itemData(index).toUInt());
    });
    connect(m_quality, &QComboBox::activated, this, [this](int index) {
        m_session.setVideoQuality(ScreenRecordingQuality::Value(m_quality->itemData(index).toInt()));
    });
    connect(m_camera, &QCheckBox::toggled, &m_session, &ScreenRecordingSession::setIncludeCamera);
    connect(m_microphone, &QCheckBox::toggled, &m_session, &ScreenRecordingSession::setIncludeMicrophone);
    connect(m_transcript, &QCheckBox::toggled, &m_session, &ScreenRecordingSession::setIncludeTranscript);
    connect(start, &QPushButton::clicked, this, &ScreenRecordingSetupCard::startRequested);
    connect(&m_session, &ScreenRecordingSession::optionsChanged, this, &ScreenRecordingSetupCard::refresh);
    refresh();
}

void ScreenRecordingSetupCard::refreshDisplays()
{
    const QSignalBlocker blocker(m_display);
    const QList<CaptureDisplay>& displays = m_session.displays();
    m_display->clear();
    for (const CaptureDisplay& display : displays)
        m_display->addItem(Rules::displayLabel(display), display.displayID);
    m_display->setCurrentIndex(m_display->findData(Rules::pickedDisplayID(displays, m_session.selectedDisplayID())));
    m_displayRow->setVisible(!displays.isEmpty());
    m_noDisplay->setVisible(!Rules::chosenDisplay(displays, m_session.selectedDisplayID()));
}

void ScreenRecordingSetupCard::refresh()
{
    refreshDisplays();
    {
        const QSignalBlocker blocker(m_quality);
        m_quality->setCurrentIndex(m_quality->findData(int(m_session.videoQuality())));
    }
    m_qualityDescription->setText(Rules::qualityDescription(m_session.videoQuality()));
    // Without a camera the switch shows off, and cannot be turned on, whatever was chosen before; the choice
    // itself is kept for when a camera is there.
    const bool camera = m_session.cameraAvailable();
    m_camera->setEnabled(camera);
    m_noCamera->setVisible(!camera);
    for (auto [box, on] : {std::pair{m_camera, m_session.includeCamera() && camera},
                           std::pair{m_microphone, m_session.includeMicrophone()},
                           std::pair{m_transcript, m_session.includeTranscript()}}) {
        const QSignalBlocker blocker(box);
        box->setChecked(on);
    }
    m_cameraHint->setVisible(m_session.includeCamera() && camera);
}

}  // namespace vesk
