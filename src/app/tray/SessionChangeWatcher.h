#pragma once

#include <QObject>

namespace vesk {

// Announces, once per pass of the event loop, that one or more published properties of an object changed. It
// listens to every NOTIFY signal of the object, so a property added later is followed without touching this
// class, and the announcement comes after the change was stored.
class SessionChangeWatcher : public QObject {
    Q_OBJECT
public:
    explicit SessionChangeWatcher(QObject* watched, QObject* parent = nullptr);

signals:
    void changed();

private slots:
    void noteChange();

private:
    bool m_pending = false;
};

}  // namespace vesk
