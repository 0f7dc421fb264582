#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;

namespace vesk {

class TranscriptionSession;

// The settings' "General" rows: the meeting-reminders switch with the missing-permission note, and the
// launch-at-login switch with the approval and error lines. Both switches act at once: the reminders through the
// calendar feed, the login item through the session. The rows are made once and follow those two in place.
class GeneralSettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit GeneralSettingsSection(TranscriptionSession& session, QWidget* parent = nullptr);

private:
    void followReminders();
    void followLaunch();

    TranscriptionSession& m_session;
    QCheckBox* m_reminders = nullptr;
    QLabel* m_notificationsNote = nullptr;
    QCheckBox* m_launch = nullptr;
    QLabel* m_launchApproval = nullptr;
    QLabel* m_launchError = nullptr;
};

}  // namespace vesk
