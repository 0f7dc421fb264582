#pragma once

#include "core/Cancellation.h"
#include "widgets/FloatingPanel.h"
#include "widgets/PulsingDot.h"
#include "meeting/session/TranscriptionSession.h"

#include <QPoint>
#include <QPointer>
#include <functional>

class QLabel;

namespace vesk {

// The capsule that floats above every window while a meeting is captured or finished: the dot and the elapsed
// time, or "Finishing…". Dragged, it moves; clicked without a drag, it calls `onTap`. It never takes the keyboard
// focus. The dot and the text follow the session's status, and the elapsed time is redrawn once a second.
class FloatingRecordingIndicatorView : public FloatingPanel {
    Q_OBJECT
public:
    static constexpr int width = 168;
    static constexpr int height = 36;
    static constexpr int textWidth = 72;

    explicit FloatingRecordingIndicatorView(std::function<void()> onTap, QWidget* parent = nullptr);
    ~FloatingRecordingIndicatorView() override;

    // The session shown; none leaves the last texts and stops the clock.
    void bind(TranscriptionSession* session);
    QString text() const;
    // Red while the meeting records (or its model loads), blue while it is finished, orange while paused, grey
    // otherwise; it pulses while recording or finishing.
    PulsingDot* dot() const { return m_dot; }

signals:
    // The capsule was moved, by a drag or by the program.
    void moved(QPoint origin);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void refresh();

    std::function<void()> m_onTap;
    QPointer<TranscriptionSession> m_session;
    QMetaObject::Connection m_statusConnection;
    PulsingDot* m_dot = nullptr;
    QLabel* m_text = nullptr;
    std::optional<QPoint> m_pressOffset;
    bool m_dragged = false;
    CancellationToken m_tickToken;
};

}  // namespace vesk
