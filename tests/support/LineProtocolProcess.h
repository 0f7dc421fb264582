#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

namespace vesk::test {

// A helper program driven over its standard input and answering on its standard output, one line per command.
// `request` sends a command and waits (real time, generous bound) for the first answer line that begins with
// the expected word; the rest of that line is returned. Closing the input ends the program.
class LineProtocolProcess {
public:
    LineProtocolProcess() = default;
    ~LineProtocolProcess();
    LineProtocolProcess(const LineProtocolProcess&) = delete;
    LineProtocolProcess& operator=(const LineProtocolProcess&) = delete;

    // Starts the program and waits for its line beginning with `readyWord`; none with `error()` set on failure.
    std::optional<QByteArray> start(const QString& program, const QProcessEnvironment& environment,
                                    const QByteArray& readyWord,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(30));
    std::optional<QByteArray> request(const QByteArray& command, const QByteArray& answerWord,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(30));
    qint64 processId() const { return m_process ? m_process->processId() : 0; }
    QString error() const { return m_error; }
    void stop();

private:
    std::optional<QByteArray> awaitLine(const QByteArray& word, std::chrono::milliseconds timeout);

    std::unique_ptr<QProcess> m_process;
    QByteArray m_pending;
    QString m_error;
};

}  // namespace vesk::test
