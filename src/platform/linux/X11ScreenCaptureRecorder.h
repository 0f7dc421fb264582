#pragma once

#include "platform/ScreenCaptureRecorder.h"

#include <QElapsedTimer>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vesk {

class AudioCaptureStream;
class AudioSystem;
class FfmpegTakeWriter;
class MediaFileProbe;
class X11ScreenGrabber;

// Records a display of the X screen: pictures grabbed over an X connection of its own, the sound of the default
// output device (its monitor) mixed with the microphone, all encoded on one thread of the recorder into a
// fragmented HEVC + AAC MPEG-4 file. While paused nothing is grabbed or kept, and the file's time line goes on
// from where it stopped.
class X11ScreenCaptureRecorder final : public ScreenCaptureRecorder {
    Q_OBJECT
public:
    static constexpr auto unavailablePrefix = "Screen recording needs an X11 session: ";

    X11ScreenCaptureRecorder(AudioSystem& audio, MediaFileProbe& probe, QObject* parent = nullptr);
    ~X11ScreenCaptureRecorder() override;

    QString unavailableReason() const override;
    QCoro::Task<QList<CaptureDisplay>> shareableDisplays() override;
    QCoro::Task<> start(CaptureDisplay display, QList<quint32> excludedWindows, CaptureSettings settings) override;
    QCoro::Task<ScreenRecordingOutputs> stop() override;
    void pause() override;
    void resume() override;
    ScreenCaptureHealth healthSnapshot() const override;
    std::optional<QString> outputURL() const override;
    QCoro::Task<QImage> snapshot(CaptureDisplay display, QSize size) override;

    // The x265 preset and thread count of the next take (benchmarks name them; 0 threads = every core).
    void setEncoderTuning(const QString& preset, int threads);

private:
    struct Take;
    struct StillGrabber;
    QString openTake(Take& take, const CaptureDisplay& display, const CaptureSettings& settings,
                     const QList<quint32>& excludedWindows);
    // Empty when every sound of the take runs; otherwise why not.
    QString startAudio(Take& take, bool includeMicrophone);
    void captureLoop(Take* take);
    void onSystemAudio(const QByteArray& bytes);
    void onMicrophoneAudio(const QByteArray& bytes);
    double recordedSecondsLocked() const;
    void reportInterruption(const QString& message);
    void reportWriterFailure(const QString& message);
    QString finishTake(std::unique_ptr<Take> take);

    AudioSystem& m_audio;
    MediaFileProbe& m_probe;
    QString m_preset = QStringLiteral("ultrafast");
    int m_threads = 0;
    std::unique_ptr<Take> m_take;
    // The stills' own grab connection, kept open between stills; shared with the worker taking one.
    std::shared_ptr<StillGrabber> m_stills;
    std::optional<QString> m_outputURL;

    // Everything below is shared with the capture and audio threads, under the lock.
    mutable std::mutex m_lock;
    bool m_isRecording = false;
    bool m_isPaused = false;
    std::uint64_t m_pauses = 0;  // pauses so far: tells the capture thread that one came while it took a picture
    qint64 m_videoFrameCount = 0;
    qint64 m_micSampleCount = 0;
    qint64 m_systemSampleCount = 0;
    qint64 m_droppedVideoFrameCount = 0;
    std::optional<qint64> m_lastVideoFrameAtMs;
    std::optional<QString> m_streamInterruptedMessage;
    std::optional<QString> m_writerFailedMessage;
    QElapsedTimer m_wallClock;
    qint64 m_recordedBeforeMs = 0;               // recorded time of the stretches before the current one
    std::optional<qint64> m_stretchStartedAtMs;  // none while paused
    std::vector<float> m_pendingSound;           // interleaved stereo, bounded
    std::vector<float> m_pendingMicrophone;
};

}  // namespace vesk
