#pragma once

#include "FakeDBusService.h"

#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QStringList>

namespace vesk::test {

// A stand-in for systemd-logind's manager on a connection of its own: hands out inhibitor locks (the read end of
// each lock's pipe stays here, so the stand-in sees when the holder lets go) and sends PrepareForShutdown.
class FakeLogind : public FakeDBusService {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    FakeLogind(const QString& address, const QString& connectionName);
    ~FakeLogind() override;

    // "what|who|why|mode" of every Inhibit call.
    QStringList inhibitCalls() const { return m_calls; }
    // Whether some holder still keeps a lock handed out here open.
    bool isInhibited() const;

    void prepareForShutdown(bool starting);

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode);

private:
    QStringList m_calls;
    QList<int> m_readEnds;
};

}  // namespace vesk::test
