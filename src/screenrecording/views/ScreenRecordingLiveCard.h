#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace vesk {

class ScreenRecordingSession;

// The take being recorded: a red (orange while paused) dot with "Recording" or "Paused", the elapsed time, the
// help line or the capture warning, and "Pause"/"Resume" and "Stop". Follows the session in place.
class ScreenRecordingLiveCard : public QWidget {
    Q_OBJECT
public:
    explicit ScreenRecordingLiveCard(ScreenRecordingSession& session, QWidget* parent = nullptr);

private:
    void refresh();

    ScreenRecordingSession& m_session;
    QLabel* m_dot = nullptr;
    QLabel* m_state = nullptr;
    QLabel* m_elapsed = nullptr;
    QLabel* m_note = nullptr;
    QPushButton* m_pauseResume = nullptr;
};

}  // namespace vesk
