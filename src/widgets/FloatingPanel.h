#pragma once

#include <QWidget>

namespace vesk {

class DesktopWindows;

// A window for the dictation panels: frameless, above other windows, never taking the keyboard focus, shown
// without activating this application, drawn on a transparent background so the subclass paints its own rounded
// shape, and shown on every virtual desktop. Built once and then only presented and withdrawn.
class FloatingPanel : public QWidget {
    Q_OBJECT
public:
    explicit FloatingPanel(QWidget* parent = nullptr);

    // Shows the panel at the front without taking the focus from the window the user is working in.
    void present();
    // Withdraws the panel; it keeps its views for the next present().
    void withdraw();
    // Whether the panel draws its rounded, partly transparent shape (a compositor blends it with what lies
    // behind) or an opaque square one. Set from the registered desktop windows at each present(); rounded when
    // none are registered, as where nothing is drawn.
    void setComposited(bool composited);
    bool isComposited() const { return m_composited; }

    // The desktop's windows, which put every panel on all virtual desktops and say whether the desktop
    // composites; set by the program at start-up (and by a test that looks for either), cleared before they go.
    // Without them a panel shows on the current desktop only and keeps its rounded shape.
    // The panels are made deep inside objects that live for the whole process, so they are told once here rather
    // than each on construction.
    static void setDesktopWindows(DesktopWindows* windows);

protected:
    // Fill and corner radius of the panel's background shape.
    void setBackground(const QColor& colour, qreal cornerRadius);
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_awaitingExposure = false;
    QColor m_background;
    qreal m_cornerRadius = 0;
    bool m_composited = true;
};

}  // namespace vesk
