#pragma once

#include <QMainWindow>

namespace vesk {

// The application's main window; its sections are added as the subsystems that own them land.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    // Shows, restores and raises the window (tray click, second launch, notification action).
    void bringToFront();
};

}  // namespace vesk
