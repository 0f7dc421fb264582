#include "dictation/views/DictationHistoryView.h"

#include "dictation/views/DictationHistoryRowView.h"
#include "dictation/views/DictationHistoryTexts.h"
#include "dictation/views/TextStyle.h"

#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vesk {

namespace {

QLabel* styledLabel(const QString& text, TextStyle style, bool secondary, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(fontFor(style));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (secondary) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, secondaryTextColour(palette));
        label->setPalette(palette);
    }
    return label;
}

}  // namespace

DictationHistoryView::DictationHistoryView(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(minimumViewSize);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(spacing);
    layout->addWidget(styledLabel(DictationHistoryTexts::title(), TextStyle::headline, false, this));
    layout->addWidget(styledLabel(DictationHistoryTexts::note(), TextStyle::caption, true, this));

    m_link = new QLabel(this);
    m_link->setFont(fontFor(TextStyle::caption));
    m_link->setTextFormat(Qt::RichText);
    connect(m_link, &QLabel::linkActivated, this, [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
    m_link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    layout->addWidget(m_link);

    m_content = new QStackedWidget(this);
    m_empty = styledLabel(DictationHistoryTexts::emptyText(), TextStyle::subheadline, true, m_content);
    m_empty->setAlignment(Qt::AlignCenter);
    m_content->addWidget(m_empty);

    auto* scroll = new QScrollArea(m_content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::StyledPanel);
    auto* list = new QWidget(scroll);
    m_rowsLayout = new QVBoxLayout(list);
    m_rowsLayout->addStretch(1);
    scroll->setWidget(list);
    m_content->addWidget(scroll);
    layout->addWidget(m_content, 1);

    refreshLink();
}

void DictationHistoryView::setRows(const DictationHistoryRows& rows)
{
    // Rows are kept by id, so an upload's outcome updates its row in place.
    QHash<QString, DictationHistoryRowView*> kept;
    QList<DictationHistoryRowView*> order;
    for (const DictationHistoryRow& row : rows) {
        if (kept.contains(row.id))
            continue;
        DictationHistoryRowView* view = m_rowsById.take(row.id);
        if (view)
            view->setRow(row);
        else
            view = new DictationHistoryRowView(row);
        kept.insert(row.id, view);
        order.append(view);
    }
    qDeleteAll(m_rowsById);
    m_rowsById = kept;
    m_rowOrder = order;
    for (int i = 0; i < order.size(); ++i)
        m_rowsLayout->insertWidget(i, order[i]);
    m_content->setCurrentIndex(order.isEmpty() ? 0 : 1);
}

void DictationHistoryView::setSignedIn(bool signedIn)
{
    if (signedIn == m_signedIn)
        return;
    m_signedIn = signedIn;
    refreshLink();
}

void DictationHistoryView::setApiBaseUrl(const QString& apiBaseUrl)
{
    if (apiBaseUrl == m_apiBaseUrl)
        return;
    m_apiBaseUrl = apiBaseUrl;
    refreshLink();
}

QList<DictationHistoryRowView*> DictationHistoryView::rowViews() const
{
    return m_rowOrder;
}

bool DictationHistoryView::showsEmptyText() const
{
    return m_content->currentWidget() == m_empty;
}

void DictationHistoryView::refreshLink()
{
    const auto url = DictationHistoryTexts::webHistoryUrl(m_signedIn, m_apiBaseUrl);
    m_link->setVisible(url.has_value());
    m_link->setText(url ? QStringLiteral("<a href=\"%1\">%2</a>")
                              .arg(url->toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                   DictationHistoryTexts::linkText().toHtmlEscaped())
                        : QString());
}

}  // namespace vesk
