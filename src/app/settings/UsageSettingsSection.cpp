#include "app/settings/UsageSettingsSection.h"

#include "widgets/PaneStyle.h"
#include "meeting/account/SessionAccount.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>

namespace vesk {

UsageSettingsSection::UsageSettingsSection(SessionAccount& account, QWidget* parent)
    : QWidget(parent), m_account(account)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_line = PaneStyle::label(QString(), PaneStyle::Text::callout, Tint::primary, this);
    m_line->setObjectName(QStringLiteral("usageText"));
    layout->addWidget(m_line);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("usageBar"));
    m_bar->setRange(0, barSteps);
    m_bar->setTextVisible(false);
    layout->addWidget(m_bar);
    connect(&m_account, &SessionAccount::usageSummaryChanged, this, &UsageSettingsSection::follow);
    follow();
}

double UsageSettingsSection::fraction(const VeskUsageSummary& usage)
{
    const double cap = static_cast<double>(usage.limits.max_duration_seconds_per_month);
    if (cap <= 0)
        return 0;
    return std::clamp(static_cast<double>(usage.duration_seconds) / cap, 0.0, 1.0);
}

void UsageSettingsSection::follow()
{
    const std::optional<QString> text = m_account.usageSummaryText();
    const std::optional<VeskUsageSummary>& usage = m_account.usageSummary();
    const bool known = text && usage;
    m_line->setVisible(known);
    m_bar->setVisible(known);
    if (!known)
        return;
    m_line->setText(*text);
    m_bar->setValue(static_cast<int>(fraction(*usage) * barSteps));
}

}  // namespace vesk
