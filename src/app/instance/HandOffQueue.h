#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>

namespace vesk {

// Arguments that later launches hand to the running instance (a sign-in callback URL among them) may arrive as
// soon as the instance socket listens, before the window that acts on them exists. The queue takes every hand-off
// from the start, keeps those that arrive before delivery starts, and then delivers them in order of arrival,
// and every later one as it comes. GUI thread.
class HandOffQueue : public QObject {
    Q_OBJECT
public:
    using Receiver = std::function<void(const QStringList&)>;

    explicit HandOffQueue(QObject* parent = nullptr) : QObject(parent) {}

    void enqueue(const QStringList& arguments);
    // Delivers what was kept, in order, and from then on each hand-off at once. Called once.
    void startDelivery(Receiver receiver);

    qsizetype pendingCount() const { return m_pending.size(); }

private:
    QList<QStringList> m_pending;
    Receiver m_receiver;
};

}  // namespace vesk
