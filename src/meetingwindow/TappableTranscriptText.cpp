#include "meetingwindow/TappableTranscriptText.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <cmath>

namespace vesk {

const QString TappableTranscriptText::fixActionTitle = QStringLiteral("Fix a misheard phrase\u2026");
const QString TappableTranscriptText::copyActionTitle = QStringLiteral("Copy");

TappableTranscriptText::TappableTranscriptText(const QString& text, const QFont& font, const QColor& color,
                                               FixRequested onFixRequested, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(color)
    , m_onFixRequested(std::move(onFixRequested))
    , m_layout(std::make_unique<TranscriptTextLayout>(text, font))
{
    setFont(font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int TappableTranscriptText::heightForWidth(int width) const
{
    return int(std::ceil(m_layout->sizeThatFits(double(width)).height()));
}

QSize TappableTranscriptText::sizeHint() const
{
    const QSizeF oneRow = m_layout->sizeThatFits(std::nullopt);
    return {int(std::ceil(oneRow.width())), int(std::ceil(oneRow.height()))};
}

QSize TappableTranscriptText::minimumSizeHint() const
{
    return {0, heightForWidth(width())};
}

void TappableTranscriptText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_layout->paint(painter, QRectF(rect()), m_color);
}

std::unique_ptr<QMenu> TappableTranscriptText::wordMenu(QObject* context, const QString& word, const QString& text,
                                                        FixRequested onFixRequested)
{
    auto menu = std::make_unique<QMenu>();
    menu->addAction(fixActionTitle, context, [word, onFixRequested = std::move(onFixRequested)] {
        if (onFixRequested)
            onFixRequested(TranscriptTextLayout::fixRequestText(word));
    });
    menu->addAction(copyActionTitle, context, [text] { QApplication::clipboard()->setText(text); });
    return menu;
}

std::unique_ptr<QMenu> TappableTranscriptText::menuForWord(qsizetype index)
{
    const QStringList& words = m_layout->wordList();
    const QString word = index >= 0 && index < words.size() ? words[index] : QString();
    return wordMenu(this, word, m_text, [this, index](const QString&) { requestFix(index); });
}

void TappableTranscriptText::requestFix(qsizetype index) const
{
    const QStringList& words = m_layout->wordList();
    if (index < 0 || index >= words.size() || !m_onFixRequested)
        return;
    m_onFixRequested(TranscriptTextLayout::fixRequestText(words[index]));
}

void TappableTranscriptText::contextMenuEvent(QContextMenuEvent* event)
{
    const std::optional<qsizetype> index = m_layout->wordAt(QRectF(rect()), QPointF(event->pos()));
    if (!index)
        return;
    menuForWord(*index)->exec(event->globalPos());
}

}  // namespace vesk
