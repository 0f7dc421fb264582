#include "TestXServer.h"

#include "EventLoop.h"
#include "ProcessLifetime.h"

#include <QFile>

namespace vesk::test {

namespace {

constexpr int kAttempts = 3;
constexpr qsizetype kKeptErrorBytes = 16 * 1024;

}  // namespace

TestXServer::TestXServer(QString name) : m_name(std::move(name)) {}

TestXServer::~TestXServer()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(3000))
            m_process->kill();
        m_process->waitForFinished(1000);
    }
}

bool TestXServer::launch(const QString& program, const QStringList& arguments)
{
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (launchOnce(program, arguments))
            return true;
    }
    return false;
}

bool TestXServer::launchOnce(const QString& program, const QStringList& arguments)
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
    // The server writes the display number it chose to the descriptor given with -displayfd.
    m_process->start(program, QStringList{QStringLiteral("-displayfd"), QStringLiteral("1")} + arguments);
    if (!m_process->waitForStarted(5000)) {
        m_error = QStringLiteral("%1 did not start: %2").arg(m_name, m_process->errorString());
        return false;
    }
    QByteArray out;
    const bool announced = waitUntil([&] {
        out += m_process->readAllStandardOutput();
        return out.contains('\n') || m_process->state() == QProcess::NotRunning;
    }, std::chrono::seconds(20));
    if (!announced || !out.contains('\n')) {
        m_error = QStringLiteral("%1 did not announce a display: %2").arg(m_name, describe());
        return false;
    }
    m_display = QLatin1Char(':') + QString::fromLatin1(out.trimmed());
    // The announcement alone is not enough: a server may still end right after it. Ready is when a client can
    // open the display.
    const bool ready = waitUntil([&] { return !isRunning() || opens(); }, std::chrono::seconds(20));
    if (ready && isRunning())
        return true;
    m_error = QStringLiteral("%1 announced %2 but no client could open it: %3").arg(m_name, m_display, describe());
    return false;
}

bool TestXServer::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

bool TestXServer::opens() const
{
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-len"), QStringLiteral("0"),
                                          QStringLiteral("_XKB_RULES_NAMES")});
    return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

QString TestXServer::describe() const
{
    QString state;
    if (!m_process)
        state = QStringLiteral("%1 was never started").arg(m_name);
    else if (isRunning())
        state = QStringLiteral("%1 runs").arg(m_name);
    else
        state = QStringLiteral("%1 ended (%2, code %3)")
                    .arg(m_name,
                         m_process->exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed") : QStringLiteral("exited"))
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

bool TestXServer::runTo(QProcess& process, const QString& program, const QStringList& arguments, int timeoutMs) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    return process.waitForFinished(timeoutMs);
}

QByteArray TestXServer::run(const QString& program, const QStringList& arguments, int timeoutMs) const
{
    QProcess process;
    return runTo(process, program, arguments, timeoutMs) ? process.readAllStandardOutput() : QByteArray();
}

QByteArray TestXServer::searchWindows(const QStringList& searchArguments, int timeoutMs) const
{
    QByteArray found;
    waitUntil([&] {
        found = run(QStringLiteral("xdotool"), QStringList{QStringLiteral("search")} + searchArguments, timeoutMs).trimmed();
        return !found.isEmpty();
    }, std::chrono::milliseconds(timeoutMs));
    return found;
}

bool TestXServer::runChecked(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    if (runTo(process, program, arguments, timeoutMs) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0)
        return true;
    m_error = QStringLiteral("%1 %2 failed: %3").arg(program, arguments.join(QLatin1Char(' ')),
                                                     QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
    return false;
}

}  // namespace vesk::test
