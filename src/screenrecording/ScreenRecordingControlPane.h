#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace vesk {

class ScreenRecordingSession;

// The screen-recording section's plain controls: where the session stands, its warning, Start, Pause and Stop,
// the transcript switch, the workspace and Upload for the open take, and the saved takes with Open and Delete.
// Every button starts the session's operation and is enabled by the phase alone.
class ScreenRecordingControlPane : public QWidget {
    Q_OBJECT
public:
    explicit ScreenRecordingControlPane(ScreenRecordingSession& session, QWidget* parent = nullptr);

private:
    void refresh();
    void refreshWorkspaces();
    void refreshDrafts();
    int selectedDraft() const;

    ScreenRecordingSession& m_session;
    QLabel* m_status = nullptr;
    QLabel* m_warning = nullptr;
    QLabel* m_watch = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_pause = nullptr;
    QPushButton* m_stop = nullptr;
    QCheckBox* m_transcript = nullptr;
    QComboBox* m_workspace = nullptr;
    QPushButton* m_upload = nullptr;
    QListWidget* m_drafts = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_delete = nullptr;
};

}  // namespace vesk
