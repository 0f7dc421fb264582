#include "app/tray/FloatingRecordingIndicatorView.h"

#include "app/tray/MenuBarStyle.h"
#include "core/Async.h"
#include "meeting/TranscriptionSession.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace vesk {

namespace {
using namespace std::chrono_literals;
constexpr auto indicatorTickPeriod = 1s;
constexpr int fontPixelSize = 10;
constexpr qreal cornerRadius = 10;
const QColor capsule(0x2c, 0x2c, 0x2e, 0xe6);

}  // namespace

RecordingDot::RecordingDot(QWidget* parent) : QWidget(parent)
{
    setFixedSize(diameter + 4, diameter + 4);
    m_pulse = new QVariantAnimation(this);
    m_pulse->setStartValue(0.0);
    m_pulse->setKeyValueAt(0.5, 1.0);
    m_pulse->setEndValue(0.0);
    // One swell and one return make a cycle, each of the pulse's length.
    m_pulse->setDuration(2 * pulseMilliseconds);
    m_pulse->setEasingCurve(QEasingCurve::InOutQuad);
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void RecordingDot::setState(bool isRecording, bool isProcessing, bool isPaused)
{
    m_isRecording = isRecording;
    m_isProcessing = isProcessing;
    m_isPaused = isPaused;
    const bool pulse = isRecording || isProcessing;
    if (pulse && m_pulse->state() != QAbstractAnimation::Running)
        m_pulse->start();
    else if (!pulse)
        m_pulse->stop();
    update();
}

QColor RecordingDot::colour() const
{
    if (m_isRecording)
        return MenuBarStyle::systemRed;
    if (m_isProcessing)
        return MenuBarStyle::systemBlue;
    if (m_isPaused)
        return MenuBarStyle::systemOrange;
    return MenuBarStyle::secondaryGrey;
}

bool RecordingDot::isPulsing() const
{
    return m_pulse->state() == QAbstractAnimation::Running;
}

void RecordingDot::paintEvent(QPaintEvent*)
{
    const qreal phase = isPulsing() ? m_pulse->currentValue().toReal() : 0.0;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setOpacity(1.0 - phase * (1.0 - pulseOpacity));
    QColor fill = colour();
    painter.setBrush(fill);
    const qreal radius = diameter / 2.0 * (1.0 + phase * (pulseScale - 1.0));
    painter.drawEllipse(QRectF(rect()).center(), radius, radius);
}

FloatingRecordingIndicatorView::FloatingRecordingIndicatorView(std::function<void()> onTap, QWidget* parent)
    : FloatingPanel(parent), m_onTap(std::move(onTap))
{
    setFixedSize(width, height);
    setBackground(capsule, cornerRadius);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(8);
    m_dot = new RecordingDot(this);
    m_text = new QLabel(this);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(fontPixelSize);
    font.setWeight(QFont::Medium);
    m_text->setFont(font);
    m_text->setFixedWidth(textWidth);
    row->addStretch();
    row->addWidget(m_dot);
    row->addWidget(m_text);
    row->addStretch();
}

FloatingRecordingIndicatorView::~FloatingRecordingIndicatorView()
{
    m_tickToken.cancel();
}

void FloatingRecordingIndicatorView::bind(TranscriptionSession* session)
{
    m_tickToken.cancel();
    disconnect(m_statusConnection);
    m_session = session;
    if (!session)
        return;
    m_statusConnection = connect(session, &TranscriptionSession::statusChanged, this,
                                 &FloatingRecordingIndicatorView::refresh);
    refresh();
    m_tickToken = CancellationToken();
    MenuBarStyle::runEvery(indicatorTickPeriod, this, m_tickToken, [this] { refresh(); });
}

QString FloatingRecordingIndicatorView::text() const
{
    return m_text->text();
}

void FloatingRecordingIndicatorView::refresh()
{
    if (!m_session)
        return;
    const auto kind = m_session->status().kind();
    const bool processing = kind == SessionStatus::Kind::processing;
    m_dot->setState(m_session->isRecording(), processing, kind == SessionStatus::Kind::paused);
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, processing ? QColor(0xae, 0xae, 0xb2) : QColor(Qt::white));
    m_text->setPalette(palette);
    m_text->setText(processing ? QStringLiteral("Finishing\u2026") : m_session->elapsedTimeText());
}

void FloatingRecordingIndicatorView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressOffset = event->globalPosition().toPoint() - pos();
    m_dragged = false;
}

void FloatingRecordingIndicatorView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressOffset)
        return;
    const QPoint target = event->globalPosition().toPoint() - *m_pressOffset;
    if (!m_dragged && (target - pos()).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragged = true;
    move(target);
}

void FloatingRecordingIndicatorView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressOffset)
        return;
    m_pressOffset.reset();
    if (!m_dragged && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

void FloatingRecordingIndicatorView::moveEvent(QMoveEvent* event)
{
    FloatingPanel::moveEvent(event);
    emit moved(pos());
}

}  // namespace vesk
