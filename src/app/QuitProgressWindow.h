#pragma once

#include <QWidget>

class QLabel;

namespace vesk {

class QuitGuard;
class WorkInProgress;

// The small window that says the program is finishing work before it quits: without it, a quit during a meeting
// closes every window at once and the program then waits in silence for up to the guard's limit. It shows while the
// guard waits for work in progress and goes when the work is done.
class QuitProgressWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr auto message = "Finishing the meeting\u2026";

    QuitProgressWindow(QuitGuard& guard, const WorkInProgress& work, QWidget* parent = nullptr);

private:
    void present();
};

}  // namespace vesk
