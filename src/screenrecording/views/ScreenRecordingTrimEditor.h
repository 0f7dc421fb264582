#pragma once

#include "screenrecording/views/ScreenRecordingPageRules.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;

namespace vesk {

class ScreenRecordingSession;
class ScreenRecordingTrimPlayer;

// The take that is open: its player, title, workspace, transcript and trim range, and the buttons that leave it,
// discard it or upload it. Title, workspace and transcript edits are written to the saved take at once; the
// trim range stays in the session. Follows the session in place, so typing keeps its focus and cursor.
class ScreenRecordingTrimEditor : public QWidget {
    Q_OBJECT
public:
    explicit ScreenRecordingTrimEditor(ScreenRecordingSession& session, QWidget* parent = nullptr);
    ~ScreenRecordingTrimEditor() override;

    // Shows why the last upload of this take did not go through, just above the buttons.
    void showFailure(const QString& message);

    // The start, end and length the range controls were last given.
    ScreenRecordingPageRules::TrimValues trimValues() const { return m_values; }

private:
    void refreshTake();
    void refreshOptions();
    void refreshWarning();

    ScreenRecordingSession& m_session;
    ScreenRecordingPageRules::TrimValues m_values;
    ScreenRecordingTrimPlayer* m_player = nullptr;
    QWidget* m_placeholder = nullptr;
    QLabel* m_warning = nullptr;
    QLabel* m_failure = nullptr;
    QLineEdit* m_title = nullptr;
    QWidget* m_workspaceRow = nullptr;
    QComboBox* m_workspace = nullptr;
    QWidget* m_transcriptBox = nullptr;
    QPushButton* m_copy = nullptr;
    QPlainTextEdit* m_transcript = nullptr;
    QLabel* m_startText = nullptr;
    QSlider* m_start = nullptr;
    QLabel* m_endText = nullptr;
    QSlider* m_end = nullptr;
};

}  // namespace vesk
