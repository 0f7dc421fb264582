#include "dictation/desktop/ClipboardSnapshot.h"

#include <QClipboard>
#include <QGuiApplication>

namespace vesk {

ClipboardSnapshot ClipboardSnapshot::take()
{
    ClipboardSnapshot snapshot;
    const QMimeData* current = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!current)
        return snapshot;
    auto copy = std::make_shared<QMimeData>();
    for (const QString& format : current->formats()) {
        const QByteArray data = current->data(format);
        if (!data.isEmpty())
            copy->setData(format, data);
    }
    if (!copy->formats().isEmpty())
        snapshot.m_data = std::move(copy);
    return snapshot;
}

void ClipboardSnapshot::restore() const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear(QClipboard::Clipboard);
    if (isEmpty())
        return;
    auto* data = new QMimeData;  // the clipboard takes ownership
    for (const QString& format : m_data->formats())
        data->setData(format, m_data->data(format));
    clipboard->setMimeData(data, QClipboard::Clipboard);
}

}  // namespace vesk
