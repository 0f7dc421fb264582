#pragma once

#include <QObject>

namespace vesk {

// What the last request to the web service that ended says of the way to it: any HTTP answer, whatever its
// status, means the service was reached; a failure of the transport (refused, reset, no such host, no answer in
// time) means it could not be. A request that never went out (no token, an address that cannot carry it) and one
// this program cancelled say nothing. Before the first request the service counts as reached.
class VeskServiceReachability : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isUnreachable READ isUnreachable NOTIFY isUnreachableChanged)

public:
    using QObject::QObject;

    bool isUnreachable() const { return m_unreachable; }
    void recordAnswer() { setUnreachable(false); }
    void recordTransportFailure() { setUnreachable(true); }

signals:
    void isUnreachableChanged();

private:
    void setUnreachable(bool value)
    {
        if (m_unreachable == value)
            return;
        m_unreachable = value;
        emit isUnreachableChanged();
    }

    bool m_unreachable = false;
};

}  // namespace vesk
