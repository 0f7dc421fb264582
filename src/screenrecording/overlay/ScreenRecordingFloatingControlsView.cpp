#include "screenrecording/overlay/ScreenRecordingFloatingControlsView.h"

#include "core/LinuxWording.h"
#include "widgets/DrawnSymbol.h"
#include "widgets/PulsingDot.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace vesk {

namespace {

constexpr int kSpacing = 10;
constexpr int kSideMargin = 12;
constexpr int kTopMargin = 8;
constexpr int kButtonSize = 22;
constexpr int kSymbolSize = 11;
constexpr int kTimeMinimumWidth = 44;
constexpr int kTimePointSize = 12;
const QColor kBarColour(246, 246, 246);
const QColor kSymbolColour(40, 40, 40);
const QColor kRecordingRed(255, 59, 48);
const QColor kPausedOrange(255, 149, 0);

QIcon pauseSymbol()
{
    return QIcon(drawnSymbol(kSymbolSize, [](QPainter& painter) {
        painter.setBrush(kSymbolColour);
        painter.drawRect(QRectF(1.5, 1, 3, 9));
        painter.drawRect(QRectF(6.5, 1, 3, 9));
    }));
}

QIcon playSymbol()
{
    return QIcon(drawnSymbol(kSymbolSize, [](QPainter& painter) {
        painter.setBrush(kSymbolColour);
        painter.drawPolygon(QPolygonF({QPointF(2, 1), QPointF(10, 5.5), QPointF(2, 10)}));
    }));
}

QIcon stopSymbol()
{
    return QIcon(drawnSymbol(kSymbolSize, [](QPainter& painter) {
        painter.setBrush(kRecordingRed);
        painter.drawRoundedRect(QRectF(1, 1, 9, 9), 1.5, 1.5);
    }));
}

QToolButton* symbolButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(kButtonSize, kButtonSize);
    button->setIconSize(QSize(kSymbolSize, kSymbolSize));
    return button;
}

}  // namespace

ScreenRecordingFloatingControlsView::ScreenRecordingFloatingControlsView(QWidget* parent)
    : QWidget(parent),
      m_dot(new PulsingDot(QEasingCurve::InOutSine, this)),
      m_time(new QLabel(this)),
      m_pauseResume(symbolButton(this)),
      m_stop(symbolButton(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(kTimePointSize);
    font.setWeight(QFont::DemiBold);
    m_time->setFont(font);
    m_time->setMinimumWidth(kTimeMinimumWidth);
    m_time->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_time->setStyleSheet(QStringLiteral("color: #1d1d1f;"));
    m_stop->setIcon(stopSymbol());
    m_stop->setToolTip(LinuxWording::apply(QStringLiteral("Stop")));
    m_stop->setAccessibleName(m_stop->toolTip());

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kSideMargin, kTopMargin, kSideMargin, kTopMargin);
    row->setSpacing(kSpacing);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    row->addWidget(m_time, 1, Qt::AlignVCenter);
    row->addWidget(m_pauseResume, 0, Qt::AlignVCenter);
    row->addWidget(m_stop, 0, Qt::AlignVCenter);

    connect(m_pauseResume, &QToolButton::clicked, this, &ScreenRecordingFloatingControlsView::pauseResumeClicked);
    connect(m_stop, &QToolButton::clicked, this, &ScreenRecordingFloatingControlsView::stopClicked);
    setElapsedSeconds(0);
    refreshPauseResume();
}

QString ScreenRecordingFloatingControlsView::timeText(int seconds)
{
    const int minutes = seconds / 60;
    return QString::asprintf("%02d:%02d", minutes, seconds - minutes * 60);
}

void ScreenRecordingFloatingControlsView::setElapsedSeconds(int seconds)
{
    m_elapsedSeconds = seconds;
    m_time->setText(timeText(seconds));
}

void ScreenRecordingFloatingControlsView::setPaused(bool paused)
{
    if (paused == m_isPaused)
        return;
    m_isPaused = paused;
    refreshPauseResume();
}

void ScreenRecordingFloatingControlsView::refreshPauseResume()
{
    m_dot->setColour(m_isPaused ? kPausedOrange : kRecordingRed);
    m_dot->setPulsing(!m_isPaused);
    m_pauseResume->setIcon(m_isPaused ? playSymbol() : pauseSymbol());
    m_pauseResume->setToolTip(LinuxWording::apply(m_isPaused ? QStringLiteral("Resume") : QStringLiteral("Pause")));
    m_pauseResume->setAccessibleName(m_pauseResume->toolTip());
}

void ScreenRecordingFloatingControlsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kBarColour);
    painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
}

void ScreenRecordingFloatingControlsView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragOffset = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void ScreenRecordingFloatingControlsView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragOffset && (event->buttons() & Qt::LeftButton))
        window()->move(event->globalPosition().toPoint() - *m_dragOffset);
}

void ScreenRecordingFloatingControlsView::mouseReleaseEvent(QMouseEvent*)
{
    m_dragOffset.reset();
}

}  // namespace vesk
