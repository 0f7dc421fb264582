#include "widgets/SessionSheet.h"

#include "platform/ScreenPlacement.h"

#include <QEvent>
#include <QLayout>
#include <QVBoxLayout>
#include <QWindow>

namespace vesk {

SessionSheet::SessionSheet(QWidget* host, Binding binding) : QObject(host), m_host(host), m_binding(std::move(binding))
{
}

void SessionSheet::sync()
{
    const bool shown = m_binding.isShown();
    if (!shown) {
        if (m_dialog) {
            QDialog* dialog = m_dialog;
            m_dialog = nullptr;
            dialog->close();
            dialog->deleteLater();
            // The window the sheet was blocking is where the user goes on.
            if (m_host->isVisible())
                m_host->window()->activateWindow();
        }
        return;
    }
    if (m_dialog)
        return;
    if (!hostIsOnScreen()) {
        openOnceTheHostIsOnScreen();
        return;
    }
    auto* dialog = new QDialog(m_host);
    dialog->setWindowModality(Qt::WindowModal);
    // Window managers keep a window above the one it is transient for; without the link openbox may stack the
    // sheet under its host, which then ignores every click while the sheet is modal.
    dialog->winId();
    if (QWindow* hostWindow = m_host->window()->windowHandle())
        dialog->windowHandle()->setTransientParent(hostWindow);
    auto* layout = new QVBoxLayout(dialog);
    if (m_binding.makeContent) {
        if (QWidget* content = m_binding.makeContent()) {
            content->setParent(dialog);
            layout->addWidget(content);
            // The content names itself; the window manager shows that name rather than the program's.
            dialog->setWindowTitle(content->windowTitle());
        }
    }
    if (m_binding.fixedWidth > 0)
        dialog->setFixedWidth(m_binding.fixedWidth);
    m_dialog = dialog;
    // Content that grows (an error and its help under the set-up) grows the sheet instead of being squeezed.
    dialog->installEventFilter(this);
    // Closed by the user (or by the content): the flag follows.
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        if (m_dialog != dialog)
            return;
        m_dialog = nullptr;
        dialog->deleteLater();
        m_binding.setShown(false);
    });
    dialog->open();
}

bool SessionSheet::hostIsOnScreen() const
{
    // A hidden host has nothing to be stacked under: the sheet shows on its own.
    const QWindow* hostWindow = m_host->window()->windowHandle();
    return !m_host->isVisible() || !hostWindow || hostWindow->isExposed();
}

void SessionSheet::openOnceTheHostIsOnScreen()
{
    // A sheet mapped before its host is stacked under it by window managers that put each newly mapped window on
    // top (openbox), and the modal sheet then leaves the host ignoring every click. The host is on screen once the
    // window system exposes it, which is after the window manager has mapped it.
    QWindow* hostWindow = m_host->window()->windowHandle();
    if (m_watchedHost == hostWindow)
        return;
    if (m_watchedHost)
        m_watchedHost->removeEventFilter(this);
    m_watchedHost = hostWindow;
    hostWindow->installEventFilter(this);
}

void SessionSheet::growToContent()
{
    if (!m_dialog || !m_dialog->layout())
        return;
    // Wrapped text needs more height at the sheet's width than the layout's minimum says: ask at that width.
    QLayout* layout = m_dialog->layout();
    const int width = m_dialog->width();
    const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    if (m_dialog->height() >= needed)
        return;
    // The grown sheet, frame and all, stays in the free area: no taller than the room left for the window
    // manager's frame, and moved up where its bottom would run under a panel.
    const QRect available = ScreenPlacement::framedAvailableGeometryAt(m_dialog->frameGeometry().center());
    const QRect grown(m_dialog->geometry().topLeft(), QSize(width, needed));
    const QRect placed = ScreenPlacement::fitted(grown, available);
    // Only a sheet that has to move is given a position; otherwise the window manager's placement stands.
    if (placed.topLeft() == grown.topLeft())
        m_dialog->resize(placed.size());
    else
        m_dialog->setGeometry(placed);
}

bool SessionSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_dialog && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show))
        QMetaObject::invokeMethod(this, &SessionSheet::growToContent, Qt::QueuedConnection);
    if (watched == m_watchedHost && event->type() == QEvent::Expose && m_watchedHost->isExposed()) {
        m_watchedHost->removeEventFilter(this);
        m_watchedHost = nullptr;
        // Not from inside the host's own expose handling: the flag is read again on the next turn.
        QMetaObject::invokeMethod(this, &SessionSheet::sync, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vesk
