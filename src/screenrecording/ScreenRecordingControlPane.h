#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace vesk {

class ScreenRecordingSession;

// The screen-recording section's plain controls: where the session stands, its warning, and Start, Pause and
// Stop. Every button starts the session's operation and is enabled by the phase alone.
class ScreenRecordingControlPane : public QWidget {
    Q_OBJECT
public:
    explicit ScreenRecordingControlPane(ScreenRecordingSession& session, QWidget* parent = nullptr);

private:
    void refresh();

    ScreenRecordingSession& m_session;
    QLabel* m_status = nullptr;
    QLabel* m_warning = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_pause = nullptr;
    QPushButton* m_stop = nullptr;
};

}  // namespace vesk
