#include "app/settings/AboutSettingsSection.h"

#include "widgets/PaneStyle.h"
#include "config/AppSettings.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vesk {

AboutSettingsSection::AboutSettingsSection(QWidget* parent) : QWidget(parent)
{
    using PaneStyle::Text;
    constexpr int kPathLines = 2;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel* version = PaneStyle::label(AppSettings::appVersionString(), Text::caption2, Tint::secondary, this);
    version->setObjectName(QStringLiteral("versionLine"));
    layout->addWidget(version);
    QLabel* path = PaneStyle::label(AppSettings::executablePath(), Text::caption2, Tint::secondary, this);
    path->setObjectName(QStringLiteral("executablePath"));
    path->setWordWrap(true);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    path->setMaximumHeight(QFontMetrics(path->font()).lineSpacing() * kPathLines);
    layout->addWidget(path);
}

}  // namespace vesk
