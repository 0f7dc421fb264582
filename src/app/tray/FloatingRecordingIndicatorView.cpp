#include "app/tray/FloatingRecordingIndicatorView.h"

#include "app/tray/MenuBarStyle.h"
#include "core/Async.h"
#include "meeting/session/TranscriptionSession.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace vesk {

namespace {
using namespace std::chrono_literals;
constexpr auto indicatorTickPeriod = 1s;
constexpr int fontPixelSize = 10;
constexpr qreal cornerRadius = 10;
const QColor capsule(0x2c, 0x2c, 0x2e, 0xe6);

QColor dotColour(bool isRecording, bool isProcessing, bool isPaused)
{
    if (isRecording)
        return MenuBarStyle::systemRed;
    if (isProcessing)
        return MenuBarStyle::systemBlue;
    if (isPaused)
        return MenuBarStyle::systemOrange;
    return MenuBarStyle::secondaryGrey;
}

}  // namespace

FloatingRecordingIndicatorView::FloatingRecordingIndicatorView(std::function<void()> onTap, QWidget* parent)
    : FloatingPanel(parent), m_onTap(std::move(onTap))
{
    setFixedSize(width, height);
    setBackground(capsule, cornerRadius);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(8);
    m_dot = new PulsingDot(QEasingCurve::InOutQuad, this);
    m_dot->setColour(dotColour(false, false, false));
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
    const bool recording = m_session->isRecording();
    m_dot->setColour(dotColour(recording, processing, kind == SessionStatus::Kind::paused));
    m_dot->setPulsing(recording || processing);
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
