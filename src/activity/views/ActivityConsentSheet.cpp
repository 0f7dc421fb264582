#include "activity/views/ActivityConsentSheet.h"

#include "activity/ActivityTrackingService.h"
#include "activity/views/ActivityTrackingConsentView.h"
#include "widgets/SessionSheet.h"

#include <QDialog>

namespace vesk {

ActivityConsentSheet& ActivityConsentSheet::of(ActivityTrackingService& activity)
{
    if (auto* existing = activity.findChild<ActivityConsentSheet*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new ActivityConsentSheet(activity);
}

ActivityConsentSheet::ActivityConsentSheet(ActivityTrackingService& activity) : QObject(&activity), m_activity(activity)
{
    connect(&m_activity, &ActivityTrackingService::showConsentSheetChanged, this, &ActivityConsentSheet::sync);
}

void ActivityConsentSheet::attach(QWidget* section)
{
    ActivityTrackingService* activity = &m_activity;
    m_sheets.append(new SessionSheet(section, {[activity] { return activity->showConsentSheet(); },
                                               [activity](bool shown) { activity->setShowConsentSheet(shown); },
                                               [activity] { return new ActivityTrackingConsentView(*activity); }, 0}));
    sync();
}

QDialog* ActivityConsentSheet::dialog() const
{
    for (const QPointer<SessionSheet>& sheet : m_sheets)
        if (sheet && sheet->dialog())
            return sheet->dialog();
    return nullptr;
}

SessionSheet* ActivityConsentSheet::chooseHost() const
{
    SessionSheet* visible = nullptr;
    SessionSheet* any = nullptr;
    for (const QPointer<SessionSheet>& sheet : m_sheets) {
        if (!sheet)
            continue;
        auto* host = qobject_cast<QWidget*>(sheet->parent());
        if (host->isVisible() && host->isActiveWindow())
            return sheet;
        if (!visible && host->isVisible())
            visible = sheet;
        if (!any)
            any = sheet;
    }
    return visible ? visible : any;
}

void ActivityConsentSheet::sync()
{
    m_sheets.removeAll(nullptr);
    if (!m_activity.showConsentSheet()) {
        for (const QPointer<SessionSheet>& sheet : m_sheets)
            sheet->sync();
        return;
    }
    if (dialog())
        return;
    if (SessionSheet* host = chooseHost())
        host->sync();
}

}  // namespace vesk
