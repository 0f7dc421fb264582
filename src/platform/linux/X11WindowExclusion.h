#pragma once

#include <QList>
#include <QRect>
#include <QRegion>
#include <QString>

typedef struct _XDisplay Display;

namespace vesk {

// Keeps some of this program's own windows (the recording outline and controls) out of pictures grabbed from the
// X screen, without hiding them from the user. On the grabber's connection every top-level window is redirected
// (automatically, so the screen looks as before) and so keeps its own picture; after each grab the pixels of the
// left-out windows are painted again from the pictures of the windows beneath them, bottom to top, over the
// desktop's background, which an input-transparent window at the bottom of the stack keeps a picture of.
// Which windows stack where is read again only when the root reports a change among its children, so a picture
// costs one read of each covered window's pixels. Everything the connection made is released with it. Used from
// the grabber's thread only.
class X11WindowExclusion {
public:
    X11WindowExclusion(Display* display, const QList<quint32>& windows);
    ~X11WindowExclusion();
    X11WindowExclusion(const X11WindowExclusion&) = delete;
    X11WindowExclusion& operator=(const X11WindowExclusion&) = delete;

    // False when there is nothing to leave out, or the server cannot compose (`error()` then says why).
    bool isActive() const { return m_active; }
    QString error() const { return m_error; }

    // Paints the left-out windows' pixels of `pixels` (32-bit, `stride` bytes a row, showing `frame` of the root)
    // with what lies beneath them.
    void repaint(uchar* pixels, int stride, const QRect& frame);

private:
    struct Stacked {
        unsigned long id = 0;
        QRect outer;  // with the border, in root coordinates
    };
    bool childrenChanged();
    void restack(const QRect& frame);
    QRegion excludedRegion(QList<unsigned long>& toplevels) const;
    unsigned long toplevelOf(unsigned long window) const;
    void copyWindow(const Stacked& window, uchar* pixels, int stride, const QRect& frame);

    Display* m_display = nullptr;
    unsigned long m_root = 0;
    unsigned long m_background = 0;
    QRect m_screen;
    bool m_stale = true;
    QRegion m_area;           // the left-out windows' pixels within the picture
    // What is painted again: the area, and where the windows were before the last change, since the picture may
    // still show them there (a window hidden or moved just after the picture was taken).
    QRegion m_painted;
    QList<Stacked> m_stack;   // the windows beneath the painted area, bottom first, the background's first
    QList<quint32> m_windows;
    bool m_active = false;
    QString m_error;
};

}  // namespace vesk
