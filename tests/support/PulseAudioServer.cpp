#include "PulseAudioServer.h"

#include "EventLoop.h"
#include "ProcessLifetime.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <csignal>

namespace vesk::test {

namespace {

constexpr int startTimeoutMs = 10000;
constexpr int toolTimeoutMs = 30000;

QString socketPathIn(const QString& folder)
{
    return folder + QStringLiteral("/native");
}

}  // namespace

PulseAudioServer::PulseAudioServer() = default;

PulseAudioServer::~PulseAudioServer()
{
    resume();
    if (m_daemon && m_daemon->state() != QProcess::NotRunning) {
        m_daemon->terminate();
        if (!m_daemon->waitForFinished(3000))
            m_daemon->kill();
        m_daemon->waitForFinished(1000);
    }
}

QString PulseAudioServer::serverAddress() const
{
    return QStringLiteral("unix:") + socketPathIn(m_dir.path());
}

QProcessEnvironment PulseAudioServer::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), serverAddress());
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir.path() + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("PULSE_STATE_PATH"), m_dir.path() + QStringLiteral("/state"));
    // No user configuration: the daemon loads exactly the modules given on its command line.
    env.insert(QStringLiteral("PULSE_CONFIG_PATH"), m_dir.path() + QStringLiteral("/config"));
    return env;
}

bool PulseAudioServer::start()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("could not create a temporary folder for the PulseAudio server");
        return false;
    }
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty()) {
        m_error = QStringLiteral("pulseaudio is not installed (scripts/setup installs the pulseaudio package)");
        return false;
    }
    QFile::remove(socketPathIn(m_dir.path()));
    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProcessEnvironment(environment());
    m_daemon->setProcessChannelMode(QProcess::MergedChannels);
    endWithThisProcess(*m_daemon);
    m_daemon->start(program,
                    {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--system=false"),
                     QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                     QStringLiteral("--use-pid-file=no"), QStringLiteral("--realtime=no"),
                     QStringLiteral("--high-priority=no"), QStringLiteral("--log-target=stderr"),
                     QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=%1")
                         .arg(socketPathIn(m_dir.path())),
                     QStringLiteral("--load=module-null-sink norewinds=1 sink_name=%1").arg(QLatin1String(microphoneSink)),
                     QStringLiteral("--load=module-null-sink norewinds=1 sink_name=%1").arg(QLatin1String(speakersSink))});
    if (!m_daemon->waitForStarted(startTimeoutMs)) {
        m_error = QStringLiteral("pulseaudio did not start: %1").arg(m_daemon->errorString());
        return false;
    }
    qputenv("PULSE_SERVER", serverAddress().toUtf8());
    QByteArray ignored;
    const bool answering = waitUntil(
        [&] {
            return m_daemon->state() == QProcess::NotRunning ||
                   (QFileInfo::exists(socketPathIn(m_dir.path())) &&
                    runTool(QStringLiteral("pactl"), {QStringLiteral("info")}, &ignored, 2000));
        },
        std::chrono::milliseconds(startTimeoutMs));
    if (!answering || m_daemon->state() == QProcess::NotRunning) {
        m_error = QStringLiteral("pulseaudio did not answer: %1").arg(QString::fromLocal8Bit(m_daemon->readAll()));
        return false;
    }
    if (pactl({QStringLiteral("set-default-sink"), QLatin1String(speakersSink)}).isNull() ||
        pactl({QStringLiteral("set-default-source"), QLatin1String(microphoneSink) + QStringLiteral(".monitor")})
            .isNull())
        return false;
    m_error.clear();
    return true;
}

bool PulseAudioServer::isRunning() const
{
    return m_daemon && m_daemon->state() != QProcess::NotRunning;
}

void PulseAudioServer::kill()
{
    if (!isRunning())
        return;
    m_daemon->kill();
    m_daemon->waitForFinished(5000);
}

void PulseAudioServer::pause()
{
    if (isRunning())
        ::kill(static_cast<pid_t>(m_daemon->processId()), SIGSTOP);
}

void PulseAudioServer::resume()
{
    if (isRunning())
        ::kill(static_cast<pid_t>(m_daemon->processId()), SIGCONT);
}

bool PulseAudioServer::runTool(const QString& program, const QStringList& arguments, QByteArray* output, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        m_error = QStringLiteral("%1 %2 did not finish").arg(program, arguments.join(QLatin1Char(' ')));
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = QStringLiteral("%1 %2 failed: %3")
                      .arg(program, arguments.join(QLatin1Char(' ')),
                           QString::fromLocal8Bit(process.readAllStandardError()));
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

QByteArray PulseAudioServer::pactl(const QStringList& arguments)
{
    QByteArray output;
    if (!runTool(QStringLiteral("pactl"), arguments, &output, toolTimeoutMs))
        return QByteArray();
    return output.isNull() ? QByteArray("") : output;
}

bool PulseAudioServer::suspendSink(const QString& sink, bool suspended)
{
    return !pactl({QStringLiteral("suspend-sink"), sink, suspended ? QStringLiteral("1") : QStringLiteral("0")}).isNull();
}

bool PulseAudioServer::play(const QString& file, const QString& sink)
{
    return runTool(QStringLiteral("paplay"), {QStringLiteral("--device=") + sink, file}, nullptr, toolTimeoutMs);
}

std::unique_ptr<QProcess> PulseAudioServer::startPlaying(const QString& file, const QString& sink)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment());
    process->start(QStringLiteral("paplay"), {QStringLiteral("--device=") + sink, file});
    process->waitForStarted(startTimeoutMs);
    return process;
}

