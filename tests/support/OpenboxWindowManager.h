#pragma once

#include <QProcess>
#include <QString>
#include <memory>

namespace vesk::test {

class TestXServer;

// Runs openbox on a test X server, for tests that need what only a window manager gives: an active window
// (_NET_ACTIVE_WINDOW), focus changes on click, the desktop and sticky states. Stops it on destruction.
class OpenboxWindowManager {
public:
    explicit OpenboxWindowManager(const TestXServer& server);
    ~OpenboxWindowManager();
    OpenboxWindowManager(const OpenboxWindowManager&) = delete;
    OpenboxWindowManager& operator=(const OpenboxWindowManager&) = delete;

    // Starts openbox and waits until it manages the screen; false with `error()` filled otherwise.
    bool start();
    QString error() const { return m_error; }

private:
    bool startOnce(const QString& openbox, const QString& xprop);

    const TestXServer& m_server;
    std::unique_ptr<QProcess> m_process;
    QString m_error;
};

}  // namespace vesk::test
