#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;

namespace vesk {

class ScreenRecordingSession;
class ScreenRecordingSetupPreviewController;

// What a take will be: the live preview of the chosen display, the display and quality pickers, the webcam,
// microphone and transcript switches, and "Start recording". Every control writes the session; the card follows
// the session's options in place.
class ScreenRecordingSetupCard : public QWidget {
    Q_OBJECT
public:
    ScreenRecordingSetupCard(ScreenRecordingSession& session, ScreenRecordingSetupPreviewController& preview,
                             QWidget* parent = nullptr);

signals:
    // "Start recording" was pressed; the page stops the preview before the take starts.
    void startRequested();

private:
    void refresh();
    void refreshDisplays();

    ScreenRecordingSession& m_session;
    QLabel* m_noDisplay = nullptr;
    QWidget* m_displayRow = nullptr;
    QComboBox* m_display = nullptr;
    QComboBox* m_quality = nullptr;
    QLabel* m_qualityDescription = nullptr;
    QCheckBox* m_camera = nullptr;
    QLabel* m_cameraHint = nullptr;
    QLabel* m_noCamera = nullptr;  // why the webcam switch is off
    QCheckBox* m_microphone = nullptr;
    QCheckBox* m_transcript = nullptr;
};

}  // namespace vesk
