#pragma once

#include <QWidget>

namespace vesk {

class CalendarFeed;

// The settings' "Calendar" rows: whether the service's calendar connection is present, and otherwise a button
// to the web application's planner, where the user connects the calendar. Both are made once and shown as the
// connection comes and goes.
class CalendarSettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit CalendarSettingsSection(CalendarFeed& calendar, QWidget* parent = nullptr);

private:
    void follow();

    CalendarFeed& m_calendar;
    QWidget* m_connected = nullptr;
    QWidget* m_notConnected = nullptr;
};

}  // namespace vesk
