#include "LineProtocolProcess.h"

#include "EventLoop.h"
#include "ProcessLifetime.h"

namespace vesk::test {

LineProtocolProcess::~LineProtocolProcess()
{
    stop();
}

std::optional<QByteArray> LineProtocolProcess::start(const QString& program, const QProcessEnvironment& environment,
                                                     const QByteArray& readyWord, std::chrono::milliseconds timeout)
{
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(environment);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    endWithThisProcess(*m_process);
    m_process->start(program, {});
    if (!m_process->waitForStarted(10000)) {
        m_error = QStringLiteral("%1 did not start: %2").arg(program, m_process->errorString());
        return std::nullopt;
    }
    return awaitLine(readyWord, timeout);
}

std::optional<QByteArray> LineProtocolProcess::request(const QByteArray& command, const QByteArray& answerWord,
                                                       std::chrono::milliseconds timeout)
{
    if (!m_process || m_process->state() != QProcess::Running) {
        m_error = QStringLiteral("the program is not running");
        return std::nullopt;
    }
    m_process->write(command + '\n');
    return awaitLine(answerWord, timeout);
}

std::optional<QByteArray> LineProtocolProcess::awaitLine(const QByteArray& word, std::chrono::milliseconds timeout)
{
    std::optional<QByteArray> found;
    waitUntil([&] {
        m_pending += m_process->readAllStandardOutput();
        qsizetype end;
        while (!found && (end = m_pending.indexOf('\n')) >= 0) {
            const QByteArray line = m_pending.left(end);
            m_pending.remove(0, end + 1);
            if (line == word || line.startsWith(word + ' '))
                found = line.mid(word.size()).trimmed();
        }
        return found.has_value() || m_process->state() != QProcess::Running;
    }, timeout);
    if (!found)
        m_error = QStringLiteral("no \"%1\" answer from %2 (state %3): %4")
                      .arg(QString::fromLatin1(word), m_process->program())
                      .arg(int(m_process->state()))
                      .arg(QString::fromLocal8Bit(m_process->readAllStandardError()).right(2000));
    return found;
}

void LineProtocolProcess::stop()
{
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    m_process->closeWriteChannel();
    if (!m_process->waitForFinished(5000)) {
        m_process->kill();
        m_process->waitForFinished(2000);
    }
}

}  // namespace vesk::test
