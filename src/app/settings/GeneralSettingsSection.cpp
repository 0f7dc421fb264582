#include "app/settings/GeneralSettingsSection.h"

#include "widgets/PaneStyle.h"
#include "core/LinuxWording.h"
#include "meeting/account/CalendarFeed.h"
#include "meeting/session/TranscriptionSession.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vesk {

namespace {

using PaneStyle::Text;

QLabel* addGeneralCaption(QVBoxLayout* layout, const QString& text, Tint tint, const QString& name, QWidget* parent)
{
    QLabel* label = PaneStyle::label(LinuxWording::apply(text), Text::caption, tint, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    layout->addWidget(label);
    return label;
}

// Shows what is so without acting on it: the switch's own signal is for the user's clicks.
void showChecked(QCheckBox* box, bool on)
{
    const QSignalBlocker quiet(box);
    box->setChecked(on);
}

}  // namespace

GeneralSettingsSection::GeneralSettingsSection(TranscriptionSession& session, QWidget* parent)
    : QWidget(parent), m_session(session)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    CalendarFeed& calendar = m_session.calendar();
    m_reminders = new QCheckBox(QStringLiteral("Meeting reminders"), this);
    m_reminders->setObjectName(QStringLiteral("meetingReminders"));
    connect(m_reminders, &QCheckBox::toggled, &calendar,
            [calendar = &calendar](bool on) { calendar->switchMeetingReminders(on); });
    layout->addWidget(m_reminders);
    addGeneralCaption(layout,
                      QStringLiteral("Show a toast near the top-right of your screen 1 minute before a calendar meeting."),
                      Tint::secondary, QStringLiteral("remindersHelp"), this);
    m_notificationsNote = addGeneralCaption(
        layout,
        QStringLiteral("Optional: allow notifications in System Settings for reminders when the app isn't running."),
        Tint::orange, QStringLiteral("notificationsNote"), this);

    m_launch = new QCheckBox(QStringLiteral("Launch at login"), this);
    m_launch->setObjectName(QStringLiteral("launchAtLogin"));
    // Shown again whatever happens: a refused change puts the switch back to what the desktop reports.
    connect(m_launch, &QCheckBox::toggled, this, [this](bool on) {
        m_session.launchAtLogin().switchLaunchAtLogin(on);
        followLaunch();
    });
    layout->addWidget(m_launch);
    m_launchApproval = addGeneralCaption(
        layout, QStringLiteral("Approve Vesk Assistant in System Settings \u2192 General \u2192 Login Items."),
        Tint::orange, QStringLiteral("launchApproval"), this);
    m_launchError = addGeneralCaption(layout, QString(), Tint::red, QStringLiteral("launchError"), this);

    for (auto signal : {&CalendarFeed::meetingRemindersEnabledChanged, &CalendarFeed::meetingRemindersAuthorizedChanged})
        connect(&calendar, signal, this, &GeneralSettingsSection::followReminders);
    for (auto signal : {&LaunchAtLoginSetting::launchAtLoginEnabledChanged,
                        &LaunchAtLoginSetting::launchAtLoginRequiresApprovalChanged,
                        &LaunchAtLoginSetting::launchAtLoginErrorChanged})
        connect(&m_session.launchAtLogin(), signal, this, &GeneralSettingsSection::followLaunch);
    followReminders();
    followLaunch();
}

void GeneralSettingsSection::followReminders()
{
    const CalendarFeed& calendar = m_session.calendar();
    showChecked(m_reminders, calendar.meetingRemindersEnabled());
    m_notificationsNote->setVisible(calendar.meetingRemindersEnabled() && !calendar.meetingRemindersAuthorized());
}

void GeneralSettingsSection::followLaunch()
{
    const LaunchAtLoginSetting& setting = m_session.launchAtLogin();
    showChecked(m_launch, setting.launchAtLoginEnabled());
    m_launchApproval->setVisible(setting.launchAtLoginRequiresApproval());
    const std::optional<QString> error = setting.launchAtLoginError();
    m_launchError->setVisible(error.has_value());
    m_launchError->setText(error.value_or(QString()));
}

}  // namespace vesk
