#include "app/mainwindow/TodayTaskRow.h"

#include "widgets/PaneStyle.h"
#include "app/mainwindow/TodayRules.h"
#include "app/mainwindow/TodayStore.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

using PaneStyle::Text;

constexpr int kRowSpacing = 10;
constexpr int kRowInset = 8;
constexpr int kSymbolWidth = 18;
constexpr int kTextSpacing = 4;
constexpr int kBadgeSpacing = 8;
constexpr int kTitleLines = 2;

void limitLines(QLabel* label, int lines)
{
    label->setWordWrap(lines > 1);
    label->setMaximumHeight(QFontMetrics(label->font()).lineSpacing() * lines);
}

QLabel* priorityBadge(const QString& priority, QWidget* parent)
{
    QLabel* badge = PaneStyle::label(TodayRules::priorityLabel(priority), Text::caption2, Tint::primary, parent);
    badge->setObjectName(QStringLiteral("priorityBadge"));
    QColor fill = PaneStyle::colour(Tint::secondary, parent->palette());
    fill.setAlphaF(0.12);
    badge->setStyleSheet(QStringLiteral("QLabel#priorityBadge { background-color: rgba(%1, %2, %3, %4); "
                                        "border-radius: 7px; padding: 2px 6px; }")
                             .arg(fill.red())
                             .arg(fill.green())
                             .arg(fill.blue())
                             .arg(fill.alpha()));
    return badge;
}

}  // namespace

TodayTaskRow::TodayTaskRow(const VeskTodayTask& task, const QString& apiBaseURL, QWidget* parent)
    : QWidget(parent), m_task(task)
{
    setObjectName(QStringLiteral("taskRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, kRowInset, 0, kRowInset);
    row->setSpacing(kRowSpacing);

    auto* symbol = new QLabel(this);
    symbol->setObjectName(task.overdue ? QStringLiteral("overdueSymbol") : QStringLiteral("openSymbol"));
    symbol->setFixedWidth(kSymbolWidth);
    symbol->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    symbol->setFont(PaneStyle::font(Text::body));
    // An open circle, or a warning mark for an overdue task.
    symbol->setText(task.overdue ? QString::fromUtf8(PaneStyle::warningSymbol) : QStringLiteral("\u25CB"));
    PaneStyle::setTint(symbol, task.overdue ? Tint::orange : Tint::secondary);
    row->addWidget(symbol, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(kTextSpacing);
    QLabel* title = PaneStyle::label(task.title, Text::callout, Tint::primary, this);
    title->setObjectName(QStringLiteral("taskTitle"));
    title->setFont(PaneStyle::font(Text::callout, QFont::Medium));
    limitLines(title, kTitleLines);
    texts->addWidget(title);
    if (const QString context = TodayRules::contextLine(task); !context.isEmpty()) {
        QLabel* line = PaneStyle::label(context, Text::caption, Tint::secondary, this);
        line->setObjectName(QStringLiteral("contextLine"));
        limitLines(line, 1);
        texts->addWidget(line);
    }
    auto* badges = new QHBoxLayout;
    badges->setSpacing(kBadgeSpacing);
    if (const std::optional<QString> due = TodayRules::dueText(task)) {
        QLabel* dueLabel = PaneStyle::label(*due, Text::caption2, task.overdue ? Tint::orange : Tint::secondary, this);
        dueLabel->setObjectName(QStringLiteral("dueText"));
        badges->addWidget(dueLabel);
    }
    badges->addWidget(priorityBadge(task.priority, this));
    badges->addStretch(1);
    texts->addLayout(badges);
    row->addLayout(texts, 1);

    if (const std::optional<QUrl> url =
            task.detail_path ? TodayStore::webURL(*task.detail_path, apiBaseURL) : std::nullopt) {
        auto* link = new QToolButton(this);
        link->setObjectName(QStringLiteral("taskLink"));
        link->setAutoRaise(true);
        link->setText(QStringLiteral("\u2197"));
        link->setFont(PaneStyle::font(Text::caption));
        link->setToolTip(QStringLiteral("Open in Vesk"));
        connect(link, &QToolButton::clicked, this, [target = *url] { QDesktopServices::openUrl(target); });
        row->addWidget(link, 0, Qt::AlignTop);
    }
}

}  // namespace vesk
