#include "app/QuitProgressWindow.h"

#include "app/QuitGuard.h"
#include "app/WorkInProgress.h"
#include "platform/ScreenPlacement.h"

#include <QCursor>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace vesk {

QuitProgressWindow::QuitProgressWindow(QuitGuard& guard, const WorkInProgress& work, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("quitProgress"));
    setWindowTitle(QStringLiteral("Vesk Assistant"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    auto* label = new QLabel(QString::fromUtf8(message), this);
    label->setObjectName(QStringLiteral("quitProgressMessage"));
    layout->addWidget(label);
    auto* progress = new QProgressBar(this);
    // How long the rest takes is not known: the bar shows that work goes on.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    layout->addWidget(progress);
    connect(&guard, &QuitGuard::quittingChanged, this, [this, &work](bool quitting) {
        if (quitting && work.hasWorkToFinish())
            present();
    });
    connect(&guard, &QuitGuard::workFinished, this, &QWidget::hide);
}

void QuitProgressWindow::present()
{
    adjustSize();
    setGeometry(ScreenPlacement::centred(sizeHint().expandedTo(QSize(320, 0)),
                                         ScreenPlacement::framedAvailableGeometryAt(QCursor::pos())));
    show();
    raise();
}

}  // namespace vesk
