#include "app/settings/CalendarSettingsSection.h"

#include "app/mainwindow/MainWindowRules.h"
#include "widgets/PaneStyle.h"
#include "config/AppSettings.h"
#include "meeting/TranscriptionSession.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

using PaneStyle::Text;

}  // namespace

CalendarSettingsSection::CalendarSettingsSection(TranscriptionSession& session, QWidget* parent)
    : RebuildingPane(parent), m_session(session)
{
    connect(&m_session, &TranscriptionSession::calendarConnectedChanged, this, &RebuildingPane::scheduleRebuild);
}

void CalendarSettingsSection::build(QWidget* content, QVBoxLayout* layout)
{
    if (m_session.calendarConnected()) {
        layout->addWidget(PaneStyle::symbolLine(QString::fromUtf8(PaneStyle::checkmarkSymbol),
                                                QStringLiteral("Google Calendar connected"), Text::body, Tint::green,
                                                QStringLiteral("calendarConnected"), content));
        layout->addWidget(PaneStyle::label(QStringLiteral("Meeting titles are pre-filled from your current calendar event."),
                                           Text::caption, Tint::secondary, content));
        return;
    }
    QLabel* hint = PaneStyle::label(
        QStringLiteral("Connect Google Calendar in Vesk Planner to pre-fill meeting titles while recording."),
        Text::caption, Tint::secondary, content);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto* connectButton = new QPushButton(QStringLiteral("Connect Google Calendar in Vesk"), content);
    connectButton->setObjectName(QStringLiteral("connectCalendar"));
    // An address that does not form a page of the service's own host opens nothing.
    connect(connectButton, &QPushButton::clicked, this, [] {
        if (const auto url =
                MainWindowRules::webLink(AppSettings::apiBaseURL(), QLatin1String(MainWindowRules::plannerPath)))
            QDesktopServices::openUrl(*url);
    });
    layout->addWidget(connectButton, 0, Qt::AlignLeft);
}

}  // namespace vesk
