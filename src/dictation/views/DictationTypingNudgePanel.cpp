#include "dictation/views/DictationTypingNudgePanel.h"

#include <QLabel>
#include <QPushButton>

namespace vesk {

namespace {

constexpr QSize kPanelSize{360, 88};
constexpr int kCornerRadius = 14;
constexpr int kBackgroundAlpha = 199;
const QRect kLabelFrame{14, 14, 332, 34};
const QRect kDictateFrame{14, 54, 110, 24};
const QRect kDismissFrame{132, 54, 72, 24};

QPushButton* answerButton(const QString& text, const QRect& frame, QWidget* panel)
{
    auto* button = new QPushButton(text, panel);
    button->setGeometry(frame);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

DictationTypingNudgePanel::DictationTypingNudgePanel(QWidget* parent)
    : FloatingPanel(parent), m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("DictationTypingNudgePanel"));
    setFixedSize(kPanelSize);
    setBackground(QColor(0, 0, 0, kBackgroundAlpha), kCornerRadius);
    setStyleSheet(QStringLiteral("QLabel { color: white; font-size: 12pt; font-weight: 500; }"));
    m_label->setGeometry(kLabelFrame);
    m_label->setWordWrap(true);
    connect(answerButton(QStringLiteral("Start dictating"), kDictateFrame, this), &QPushButton::clicked, this,
            &DictationTypingNudgePanel::dictateClicked);
    connect(answerButton(QStringLiteral("Not now"), kDismissFrame, this), &QPushButton::clicked, this,
            &DictationTypingNudgePanel::dismissClicked);
}

void DictationTypingNudgePanel::setText(const QString& text)
{
    m_label->setText(text);
}

QString DictationTypingNudgePanel::text() const
{
    return m_label->text();
}

}  // namespace vesk
