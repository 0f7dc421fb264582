#pragma once

#include "platform/ScreenCaptureRecorder.h"

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>
#include <memory>

typedef struct _XDisplay Display;

namespace vesk {

// One picture of a display in 32-bit BGRA, rows `stride` bytes apart.
struct GrabbedPicture {
    const uchar* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// Grabs pictures of one region of the X screen, with the pointer drawn in, on an X connection of its own: a
// picture's round trip never waits behind the shared connection that carries the hotkey and the clicks. Used
// from one thread at a time.
class X11WindowExclusion;

class X11ScreenGrabber {
public:
    X11ScreenGrabber();
    ~X11ScreenGrabber();
    X11ScreenGrabber(const X11ScreenGrabber&) = delete;
    X11ScreenGrabber& operator=(const X11ScreenGrabber&) = delete;

    // Opens the connection and the shared-memory picture for `frame`; false with `error()` filled when not.
    // The `excludedWindows` (this program's own) are left out of every picture, as if they were not shown.
    bool open(const QRect& frame, const QList<quint32>& excludedWindows = {});
    // The next picture; false when the server no longer answers.
    bool grab(GrabbedPicture& picture);
    QString error() const { return m_error; }

    // The monitors of the X screen, the primary one first; the whole screen when RandR names none. Throws Error
    // when no X display is reachable.
    static QList<CaptureDisplay> monitors();

private:
    struct Shm;
    void drawPointer();
    void close();

    Display* m_display = nullptr;
    QRect m_frame;
    std::unique_ptr<Shm> m_shm;
    std::unique_ptr<X11WindowExclusion> m_exclusion;
    QString m_error;
};

}  // namespace vesk
