#pragma once

#include <QObject>

namespace vesk {

// What the requests to the web service say of the way to it: any HTTP answer, whatever its status, means the
// service was reached; a failure of the transport (refused, reset, no such host, no answer in time) means it could
// not be, but only for a request that went out after the last answer arrived: a request that began earlier and
// fails later (a time-out takes up to a minute) says nothing about the way the newer answer came through. A request
// that never went out (no token, an address that cannot carry it), one this program cancelled, and one whose
// connection the server closed before answering (the idle kept-alive connection's race) say nothing. Before the
// first request the service counts as reached.
class VeskServiceReachability : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isUnreachable READ isUnreachable NOTIFY isUnreachableChanged)

public:
    // Which request a failure belongs to, in the order the requests went out.
    using RequestNumber = quint64;

    using QObject::QObject;

    bool isUnreachable() const { return m_unreachable; }
    // A request goes out now; its failure is told with the number this returns.
    RequestNumber recordRequestStart() { return ++m_requestsStarted; }
    void recordAnswer()
    {
        m_requestsStartedBeforeLastAnswer = m_requestsStarted;
        setUnreachable(false);
    }
    void recordTransportFailure(RequestNumber request)
    {
        if (request > m_requestsStartedBeforeLastAnswer)
            setUnreachable(true);
    }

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
    RequestNumber m_requestsStarted = 0;
    RequestNumber m_requestsStartedBeforeLastAnswer = 0;
};

}  // namespace vesk
