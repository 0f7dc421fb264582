#pragma once

#include "app/tray/FloatingRecordingIndicatorView.h"
#include "meeting/session/TranscriptionSession.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <optional>

namespace vesk {


// Owns the floating recording capsule: builds it on the first show and keeps it for the life of the process,
// remembers where the user left it (in memory only: the first show of a run uses the top-right corner), and hands
// a click to the transcript window's opener.
class FloatingRecordingIndicatorController : public QObject {
    Q_OBJECT
public:
    // Distance of the first position from the right and top edges of the primary screen's available area.
    static constexpr int defaultInset = 24;

    explicit FloatingRecordingIndicatorController(QObject* parent = nullptr);
    ~FloatingRecordingIndicatorController() override;
    static FloatingRecordingIndicatorController& shared();

    // Set by the window opener; a click before it is set does nothing.
    std::function<void()> openTranscript;

    void show(TranscriptionSession* session);
    void hide();

    FloatingRecordingIndicatorView* panel() const { return m_panel; }
    const std::optional<QPoint>& savedOrigin() const { return m_savedOrigin; }
    TranscriptionSession* boundSession() const { return m_boundSession; }
    bool isShown() const;

    // The first position on a screen area: top-right, `defaultInset` in from both edges.
    static QPoint defaultOrigin(const QRect& availableArea, const QSize& panelSize);

private:
    void makePanel();
    void handleTap();

    QPointer<FloatingRecordingIndicatorView> m_panel;
    std::optional<QPoint> m_savedOrigin;
    QPointer<TranscriptionSession> m_boundSession;
    bool m_placed = false;
};

}  // namespace vesk
