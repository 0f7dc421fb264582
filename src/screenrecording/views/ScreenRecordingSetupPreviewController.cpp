#include "screenrecording/views/ScreenRecordingSetupPreviewController.h"

#include "screenrecording/views/ScreenSetupPreviewView.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace vesk {

const QString ScreenRecordingSetupPreviewController::loadingText = QStringLiteral("Loading preview…");
const QString ScreenRecordingSetupPreviewController::unavailableText =
    QStringLiteral("Preview unavailable — you can still start recording.");

ScreenRecordingSetupPreviewController::ScreenRecordingSetupPreviewController(ScreenCaptureRecorder& recorder,
                                                                             Clock& clock, QObject* parent)
    : QObject(parent), m_recorder(recorder), m_clock(clock)
{
}

ScreenRecordingSetupPreviewController::~ScreenRecordingSetupPreviewController()
{
    if (m_refreshLoop)
        m_refreshLoop->cancel();
}

void ScreenRecordingSetupPreviewController::setPreviewView(ScreenSetupPreviewView* view)
{
    m_view = view;
}

ScreenSetupPreviewView* ScreenRecordingSetupPreviewController::previewView() const
{
    return m_view;
}

double ScreenRecordingSetupPreviewController::displayScale(double pixelWidth, double frameWidth)
{
    if (!(frameWidth > 0))
        return largestScale;
    return std::min(pixelWidth / frameWidth, largestScale);
}

QSize ScreenRecordingSetupPreviewController::snapshotSize(const CaptureDisplay& display, double scale)
{
    scale = std::min(scale, largestScale);
    double width = std::trunc(display.frame.width() * scale);
    double height = std::trunc(display.frame.height() * scale);
    const double longer = std::max(width, height);
    if (longer > longestSnapshotEdge) {
        width = std::floor(width * longestSnapshotEdge / longer);
        height = std::floor(height * longestSnapshotEdge / longer);
    }
    int evenWidth = int(width);
    int evenHeight = int(height);
    evenWidth -= evenWidth % 2;
    evenHeight -= evenHeight % 2;
    return {std::max(evenWidth, smallestSnapshot.width()), std::max(evenHeight, smallestSnapshot.height())};
}

QCoro::Task<> ScreenRecordingSetupPreviewController::activate(CaptureDisplay display, bool wantsCamera)
{
    QPointer<ScreenRecordingSetupPreviewController> self(this);
    m_wantsCamera = wantsCamera;
    if (m_view)
        m_view->setCameraEnabled(wantsCamera);
    if (m_activeDisplayID == display.displayID && m_refreshLoop)
        co_return;
    const quint64 activation = ++m_activation;
    auto cancelling = cancelRefresh();
    co_await cancelling;
    if (!self || activation != m_activation)
        co_return;
    m_activeDisplayID = display.displayID;
    if (m_view)
        m_view->showStatus(loadingText);
    auto first = captureSnapshot(display);
    co_await first;
    // A later activation or a stop while the first still was taken owns the loop now.
    if (!self || activation != m_activation)
        co_return;
    if (m_refreshLoop)
        m_refreshLoop->cancel();
    CancellationToken token;
    m_refreshLoop = token;
    refreshLoop(self, token);
}

QCoro::Task<> ScreenRecordingSetupPreviewController::stop()
{
    QPointer<ScreenRecordingSetupPreviewController> self(this);
    ++m_activation;
    auto cancelling = cancelRefresh();
    co_await cancelling;
    if (!self)
        co_return;
    if (m_view && m_view->isCameraEnabled())
        m_view->setCameraEnabled(false);
    m_activeDisplayID.reset();
    m_wantsCamera = false;
    auto settle = m_clock.sleepFor(settleAfterStop);
    co_await settle;
}

QCoro::Task<> ScreenRecordingSetupPreviewController::cancelRefresh()
{
    if (m_refreshLoop) {
        m_refreshLoop->cancel();
        m_refreshLoop.reset();
    }
    QPointer<ScreenRecordingSetupPreviewController> self(this);
    for (int step = 0; step < inFlightPollSteps && m_isRefreshing; ++step) {
        auto pause = m_clock.sleepFor(inFlightPollStep);
        co_await pause;
        if (!self)
            co_return;
    }
}

QCoro::Task<> ScreenRecordingSetupPreviewController::refreshLoop(QPointer<ScreenRecordingSetupPreviewController> self,
                                                                 CancellationToken token)
{
    while (self && !token.isCancelled()) {
        auto pause = self->m_clock.sleepFor(refreshInterval, token);
        co_await pause;
        if (!self || token.isCancelled() || !self->m_activeDisplayID)
            co_return;
        QList<CaptureDisplay> displays;
        try {
            auto query = self->m_recorder.shareableDisplays();
            QList<CaptureDisplay> listed = co_await query;
            displays = listed;
        } catch (const std::exception&) {
            // A desktop that cannot be asked this time only skips the round.
        }
        if (!self || token.isCancelled() || !self->m_activeDisplayID)
            co_return;
        const quint32 wanted = *self->m_activeDisplayID;
        const auto found = std::find_if(displays.cbegin(), displays.cend(),
                                        [wanted](const CaptureDisplay& d) { return d.displayID == wanted; });
        if (found == displays.cend())
            continue;
        const CaptureDisplay display = *found;
        auto still = self->captureSnapshot(display);
        co_await still;
    }
}

QCoro::Task<> ScreenRecordingSetupPreviewController::captureSnapshot(CaptureDisplay display)
{
    if (m_isRefreshing)
        co_return;
    m_isRefreshing = true;
    QPointer<ScreenRecordingSetupPreviewController> self(this);
    const QSize size = snapshotSize(display, displayScale(display.frame.width(), display.frame.width()));
    QImage image;
    try {
        auto grab = m_recorder.snapshot(display, size);
        QImage grabbed = co_await grab;
        image = grabbed;
    } catch (const std::exception&) {
        image = QImage();  // shown as unavailable below; the last still stays
    }
    if (!self)
        co_return;
    // A still of a display that is no longer the one shown (another was chosen while it was taken) is dropped.
    if (m_view && m_activeDisplayID == display.displayID) {
        if (image.isNull()) {
            m_view->showStatus(unavailableText);
        } else {
            m_view->setSnapshot(image);
            m_view->hideStatus();
        }
    }
    m_isRefreshing = false;
}

}  // namespace vesk
