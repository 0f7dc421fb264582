#include "app/mainwindow/SessionSheet.h"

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
        }
        return;
    }
    if (m_dialog)
        return;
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

}  // namespace vesk
