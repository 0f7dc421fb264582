#include "app/mainwindow/ActivityPane.h"

#include "app/mainwindow/MainWindowState.h"
#include "widgets/PaneStyle.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

namespace vesk {

ActivityPane::ActivityPane(ActivityTrackingState& activity, const std::function<QWidget*()>& settingsSection,
                           QWidget* parent)
    : RebuildingPane(parent), m_activity(activity)
{
    if (settingsSection)
        m_settingsSection = settingsSection();
    // The settings stay below the rebuilt sample, never rebuilt or moved themselves: what the user is typing
    // there keeps its focus when a sample arrives.
    auto* outer = static_cast<QVBoxLayout*>(layout());
    if (m_settingsSection)
        outer->addWidget(m_settingsSection);
    outer->addStretch(1);
    connect(&m_activity, &ActivityTrackingState::changed, this, &RebuildingPane::scheduleRebuild);
}

QString ActivityPane::timeOfDay(const QDateTime& time, const QLocale& locale)
{
    // The long format adds the zone; the short one may drop the seconds. Keep the long one without the zone.
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return locale.toString(time.toLocalTime().time(), format.trimmed());
}

QList<std::pair<QString, QString>> ActivityPane::sampleRows(const ActivitySample& sample, const QLocale& locale)
{
    QList<std::pair<QString, QString>> rows{{QStringLiteral("App"), sample.appName}};
    if (!sample.windowTitle.isEmpty() && sample.windowTitle != sample.appName)
        rows.append({QStringLiteral("Window"), sample.windowTitle});
    if (sample.domain)
        rows.append({QStringLiteral("Domain"), *sample.domain});
    rows.append({QStringLiteral("Captured"), timeOfDay(sample.capturedAt, locale)});
    return rows;
}

void ActivityPane::build(QWidget* content, QVBoxLayout* layout)
{
    if (const auto& sample = m_activity.lastSample()) {
        auto* group = new QGroupBox(QStringLiteral("Latest sample"), content);
        group->setObjectName(QStringLiteral("latestSample"));
        auto* form = new QFormLayout(group);
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        for (const auto& [name, value] : sampleRows(*sample)) {
            QLabel* valueLabel = PaneStyle::label(value, PaneStyle::Text::body, Tint::primary, group);
            valueLabel->setObjectName(QStringLiteral("sample-") + name);
            valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            form->addRow(name, valueLabel);
        }
        layout->addWidget(group);
    }
}

}  // namespace vesk