QString PulseAudioServer::writeTone(const QString& name, double frequency, double seconds, double amplitude,
                                    int sampleRate)
{
    const auto frames = static_cast<qint64>(std::llround(seconds * sampleRate));
    QByteArray data(frames * 2, Qt::Uninitialized);
    for (qint64 i = 0; i < frames; ++i) {
        const double value = amplitude * std::sin(2.0 * M_PI * frequency * static_cast<double>(i) / sampleRate);
        qToLittleEndian<qint16>(static_cast<qint16>(std::lround(value * 32767.0)), data.data() + i * 2);
    }
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + data.size());
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(sampleRate) << quint32(sampleRate * 2) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(data.size());
    out.writeRawData(data.constData(), static_cast<int>(data.size()));
    return path;
}

QString PulseAudioServer::writeSpeech(const QString& name, const QString& text)
{
    const QString path = m_dir.filePath(name);
    if (!runTool(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), path, text}, nullptr, toolTimeoutMs))
        return {};
    return path;
}

namespace pcm {

QList<qint16> samples(const QByteArray& bytes)
{
    QList<qint16> out(bytes.size() / 2);
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = qFromLittleEndian<qint16>(bytes.constData() + i * 2);
    return out;
}

bool readWav(const QString& path, QList<qint16>& out, int& sampleRate)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray all = file.readAll();
    if (all.size() < 12 || !all.startsWith("RIFF") || all.mid(8, 4) != "WAVE")
        return false;
    qsizetype at = 12;
    int channels = 0;
    int bits = 0;
    while (at + 8 <= all.size()) {
        const QByteArray id = all.mid(at, 4);
        const auto size = static_cast<qsizetype>(qFromLittleEndian<quint32>(all.constData() + at + 4));
        const qsizetype body = at + 8;
        if (id == "fmt ") {
            channels = qFromLittleEndian<quint16>(all.constData() + body + 2);
            sampleRate = static_cast<int>(qFromLittleEndian<quint32>(all.constData() + body + 4));
            bits = qFromLittleEndian<quint16>(all.constData() + body + 14);
        } else if (id == "data") {
            if (channels != 1 || bits != 16)
                return false;
            // espeak-ng writes an open-ended size while streaming; take what the file holds.
            out = samples(all.mid(body, std::min(size, all.size() - body)));
            return true;
        }
        at = body + size + (size & 1);
    }
    return false;
}

qsizetype firstAbove(const QList<qint16>& samples, double threshold)
{
    for (qsizetype i = 0; i < samples.size(); ++i)
        if (std::abs(samples[i]) / 32768.0 >= threshold)
            return i;
    return -1;
}

qsizetype lastAbove(const QList<qint16>& samples, double threshold)
{
    for (qsizetype i = samples.size() - 1; i >= 0; --i)
        if (std::abs(samples[i]) / 32768.0 >= threshold)
            return i;
    return -1;
}

double rms(const QList<qint16>& samples, qsizetype from, qsizetype to)
{
    if (to <= from)
        return 0.0;
    double sum = 0.0;
    for (qsizetype i = from; i < to; ++i)
        sum += (samples[i] / 32768.0) * (samples[i] / 32768.0);
    return std::sqrt(sum / static_cast<double>(to - from));
}

double frequency(const QList<qint16>& samples, qsizetype from, qsizetype to, int sampleRate)
{
    // A loaded machine lets the sound server run dry now and then, which puts stretches of silence into what the
    // monitor hears. Counting crossings over only the blocks that carry sound keeps such gaps from reading as a
    // lower pitch.
    const qsizetype block = std::max<qsizetype>(1, sampleRate / 100);
    constexpr double soundingRms = 0.02;
    qsizetype crossings = 0;
    qsizetype sounding = 0;
    for (qsizetype start = from; start < to; start += block) {
        const qsizetype end = std::min(to, start + block);
        if (rms(samples, start, end) < soundingRms)
            continue;
        sounding += end - start;
        for (qsizetype i = std::max(start, from + 1); i < end; ++i)
            if (samples[i - 1] < 0 && samples[i] >= 0)
                ++crossings;
    }
    return sounding > 0 ? crossings * static_cast<double>(sampleRate) / static_cast<double>(sounding) : 0.0;
}

}  // namespace pcm

}  // namespace vesk::test
