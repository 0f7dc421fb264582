#pragma once

#include <QProcess>
#include <QString>
#include <memory>

namespace vesk::test {

// A private X server for tests that need a real display (windows, screen capture, hotkeys, clicks). Picks a
// free display number, waits until the server accepts connections, and stops it on destruction.
class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // False with `error()` filled when Xvfb could not start. Started only once a client can open the display;
    // calling it again replaces a server that ended.
    bool start(int width = 1280, int height = 800);
    QString display() const { return m_display; }  // ":<n>"
    QString error() const { return m_error; }
    bool isRunning() const;
    // What a failure next to this server needs said: whether it runs or how it ended, whether its socket file is
    // there, and what it wrote to its error output.
    QString describe() const;

    // Runs a command against this display (DISPLAY set), returning its standard output; empty on failure.
    QByteArray run(const QString& program, const QStringList& arguments, int timeoutMs = 10000) const;

private:
    bool startOnce(const QString& xvfb, int width, int height);
    bool opens() const;

    std::unique_ptr<QProcess> m_process;
    mutable QByteArray m_errors;
    QString m_display;
    QString m_error;
};

}  // namespace vesk::test
