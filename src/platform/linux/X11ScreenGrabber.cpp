#include "platform/linux/X11ScreenGrabber.h"

#include "core/Error.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11WindowExclusion.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <algorithm>

namespace vesk {

struct X11ScreenGrabber::Shm {
    XShmSegmentInfo info{};
    XImage* image = nullptr;
    bool attached = false;
};

namespace {

constexpr int kBytesPerPixel = 4;

Display* openOwnDisplay()
{
    X11Connection::prepareThreads();
    return XOpenDisplay(nullptr);
}

// Draws one premultiplied ARGB pixel over a BGRA one.
void blend(uchar* target, unsigned long argb)
{
    const unsigned alpha = (argb >> 24) & 0xff;
    if (alpha == 0)
        return;
    const unsigned colour[3] = {unsigned(argb & 0xff), unsigned((argb >> 8) & 0xff), unsigned((argb >> 16) & 0xff)};
    for (int c = 0; c < 3; ++c)
        target[c] = uchar(std::min(255u, colour[c] + target[c] * (255 - alpha) / 255));
}

}  // namespace

X11ScreenGrabber::X11ScreenGrabber() = default;

X11ScreenGrabber::~X11ScreenGrabber()
{
    close();
}

void X11ScreenGrabber::close()
{
    m_exclusion.reset();
    if (m_shm) {
        if (m_shm->attached && m_display)
            XShmDetach(m_display, &m_shm->info);
        if (m_shm->image)
            XDestroyImage(m_shm->image);
        if (m_shm->info.shmaddr)
            shmdt(m_shm->info.shmaddr);
        m_shm.reset();
    }
    if (m_display)
        XCloseDisplay(m_display);
    m_display = nullptr;
}

bool X11ScreenGrabber::open(const QRect& frame, const QList<quint32>& excludedWindows)
{
    close();
    m_frame = frame;
    m_display = openOwnDisplay();
    if (!m_display) {
        m_error = QStringLiteral("No X display is reachable.");
        return false;
    }
    if (!XShmQueryExtension(m_display)) {
        m_error = QStringLiteral("The X server offers no shared-memory pictures.");
        return false;
    }
    const int screen = DefaultScreen(m_display);
    if (DefaultDepth(m_display, screen) < 24) {
        m_error = QStringLiteral("The X screen has fewer than 24 bits of colour.");
        return false;
    }
    m_shm = std::make_unique<Shm>();
    m_shm->image = XShmCreateImage(m_display, DefaultVisual(m_display, screen), DefaultDepth(m_display, screen),
                                   ZPixmap, nullptr, &m_shm->info, unsigned(frame.width()), unsigned(frame.height()));
    if (!m_shm->image || m_shm->image->bits_per_pixel != 32) {
        m_error = QStringLiteral("The X server's pictures are not 32 bits per pixel.");
        return false;
    }
    // Readable by this user alone, and removed once both sides have attached.
    m_shm->info.shmid = shmget(IPC_PRIVATE, size_t(m_shm->image->bytes_per_line) * size_t(frame.height()), IPC_CREAT | 0600);
    if (m_shm->info.shmid < 0) {
        m_error = QStringLiteral("No shared memory for the screen picture.");
        return false;
    }
    m_shm->info.shmaddr = m_shm->image->data = static_cast<char*>(shmat(m_shm->info.shmid, nullptr, 0));
    m_shm->info.readOnly = False;
    m_shm->attached = XShmAttach(m_display, &m_shm->info) != 0;
    XSync(m_display, False);
    shmctl(m_shm->info.shmid, IPC_RMID, nullptr);
    if (!m_shm->attached) {
        m_error = QStringLiteral("The X server could not attach the screen picture.");
        return false;
    }
    int eventBase = 0;
    int errorBase = 0;
    if (!XFixesQueryExtension(m_display, &eventBase, &errorBase))
        m_error = QStringLiteral("No pointer image (XFixes missing).");
    m_exclusion = std::make_unique<X11WindowExclusion>(m_display, excludedWindows);
    if (!m_exclusion->error().isEmpty())
        m_error = m_exclusion->error();
    return true;
}

bool X11ScreenGrabber::grab(GrabbedPicture& picture)
{
    if (!m_display || !m_shm)
        return false;
    if (!XShmGetImage(m_display, DefaultRootWindow(m_display), m_shm->image, m_frame.x(), m_frame.y(), AllPlanes))
        return false;
    m_exclusion->repaint(reinterpret_cast<uchar*>(m_shm->image->data), m_shm->image->bytes_per_line, m_frame);
    drawPointer();
    picture.pixels = reinterpret_cast<const uchar*>(m_shm->image->data);
    picture.width = m_frame.width();
    picture.height = m_frame.height();
    picture.stride = m_shm->image->bytes_per_line;
    return true;
}

void X11ScreenGrabber::drawPointer()
{
    XFixesCursorImage* cursor = XFixesGetCursorImage(m_display);
    if (!cursor)
        return;
    const int left = cursor->x - cursor->xhot - m_frame.x();
    const int top = cursor->y - cursor->yhot - m_frame.y();
    auto* bits = reinterpret_cast<uchar*>(m_shm->image->data);
    for (int row = 0; row < cursor->height; ++row) {
        const int y = top + row;
        if (y < 0 || y >= m_frame.height())
            continue;
        for (int column = 0; column < cursor->width; ++column) {
            const int x = left + column;
            if (x < 0 || x >= m_frame.width())
                continue;
            blend(bits + y * m_shm->image->bytes_per_line + x * kBytesPerPixel, cursor->pixels[row * cursor->width + column]);
        }
    }
    XFree(cursor);
}

QList<CaptureDisplay> X11ScreenGrabber::monitors()
{
    Display* display = openOwnDisplay();
    if (!display)
        throw Error(QStringLiteral("No X display is reachable (DISPLAY=%1).").arg(qEnvironmentVariable("DISPLAY")));
    const Window root = DefaultRootWindow(display);
    QList<CaptureDisplay> result;
    int count = 0;
    int eventBase = 0;
    int errorBase = 0;
    XRRMonitorInfo* monitors =
        XRRQueryExtension(display, &eventBase, &errorBase) ? XRRGetMonitors(display, root, True, &count) : nullptr;
    for (int i = 0; monitors && i < count; ++i) {
        CaptureDisplay entry;
        entry.displayID = quint32(monitors[i].name);
        entry.frame = QRect(monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height);
        if (char* name = XGetAtomName(display, monitors[i].name)) {
            entry.name = QString::fromLocal8Bit(name);
            XFree(name);
        }
        if (monitors[i].primary)
            result.prepend(entry);
        else
            result.append(entry);
    }
    if (monitors)
        XRRFreeMonitors(monitors);
    if (result.isEmpty()) {
        const int screen = DefaultScreen(display);
        result.append({1, QRect(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)), QStringLiteral("Screen")});
    }
    XCloseDisplay(display);
    return result;
}

}  // namespace vesk
