#pragma once

#include <QObject>

class QWindow;

namespace vesk {

// Whether the program is in front: one of its own windows that can take the keyboard focus is on screen and has
// it. A floating panel (a toast, an indicator) never takes the focus, so showing one does not bring the program
// forward, and a window that was hidden while it held the focus no longer counts, whatever the platform still
// reports as its focus window.
class ApplicationFront : public QObject {
    Q_OBJECT
public:
    explicit ApplicationFront(QObject* parent = nullptr);

    bool isInFront() const;
    // The rule over the platform's report: the application's state and its focus window.
    static bool isInFront(bool applicationActive, const QWindow* focusWindow);

signals:
    // The program came to the front from behind.
    void becameFront();

private:
    void update();

    bool m_inFront = false;
};

}  // namespace vesk
