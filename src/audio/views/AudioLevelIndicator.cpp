#include "audio/views/AudioLevelIndicator.h"

#include "core/TextScale.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <algorithm>

namespace vesk {

namespace {

const QColor signalGreen(48, 184, 80);

QColor secondaryColour(const QPalette& palette)
{
    return palette.color(QPalette::PlaceholderText);
}

constexpr double captionScale = TextScale::of(TextScale::Text::caption);

QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

}  // namespace

class AudioLevelIndicator::Capsule : public QWidget {
public:
    explicit Capsule(AudioLevelIndicator* owner) : QWidget(owner), m_owner(owner)
    {
        setFixedSize(capsuleWidth, capsuleHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setOpacity(m_owner->displayedOpacity());
        painter.setBrush(m_owner->capsuleColour());
        const qreal radius = height() / 2.0;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }

private:
    AudioLevelIndicator* m_owner;
};

AudioLevelIndicator::AudioLevelIndicator(const QString& label, float level, bool isEnabled, QWidget* parent)
    : QWidget(parent), m_level(level)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);

    m_label = new QLabel(label, this);
    QFont font = m_label->font();
    font.setPointSizeF(font.pointSizeF() * captionScale);
    m_label->setFont(font);
    QPalette labelPalette = m_label->palette();
    labelPalette.setColor(QPalette::WindowText, secondaryColour(labelPalette));
    m_label->setPalette(labelPalette);
    m_label->setFixedWidth(labelWidth);
    m_label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    layout->addWidget(m_label, 0, Qt::AlignVCenter);

    m_capsule = new Capsule(this);
    layout->addWidget(m_capsule, 0, Qt::AlignVCenter);
    layout->addStretch(1);

    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(fadeMilliseconds);
    m_fade->setEasingCurve(easeOut());
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_displayedOpacity = value.toDouble();
        m_capsule->update();
    });

    setEnabled(isEnabled);
    refresh(false);
}

QString AudioLevelIndicator::label() const
{
    return m_label->text();
}

void AudioLevelIndicator::setLabel(const QString& label)
{
    m_label->setText(label);
}

void AudioLevelIndicator::setLevel(float level)
{
    if (level == m_level)
        return;
    m_level = level;
    refresh(true);
}

bool AudioLevelIndicator::showsSignal(float level, bool isEnabled)
{
    return isEnabled && level >= audibleLevel;
}

double AudioLevelIndicator::capsuleOpacity(float level, bool isEnabled)
{
    if (!isEnabled)
        return minimumOpacity;
    return std::max(std::min(static_cast<double>(level) * 5.0, 1.0), minimumOpacity);
}

QColor AudioLevelIndicator::capsuleColour() const
{
    if (showsSignal(m_level, isEnabled()))
        return signalGreen;
    QColor idle = secondaryColour(palette());
    idle.setAlphaF(idle.alphaF() * idleColourOpacity);
    return idle;
}

void AudioLevelIndicator::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        refresh(true);
}

void AudioLevelIndicator::refresh(bool animate)
{
    const double target = capsuleOpacity(m_level, isEnabled());
    m_fade->stop();
    if (animate && target != m_displayedOpacity) {
        m_fade->setStartValue(m_displayedOpacity);
        m_fade->setEndValue(target);
        m_fade->start();
    } else {
        m_displayedOpacity = target;
    }
    m_capsule->update();
}

}  // namespace vesk
