#include "app/mainwindow/ActivityPane.h"

#include "app/mainwindow/MainWindowServices.h"

#include "app/mainwindow/MainWindowState.h"
#include "widgets/PaneStyle.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace vesk {

namespace {

const QString kSampleAppRow = QStringLiteral("App");
const QString kSampleWindowRow = QStringLiteral("Window");
const QString kSampleDomainRow = QStringLiteral("Domain");
const QString kSampleCapturedRow = QStringLiteral("Captured");

}  // namespace

ActivityPane::ActivityPane(ActivityTrackingState& activity, MainWindowPanes& panes, QWidget* parent)
    : QWidget(parent), m_activity(activity)
{
    // The settings below the sample are taller than the window at its usual size, and their wrapped texts ask for
    // height by width, which only a scroll area gives them: without it the buttons are squeezed to slivers.
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    frame->addWidget(scroll);
    auto* page = new QWidget(scroll);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    m_sample = new QGroupBox(QStringLiteral("Latest sample"), page);
    m_sample->setObjectName(QStringLiteral("latestSample"));
    m_rows = new QFormLayout(m_sample);
    m_rows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (const QString& name : {kSampleAppRow, kSampleWindowRow, kSampleDomainRow, kSampleCapturedRow}) {
        QLabel* value = PaneStyle::label(QString(), PaneStyle::Text::body, Tint::primary, m_sample);
        value->setObjectName(QStringLiteral("sample-") + name);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_rows->addRow(name, value);
        m_values.insert(name, value);
    }
    outer->addWidget(m_sample);
    m_settingsSection = panes.activitySettings();
    if (m_settingsSection)
        outer->addWidget(m_settingsSection);
    outer->addStretch(1);
    scroll->setWidget(page);
    showSample();
    connect(&m_activity, &ActivityTrackingState::changed, this, &ActivityPane::showSample);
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
    QList<std::pair<QString, QString>> rows{{kSampleAppRow, sample.appName}};
    if (!sample.windowTitle.isEmpty() && sample.windowTitle != sample.appName)
        rows.append({kSampleWindowRow, sample.windowTitle});
    if (sample.domain)
        rows.append({kSampleDomainRow, *sample.domain});
    rows.append({kSampleCapturedRow, timeOfDay(sample.capturedAt, locale)});
    return rows;
}

void ActivityPane::showSample()
{
    const auto& sample = m_activity.lastSample();
    m_sample->setVisible(sample.has_value());
    if (!sample)
        return;
    const QList<std::pair<QString, QString>> rows = sampleRows(*sample);
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        const auto shown = std::find_if(rows.cbegin(), rows.cend(), [&](const auto& row) { return row.first == it.key(); });
        m_rows->setRowVisible(it.value(), shown != rows.cend());
        if (shown != rows.cend())
            it.value()->setText(shown->second);
    }
}

}  // namespace vesk
