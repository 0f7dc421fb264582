#pragma once

#include <QString>
#include <QStringList>
#include <QtMessageHandler>

namespace vesk::test {

// Collects the messages of one logging category while it lives ("Transcription: Meeting Whisper model ready.").
class LogCapture {
public:
    explicit LogCapture(QString category);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const QStringList& messages() const { return m_messages; }
    // Messages logged at critical level (the "error" level of the component logs).
    const QStringList& errors() const { return m_errors; }
    bool contains(const QString& message) const { return m_messages.contains(message); }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);
    QString m_category;
    QStringList m_messages;
    QStringList m_errors;
    QtMessageHandler m_previous = nullptr;
};

}  // namespace vesk::test
