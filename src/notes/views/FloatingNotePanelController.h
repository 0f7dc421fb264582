#pragma once

#include "notes/NoteMeetingSession.h"
#include "notes/views/FloatingNotePanelView.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <optional>

namespace vesk {

class DesktopWindows;
class NoteCaptureSession;

// The note panel's window: frameless, above other windows, on every desktop, and, unlike the other floating
// panels, taking the keyboard focus so the user can type, press Return and Escape at once. Dragging its
// background moves it; the window manager's close (Alt+F4) is reported to the controller.
class NotePanelWindow : public QWidget {
    Q_OBJECT
public:
    NotePanelWindow();

    // As tall as the view needs at the panel's width (at least its usual height, at most the screen's free
    // height), moved up where that would reach below the free area.
    void fitContent();

signals:
    void closeRequested();
    void moved(QPoint origin);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

// Owns the one note panel: builds it on first use, gives it a new view on every showing, places it at the top
// right (24 from the right, 80 below the top of the screen's free area) or where the user last left it, hides
// it, and turns the user's closing of the window into the note session's close sequence.
class FloatingNotePanelController final : public QObject, public NotePanel {
    Q_OBJECT
public:
    static constexpr int rightMargin = 24;
    static constexpr int topMargin = 80;

    FloatingNotePanelController(NoteCaptureSession& note, NoteMeetingSession& meeting, DesktopWindows& desktop,
                                QObject* parent = nullptr);
    ~FloatingNotePanelController() override;

    void show() override;
    void hide() override;

    NotePanelWindow* window() const { return m_panel; }
    FloatingNotePanelView* view() const { return m_view; }
    const std::optional<QPoint>& savedOrigin() const { return m_savedOrigin; }

private:
    void makePanel();
    QPoint initialOrigin() const;
    void windowWillClose();

    QPointer<NoteCaptureSession> m_note;
    NoteMeetingSession& m_meeting;
    DesktopWindows& m_desktop;
    QPointer<NotePanelWindow> m_panel;
    QPointer<FloatingNotePanelView> m_view;
    std::optional<QPoint> m_savedOrigin;
};

}  // namespace vesk
