#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <mutex>

namespace vesk::test {

// Records the log lines of one category while it lives (from any thread) and passes every other category on to
// the handler that was installed before. Captures nest: while several live, each records its own category and a
// line of none of them goes to the handler that was installed before the outermost; the innermost ends first.
class LogCapture {
public:
    struct Line {
        QtMsgType type;
        QString text;
    };

    explicit LogCapture(const QString& category);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QList<Line> lines() const;
    QStringList texts() const;
    // The lines logged at critical level (the "error" level of the component logs).
    QStringList errors() const;
    bool contains(const QString& text) const;
    bool contains(const QString& text, QtMsgType type) const;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    QByteArray m_category;
    QtMessageHandler m_previous = nullptr;
    LogCapture* m_outer = nullptr;
    mutable std::mutex m_lock;
    QList<Line> m_lines;
};

}  // namespace vesk::test
