#include "OpenboxWindowManager.h"

#include "EventLoop.h"
#include "ProcessLifetime.h"
#include "TestXServer.h"

#include <QStandardPaths>

namespace vesk::test {

OpenboxWindowManager::OpenboxWindowManager(const TestXServer& server) : m_server(server) {}

OpenboxWindowManager::~OpenboxWindowManager()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(3000))
            m_process->kill();
        m_process->waitForFinished(1000);
    }
}

bool OpenboxWindowManager::start()
{
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
    if (openbox.isEmpty() || xprop.isEmpty()) {
        m_error = QStringLiteral("openbox or xprop is not installed (scripts/setup installs openbox and x11-utils)");
        return false;
    }
    // A window manager that ends at once (seen rarely on a loaded machine) is started again, as Xvfb is.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (startOnce(openbox, xprop))
            return true;
    }
    return false;
}

bool OpenboxWindowManager::startOnce(const QString& openbox, const QString& xprop)
{
    m_process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_server.display());
    m_process->setProcessEnvironment(env);
    endWithThisProcess(*m_process);
    m_process->start(openbox, {QStringLiteral("--sm-disable")});
    if (!m_process->waitForStarted(5000)) {
        m_error = QStringLiteral("openbox did not start: %1").arg(m_process->errorString());
        return false;
    }
    // A window manager announces itself with a check window on the root; until then nothing is managed.
    const bool managing = waitUntil([&] {
        if (m_process->state() == QProcess::NotRunning)
            return true;
        return m_server.run(xprop, {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
            .contains("window id #");
    }, std::chrono::seconds(20));
    if (!managing || m_process->state() == QProcess::NotRunning) {
        m_error = QStringLiteral("openbox did not take over the screen (%1, exit %2): %3; the server: %4")
                      .arg(m_process->state() == QProcess::NotRunning ? QStringLiteral("ended")
                                                                       : QStringLiteral("still running"))
                      .arg(m_process->exitCode())
                      .arg(QString::fromLocal8Bit(m_process->readAllStandardError() + m_process->readAllStandardOutput()),
                           m_server.describe());
        m_process->kill();
        m_process->waitForFinished(1000);
        return false;
    }
    return true;
}

}  // namespace vesk::test
