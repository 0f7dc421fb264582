#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace vesk {

class NoteCaptureSession;
class NoteMeetingSession;

// The content of the "New Note" panel: the header with the dictation status and the close button, the text, the
// dictation toggle, the client chooser, the message lines and Discard / Save. It holds no note state: it shows the
// note session's and the meeting session's published state, updates in place when they change, and every control
// calls an operation of the note session. Return saves (Shift+Return breaks the line), Escape discards.
class FloatingNotePanelView : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 360;
    static constexpr int panelHeight = 380;

    FloatingNotePanelView(NoteCaptureSession& note, NoteMeetingSession& meeting, QWidget* parent = nullptr);

    // Puts the keyboard focus in the text, as the panel does when it is shown.
    void focusEditor();
    // Square corners where no compositor blends the panel's window with what lies behind it, which would show the
    // rounded corners' transparent pixels black.
    void setRoundedCorners(bool rounded);
    bool hasRoundedCorners() const { return m_roundedCorners; }

    // The status line, the client area and the button rules, exposed for the tests through the widgets' texts.
    QPlainTextEdit* editor() const { return m_editor; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_roundedCorners = true;
    void buildLayout();
    void refreshStatus();
    void refreshEditor();
    void refreshButtons();
    void refreshClients();
    void refreshMessages();
    void toggleDictation();
    void requestSave();
    void requestDiscard();
    bool handleKey(QKeyEvent* event);

    NoteCaptureSession& m_note;
    NoteMeetingSession& m_meeting;

    QLabel* m_statusDot = nullptr;
    QLabel* m_statusText = nullptr;
    QProgressBar* m_statusSpinner = nullptr;
    QToolButton* m_close = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    QLabel* m_placeholder = nullptr;
    QPushButton* m_dictation = nullptr;
    QStackedWidget* m_clientArea = nullptr;
    QLabel* m_generalNote = nullptr;
    QWidget* m_clientsLoading = nullptr;
    QLabel* m_clientsFailed = nullptr;
    QComboBox* m_chooser = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_notice = nullptr;
    QLabel* m_waiting = nullptr;
    QPushButton* m_discard = nullptr;
    QPushButton* m_save = nullptr;
};

}  // namespace vesk
