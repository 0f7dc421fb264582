#include "XvfbServer.h"

#include <QStandardPaths>

namespace vesk::test {

XvfbServer::XvfbServer() : TestXServer(QStringLiteral("Xvfb")) {}

bool XvfbServer::start(int width, int height)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        setError(QStringLiteral("Xvfb is not installed (scripts/setup installs the xvfb package)"));
        return false;
    }
    // Without -noreset the server starts afresh whenever its last client leaves, as the readiness probe does.
    return launch(xvfb, {QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(width).arg(height),
                         QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset"),
                         QStringLiteral("+extension"), QStringLiteral("XInputExtension"),
                         QStringLiteral("+extension"), QStringLiteral("XTEST")});
}

}  // namespace vesk::test
