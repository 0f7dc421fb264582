#pragma once

#include "core/Cancellation.h"
#include "core/Clock.h"
#include "platform/ScreenCaptureRecorder.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <optional>

namespace vesk {

class ScreenSetupPreviewView;

// Keeps a still of the display about to be recorded in the setup card's view: one snapshot at once, then one
// every 2 seconds after the previous one finished, never two at a time. GUI thread.
class ScreenRecordingSetupPreviewController : public QObject {
    Q_OBJECT
public:
    static const QString loadingText;
    static const QString unavailableText;
    static constexpr Clock::Duration refreshInterval{2000};
    static constexpr Clock::Duration settleAfterStop{250};
    static constexpr Clock::Duration inFlightPollStep{50};
    static constexpr int inFlightPollSteps = 40;
    static constexpr int longestSnapshotEdge = 960;
    static constexpr QSize smallestSnapshot{320, 180};
    static constexpr double largestScale = 2.0;

    ScreenRecordingSetupPreviewController(ScreenCaptureRecorder& recorder, Clock& clock, QObject* parent = nullptr);
    ~ScreenRecordingSetupPreviewController() override;

    // Shows `display`; with the same display already shown only the camera choice is applied.
    QCoro::Task<> activate(CaptureDisplay display, bool wantsCamera);
    // Ends the refresh and the camera; returns after the 250 ms settle on the clock. The last still stays.
    QCoro::Task<> stop();
    std::optional<quint32> activeDisplayID() const { return m_activeDisplayID; }
    bool wantsCamera() const { return m_wantsCamera; }
    bool isRefreshing() const { return m_isRefreshing; }
    bool hasRefreshLoop() const { return m_refreshLoop.has_value(); }

    // The view that shows the stills; set by the view itself.
    void setPreviewView(ScreenSetupPreviewView* view);
    ScreenSetupPreviewView* previewView() const;

    // Pixels per point of a display: its width in pixels over the width of its frame, 2 when the frame has no
    // width, never above 2. On X11 a display's frame is in pixels, so this is 1.
    static double displayScale(double pixelWidth, double frameWidth);
    // The still's size for a display whose frame is in points, at `scale` pixels per point: at most 960 on the
    // longer side, even, at least 320 x 180.
    static QSize snapshotSize(const CaptureDisplay& display, double scale);

private:
    QCoro::Task<> cancelRefresh();
    QCoro::Task<> captureSnapshot(CaptureDisplay display);
    static QCoro::Task<> refreshLoop(QPointer<ScreenRecordingSetupPreviewController> self, CancellationToken token);

    ScreenCaptureRecorder& m_recorder;
    Clock& m_clock;
    QPointer<ScreenSetupPreviewView> m_view;
    std::optional<quint32> m_activeDisplayID;
    bool m_wantsCamera = false;
    std::optional<CancellationToken> m_refreshLoop;
    bool m_isRefreshing = false;
    // Counts activations and stops, so that an activation overtaken while it waited starts no loop.
    quint64 m_activation = 0;
};

}  // namespace vesk
