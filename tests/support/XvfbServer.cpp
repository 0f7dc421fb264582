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

namespace {

constexpr int kAttempts = 3;
constexpr qsizetype kKeptErrorBytes = 16 * 1024;

}  // namespace

bool XvfbServer::start(int width, int height)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        m_error = QStringLiteral("Xvfb is not installed (scripts/setup installs the xvfb package)");
        return false;
    }
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (startOnce(xvfb, width, height))
            return true;
    }
    return false;
}

bool XvfbServer::startOnce(const QString& xvfb, int width, int height)
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(1000);
    }
    m_display.clear();
    m_errors.clear();
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    // Read as it comes, so that the server never blocks on a full pipe and its last words are kept for a failure.
    QObject::connect(m_process.get(), &QProcess::readyReadStandardError, m_process.get(), [this] {
        m_errors += m_process->readAllStandardError();
        if (m_errors.size() > kKeptErrorBytes)
            m_errors = m_errors.right(kKeptErrorBytes);
    });
    endWithThisProcess(*m_process);
    // Xvfb writes the display number it chose to the descriptor given with -displayfd. Without -noreset it starts
    // afresh whenever its last client leaves, as each probe below does.
    m_process->start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                            QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(width).arg(height),
                            QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset"),
                            QStringLiteral("+extension"), QStringLiteral("XInputExtension"),
                            QStringLiteral("+extension"), QStringLiteral("XTEST")});
    if (!m_process->waitForStarted(5000)) {
        m_error = QStringLiteral("Xvfb did not start: %1").arg(m_process->errorString());
        return false;
    }
    QByteArray out;
    const bool announced = waitUntil([&] {
        out += m_process->readAllStandardOutput();
        return out.contains('\n') || m_process->state() == QProcess::NotRunning;
    }, std::chrono::seconds(20));
    if (!announced || !out.contains('\n')) {
        m_error = QStringLiteral("Xvfb did not announce a display: %1").arg(describe());
        return false;
    }
    m_display = QLatin1Char(':') + QString::fromLatin1(out.trimmed());
    // The announcement alone is not enough: a server may still end right after it. Ready is when a client can
    // open the display.
    const bool ready = waitUntil([&] { return !isRunning() || opens(); }, std::chrono::seconds(20));
    if (ready && isRunning())
        return true;
    m_error = QStringLiteral("Xvfb announced %1 but no client could open it: %2").arg(m_display, describe());
    return false;
}

bool XvfbServer::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

bool XvfbServer::opens() const
{
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-len"), QStringLiteral("0"),
                                          QStringLiteral("_XKB_RULES_NAMES")});
    return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

QString XvfbServer::describe() const
{
    QString state;
    if (!m_process)
        state = QStringLiteral("Xvfb was never started");
    else if (isRunning())
        state = QStringLiteral("Xvfb runs");
    else
        state = QStringLiteral("Xvfb ended (%1, code %2)")
                    .arg(m_process->exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed")
                                                                         : QStringLiteral("exited"))
                    .arg(m_process->exitCode());
    const QString number = m_display.mid(1);
    const QString socket = QStringLiteral("/tmp/.X11-unix/X") + number;
    const QString socketState = number.isEmpty() ? QStringLiteral("no display was announced")
        : QFile::exists(socket)                  ? QStringLiteral("%1 exists").arg(socket)
                                                 : QStringLiteral("%1 is missing").arg(socket);
    if (m_process)
        m_errors += m_process->readAllStandardError();
    return QStringLiteral("%1; %2; it said: %3")
        .arg(state, socketState, QString::fromLocal8Bit(m_errors.right(kKeptErrorBytes)).trimmed());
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
