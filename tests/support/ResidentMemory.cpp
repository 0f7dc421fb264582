#include "ResidentMemory.h"

#include <QFile>

namespace vesk::test::ResidentMemory {

namespace {

// A "Name:   1234 kB" line of /proc/self/status.
qint64 statusField(QByteArrayView name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Read whole: the file reports no size, so it is never "at its end" before a read.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name) && line.size() > name.size() && line[name.size()] == ':')
            return line.mid(name.size() + 1).simplified().split(' ').constFirst().toLongLong();
    }
    return -1;
}

}  // namespace

qint64 nowKiB()
{
    return statusField("VmRSS");
}

qint64 peakKiB()
{
    return statusField("VmHWM");
}

bool resetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

}  // namespace vesk::test::ResidentMemory
