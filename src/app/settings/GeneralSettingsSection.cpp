#include "app/settings/GeneralSettingsSection.h"

#include "widgets/PaneStyle.h"
#include "core/LinuxWording.h"
#include "meeting/TranscriptionSession.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace vesk {

namespace {

using PaneStyle::Text;

void addCaption(QVBoxLayout* layout, const QString& text, Tint tint, const QString& name, QWidget* parent)
{
    QLabel* label = PaneStyle::label(LinuxWording::apply(text), Text::caption, tint, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    layout->addWidget(label);
}

}  // namespace

GeneralSettingsSection::GeneralSettingsSection(TranscriptionSession& session, QWidget* parent)
    : RebuildingPane(parent), m_session(session)
{
    for (auto signal : {&TranscriptionSession::meetingRemindersEnabledChanged,
                        &TranscriptionSession::meetingRemindersAuthorizedChanged,
                        &TranscriptionSession::launchAtLoginEnabledChanged,
                        &TranscriptionSession::launchAtLoginRequiresApprovalChanged,
                        &TranscriptionSession::launchAtLoginErrorChanged})
        connect(&m_session, signal, this, &RebuildingPane::scheduleRebuild);
}

void GeneralSettingsSection::build(QWidget* content, QVBoxLayout* layout)
{
    auto* reminders = new QCheckBox(QStringLiteral("Meeting reminders"), content);
    reminders->setObjectName(QStringLiteral("meetingReminders"));
    reminders->setChecked(m_session.meetingRemindersEnabled());
    connect(reminders, &QCheckBox::toggled, &m_session,
            [session = &m_session](bool on) { session->switchMeetingReminders(on); });
    layout->addWidget(reminders);
    addCaption(layout, QStringLiteral("Show a toast near the top-right of your screen 1 minute before a calendar meeting."),
               Tint::secondary, QStringLiteral("remindersHelp"), content);
    if (m_session.meetingRemindersEnabled() && !m_session.meetingRemindersAuthorized())
        addCaption(layout,
                   QStringLiteral("Optional: allow notifications in System Settings for reminders when the app isn't "
                                  "running."),
                   Tint::orange, QStringLiteral("notificationsNote"), content);

    auto* launch = new QCheckBox(QStringLiteral("Launch at login"), content);
    launch->setObjectName(QStringLiteral("launchAtLogin"));
    launch->setChecked(m_session.launchAtLoginEnabled());
    // Drawn again whatever happens: a refused change puts the switch back to what the desktop reports.
    connect(launch, &QCheckBox::toggled, this, [this](bool on) {
        m_session.setLaunchAtLogin(on);
        scheduleRebuild();
    });
    layout->addWidget(launch);
    if (m_session.launchAtLoginRequiresApproval())
        addCaption(layout, QStringLiteral("Approve Vesk Assistant in System Settings \u2192 General \u2192 Login Items."),
                   Tint::orange, QStringLiteral("launchApproval"), content);
    if (const std::optional<QString> error = m_session.launchAtLoginError())
        addCaption(layout, *error, Tint::red, QStringLiteral("launchError"), content);
}

}  // namespace vesk
