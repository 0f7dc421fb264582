#include "XvfbServer.h"

#include "EventLoop.h"
#include "ProcessLifetime.h"

#include <QFile>
#include <QStandardPaths>

namespace vesk::test {

XvfbServer::XvfbServer() = default;

XvfbServer::~XvfbServer()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(3000))
            m_process->kill();
        m_process->waitForFinished(1000);
    }
}

bool XvfbServer::start(int width, int height)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        m_error = QStringLiteral("Xvfb is not installed (scripts/setup installs the xvfb package)");
        return false;
    }
    // Xvfb writes the display number it chose to the descriptor given with -displayfd.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::SeparateChannels);
        endWithThisProcess(*m_process);
        m_process->start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(width).arg(height),
                                QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("+extension"),
                                QStringLiteral("XInputExtension"), QStringLiteral("+extension"), QStringLiteral("XTEST")});
        if (!m_process->waitForStarted(5000))
            continue;
        QByteArray out;
        const bool ready = waitUntil([&] {
            out += m_process->readAllStandardOutput();
            return out.contains('\n') || m_process->state() == QProcess::NotRunning;
        }, std::chrono::seconds(10));
        if (ready && out.contains('\n')) {
            m_display = QLatin1Char(':') + QString::fromLatin1(out.trimmed());
            return true;
        }
        m_error = QStringLiteral("Xvfb did not start: %1").arg(QString::fromLocal8Bit(m_process->readAllStandardError()));
        m_process->kill();
        m_process->waitForFinished(1000);
    }
    return false;
}

QByteArray XvfbServer::run(const QString& program, const QStringList& arguments, int timeoutMs) const
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs))
        return {};
    return process.readAllStandardOutput();
}

}  // namespace vesk::test
