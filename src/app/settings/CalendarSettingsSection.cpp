#include "app/settings/CalendarSettingsSection.h"

#include "app/mainwindow/MainWindowRules.h"
#include "widgets/PaneStyle.h"
#include "config/AppSettings.h"
#include "meeting/account/CalendarFeed.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

using PaneStyle::Text;

// A block of the section that is shown or hidden as a whole.
QVBoxLayout* calendarBlock(QWidget* block)
{
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

}  // namespace

CalendarSettingsSection::CalendarSettingsSection(CalendarFeed& calendar, QWidget* parent)
    : QWidget(parent), m_calendar(calendar)
{
    auto* layout = calendarBlock(this);
    m_notKnownYet = PaneStyle::label(QString(), Text::caption, Tint::orange, this);
    m_notKnownYet->setObjectName(QStringLiteral("calendarNotKnownYet"));
    m_notKnownYet->setWordWrap(true);
    layout->addWidget(m_notKnownYet);
    m_connected = new QWidget(this);
    QVBoxLayout* connected = calendarBlock(m_connected);
    connected->addWidget(PaneStyle::symbolLine(QString::fromUtf8(PaneStyle::checkmarkSymbol),
                                               QStringLiteral("Google Calendar connected"), Text::body, Tint::green,
                                               QStringLiteral("calendarConnected"), m_connected));
    connected->addWidget(PaneStyle::label(QStringLiteral("Meeting titles are pre-filled from your current calendar event."),
                                          Text::caption, Tint::secondary, m_connected));
    layout->addWidget(m_connected);

    m_notConnected = new QWidget(this);
    QVBoxLayout* notConnected = calendarBlock(m_notConnected);
    QLabel* hint = PaneStyle::label(
        QStringLiteral("Connect Google Calendar in Vesk Planner to pre-fill meeting titles while recording."),
        Text::caption, Tint::secondary, m_notConnected);
    hint->setWordWrap(true);
    notConnected->addWidget(hint);
    auto* connectButton = new QPushButton(QStringLiteral("Connect Google Calendar in Vesk"), m_notConnected);
    connectButton->setObjectName(QStringLiteral("connectCalendar"));
    // An address that does not form a page of the service's own host opens nothing.
    connect(connectButton, &QPushButton::clicked, this, [] {
        if (const auto url =
                MainWindowRules::webLink(AppSettings::apiBaseURL(), QLatin1String(MainWindowRules::plannerPath)))
            QDesktopServices::openUrl(*url);
    });
    notConnected->addWidget(connectButton, 0, Qt::AlignLeft);
    layout->addWidget(m_notConnected);

    connect(&m_calendar, &CalendarFeed::calendarConnectionChanged, this, &CalendarSettingsSection::follow);
    connect(&m_calendar, &CalendarFeed::notKnownYetLineChanged, this, &CalendarSettingsSection::follow);
    follow();
}

void CalendarSettingsSection::follow()
{
    const CalendarConnection connection = m_calendar.calendarConnection();
    const std::optional<QString> notKnownYet = connection == CalendarConnection::notKnownYet
        ? m_calendar.notKnownYetLine()
        : std::nullopt;
    m_notKnownYet->setText(notKnownYet.value_or(QString()));
    m_notKnownYet->setVisible(notKnownYet.has_value());
    m_connected->setVisible(connection == CalendarConnection::connected);
    m_notConnected->setVisible(connection == CalendarConnection::notConnected);
}

}  // namespace vesk
