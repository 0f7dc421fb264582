#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace vesk {

// What a notification or the calendar asked the windows to show: the main window's section and the preparation
// sheet to open there. Each request is handed to the window that shows it once: that window takes it.
class WindowRequests : public QObject {
    Q_OBJECT
public:
    explicit WindowRequests(QObject* parent = nullptr);

    const std::optional<QString>& pendingPrepEventKey() const { return m_pendingPrepEventKey; }
    const std::optional<QString>& pendingMainWindowSection() const { return m_pendingMainWindowSection; }

    // Asks for the meeting section of the main window.
    void askForMeetingSection();
    // Asks for the preparation sheet of `key`; none withdraws an earlier request.
    void askForPrepSheet(const std::optional<QString>& key);
    // A deleted sheet is no longer asked for.
    void dropPrepSheet(const QString& key);
    // The request, handed over once to the window that opens it.
    std::optional<QString> takePendingPrepEventKey();
    std::optional<QString> takePendingMainWindowSection();

signals:
    void pendingPrepEventKeyChanged();
    void pendingMainWindowSectionChanged();

private:
    // Tests put a request in place through the session's test fixture.
    friend class TranscriptionSessionTestAccess;
    void setPendingPrepEventKey(const std::optional<QString>& value);
    void setPendingMainWindowSection(const std::optional<QString>& value);

    std::optional<QString> m_pendingPrepEventKey;
    std::optional<QString> m_pendingMainWindowSection;
};

}  // namespace vesk
