#include "app/settings/UsageSettingsSection.h"

#include "widgets/PaneStyle.h"
#include "meeting/TranscriptionSession.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>

namespace vesk {

UsageSettingsSection::UsageSettingsSection(TranscriptionSession& session, QWidget* parent)
    : RebuildingPane(parent), m_session(session)
{
    connect(&m_session, &TranscriptionSession::usageSummaryChanged, this, &RebuildingPane::scheduleRebuild);
}

double UsageSettingsSection::fraction(const VeskUsageSummary& usage)
{
    const double cap = static_cast<double>(usage.limits.max_duration_seconds_per_month);
    if (cap <= 0)
        return 0;
    return std::clamp(static_cast<double>(usage.duration_seconds) / cap, 0.0, 1.0);
}

void UsageSettingsSection::build(QWidget* content, QVBoxLayout* layout)
{
    const std::optional<QString> text = m_session.usageSummaryText();
    const std::optional<VeskUsageSummary>& usage = m_session.usageSummary();
    if (!text || !usage)
        return;
    QLabel* line = PaneStyle::label(*text, PaneStyle::Text::callout, Tint::primary, content);
    line->setObjectName(QStringLiteral("usageText"));
    layout->addWidget(line);
    auto* bar = new QProgressBar(content);
    bar->setObjectName(QStringLiteral("usageBar"));
    bar->setRange(0, barSteps);
    bar->setTextVisible(false);
    bar->setValue(static_cast<int>(fraction(*usage) * barSteps));
    layout->addWidget(bar);
}

}  // namespace vesk
