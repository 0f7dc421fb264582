#include "dictation/desktop/ClipboardSnapshot.h"

#include <QClipboard>
#include <QGuiApplication>

namespace vesk {

namespace {

const QMimeData* currentClipboard()
{
    return QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
}

// A MIME type names data; the X11 selection's own targets (TARGETS, MULTIPLE, SAVE_TARGETS…), which Qt lists among
// the formats too, give nothing to keep and are not read again.
bool isDataFormat(const QString& format)
{
    return format.contains(QLatin1Char('/'));
}

}  // namespace

ClipboardSnapshot ClipboardSnapshot::take()
{
    ClipboardSnapshot snapshot;
    const QMimeData* current = currentClipboard();
    if (!current)
        return snapshot;
    snapshot.m_data = std::make_shared<QMimeData>();
    snapshot.m_offered = current->formats();
    for (const QString& format : std::as_const(snapshot.m_offered)) {
        const QByteArray data = current->data(format);
        if (!data.isEmpty())
            snapshot.m_data->setData(format, data);
        else if (isDataFormat(format))
            snapshot.m_unread.append(format);
    }
    return snapshot;
}

void ClipboardSnapshot::readAgain()
{
    const QMimeData* current = currentClipboard();
    if (!current || current->formats() != m_offered) {
        *this = take();
        return;
    }
    QStringList stillUnread;
    for (const QString& format : std::as_const(m_unread)) {
        const QByteArray data = current->data(format);
        if (data.isEmpty())
            stillUnread.append(format);
        else
            m_data->setData(format, data);
    }
    m_unread = stillUnread;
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
