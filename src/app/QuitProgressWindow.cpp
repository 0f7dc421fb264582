#include "app/QuitProgressWindow.h"

#include "app/QuitGuard.h"
#include "app/WorkInProgress.h"
#include "platform/ScreenPlacement.h"

#include <QCursor>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace vesk {

QuitProgressWindow::QuitProgressWindow(QuitGuard& guard, const WorkInProgress& work, QWidget* parent)
    // Without the window manager's frame: a message that goes away by itself has no use for its minimise and
    // maximise buttons, and openbox, for one, shows them whatever buttons a window asks for. The window draws a
    // border and its title itself.
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("quitProgress"));
    setWindowTitle(QStringLiteral("Vesk Assistant"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QFrame(this);
    box->setFrameStyle(QFrame::Box | QFrame::Plain);
    outer->addWidget(box);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(20, 16, 20, 16);
    auto* title = new QLabel(windowTitle(), box);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    auto* label = new QLabel(QString::fromUtf8(message), box);
    label->setObjectName(QStringLiteral("quitProgressMessage"));
    layout->addWidget(label);
    auto* progress = new QProgressBar(box);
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
    const QRect placed = ScreenPlacement::centred(sizeHint().expandedTo(QSize(320, 0)),
                                                  ScreenPlacement::framedAvailableGeometryAt(QCursor::pos()));
    // A fixed size: there is nothing more to see in a larger window, and window managers leave out maximise.
    setFixedSize(placed.size());
    setGeometry(placed);
    show();
    raise();
}

}  // namespace vesk
