#pragma once

#include "widgets/RebuildingPane.h"

#include <QLocale>
#include <QPointer>
#include <functional>

namespace vesk {

class ActivityTrackingState;
struct ActivitySample;

// The activity section: the values of the tracker's last sample, and below them the activity tracking settings.
// It only reads; every setting belongs to the embedded settings section.
class ActivityPane : public RebuildingPane {
    Q_OBJECT
public:
    // `settingsSection` makes the embedded settings; it is made once and sits below the rebuilt sample.
    ActivityPane(ActivityTrackingState& activity, const std::function<QWidget*()>& settingsSection,
                 QWidget* parent = nullptr);

    // The labelled rows of a sample, in order: "App", then "Window" and "Domain" when they apply, "Captured".
    static QList<std::pair<QString, QString>> sampleRows(const ActivitySample& sample, const QLocale& locale = QLocale());
    // The time of day in the locale's standard style with seconds and without a date or zone.
    static QString timeOfDay(const QDateTime& time, const QLocale& locale);

protected:
    void build(QWidget* content, QVBoxLayout* layout) override;

private:
    ActivityTrackingState& m_activity;
    QPointer<QWidget> m_settingsSection;
};

}  // namespace vesk
