#pragma once

#include "core/Cancellation.h"
#include "dictation/views/FloatingPanel.h"
#include "meeting/TranscriptionSession.h"

#include <QPoint>
#include <QPointer>
#include <functional>

class QLabel;
class QVariantAnimation;

namespace vesk {

// The dot of the recording capsule: red while the meeting records (or its model loads), blue while it is finished,
// orange while paused, grey otherwise; it swells and fades while recording or finishing.
class RecordingDot : public QWidget {
    Q_OBJECT
public:
    static constexpr int diameter = 10;
    static constexpr int pulseMilliseconds = 900;
    static constexpr qreal pulseScale = 1.15;
    static constexpr qreal pulseOpacity = 0.55;

    explicit RecordingDot(QWidget* parent = nullptr);
    void setState(bool isRecording, bool isProcessing, bool isPaused);
    QColor colour() const;
    bool isPulsing() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_isRecording = false;
    bool m_isProcessing = false;
    bool m_isPaused = false;
    QVariantAnimation* m_pulse = nullptr;
};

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
    RecordingDot* dot() const { return m_dot; }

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
    RecordingDot* m_dot = nullptr;
    QLabel* m_text = nullptr;
    std::optional<QPoint> m_pressOffset;
    bool m_dragged = false;
    CancellationToken m_tickToken;
};

}  // namespace vesk
