#include "app/Application.h"

#include "app/MainWindow.h"
#include "core/AppIdentity.h"

#include <QApplication>

namespace vesk {

int runApplication(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(AppIdentity::dataFolderName));
    QApplication::setApplicationDisplayName(QString::fromLatin1(AppIdentity::displayName));
    QApplication::setDesktopFileName(QString::fromLatin1(AppIdentity::desktopFileName));
    MainWindow window;
    window.show();
    return app.exec();
}

}  // namespace vesk
