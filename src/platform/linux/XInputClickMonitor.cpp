#include "platform/linux/XInputClickMonitor.h"

#include "platform/linux/X11Connection.h"

#include <QLoggingCategory>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace vesk {

Q_LOGGING_CATEGORY(lcClicks, "ClickCapture", QtInfoMsg)

namespace {

constexpr int kFirstWheelButton = 4;
constexpr int kLastWheelButton = 7;

}  // namespace

XInputClickMonitor::XInputClickMonitor(QObject* parent) : PointerClickMonitor(parent) {}

XInputClickMonitor::~XInputClickMonitor()
{
    stop();
}

bool XInputClickMonitor::isClickButton(int button)
{
    return button > 0 && (button < kFirstWheelButton || button > kLastWheelButton);
}

QString XInputClickMonitor::unavailableReason() const
{
    if (X11Connection::isWaylandSession())
        return QStringLiteral("Clicks need an X11 session: on Wayland this desktop does not let applications see "
                              "clicks in other windows.");
    if (!X11Connection::shared().display())
        return QStringLiteral("Clicks need an X11 display, and none is reachable.");
    if (const QString missing = X11Connection::shared().xinput2Missing(); !missing.isEmpty())
        return missing;
    return m_reason;
}

bool XInputClickMonitor::start()
{
    stop();
    if (const QString reason = unavailableReason(); !reason.isEmpty()) {
        qCWarning(lcClicks).noquote() << "Click monitor unavailable:" << reason;
        return false;
    }
    m_registered = X11Connection::shared().addRootInputListener(*this, {XI_RawButtonPress});
    if (!m_registered) {
        m_reason = X11Connection::shared().xinput2Missing();
        return false;
    }
    m_reason.clear();
    return true;
}

void XInputClickMonitor::stop()
{
    if (m_registered) {
        X11Connection::shared().removeRootInputListener(*this);
        m_registered = false;
    }
}

void XInputClickMonitor::handleInputEvent(XEvent& event)
{
    onPress(static_cast<const XIRawEvent*>(event.xcookie.data)->detail, event.xcookie.display);
}

void XInputClickMonitor::onPress(int button, void* connection)
{
    if (!isClickButton(button))
        return;
    auto* display = static_cast<Display*>(connection);
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned int modifiers = 0;
    // The pointer has not moved since the press unless the user moved it within a round trip.
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY, &modifiers))
        return;
    const QPoint position(rootX, rootY);
    QMetaObject::invokeMethod(this, [this, position] { emit clicked(position); }, Qt::QueuedConnection);
}

}  // namespace vesk
