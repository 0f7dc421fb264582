#include "app/mainwindow/RecentDictationCard.h"

#include "widgets/PaneStyle.h"
#include "dictation/DictationHistoryStore.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

constexpr int kRowTextLines = 2;
constexpr int kSpacing = 10;
constexpr int kRowSpacing = 8;

}  // namespace

RecentDictationCard::RecentDictationCard(DictationHistoryStore* store, Select select, QWidget* parent)
    : RebuildingPane(parent), m_store(store), m_select(std::move(select))
{
    if (m_store)
        connect(m_store, &DictationHistoryStore::entriesChanged, this, &RebuildingPane::scheduleRebuild);
}

void RecentDictationCard::copyText(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear(QClipboard::Clipboard);
    clipboard->setText(text, QClipboard::Clipboard);
}

void RecentDictationCard::build(QWidget* content, QVBoxLayout* layout)
{
    const bool empty = !m_store || m_store->entries().isEmpty();
    setVisible(!empty);
    if (empty)
        return;
    using PaneStyle::Text;
    QFrame* card = PaneStyle::homeCard(content);
    card->layout()->setSpacing(kSpacing);
    layout->addWidget(card);

    auto* heading = new QHBoxLayout;
    heading->addWidget(PaneStyle::label(QStringLiteral("Recent dictation"), Text::headline, Tint::primary, card));
    heading->addStretch(1);
    auto* seeAll = new QToolButton(card);
    seeAll->setText(QStringLiteral("See all"));
    seeAll->setFont(PaneStyle::font(Text::caption));
    seeAll->setAutoRaise(true);
    connect(seeAll, &QToolButton::clicked, this, [select = m_select] { select(MainWindowSection::dictation); });
    heading->addWidget(seeAll);
    static_cast<QVBoxLayout*>(card->layout())->addLayout(heading);

    for (const DictationEntry& entry : m_store->recentEntries()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(kRowSpacing);
        QLabel* text = PaneStyle::label(entry.text, Text::caption, Tint::primary, card);
        text->setObjectName(QStringLiteral("dictationText"));
        text->setWordWrap(true);
        text->setMaximumHeight(QFontMetrics(text->font()).lineSpacing() * kRowTextLines);
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        row->addWidget(text, 1, Qt::AlignTop);
        auto* copy = new QToolButton(card);
        copy->setObjectName(QStringLiteral("copyButton"));
        copy->setIcon(QIcon::fromTheme(QStringLiteral("edit-copy")));
        copy->setText(QStringLiteral("Copy"));
        copy->setToolTip(QStringLiteral("Copy"));
        copy->setAutoRaise(true);
        connect(copy, &QToolButton::clicked, this, [whole = entry.text] { copyText(whole); });
        row->addWidget(copy, 0, Qt::AlignTop);
        static_cast<QVBoxLayout*>(card->layout())->addLayout(row);
    }
}

}  // namespace vesk
