#include "SpokenPCM.h"

#include <QFile>
#include <QProcess>
#include <stdexcept>

namespace vesk::test {

namespace {

void run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Generous: the machine may be busy with builds.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error((program + QStringLiteral(" failed: ") + process.errorString() + QLatin1Char(' ') +
                                  QString::fromLocal8Bit(process.readAllStandardError()))
                                     .toStdString());
}

}  // namespace

SpokenPCM::SpokenPCM()
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder for spoken audio");
}

QByteArray SpokenPCM::speak(const QString& text, const QString& voice)
{
    const QString base = m_dir.filePath(QString::number(++m_counter));
    run(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), voice, QStringLiteral("-w"), base + QStringLiteral(".wav"), text});
    run(QStringLiteral("sox"), {base + QStringLiteral(".wav"), QStringLiteral("-r"), QStringLiteral("16000"),
                                QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"),
                                QStringLiteral("-e"), QStringLiteral("signed-integer"), QStringLiteral("-L"),
                                QStringLiteral("-t"), QStringLiteral("raw"), base + QStringLiteral(".pcm")});
    QFile file(base + QStringLiteral(".pcm"));
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        throw std::runtime_error("sox wrote no audio");
    return file.readAll();
}

QByteArray SpokenPCM::silence(double seconds)
{
    return QByteArray(qsizetype(seconds * 16000) * 2, '\0');
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error(("cannot write " + path).toStdString());
}

}  // namespace vesk::test
