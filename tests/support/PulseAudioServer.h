#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace vesk::test {

// A private PulseAudio daemon for tests that capture real audio. It has two null sinks: `speakersSink`, the
// default sink (what "the computer plays"; its monitor is the system audio), and `microphoneSink`, whose monitor
// is the default source (what "the microphone hears"). Playing a file into a sink makes it come back through that
// sink's monitor. The server listens on its own socket, PULSE_SERVER points there for this process and the
// commands it runs, and nothing of the user's own sound setup is read or touched.
class PulseAudioServer {
public:
    static constexpr auto speakersSink = "vesk_speakers";
    static constexpr auto microphoneSink = "vesk_microphone";

    PulseAudioServer();
    ~PulseAudioServer();
    PulseAudioServer(const PulseAudioServer&) = delete;
    PulseAudioServer& operator=(const PulseAudioServer&) = delete;

    // Starts the daemon and waits until it answers; false with `error()` filled when it could not start.
    bool start();
    QString error() const { return m_error; }
    bool isRunning() const;
    QString serverAddress() const;  // "unix:<socket>"

    // Ends the daemon abruptly, as a crashing server would (SIGKILL); `start()` brings a fresh one back.
    void kill();
    // Freezes and thaws the daemon (SIGSTOP / SIGCONT): it keeps its connections but answers nothing.
    void pause();
    void resume();

    // `pactl` against this server; the standard output, or empty with `error()` set when it failed.
    QByteArray pactl(const QStringList& arguments);
    bool suspendSink(const QString& sink, bool suspended);

    // Plays a sound file into a sink and returns when it has been played; false when paplay failed.
    bool play(const QString& file, const QString& sink);
    // Starts playing and returns at once; the process ends when the file has been played.
    std::unique_ptr<QProcess> startPlaying(const QString& file, const QString& sink);

    // Writes a sine tone as a 16-bit mono WAV file into the server's folder; returns its path.
    QString writeTone(const QString& name, double frequency, double seconds, double amplitude, int sampleRate = 48000);
    // Speaks `text` with espeak-ng into a WAV file in the server's folder; empty (with `error()`) when it failed.
    QString writeSpeech(const QString& name, const QString& text);
    QString folder() const { return m_dir.path(); }

private:
    QProcessEnvironment environment() const;
    bool runTool(const QString& program, const QStringList& arguments, QByteArray* output, int timeoutMs);

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_daemon;
    QString m_error;
};

// 16-bit little-endian mono PCM helpers for checking captured audio.
namespace pcm {
QList<qint16> samples(const QByteArray& bytes);
// Reads the samples and sample rate of a 16-bit mono WAV file.
bool readWav(const QString& path, QList<qint16>& samples, int& sampleRate);
// Index of the first and last sample whose magnitude reaches `threshold` (0...1); -1 when none does.
qsizetype firstAbove(const QList<qint16>& samples, double threshold);
qsizetype lastAbove(const QList<qint16>& samples, double threshold);
double rms(const QList<qint16>& samples, qsizetype from, qsizetype to);
// The frequency estimated from upward zero crossings over the blocks of [from, to) that carry sound.
double frequency(const QList<qint16>& samples, qsizetype from, qsizetype to, int sampleRate);
}  // namespace pcm

}  // namespace vesk::test
