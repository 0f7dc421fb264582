#pragma once

#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QWidget>

class QFormLayout;
class QGroupBox;
class QLabel;

namespace vesk {

class ActivityTrackingState;
class MainWindowPanes;
struct ActivitySample;

// The activity section: the values of the tracker's last sample, and below them the activity tracking settings.
// It only reads; every setting belongs to the embedded settings section. The sample's rows are made once and
// follow the tracker's changes in place, so nothing below them (the settings' fields, their focus) is disturbed.
class ActivityPane : public QWidget {
    Q_OBJECT
public:
    // `panes` makes the embedded settings; they are made once and sit below the sample.
    ActivityPane(ActivityTrackingState& activity, MainWindowPanes& panes, QWidget* parent = nullptr);

    // The labelled rows of a sample, in order: "App", then "Window" and "Domain" when they apply, "Captured".
    static QList<std::pair<QString, QString>> sampleRows(const ActivitySample& sample, const QLocale& locale = QLocale());
    // The time of day in the locale's standard style with seconds and without a date or zone.
    static QString timeOfDay(const QDateTime& time, const QLocale& locale);

private:
    void showSample();

    ActivityTrackingState& m_activity;
    QGroupBox* m_sample = nullptr;
    QFormLayout* m_rows = nullptr;
    QHash<QString, QLabel*> m_values;  // by row name
    QPointer<QWidget> m_settingsSection;
};

}  // namespace vesk
