#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QDialog;

namespace vesk {

class ActivityTrackingService;
class SessionSheet;

// The consent sheet of one tracking service, shown while the service asks for it. Every activity settings
// section of the service is a place it may open over; as the settings form and the main window's activity pane
// each hold a section, one sheet is opened, over the section the user is looking at (in the active window when
// several are on screen), never one per section.
class ActivityConsentSheet : public QObject {
    Q_OBJECT
public:
    // The sheet of `activity`, made on first use and kept as long as the service.
    static ActivityConsentSheet& of(ActivityTrackingService& activity);

    // A section it may open over, for as long as the section lives; opens at once when the service asks already.
    void attach(QWidget* section);
    // The open sheet; null while closed.
    QDialog* dialog() const;

private:
    explicit ActivityConsentSheet(ActivityTrackingService& activity);
    void sync();
    SessionSheet* chooseHost() const;

    ActivityTrackingService& m_activity;
    QList<QPointer<SessionSheet>> m_sheets;
};

}  // namespace vesk
