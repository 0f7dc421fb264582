#include "app/mainwindow/RecentDictationCard.h"

#include "dictation/DictationHistoryStore.h"
#include "widgets/PaneStyle.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

using PaneStyle::Text;

constexpr int kRowTextLines = 2;
constexpr int kSpacing = 10;
constexpr int kRowSpacing = 8;

}  // namespace

// One dictation: its first lines and a button that copies all of it.
class RecentDictationRow : public QWidget {
public:
    explicit RecentDictationRow(QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(kRowSpacing);
        m_text = PaneStyle::label(QString(), Text::caption, Tint::primary, this);
        m_text->setObjectName(QStringLiteral("dictationText"));
        m_text->setWordWrap(true);
        // A word longer than the row (a pasted address, a run without blanks) is cut at the row's edge instead of
        // widening Home beyond its window, which would push the quick actions out of sight.
        m_text->setSizePolicy(QSizePolicy::Ignored, m_text->sizePolicy().verticalPolicy());
        m_text->setMaximumHeight(QFontMetrics(m_text->font()).lineSpacing() * kRowTextLines);
        m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        layout->addWidget(m_text, 1, Qt::AlignTop);
        auto* copy = new QToolButton(this);
        copy->setObjectName(QStringLiteral("copyButton"));
        copy->setIcon(QIcon::fromTheme(QStringLiteral("edit-copy")));
        copy->setText(QStringLiteral("Copy"));
        copy->setToolTip(QStringLiteral("Copy"));
        copy->setAutoRaise(true);
        connect(copy, &QToolButton::clicked, this, [this] { RecentDictationCard::copyText(m_whole); });
        layout->addWidget(copy, 0, Qt::AlignTop);
    }

    void fill(const DictationEntry& entry)
    {
        m_whole = entry.text;
        m_text->setText(entry.text);
    }

private:
    QLabel* m_text;
    QString m_whole;
};

RecentDictationCard::RecentDictationCard(DictationHistoryStore* store, Select select, QWidget* parent)
    : QWidget(parent), m_store(store), m_select(std::move(select))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_card = PaneStyle::homeCard(this);
    auto* cardLayout = static_cast<QVBoxLayout*>(m_card->layout());
    cardLayout->setSpacing(kSpacing);
    outer->addWidget(m_card);

    auto* heading = new QHBoxLayout;
    heading->addWidget(PaneStyle::label(QStringLiteral("Recent dictation"), Text::headline, Tint::primary, m_card));
    heading->addStretch(1);
    auto* seeAll = new QToolButton(m_card);
    seeAll->setText(QStringLiteral("See all"));
    seeAll->setFont(PaneStyle::font(Text::caption));
    seeAll->setAutoRaise(true);
    connect(seeAll, &QToolButton::clicked, this, [this] { m_select(MainWindowSection::dictation); });
    heading->addWidget(seeAll);
    cardLayout->addLayout(heading);
    m_rows = std::make_unique<RowColumn<RecentDictationRow>>(
        cardLayout, [this] { return new RecentDictationRow(m_card); }, cardLayout->count());

    showEntries();
    if (m_store)
        connect(m_store, &DictationHistoryStore::entriesChanged, this, &RecentDictationCard::showEntries);
}

RecentDictationCard::~RecentDictationCard() = default;

void RecentDictationCard::copyText(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear(QClipboard::Clipboard);
    clipboard->setText(text, QClipboard::Clipboard);
}

void RecentDictationCard::showEntries()
{
    const QList<DictationEntry> entries = m_store ? m_store->recentEntries() : QList<DictationEntry>();
    // Shown again only if it was hidden here: a card never hidden shows with the pane that holds it.
    if (entries.isEmpty())
        hide();
    else if (isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide))
        show();
    m_rows->fill(entries);
}

}  // namespace vesk
