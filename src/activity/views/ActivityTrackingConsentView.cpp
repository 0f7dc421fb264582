#include "activity/views/ActivityTrackingConsentView.h"

#include "activity/ActivityTrackingService.h"
#include "activity/BrowserAutomationTexts.h"
#include "widgets/PaneStyle.h"
#include "core/LinuxWording.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

using PaneStyle::Text;

constexpr int kMargin = 24;
constexpr int kSpacing = 14;
constexpr auto kCaptured = "\u2714";      // captured once tracking is on
constexpr auto kOnlyOptedIn = "\u25CB";   // captured only after the separate opt-in

QLabel* wrapped(QLabel* label)
{
    label->setWordWrap(true);
    return label;
}

}  // namespace

ActivityTrackingConsentView::ActivityTrackingConsentView(ActivityTrackingService& activity, QWidget* parent)
    : QWidget(parent), m_activity(activity)
{
    setObjectName(QStringLiteral("activityConsent"));
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(kSpacing);

    QLabel* title = PaneStyle::label(QStringLiteral("Activity tracking"), Text::title2, Tint::primary, this);
    title->setFont(PaneStyle::font(Text::title2, QFont::Bold));
    column->addWidget(title);
    column->addWidget(wrapped(PaneStyle::label(
        QStringLiteral("Vesk can log which apps you use to help reconstruct your day. This is metadata only \u2014 no "
                       "audio, screen recording, or keystrokes."),
        Text::body, Tint::secondary, this)));
    const QList<std::pair<const char*, QString>> rows{
        {kCaptured, QStringLiteral("App names and window titles")},
        {kCaptured, QStringLiteral("Browser domains when ") + BrowserAutomationTexts::browserNames(QStringLiteral("or"))
                        + QStringLiteral(" is frontmost")},
        {kOnlyOptedIn, QStringLiteral("Full page URLs only if you opt in later in Settings")},
    };
    for (const auto& [symbol, text] : rows)
        column->addWidget(PaneStyle::symbolLine(QString::fromUtf8(symbol), text, Text::callout, Tint::primary,
                                                QStringLiteral("consentRow"), this));
    column->addWidget(wrapped(PaneStyle::label(
        LinuxWording::apply(QStringLiteral(
            "You can pause tracking anytime, exclude apps or domains, and sign out to stop uploads. A small green badge "
            "on the menu bar star shows when tracking is active.")),
        Text::caption, Tint::secondary, this)));

    m_enable = new QCheckBox(QStringLiteral("Enable activity tracking"), this);
    m_enable->setObjectName(QStringLiteral("enableAfterConsent"));
    column->addWidget(m_enable);

    auto* buttons = new QHBoxLayout;
    m_notNow = new QPushButton(QStringLiteral("Not now"), this);
    m_notNow->setObjectName(QStringLiteral("notNow"));
    m_notNow->setAutoDefault(false);
    m_continue = new QPushButton(QStringLiteral("Continue"), this);
    m_continue->setObjectName(QStringLiteral("continue"));
    // Return presses it wherever the focus is in the sheet.
    m_continue->setDefault(true);
    buttons->addWidget(m_notNow);
    buttons->addStretch(1);
    buttons->addWidget(m_continue);
    column->addLayout(buttons);

    connect(m_notNow, &QPushButton::clicked, this, [this] { finish(false); });
    connect(m_continue, &QPushButton::clicked, this, [this] { finish(true); });
}

void ActivityTrackingConsentView::finish(bool continuing)
{
    if (continuing)
        m_activity.completeConsent(m_enable->isChecked());
    else
        m_activity.declineConsent();
    m_activity.setShowConsentSheet(false);
}

}  // namespace vesk
