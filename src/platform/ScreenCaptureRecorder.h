#pragma once

#include "core/Error.h"

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <optional>

namespace vesk {

// One display the desktop can record. `frame` is its place on the virtual desktop in pixels, origin at the top
// left of the whole desktop, y growing downwards (monitors left of or above the primary one have their own,
// still non-negative, origin there).
struct CaptureDisplay {
    quint32 displayID = 0;
    QRect frame;
    QString name;
    bool operator==(const CaptureDisplay&) const = default;
};

// What a take is recorded at: the long edge of the picture and the frames per second.
struct CaptureSettings {
    int longEdge = 2560;
    int framesPerSecond = 15;
    bool includeMicrophone = true;
    // The private folder the take's file is written to (created 0700 by the caller).
    QString outputFolder;
};

// The result of a stop: the one file of the take.
struct ScreenRecordingOutputs {
    QString videoURL;
    std::optional<QString> micAudioURL;
    std::optional<QString> systemAudioURL;
    qint64 videoFrameCount = 0;
    bool hasPlayableVideo = false;
    std::optional<QString> streamInterruptedMessage;
};

// The recorder's state as its health check reads it, taken under the recorder's lock.
struct ScreenCaptureHealth {
    bool isRecording = false;
    bool isPaused = false;
    qint64 videoFrameCount = 0;
    qint64 micSampleCount = 0;
    qint64 systemSampleCount = 0;
    qint64 droppedVideoFrameCount = 0;
    std::optional<double> secondsSinceLastVideoFrame;
    std::optional<QString> streamInterruptedMessage;
    std::optional<QString> writerFailedMessage;
};

// The recorder's own failures; the description is the sentence a user sees.
class ScreenCaptureRecorderError : public Error {
public:
    enum class Kind { writerFailed, emptyCapture, noDisplay, notReady, alreadyRecording };
    ScreenCaptureRecorderError(Kind kind, const QString& message = {});
    Kind kind() const { return m_kind; }

private:
    static QString describe(Kind kind, const QString& message);
    Kind m_kind;
};

// Records one display, with the computer's sound and optionally the microphone, into one HEVC MPEG-4 file.
// Called on the GUI thread; its capture runs on threads of its own. A recorder that cannot work on this desktop
// (no X11 session) says why in one sentence and never records a black picture.
class ScreenCaptureRecorder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Empty when the recorder can work here.
    virtual QString unavailableReason() const = 0;
    // The displays that can be recorded, the primary one first; throws Error when the desktop cannot be asked.
    virtual QCoro::Task<QList<CaptureDisplay>> shareableDisplays() = 0;
    // Starts a take of `display`, leaving the given top-level windows of this program out of the picture.
    // Returns once frames are being written; throws Error when the take could not start.
    virtual QCoro::Task<> start(CaptureDisplay display, QList<quint32> excludedWindows, CaptureSettings settings) = 0;
    // Ends the take and returns its file once the file holds a playable video; throws ScreenCaptureRecorderError.
    virtual QCoro::Task<ScreenRecordingOutputs> stop() = 0;
    // While paused nothing is written: the file continues after the pause as if it had not happened.
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual ScreenCaptureHealth healthSnapshot() const = 0;
    // The file of the current or last take.
    virtual std::optional<QString> outputURL() const = 0;
    // One still of the whole of `display`, pointer drawn in, scaled to `size` pixels; taken off the GUI thread,
    // whether or not a take runs. Throws Error when the picture cannot be taken.
    virtual QCoro::Task<QImage> snapshot(CaptureDisplay display, QSize size) = 0;

    // The size of the picture for a display of `width` x `height` pixels at `longEdge`: scaled down to the long
    // edge, never below 1280 x 720 before the scaling, even, at least 640 x 360.
    static QSize outputSize(int width, int height, int longEdge);

signals:
    // The capture stopped on its own or its writer failed; delivered on the GUI thread.
    void streamInterrupted(const QString& message);
};

}  // namespace vesk
