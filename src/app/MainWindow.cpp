#include "app/MainWindow.h"

#include "core/AppIdentity.h"

#include <QLabel>

namespace vesk {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QString::fromLatin1(AppIdentity::displayName));
    resize(960, 640);
    auto* placeholder = new QLabel(QString::fromLatin1(AppIdentity::displayName), this);
    placeholder->setAlignment(Qt::AlignCenter);
    setCentralWidget(placeholder);
}

void MainWindow::bringToFront()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

}  // namespace vesk
