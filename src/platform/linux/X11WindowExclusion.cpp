#include "platform/linux/X11WindowExclusion.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/shape.h>
#include <cstring>

namespace vesk {

namespace {

constexpr int kBytesPerPixel = 4;
// Naming a window's picture came with version 0.2 of the Composite extension.
constexpr int kCompositeMinorNeeded = 2;
// Deeper than any window manager nests its frames.
constexpr int kMostAncestors = 32;

}  // namespace

X11WindowExclusion::X11WindowExclusion(Display* display, const QList<quint32>& windows)
    : m_display(display), m_windows(windows)
{
    if (!display || windows.isEmpty())
        return;
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = kCompositeMinorNeeded;
    if (!XCompositeQueryExtension(display, &eventBase, &errorBase) || !XCompositeQueryVersion(display, &major, &minor)
        || (major == 0 && minor < kCompositeMinorNeeded)) {
        m_error = QStringLiteral("The X server cannot compose windows (no Composite extension): the recording "
                                 "panels may show in the picture.");
        return;
    }
    if (!XShapeQueryExtension(display, &eventBase, &errorBase)) {
        m_error = QStringLiteral("The X server has no Shape extension: the recording panels may show in the picture.");
        return;
    }
    m_root = DefaultRootWindow(display);
    // Automatic: the server still draws every window on the screen itself, and keeps each one's picture.
    XCompositeRedirectSubwindows(display, m_root, CompositeRedirectAutomatic);

    // The desktop's own background, which the screen no longer shows where windows cover it: a window as large as
    // the screen at the bottom of the stack, drawn with the root's background (so it looks like the desktop),
    // unmanaged and letting every click through to the root.
    const int screen = DefaultScreen(display);
    m_screen = QRect(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen));
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = ParentRelative;
    attributes.override_redirect = True;
    m_background = XCreateWindow(display, m_root, 0, 0, unsigned(m_screen.width()), unsigned(m_screen.height()), 0,
                                 CopyFromParent, InputOutput, CopyFromParent, CWBackPixmap | CWOverrideRedirect,
                                 &attributes);
    XShapeCombineRectangles(display, m_background, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    XLowerWindow(display, m_background);
    XMapWindow(display, m_background);
    // Windows mapped, moved, restacked or gone: the stack is read again for the next picture.
    XSelectInput(display, m_root, SubstructureNotifyMask);
    XSync(display, False);
    m_active = true;
}

X11WindowExclusion::~X11WindowExclusion()
{
    if (!m_active)
        return;
    XDestroyWindow(m_display, m_background);
    XCompositeUnredirectSubwindows(m_display, m_root, CompositeRedirectAutomatic);
    XSync(m_display, False);
}

unsigned long X11WindowExclusion::toplevelOf(unsigned long window) const
{
    // A managed window sits inside the window manager's frame, which is the root's child that stacks.
    for (int depth = 0; depth < kMostAncestors; ++depth) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_display, window, &root, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == m_root || parent == 0)
            return window;
        window = parent;
    }
    return 0;
}

QRegion X11WindowExclusion::excludedRegion(QList<unsigned long>& toplevels) const
{
    QRegion region;
    for (const quint32 id : m_windows) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(m_display, id, &attributes) || attributes.map_state != IsViewable)
            continue;
        int x = 0;
        int y = 0;
        Window child = 0;
        if (!XTranslateCoordinates(m_display, id, m_root, 0, 0, &x, &y, &child))
            continue;
        // Only the pixels the window really covers: the outline is a frame with nothing in its middle.
        int count = 0;
        int ordering = 0;
        XRectangle* rectangles = XShapeGetRectangles(m_display, id, ShapeBounding, &count, &ordering);
        if (rectangles) {
            for (int i = 0; i < count; ++i)
                region += QRect(x + rectangles[i].x, y + rectangles[i].y, rectangles[i].width, rectangles[i].height);
            XFree(rectangles);
        } else {
            region += QRect(x, y, attributes.width, attributes.height);
        }
        if (const unsigned long toplevel = toplevelOf(id))
            toplevels.append(toplevel);
    }
    return region;
}

bool X11WindowExclusion::childrenChanged()
{
    bool changed = false;
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        changed = true;
    }
    return changed;
}

void X11WindowExclusion::restack(const QRect& frame)
{
    m_stale = false;
    m_stack.clear();
    QList<unsigned long> excludedToplevels;
    const QRegion previous = m_area;
    m_area = excludedRegion(excludedToplevels) & frame;
    m_painted = m_area | previous;
    if (m_painted.isEmpty())
        return;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(m_display, m_root, &root, &parent, &children, &count)) {
        m_stale = true;
        return;
    }
    m_stack.append({m_background, m_screen});
    for (unsigned i = 0; i < count; ++i) {
        const Window window = children[i];
        if (window == m_background || excludedToplevels.contains(window))
            continue;
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(m_display, window, &attributes) || attributes.map_state != IsViewable
            || attributes.c_class != InputOutput)
            continue;
        const QRect outer(attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
                          attributes.height + 2 * attributes.border_width);
        if (m_painted.intersects(outer))
            m_stack.append({window, outer});
    }
    const bool backgroundAtBottom = count > 0 && children[0] == m_background;
    if (children)
        XFree(children);
    // Another client lowered a window beneath the background's: it goes back to the bottom (which is reported as
    // a change, so the next picture reads the stack again).
    if (!backgroundAtBottom)
        XLowerWindow(m_display, m_background);
}

void X11WindowExclusion::repaint(uchar* pixels, int stride, const QRect& frame)
{
    if (!m_active)
        return;
    // Every change made before the picture was taken is reported before its reply, so it is in the queue now.
    if (childrenChanged() || m_stale)
        restack(frame);
    if (m_painted.isEmpty())
        return;
    // Whatever no window below covers is black rather than the left-out window.
    for (const QRect& rect : m_painted) {
        for (int row = rect.top(); row <= rect.bottom(); ++row)
            std::memset(pixels + (row - frame.y()) * stride + (rect.x() - frame.x()) * kBytesPerPixel, 0,
                        size_t(rect.width()) * kBytesPerPixel);
    }
    for (const Stacked& window : m_stack)
        copyWindow(window, pixels, stride, frame);
}

void X11WindowExclusion::copyWindow(const Stacked& window, uchar* pixels, int stride, const QRect& frame)
{
    const QRegion part = m_painted & window.outer;
    if (part.isEmpty())
        return;
    // Named again for every picture: a window's picture is replaced when it is resized or mapped again.
    const Pixmap picture = XCompositeNameWindowPixmap(m_display, window.id);
    for (const QRect& rect : part) {
        // Null when the window went away since the stack was read: its pixels stay as the windows below left them.
        XImage* image = XGetImage(m_display, picture, rect.x() - window.outer.x(), rect.y() - window.outer.y(),
                                  unsigned(rect.width()), unsigned(rect.height()), AllPlanes, ZPixmap);
        if (!image)
            continue;
        if (image->bits_per_pixel == kBytesPerPixel * 8) {
            for (int row = 0; row < rect.height(); ++row)
                std::memcpy(pixels + (rect.y() - frame.y() + row) * stride + (rect.x() - frame.x()) * kBytesPerPixel,
                            image->data + row * image->bytes_per_line, size_t(rect.width()) * kBytesPerPixel);
        }
        XDestroyImage(image);
    }
    XFreePixmap(m_display, picture);
}

}  // namespace vesk
