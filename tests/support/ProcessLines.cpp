#include "ProcessLines.h"

#include "EventLoop.h"

namespace vesk::test {

QString awaitProcessLine(QProcess& process, const QString& prefix, std::chrono::milliseconds bound)
{
    QString found;
    waitUntil([&] {
        while (process.canReadLine()) {
            const QString line = QString::fromUtf8(process.readLine()).trimmed();
            if (line.startsWith(prefix)) {
                found = line;
                return true;
            }
        }
        return process.state() == QProcess::NotRunning;
    }, bound);
    return found;
}

}  // namespace vesk::test
