#include "app/tray/SessionChangeWatcher.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QTimer>

namespace vesk {

SessionChangeWatcher::SessionChangeWatcher(QObject* watched, QObject* parent) : QObject(parent)
{
    if (!watched)
        return;
    const QMetaObject* meta = watched->metaObject();
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("noteChange()"));
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.hasNotifySignal())
            connect(watched, property.notifySignal(), this, slot);
    }
}

void SessionChangeWatcher::noteChange()
{
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        m_pending = false;
        emit changed();
    });
}

}  // namespace vesk
