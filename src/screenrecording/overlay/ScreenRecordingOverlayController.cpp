#include "screenrecording/overlay/ScreenRecordingOverlayController.h"

#include "core/LinuxWording.h"
#include "screenrecording/overlay/OverlayPanel.h"
#include "screenrecording/overlay/ScreenOutlineView.h"
#include "screenrecording/overlay/ScreenRecordingFloatingControlsView.h"
#include "screenrecording/overlay/ScreenRecordingOverlayLayout.h"
#include "screenrecording/widgets/WebcamBubble.h"

#include <QGuiApplication>
#include <QMediaDevices>
#include <QScreen>

namespace vesk {

namespace Layout = ScreenRecordingOverlayLayout;

ScreenRecordingOverlayController::ScreenRecordingOverlayController(QObject* parent) : ScreenRecordingOverlay(parent) {}

ScreenRecordingOverlayController::~ScreenRecordingOverlayController()
{
    hideAll();
}

QString ScreenRecordingOverlayController::unavailableReason()
{
    // The panels are kept out of the recording by the X server; elsewhere they would be filmed.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return {};
    return QStringLiteral("The recording overlay needs an X11 session.");
}

QScreen* ScreenRecordingOverlayController::screenForDisplay(const CaptureDisplay& display)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    QList<Layout::ScreenEntry> entries;
    for (QScreen* screen : screens)
        entries.append({screen->name(), screen->geometry()});
    const int index = Layout::screenIndexForDisplay(entries, display);
    return index >= 0 ? screens[index] : nullptr;
}

void ScreenRecordingOverlayController::show(const CaptureDisplay& display, int elapsedSeconds, bool isPaused,
                                            bool withWebcam)
{
    QScreen* screen = screenForDisplay(display);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    showOutline(screen);
    showControls(screen, elapsedSeconds, isPaused);
    if (withWebcam)
        showWebcam(screen);
    else
        hideWebcam();
}

void ScreenRecordingOverlayController::showOutline(QScreen* screen)
{
    if (!m_outlinePanel)
        m_outlinePanel = new OverlayPanel(new ScreenOutlineView(Layout::outlineBorderWidth), OverlayPanel::Input::passedThrough);
    const QRect frame = screen->geometry();
    m_outlinePanel->place(frame, Layout::outlineRing(frame.size(), Layout::outlineBorderWidth));
    m_outlinePanel->present();
}

void ScreenRecordingOverlayController::showControls(QScreen* screen, int elapsedSeconds, bool isPaused)
{
    if (!m_controlsPanel) {
        auto* view = new ScreenRecordingFloatingControlsView;
        connect(view, &ScreenRecordingFloatingControlsView::pauseResumeClicked, this,
                &ScreenRecordingOverlay::pauseResumeRequested);
        connect(view, &ScreenRecordingFloatingControlsView::stopClicked, this, &ScreenRecordingOverlay::stopRequested);
        m_controlsPanel = new OverlayPanel(view, OverlayPanel::Input::taken);
    }
    updateControls(elapsedSeconds, isPaused);
    const QRect geometry = Layout::controlsRect(screen->availableGeometry());
    m_controlsPanel->place(geometry, Layout::roundedShape(geometry.size(), ScreenRecordingFloatingControlsView::cornerRadius));
    m_controlsPanel->present();
}

void ScreenRecordingOverlayController::updateControls(int elapsedSeconds, bool isPaused)
{
    if (ScreenRecordingFloatingControlsView* view = controls()) {
        view->setElapsedSeconds(elapsedSeconds);
        view->setPaused(isPaused);
    }
}

void ScreenRecordingOverlayController::showWebcam(QScreen* screen)
{
    if (!m_webcamPanel) {
        const QList<QCameraDevice> cameras = m_cameras.value_or(QMediaDevices::videoInputs());
        auto* bubble = new WebcamBubble(Layout::webcamDiameter, Layout::webcamBorderWidth);
        // The bubble is recorded with the screen: without a picture it says why rather than film a black circle.
        bubble->setMessages({LinuxWording::apply(QStringLiteral("Waiting for camera\u2026")),
                             LinuxWording::apply(QStringLiteral("Camera could not be opened")),
                             LinuxWording::apply(QStringLiteral("No camera found"))});
        bubble->start(WebcamBubble::chooseCamera(cameras));
        m_webcamPanel = new OverlayPanel(bubble, OverlayPanel::Input::taken);
    }
    const QRect geometry = Layout::webcamRect(screen->availableGeometry());
    m_webcamPanel->place(geometry, QRegion(QRect(QPoint(0, 0), geometry.size()), QRegion::Ellipse));
    m_webcamPanel->present();
}

void ScreenRecordingOverlayController::hideWebcam()
{
    drop(m_webcamPanel);
}

void ScreenRecordingOverlayController::hideAll()
{
    drop(m_outlinePanel);
    drop(m_controlsPanel);
    hideWebcam();
}

void ScreenRecordingOverlayController::drop(QPointer<OverlayPanel>& panel)
{
    if (!panel)
        return;
    panel->withdraw();
    // Its view's signals go with it: a button of an earlier take reaches nobody.
    delete panel.data();
    panel.clear();
}

QList<quint32> ScreenRecordingOverlayController::excludedWindowNumbers() const
{
    QList<quint32> numbers;
    for (const OverlayPanel* panel : {m_outlinePanel.data(), m_controlsPanel.data()}) {
        if (panel && panel->isVisible())
            numbers.append(quint32(panel->winId()));
    }
    return numbers;
}

OverlayPanel* ScreenRecordingOverlayController::outlinePanel() const
{
    return m_outlinePanel.data();
}

OverlayPanel* ScreenRecordingOverlayController::controlsPanel() const
{
    return m_controlsPanel.data();
}

bool ScreenRecordingOverlayController::hasCamera() const
{
    return WebcamBubble::chooseCamera(m_cameras.value_or(QMediaDevices::videoInputs())).has_value();
}

OverlayPanel* ScreenRecordingOverlayController::webcamPanel() const
{
    return m_webcamPanel.data();
}

ScreenRecordingFloatingControlsView* ScreenRecordingOverlayController::controls() const
{
    return m_controlsPanel ? static_cast<ScreenRecordingFloatingControlsView*>(m_controlsPanel->content()) : nullptr;
}

WebcamBubble* ScreenRecordingOverlayController::webcam() const
{
    return m_webcamPanel ? static_cast<WebcamBubble*>(m_webcamPanel->content()) : nullptr;
}

}  // namespace vesk
