#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

namespace vesk::test {

// What every private X server of the tests shares: started with -displayfd so that it picks a free display
// number itself, ready once a client can open the display, stopped on destruction, and able to say what went
// wrong next to a failure.
class TestXServer {
public:
    explicit TestXServer(QString name);
    virtual ~TestXServer();
    TestXServer(const TestXServer&) = delete;
    TestXServer& operator=(const TestXServer&) = delete;

    QString display() const { return m_display; }  // ":<n>"
    QString error() const { return m_error; }
    bool isRunning() const;
    // What a failure next to this server needs said: whether it runs or how it ended, whether its socket file is
    // there, and what it wrote to its error output.
    QString describe() const;

    // Runs a command against this display (DISPLAY set), returning its standard output; empty on failure.
    QByteArray run(const QString& program, const QStringList& arguments, int timeoutMs = 10000) const;
    // The ids `xdotool search` with `searchArguments` prints, trimmed, once it names at least one window; empty when
    // none came within `timeoutMs`. The search is repeated rather than left to xdotool's own waiting: Debian's
    // xdotool ends with an X error when any window it looks at goes away during the search, as the windows of a
    // program starting or quitting beside it do.
    QByteArray searchWindows(const QStringList& searchArguments, int timeoutMs = 10000) const;
    // Runs a command against this display; false with `error()` naming the command and its words when it fails.
    bool runChecked(const QString& program, const QStringList& arguments, int timeoutMs = 10000);

protected:
    // Starts `program` with `arguments` plus "-displayfd 1", a few times over when it ends before it is ready.
    bool launch(const QString& program, const QStringList& arguments);
    void setError(const QString& error) { m_error = error; }

private:
    bool launchOnce(const QString& program, const QStringList& arguments);
    bool opens() const;
    bool runTo(QProcess& process, const QString& program, const QStringList& arguments, int timeoutMs) const;

    QString m_name;
    std::unique_ptr<QProcess> m_process;
    mutable QByteArray m_errors;
    QString m_display;
    QString m_error;
};

}  // namespace vesk::test
